#include "UI/USBList/UIUSBList.h"

#include "Log/Log.h"
#include "UI/USBList/UIUSBListForm.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>

namespace Ostrel::UI {

QVector<UIUSBList::USBTableRow> UIUSBList::tableRows;

namespace {

// The interface list whose failures mark records removed; connected once,
// whatever number of windows come and go.
QPointer<USB::USBSettings> s_failuresFrom;
// The window open now, if any: answers that arrive after it closed still
// update the records.
QPointer<UIUSBList> s_window;

UIUSBList::USBTableRow* recordOf(const QString& serialNumber)
{
    for (UIUSBList::USBTableRow& record : UIUSBList::tableRows) {
        if (!record.removed && record.port.serialNumber == serialNumber)
            return &record;
    }
    return nullptr;
}

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return item;
}

bool holdsSerial(const QList<USB::SerialAPI::SerialPort>& ports, const QString& serialNumber)
{
    for (const auto& p : ports) {
        if (p.serialNumber == serialNumber)
            return true;
    }
    return false;
}

// Deletes a dropped record's cells unless a table owns them.
void releaseItems(UIUSBList::USBTableRow& record)
{
    for (QTableWidgetItem* item : { record.portItem, record.nameItem, record.serialItem }) {
        if (item && !item->tableWidget())
            delete item;
    }
    record.portItem = record.nameItem = record.serialItem = nullptr;
}

} // namespace

const QStringList& UIUSBList::workTypeNames()
{
    static const QStringList names { QStringLiteral("RDM/DMX"), QStringLiteral("RDM"), QStringLiteral("DMX") };
    return names;
}

const QColor& UIUSBList::idleColour()
{
    static const QColor c(40, 40, 40);
    return c;
}

const QColor& UIUSBList::unavailableColour()
{
    static const QColor c(100, 15, 15);
    return c;
}

const QColor& UIUSBList::activeColour()
{
    static const QColor c(0, 90, 150);
    return c;
}

const QColor& UIUSBList::busyColour()
{
    static const QColor c(110, 90, 20);
    return c;
}

QString UIUSBList::busyText(const USBTableRow& record)
{
    if (record.removed)
        return QString();
    if (record.starting)
        return QStringLiteral("Opening the port, please wait");
    const USB::USBDevice* dev = record.device ? record.device->dev : nullptr;
    // Switched off, and its thread still owns the port until it has ended.
    if (!record.active && dev && dev->IsRunning())
        return QStringLiteral("Stopping, please wait");
    // The refresh tries every idle port every 2 s: only a probe that kept a
    // click waiting is shown, or every row would flicker.
    if (record.probing && record.clickWaits)
        return QStringLiteral("Checking the port, please wait");
    return QString();
}

UIUSBList::UIUSBList(USB::USBSettings* settings, PortLister lister, PortProber prober, QWidget* parent)
    : QWidget(parent)
    , settings(settings)
    , lister(lister ? std::move(lister) : PortLister(&USB::SerialAPI::GetAllPorts))
    , prober(prober ? std::move(prober) : PortProber(&USB::SerialAPI::CanOpen))
{
    s_window = this;
    ui = new Ui_UIUSBList;
    ui->setupUi(this);
    ui->usbListUI->setFocusPolicy(Qt::NoFocus);
    // Entering a cell sets the cursor of its row.
    ui->usbListUI->setMouseTracking(true);
    connect(ui->usbListUI, &QTableWidget::cellEntered, this, &UIUSBList::updateCursor);

    if (settings && s_failuresFrom != settings) {
        s_failuresFrom = settings;
        connect(settings, &USB::USBSettings::DeviceFailed, settings, &UIUSBList::RemoveUSBDevice);
    }

    USBRefresh();
    connect(ui->usbListUI, &QTableWidget::cellClicked, this, &UIUSBList::USBSelectionChanged);
    connect(ui->refreshButton, &QPushButton::pressed, this, &UIUSBList::USBRefresh);
    connect(&timer, &QTimer::timeout, this, &UIUSBList::USBRefresh);
    timer.start(kRefreshMs);
}

UIUSBList::~UIUSBList()
{
    timer.stop();
    for (USBTableRow& record : tableRows) {
        for (QTableWidgetItem* item : { record.portItem, record.nameItem, record.serialItem }) {
            if (item && item->tableWidget() == ui->usbListUI)
                ui->usbListUI->takeItem(ui->usbListUI->row(item), ui->usbListUI->column(item));
        }
        // The combo dies with the table; the next window makes its own.
        record.typeCombo = nullptr;
    }
    delete ui;
}

void UIUSBList::RemoveUSBDevice(USB::USBArtDevice* device)
{
    for (USBTableRow& record : tableRows) {
        if (!record.removed && record.device == device) {
            record.removed = true;
            return;
        }
    }
}

void UIUSBList::ForgetAllRows()
{
    for (USBTableRow& record : tableRows)
        releaseItems(record);
    tableRows.clear();
}

int UIUSBList::GetPortRow(const SerialPort& port) const
{
    for (int row = 0; row < ui->usbListUI->rowCount(); ++row) {
        const QTableWidgetItem* sn = ui->usbListUI->item(row, 2);
        if (sn && sn->text() == port.serialNumber)
            return row;
    }
    return -1;
}

bool UIUSBList::comboEnabled(const USBTableRow& record)
{
    // The choice is read when the adapter is switched on: it stays open to
    // change while that can happen.
    return record.available && !record.active && !record.starting;
}

QComboBox* UIUSBList::makeCombo(int workType, bool enabled)
{
    auto* combo = new QComboBox;
    combo->addItems(workTypeNames());
    combo->setCurrentIndex(workType >= 0 && workType < workTypeNames().size() ? workType : 0);
    combo->setEnabled(enabled);
    return combo;
}

void UIUSBList::restyle(USBTableRow& record)
{
    const QString busy = busyText(record);
    const QColor& colour = !busy.isEmpty() ? busyColour()
        : record.active                    ? activeColour()
        : record.available                 ? idleColour()
                                           : unavailableColour();
    for (QTableWidgetItem* item : { record.portItem, record.nameItem, record.serialItem }) {
        if (!item)
            continue;
        item->setBackground(colour);
        item->setToolTip(busy);
    }
    if (record.typeCombo)
        record.typeCombo->setEnabled(comboEnabled(record));
    if (UIUSBList* window = s_window)
        window->updateCursor();
}

void UIUSBList::updateCursor()
{
    QWidget* viewport = ui->usbListUI->viewport();
    const int row = ui->usbListUI->rowAt(viewport->mapFromGlobal(QCursor::pos()).y());
    if (row >= 0 && row < tableRows.size() && !busyText(tableRows.at(row)).isEmpty())
        viewport->setCursor(Qt::BusyCursor);
    else
        viewport->unsetCursor();
}

void UIUSBList::probe(USBTableRow& record, const QList<SerialPort>& present)
{
    USB::USBDevice* dev = record.device ? record.device->dev : nullptr;
    if (!dev || dev->IsRunning() || record.probing || record.starting)
        return;
    const SerialPort* listed = nullptr;
    for (const SerialPort& p : present) {
        if (p.serialNumber == record.port.serialNumber) {
            listed = &p;
            break;
        }
    }
    if (!listed || listed->isBusy) {
        record.available = false;
        restyle(record);
        return;
    }
    // Listed and free is not enough (no permission, a driver that refuses
    // it): only opening tells. The record keeps its look until the answer.
    record.probing = true;
    const SerialPort port = *listed;
    const PortProber probeOpen = prober;
    QThreadPool::globalInstance()->start([probeOpen, port] {
        const bool canOpen = probeOpen(port);
        QMetaObject::invokeMethod(qApp, [serial = port.serialNumber, canOpen] { probeFinished(serial, canOpen); },
            Qt::QueuedConnection);
    });
}

void UIUSBList::probeFinished(const QString& serialNumber, bool canOpen)
{
    USBTableRow* record = recordOf(serialNumber);
    if (!record)
        return;
    record->probing = false;
    record->clickWaits = false;
    if (!record->active && !record->starting) {
        if (!canOpen && record->available)
            LOG_INFO("USB", "USB device {0} cannot be opened", serialNumber.toStdString());
        record->available = canOpen;
    }
    restyle(*record);
}

void UIUSBList::startFinished(const QString& serialNumber, bool open)
{
    USBTableRow* record = recordOf(serialNumber);
    if (!record || !record->starting)
        return;
    record->starting = false;
    if (open) {
        restyle(*record);
        return;
    }
    record->active = false;
    restyle(*record);
    LOG_ERROR("USB", "Could not open USB device - {0}", serialNumber.toStdString());
    if (UIUSBList* window = s_window)
        window->reportOpenFailure(serialNumber);
}

void UIUSBList::stopFinished(const QString& serialNumber)
{
    USBTableRow* record = recordOf(serialNumber);
    if (!record)
        return;
    // Reported from the thread's last moments: it is over at once.
    if (USB::USBDevice* dev = record->device ? record->device->dev : nullptr)
        dev->thread->wait(kThreadEndWaitMs);
    restyle(*record);
}

void UIUSBList::USBRefresh()
{
    AddDevicesToUI();
    lastListing = lister();
    if (lastListing.size() < tableRows.size())
        CheckLostUSBDevices();
    CheckNewUSBDevices();
    CheckCurrentUSBDevices();
}

void UIUSBList::AddDevicesToUI()
{
    for (int i = 0; i < tableRows.size();) {
        USBTableRow& record = tableRows[i];
        if (record.removed) {
            // USBSettings already deleted the entry: only the row goes.
            dropCells(record);
            tableRows.remove(i);
            continue;
        }
        if (record.serialItem && !record.serialItem->tableWidget()) {
            const int row = ui->usbListUI->rowCount();
            ui->usbListUI->insertRow(row);
            ui->usbListUI->setItem(row, 0, record.portItem);
            ui->usbListUI->setItem(row, 1, record.nameItem);
            ui->usbListUI->setItem(row, 2, record.serialItem);
            if (!record.typeCombo)
                record.typeCombo = makeCombo(record.device->dev->CurrentWorkType(), comboEnabled(record));
            ui->usbListUI->setCellWidget(row, 3, record.typeCombo);
        }
        ++i;
    }
}

void UIUSBList::dropCells(USBTableRow& record)
{
    // Out of the table first, so the cells are deleted once, here.
    const int row = GetPortRow(record.port);
    for (QTableWidgetItem* item : { record.portItem, record.nameItem, record.serialItem }) {
        if (item && item->tableWidget() == ui->usbListUI)
            ui->usbListUI->takeItem(ui->usbListUI->row(item), ui->usbListUI->column(item));
    }
    if (row >= 0)
        ui->usbListUI->removeRow(row);
    releaseItems(record);
    record.typeCombo = nullptr; // removeRow deleted it with the row
}

void UIUSBList::CheckLostUSBDevices()
{
    for (int i = 0; i < tableRows.size();) {
        USBTableRow& record = tableRows[i];
        if (holdsSerial(lastListing, record.port.serialNumber)) {
            ++i;
            continue;
        }
        LOG_INFO("USB", "USB device {0} is gone", record.port.serialNumber.toStdString());
        if (!record.removed && settings)
            settings->RemoveDevice(record.device);
        dropCells(record);
        tableRows.remove(i);
    }
}

void UIUSBList::CheckNewUSBDevices()
{
    if (!settings)
        return;
    for (const SerialPort& port : qAsConst(lastListing)) {
        bool known = false;
        for (const USBTableRow& record : qAsConst(tableRows))
            known = known || record.port.serialNumber == port.serialNumber;
        if (known)
            continue;
        USBTableRow record;
        record.device = settings->CreateDevice(port);
        record.port = port;
        record.portItem = centredItem(port.portName);
        record.nameItem = centredItem(port.description);
        record.serialItem = centredItem(port.serialNumber);
        record.typeCombo = makeCombo(0, true);
        // Shown as free while the probe runs; clicks wait for its answer.
        record.available = true;
        restyle(record);
        if (USB::USBDevice* dev = record.device ? record.device->dev : nullptr) {
            const QString serial = port.serialNumber;
            connect(dev, &USB::USBDevice::Started, dev, [serial](bool open) { startFinished(serial, open); });
            connect(dev->thread, &QThread::finished, dev, [serial] { stopFinished(serial); });
        }
        probe(record, lastListing);
        LOG_INFO("USB", "USB device {0} found on {1}", port.serialNumber.toStdString(), port.portName.toStdString());
        tableRows.append(record);
    }
    AddDevicesToUI();
}

void UIUSBList::CheckCurrentUSBDevices()
{
    for (USBTableRow& record : tableRows) {
        if (record.removed || !record.device || record.device->dev->IsRunning())
            continue;
        probe(record, lastListing);
    }
}

void UIUSBList::USBSelectionChanged(int row, int)
{
    if (row < 0 || row >= tableRows.size())
        return;
    USBTableRow& record = tableRows[row];
    if (!record.available || record.removed)
        return;
    USB::USBDevice* dev = record.device->dev;
    if (!record.active && dev->IsRunning()) {
        // Switched off a moment ago: its thread still owns the port until
        // it has finished; opening it now would take it from the worker.
        // The row says so until then.
        LOG_INFO("USB", "USB device {0} is still stopping; click ignored", record.port.serialNumber.toStdString());
        return;
    }
    if (record.probing || record.starting) {
        // The port is being tried right now, by the probe or by the worker.
        LOG_INFO("USB", "USB device {0} is being opened; click ignored", record.port.serialNumber.toStdString());
        if (record.probing) {
            record.clickWaits = true;
            restyle(record);
        }
        return;
    }
    record.active = !record.active;
    if (record.active) {
        // The worker opens the port on its own thread; the row turns blue,
        // or the box comes, when it has tried (startFinished). The window
        // never waits for the driver.
        const int workType = record.typeCombo ? record.typeCombo->currentIndex() : dev->CurrentWorkType();
        record.starting = true;
        if (!dev->StartAsync(workType)) {
            record.starting = false;
            record.active = false;
        }
        restyle(record);
        return;
    }
    // Busy until the thread has ended (stopFinished).
    dev->Stop();
    restyle(record);
}

void UIUSBList::reportOpenFailure(const QString& serialNumber)
{
    // From the event loop, after the records are settled: the box holds
    // only the serial number, so a refresh that drops the record meanwhile
    // cannot leave it pointing anywhere.
    QMetaObject::invokeMethod(this, [this, serialNumber] { showOpenFailure(serialNumber); }, Qt::QueuedConnection);
}

void UIUSBList::showOpenFailure(const QString& serialNumber)
{
    QMessageBox::critical(this, QStringLiteral("USB Device %1").arg(serialNumber),
        QStringLiteral("Could not open USB device - %1").arg(serialNumber), QMessageBox::Ok);
}

} // namespace Ostrel::UI
