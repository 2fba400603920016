// The RDM device list: construction, the responder rows and their cells,
// identify, online and offline, and the edits of the list. The
// configuration panel's half is RDMConfigPanel.cpp.
#include "UI/RDMList/RDMList.h"

#include "ArtNet/Device/ArtRdmDevice.h"
#include "RDM/RDMParameterIDs.h"
#include "RDM/RDMProtocol.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMListLook.h"
#include "UI/RDMList/ResponderValues.h"
#include "Utils/Format.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

namespace Ostrel::UI {

namespace {

using namespace RDMListLook;

constexpr quint16 DMX_PERSONALITY = 0x00E0;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;
// A start address of 0xFFFF: the responder takes no DMX slots.
constexpr quint32 kNoStartAddress = 0xFFFF;

const int kColumnWidths[RDMList::ColumnCount] = { 24, 24, 24, 175, 175, 175, 190, 190, 95, 110, 10 };
const char* const kColumnLabels[RDMList::ColumnCount]
    = { nullptr, nullptr, nullptr, "RDM UID", "Label", "Manufacturer", "Model", "Mode", "Address", "Footprint", nullptr };

const char* const kIdentifyPrefix = "rdm_identify_";

// The Mode combo's items live in the cell's map as a list, one entry per
// personality, so a description with a comma in it stays one item.
void setComboList(QTreeWidgetItem* item, int column, const QStringList& items)
{
    QVariantMap map = item->data(column, Qt::UserRole).toMap();
    map.insert(QStringLiteral("combo_items"), items);
    item->setData(column, Qt::UserRole, map);
}

} // namespace

RDM::RDMProcessor* RDMList::RDM = nullptr;
QVector<RDMListRow> RDMList::rdmDeviceRows;
QVector<RDMConfigRow> RDMList::rdmConfigRows;
QVector<RDMDeviceConfigModel> RDMList::rdmConfigModels;
QMultiHash<QByteArray, int> RDMList::rowIndexByUid;
QHash<const void*, int> RDMList::rowIndexByItem;
int RDMList::indexedRows = 0;

RDMList::RDMList(UIModularList* devices, UIModularList* panel, QObject* parent, ArtNet::I_ArtNet* engine,
    const RDM::RDMProcessorTimings& timings)
    : QObject(parent)
    , deviceList(devices)
    , configPanel(panel)
{
    RDM::RDMProtocol::InitializeTables();
    RDM::RDMProtocol::InitializeFields();
    RDM = new RDM::RDMProcessor(engine, timings);

    deviceList->getContent()->setItemsExpandable(false);
    // Every row is 24 high (the label row and each responder row say so in
    // column 0). Told so, the tree works out where a row is and how tall the
    // list is without measuring every row, which a table of a thousand
    // responders would otherwise make it do for every row it adds.
    deviceList->getContent()->setUniformRowHeights(true);
    deviceList->setColumnCount(ColumnCount);
    // The narrow columns (identify, lamp) are narrower than the header's
    // default least width.
    deviceList->getContent()->header()->setMinimumSectionSize(kColumnWidths[ColumnEnd]);
    for (int column = 0; column < ColumnCount; ++column)
        deviceList->setColumnSize(column, kColumnWidths[column]);

    deviceHeaderItem = deviceList->createItem(nullptr);
    deviceHeaderItem->setSizeHint(0, QSize(0, kRowHeight));
    for (int column = ColumnUID; column <= ColumnFootprint; ++column) {
        deviceList->setItemTextAlignment(deviceHeaderItem, column, kCentred);
        deviceList->setItemColumnText(deviceHeaderItem, column, QString::fromLatin1(kColumnLabels[column]));
        deviceList->setItemColumnTextStyle(deviceHeaderItem, column, kTextStyle);
        deviceList->setItemColumnTextColor(deviceHeaderItem, column, RDM_HEADER_COLOR);
    }
    deviceHeaderItem->setExpanded(true);

    buildConfigPanel();

    connect(RDM, &RDM::RDMProcessor::NewDevice, this, &RDMList::AddNewRDMDevice);
    connect(RDM, &RDM::RDMProcessor::UpdateDevice, this, &RDMList::UpdateRDMDevice);
    connect(RDM, &RDM::RDMProcessor::UpdateDeviceConfig, this, &RDMList::UpdateSelectedDeviceConfig);
    connect(RDM, &RDM::RDMProcessor::RDMDeviceOnlined, this, &RDMList::RDMDeviceOnline);
    connect(RDM, &RDM::RDMProcessor::RDMDeviceOfflined, this, &RDMList::RDMDeviceOffline);
    connect(RDM, &RDM::RDMProcessor::SetRefused, this, &RDMList::ShowRefusedSet);
    connect(deviceList, &UIModularList::listItemPressed, this, &RDMList::ListItemPressed);
    connect(deviceList, &UIModularList::ButtonPressed, this, &RDMList::ButtonPressed);
    connect(configPanel, &UIModularList::ButtonPressed, this, &RDMList::ButtonPressed);
    connect(deviceList, &UIModularList::EditEvent, this, &RDMList::DeviceListEdit);
    connect(configPanel, &UIModularList::EditEvent, this, &RDMList::DeviceConfigEdit);
    connect(this, &RDMList::RowSelected, RDM, &RDM::RDMProcessor::QueueDeviceConfigs);
    connect(this, &RDMList::SetRDMConfigInt, RDM, &RDM::RDMProcessor::SetRDMConfigInt);
    connect(this, &RDMList::SetRDMConfigString, RDM, &RDM::RDMProcessor::SetRDMConfigString);
    connect(this, &RDMList::RDMIdentifyDevice, RDM, &RDM::RDMProcessor::RDMIdentifyDevice);
    connect(&identifyTimer, &QTimer::timeout, this, &RDMList::IdentifyAnimation);

    identifyTimer.start(150);
}

RDMList::~RDMList()
{
    identifyTimer.stop();
    // The program keeps its controller until the process ends. A controller
    // that goes earlier (a test's, a main window's that is rebuilt) takes its
    // rows, whose items die with its lists, and its processor with it, so no
    // later controller or dialog reaches either.
    rdmDeviceRows.clear();
    indexRows();
    rdmConfigRows.clear();
    delete RDM;
    RDM = nullptr;
}

RDM::RDMProcessor* RDMList::GetRDMProcessor()
{
    return RDM;
}

ArtNet::ArtRdmDevice* RDMList::GetRDMDeviceFromWidget(const QTreeWidgetItem* item)
{
    const int index = rowOfItem(item);
    return index < 0 ? nullptr : rdmDeviceRows.at(index).device;
}

QString RDMList::identifyButtonData(const RDMListRow& row)
{
    // The row item's address: unique per row and stable for its life.
    return QString::fromLatin1(kIdentifyPrefix) + QString::number(quintptr(row.item));
}

void RDMList::indexRows()
{
    rowIndexByUid.clear();
    rowIndexByItem.clear();
    for (int i = 0; i < rdmDeviceRows.size(); ++i) {
        const RDMListRow& row = rdmDeviceRows.at(i);
        if (row.device)
            rowIndexByUid.insert(row.device->UID, i);
        rowIndexByItem.insert(row.item, i);
    }
    indexedRows = rdmDeviceRows.size();
}

void RDMList::indexRowsIfStale()
{
    // The rows are a public vector; one appended or cleared from outside the
    // list (a test's) is taken in at the next look-up.
    if (indexedRows != rdmDeviceRows.size())
        indexRows();
}

void RDMList::appendRow(const RDMListRow& row)
{
    indexRowsIfStale();
    if (row.device)
        rowIndexByUid.insert(row.device->UID, rdmDeviceRows.size());
    rowIndexByItem.insert(row.item, rdmDeviceRows.size());
    rdmDeviceRows.append(row);
    indexedRows = rdmDeviceRows.size();
}

QVector<int> RDMList::rowsOfUid(const QByteArray& uid)
{
    indexRowsIfStale();
    QVector<int> rows;
    for (auto it = rowIndexByUid.constFind(uid); it != rowIndexByUid.constEnd() && it.key() == uid; ++it)
        rows.append(it.value());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int RDMList::rowOfDevice(const ArtNet::ArtRdmDevice* device)
{
    if (!device)
        return -1;
    indexRowsIfStale();
    // The UID never changes over a record's life.
    for (auto it = rowIndexByUid.constFind(device->UID); it != rowIndexByUid.constEnd() && it.key() == device->UID;
         ++it) {
        if (rdmDeviceRows.at(it.value()).device == device)
            return it.value();
    }
    return -1;
}

int RDMList::rowOfItem(const void* item)
{
    if (!item)
        return -1;
    indexRowsIfStale();
    const int index = rowIndexByItem.value(item, -1);
    if (index >= 0 && rdmDeviceRows.at(index).item != item) {
        indexRows();
        return rowIndexByItem.value(item, -1);
    }
    return index;
}

// ---------------------------------------------------------------- rows

void RDMList::CreateListRow(QTreeWidgetItem* item, int column)
{
    deviceList->setItemTextAlignment(item, column, kCentred);
    deviceList->setItemColumnText(item, column, QString());
    deviceList->setItemColumnTextStyle(item, column, kTextStyle);
    deviceList->setItemColumnTextColor(item, column, RDM_DEV_COLOR);
}

void RDMList::AddNewRDMDevice(ArtNet::ArtRdmDevice* rdmDevice)
{
    if (!rdmDevice)
        return;
    QTreeWidgetItem* item = deviceList->createItem(deviceHeaderItem);

    QVariantMap marks = item->data(ColumnSelect, Qt::UserRole).toMap();
    marks.insert(QStringLiteral("rdm_device"), true);
    item->setData(ColumnSelect, Qt::UserRole, marks);
    item->setSizeHint(ColumnSelect, QSize(0, kRowHeight));

    deviceList->setItemIcon(item, ColumnUID, QStringLiteral("IND_GREEN_RIGHT"));
    deviceList->setItemTextAlignment(item, ColumnUID, kLeft);
    deviceList->setItemColumnText(item, ColumnUID, Utils::Format::UIDToString(rdmDevice->UID));
    deviceList->setItemColumnTextStyle(item, ColumnUID, kTextStyle);
    deviceList->setItemColumnTextColor(item, ColumnUID, RDM_DEV_COLOR);

    CreateListRow(item, ColumnLabel);
    deviceList->setItemData(item, ColumnLabel, QStringLiteral("edit_field"), QStringLiteral("string"));
    deviceList->setItemData(item, ColumnLabel, QStringLiteral("btn_state"), QStringLiteral("disabled"));

    for (int column : { ColumnManufacturer, ColumnModel, ColumnMode, ColumnAddress })
        CreateListRow(item, column);

    deviceList->setItemData(item, ColumnAddress, QStringLiteral("edit_field"), QStringLiteral("int_spin"));
    deviceList->setItemData(item, ColumnAddress, QStringLiteral("edit_field_min"), 1);
    deviceList->setItemData(item, ColumnAddress, QStringLiteral("edit_field_max"), 512);
    deviceList->setItemData(item, ColumnAddress, QStringLiteral("btn_state"), QStringLiteral("disabled"));

    CreateListRow(item, ColumnFootprint);
    deviceList->setItemTextAlignment(item, ColumnFootprint, kLeft);

    RDMListRow row;
    row.item = item;
    row.device = rdmDevice;

    deviceList->setItemTextAlignment(item, ColumnIdentify, kCentred);
    deviceList->setItemColumnTextColor(item, ColumnIdentify, kWhite);
    deviceList->setItemData(item, ColumnIdentify, QStringLiteral("button_data"), identifyButtonData(row));
    deviceList->setItemData(item, ColumnIdentify, QStringLiteral("edit_field"), QStringLiteral("button"));
    deviceList->setItemColumnText(item, ColumnIdentify, QStringLiteral("ID"));
    deviceList->setItemColumnTextStyle(item, ColumnIdentify, kTextStyle);

    deviceList->setItemTextAlignment(item, ColumnMode, kCentred);
    deviceList->setItemData(item, ColumnMode, QStringLiteral("edit_field"), QStringLiteral("combobox"));
    deviceList->setItemData(item, ColumnMode, QStringLiteral("btn_state"), QStringLiteral("disabled"));

    deviceList->setColumnImage(item, ColumnLamp, QStringLiteral("LAMPOFF"));

    appendRow(row);
}

void RDMList::setShownText(RDMListRow& row, int column, const QString& text)
{
    row.shownText.insert(column, text);
    deviceList->setItemColumnText(row.item, column, text);
}

void RDMList::restoreCell(const RDMListRow& row, int column)
{
    deviceList->setItemColumnText(row.item, column, row.shownText.value(column));
}

void RDMList::UpdateRDMDevice(ArtNet::ArtRdmDevice* device, const RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid)
{
    const int index = rowOfDevice(device);
    if (index < 0)
        return;
    RDMListRow& row = rdmDeviceRows[index];
    switch (pid) {
    case RDM::Pids::DEVICE_INFO:
        showStartAddress(row);
        // DEVICE_INFO carries the current personality too: a mode changed
        // here or at the fixture shows at the next answer.
        showPersonalities(row, deviceModel);
        break;
    case RDM::Pids::DEVICE_MODEL_DESCRIPTION:
        deviceList->setItemColumnText(row.item, ColumnModel, deviceModel.modelDescription);
        deviceList->setItemTextAlignment(row.item, ColumnModel, kCentred);
        break;
    case RDM::Pids::MANUFACTURER_LABEL:
        deviceList->setItemColumnText(row.item, ColumnManufacturer, deviceModel.manufacturerLabel);
        deviceList->setItemTextAlignment(row.item, ColumnManufacturer, kCentred);
        break;
    case RDM::Pids::DEVICE_LABEL:
        deviceList->setItemData(row.item, ColumnLabel, QStringLiteral("btn_state"), QStringLiteral("enabled"));
        setShownText(row, ColumnLabel, ResponderValues::deviceLabel(device));
        deviceList->setItemTextAlignment(row.item, ColumnLabel, kCentred);
        break;
    case RDM::Pids::DMX_PERSONALITY_DESCRIPTION:
        showPersonalities(row, deviceModel);
        break;
    case RDM::Pids::SUPPORTED_PARAMETERS:
        break;
    default:
        UpdateSelectedDeviceConfig(device, deviceModel, pid);
        break;
    }
}

void RDMList::showStartAddress(RDMListRow& row)
{
    QTreeWidgetItem* item = row.item;
    const quint32 start
        = ResponderValues::number(ResponderValues::field(row.device, QStringLiteral("DMX Start Address")), 2);
    const quint32 footprint
        = ResponderValues::number(ResponderValues::field(row.device, QStringLiteral("DMX Footprint")), 2);

    deviceList->setItemData(item, ColumnAddress, QStringLiteral("btn_state"), QStringLiteral("enabled"));
    setShownText(row, ColumnAddress, QString::number(start));
    if (start == kNoStartAddress) {
        deviceList->setItemData(item, ColumnAddress, QStringLiteral("btn_state"), QStringLiteral("disabled"));
        setShownText(row, ColumnAddress, QStringLiteral("-"));
        deviceList->setItemColumnText(item, ColumnFootprint, QStringLiteral("-"));
        deviceList->setItemTextAlignment(item, ColumnFootprint, kCentred);
        return;
    }
    if (start + footprint < 514) {
        deviceList->setItemColumnText(item, ColumnFootprint,
            QStringLiteral("%1 [%2-%3]").arg(footprint).arg(start).arg(qint64(start) + qint64(footprint) - 1));
        deviceList->setItemColumnTextStyle(item, ColumnFootprint, kTextStyle);
        deviceList->setItemColumnTextColor(item, ColumnFootprint, RDM_DEV_COLOR);
    } else {
        // The footprint runs past slot 512 of the universe.
        deviceList->setItemColumnText(item, ColumnFootprint, QStringLiteral("%1 [>512]").arg(footprint));
        deviceList->setItemColumnTextStyle(item, ColumnFootprint, kBoldTextStyle);
        deviceList->setItemColumnTextColor(item, ColumnFootprint, kRed);
    }
    deviceList->setItemTextAlignment(item, ColumnFootprint, kCentred);
}

void RDMList::showPersonalities(RDMListRow& row, const RDM::RDMProcessor::RDMDeviceModel& deviceModel)
{
    // The combo is built once every description has arrived; a responder
    // without personalities gets none (an empty combo would offer nothing).
    if (deviceModel.personalityCount == 0
        || deviceModel.personalities.size() != int(deviceModel.personalityCount))
        return;
    const int current
        = int(ResponderValues::number(ResponderValues::field(row.device, QStringLiteral("DMX Personality")), 1));
    QStringList items;
    QVector<int> numbers;
    for (auto it = deviceModel.personalities.cbegin(); it != deviceModel.personalities.cend(); ++it) {
        numbers.append(it.key());
        items.append(it.value().description);
    }
    row.personalityNumbers = numbers;
    deviceList->setItemData(row.item, ColumnMode, QStringLiteral("btn_state"), QStringLiteral("enabled"));
    setComboList(row.item, ColumnMode, items);
    setShownText(row, ColumnMode, deviceModel.personalities.value(current).description);
}

// ---------------------------------------------------------------- online, offline

void RDMList::RDMDeviceOnline(ArtNet::ArtRdmDevice* dev)
{
    const int index = rowOfDevice(dev);
    if (index < 0)
        return;
    RDMListRow& row = rdmDeviceRows[index];
    if (row.item->isHidden())
        row.item->setHidden(false);
    if (row.online)
        return;
    row.online = true;
    deviceList->setItemIcon(row.item, ColumnUID, QStringLiteral("IND_GREEN_RIGHT"));
    // The panel still names this responder (nothing else was chosen while
    // it was away): it is selected again, so the panel fills with its next
    // answers and its buttons ask it again.
    if (selectedRow < 0 && index == panelRow)
        SelectRow(row.item);
}

void RDMList::RDMDeviceOffline(ArtNet::ArtRdmDevice* dev)
{
    const int index = rowOfDevice(dev);
    if (index < 0)
        return;
    RDMListRow& row = rdmDeviceRows[index];
    if (row.selected) {
        row.selected = false;
        deviceList->setItemColumnTextColor(row.item, ColumnUID, RDM_DEV_COLOR);
        row.item->setSelected(false);
    }
    if (selectedRow == index) {
        selectedRow = -1;
        for (int group = 0; group < rdmConfigRows.size(); ++group)
            ClearConfigPanel(group);
    }
    if (!row.online)
        return;
    row.online = false;
    deviceList->setItemIcon(row.item, ColumnUID, QStringLiteral("IND_RED_RIGHT"));
}

void RDMList::ClearOfflineDevices()
{
    for (const RDMListRow& row : qAsConst(rdmDeviceRows)) {
        if (!ResponderValues::isOnline(row.device))
            row.item->setHidden(true);
    }
}

void RDMList::ListItemPressed(QTreeWidgetItem* item, int)
{
    SelectRow(item);
}

// ---------------------------------------------------------------- identify

void RDMList::ButtonPressed(const QString& buttonData)
{
    // Refresh buttons of the panel first (RDMConfigPanel.cpp), then the
    // identify buttons of the rows.
    if (selectedRow >= 0) {
        if (buttonData == QLatin1String("refresh_all")) {
            QVector<int> all;
            for (int group = 0; group < rdmConfigRows.size(); ++group)
                all.append(group);
            refreshGroups(all);
        } else if (buttonData.startsWith(QLatin1String("refresh_model_"))) {
            bool ok = false;
            const int group = buttonData.mid(int(qstrlen("refresh_model_"))).toInt(&ok, 10);
            if (ok && group >= 0 && group < rdmConfigRows.size())
                refreshGroups({ group });
        }
    }

    // The text names the row's item; the address is only looked up, never
    // followed.
    if (!buttonData.startsWith(QLatin1String(kIdentifyPrefix)))
        return;
    bool ok = false;
    const quintptr token = buttonData.mid(int(qstrlen(kIdentifyPrefix))).toULongLong(&ok, 10);
    const int index = ok ? rowOfItem(reinterpret_cast<const void*>(token)) : -1;
    if (index < 0)
        return;
    RDMListRow& row = rdmDeviceRows[index];
    if (identifyButtonData(row) != buttonData)
        return;
    row.identify = !row.identify;
    setCellToolTip(deviceList, row.item, ColumnIdentify, QString());
    if (row.identify)
        deviceList->setColumnImage(row.item, ColumnLamp, QStringLiteral("LAMPON"), kRed);
    else
        deviceList->setColumnImage(row.item, ColumnLamp, QStringLiteral("LAMPOFF"));
    emit RDMIdentifyDevice(row.device, row.identify);
}

void RDMList::IdentifyAnimation()
{
    static bool state = false;
    state = !state;
    for (const RDMListRow& row : qAsConst(rdmDeviceRows)) {
        if (!row.identify)
            continue;
        if (state)
            deviceList->setColumnImage(row.item, ColumnLamp, QStringLiteral("LAMPON"), kRed);
        else
            deviceList->setColumnImage(row.item, ColumnLamp, QStringLiteral("LAMPOFF"));
    }
}

// ---------------------------------------------------------------- edits

void RDMList::DeviceListEdit(const QString& text, int selectionIndex, int, int column, void* internalPointer)
{
    // The edit belongs to the row it was made in. Only the selected row's
    // responder is written to: an edit in any other row (an offline row whose
    // editors were enabled while it was online, say) is not sent anywhere,
    // and its cell shows again what the responder last reported.
    const int index = rowOfItem(internalPointer);
    if (index < 0)
        return;
    const RDMListRow& row = rdmDeviceRows.at(index);
    if (index != selectedRow) {
        restoreCell(row, column);
        return;
    }
    switch (column) {
    case ColumnAddress: {
        bool ok = false;
        const int address = text.toInt(&ok, 10);
        if (!ok) {
            restoreCell(row, column);
            return;
        }
        setCellToolTip(deviceList, row.item, column, QString());
        emit SetRDMConfigInt(row.device, DMX_START_ADDRESS, address);
        break;
    }
    case ColumnMode:
        // The item's own personality number, not its position: the model's
        // personalities need not be numbered 1 to n without gaps.
        if (selectionIndex < 0 || selectionIndex >= row.personalityNumbers.size()) {
            restoreCell(row, column);
            return;
        }
        setCellToolTip(deviceList, row.item, column, QString());
        emit SetRDMConfigInt(row.device, DMX_PERSONALITY, row.personalityNumbers.at(selectionIndex));
        break;
    case ColumnLabel:
        setCellToolTip(deviceList, row.item, column, QString());
        emit SetRDMConfigString(row.device, RDM::Pids::DEVICE_LABEL, text);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- refusals

int RDMList::columnOfSetPid(quint16 pid)
{
    switch (pid) {
    case DMX_START_ADDRESS: return ColumnAddress;
    case DMX_PERSONALITY: return ColumnMode;
    case RDM::Pids::DEVICE_LABEL: return ColumnLabel;
    case RDM::Pids::IDENTIFY_DEVICE: return ColumnIdentify;
    default: return -1;
    }
}

void RDMList::setCellToolTip(UIModularList* list, QTreeWidgetItem* item, int column, const QString& text)
{
    item->setToolTip(column, text);
    // A button cell is covered by its button, which shows its own tip.
    if (QWidget* widget = list->getContent()->itemWidget(item, column))
        widget->setToolTip(text);
}

void RDMList::ShowRefusedSet(ArtNet::ArtRdmDevice* device, quint16 pid, const QByteArray& reason)
{
    // The cell goes back to the responder's value with the next DEVICE_INFO
    // or refresh; the tip tells the user why the change did not hold.
    const QString text = QStringLiteral("Refused by the responder: %1").arg(Utils::Format::NackDataToString(reason));
    const int index = rowOfDevice(device);
    const int column = columnOfSetPid(pid);
    if (index >= 0 && column >= 0)
        setCellToolTip(deviceList, rdmDeviceRows.at(index).item, column, text);
    showRefusedConfig(device, pid, text);
}

} // namespace Ostrel::UI
