// The USB node list over a fake port lister and the USB layer's fake
// serial port: adapters appearing, doubling and leaving, switched on and
// off per work type, a port that will not open, a click while the previous
// thread still finishes, failures, and rows that outlive the window.
#include "FakeSerialPort.h"
#include "MessageBoxCloser.h"
#include "StubArtNetEngine.h"

#include "Log/Log.h"
#include "UI/USBList/UIUSBList.h"
#include "UI/USBList/UIUSBListForm.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "USB/USBWorker.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>
#include <QSet>

#include <mutex>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test;
using UI::UIUSBList;
using Port = USB::SerialAPI::SerialPort;
using PortList = QList<Port>;
Q_DECLARE_METATYPE(PortList)

namespace {

Port port(const QString& name, const QString& serial, bool busy = false)
{
    Port p;
    p.portName = name;
    p.description = QStringLiteral("RS-485 adapter");
    p.manufacturer = QStringLiteral("Maker");
    p.serialNumber = serial;
    p.isBusy = busy;
    return p;
}

// A line whose reads can be made slow: the worker's thread is then busy
// inside a read when it is asked to quit.
class SlowSerialPort : public FakeSerialPort {
public:
    SlowSerialPort()
        : FakeSerialPort(nullptr, nullptr)
    {
    }
    int Read(QByteArray& data) override
    {
        if (const int ms = readDelayMs.load())
            QThread::msleep(static_cast<unsigned long>(ms));
        return FakeSerialPort::Read(data);
    }
    std::atomic<int> readDelayMs { 0 };
};

} // namespace

class tst_UIUSBList : public QObject {
    Q_OBJECT

    std::unique_ptr<StubArtNetEngine> engine;
    std::unique_ptr<USB::USBSettings> settings;
    QMap<QString, std::shared_ptr<SlowSerialPort>> serials; // by serial number
    PortList present;
    std::unique_ptr<UIUSBList> window;

    // Ports the probe cannot open, and the threads it ran on; the probe
    // runs on pool threads.
    std::mutex probeMutex;
    QSet<QString> unopenable;
    QSet<QThread*> probeThreads;

    // How long a probe takes to answer.
    std::atomic<int> probeDelayMs { 0 };

    bool canOpen(const Port& p)
    {
        if (const int ms = probeDelayMs.load())
            QThread::msleep(static_cast<unsigned long>(ms));
        std::lock_guard<std::mutex> lock(probeMutex);
        probeThreads.insert(QThread::currentThread());
        return !unopenable.contains(p.serialNumber);
    }
    void setOpenable(const QString& serial, bool can)
    {
        std::lock_guard<std::mutex> lock(probeMutex);
        if (can)
            unopenable.remove(serial);
        else
            unopenable.insert(serial);
    }
    // Until every probe has answered and every start has been tried.
    void settle()
    {
        QTRY_VERIFY([] {
            for (const auto& record : UIUSBList::tableRows)
                if (record.probing || record.starting)
                    return false;
            return true;
        }());
    }
    UIUSBList* openWindow()
    {
        window = std::make_unique<UIUSBList>(
            settings.get(), [this] { return present; }, [this](const Port& p) { return canOpen(p); });
        window->refreshTimer()->stop();
        settle();
        return window.get();
    }
    void refresh()
    {
        window->USBRefresh();
        settle();
    }
    QTableWidget* table() const { return window->form()->usbListUI; }
    QComboBox* combo(int row) const { return qobject_cast<QComboBox*>(table()->cellWidget(row, 3)); }
    QColor rowColour(int row) const { return table()->item(row, 0)->background().color(); }
    USB::USBDevice* device(int row) const { return UIUSBList::tableRows.at(row).device->dev; }
    void click(int row)
    {
        window->USBSelectionChanged(row, 0);
        settle();
    }
    void checkRowColours(int row, const QColor& colour)
    {
        for (int c = 0; c < 3; ++c)
            QCOMPARE(table()->item(row, c)->background().color(), colour);
    }

private slots:
    void initTestCase() { Log::init(false); }

    void init()
    {
        engine = std::make_unique<StubArtNetEngine>();
        settings = std::make_unique<USB::USBSettings>(engine.get());
        settings->setSerialFactory([this](const Port& p) {
            auto serial = std::make_shared<SlowSerialPort>();
            serials[p.serialNumber] = serial;
            return serial;
        });
        present.clear();
        probeDelayMs = 0;
        std::lock_guard<std::mutex> lock(probeMutex);
        unopenable.clear();
        probeThreads.clear();
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        window.reset();
        UIUSBList::ForgetAllRows();
        settings.reset(); // stops every running interface
        serials.clear();
        engine.reset();
    }

    void formLooksAsTheListShows()
    {
        openWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("USB List"));
        QCOMPARE(window->minimumSize(), QSize(640, 480));
        QCOMPARE(window->form()->refreshButton->text(), QStringLiteral(" Refresh List "));
        QCOMPARE(table()->columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers << table()->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList { "Port", "Name", "SN", "Type" }));
        QVERIFY(!table()->verticalHeader()->isVisible());
        QCOMPARE(table()->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table()->focusPolicy(), Qt::NoFocus);
        QVERIFY(!table()->showGrid());
        QCOMPARE(UIUSBList::kRefreshMs, 2000);
    }

    void adaptersAreListed_data()
    {
        QTest::addColumn<PortList>("ports");
        QTest::addColumn<QStringList>("serials"); // the rows' "SN" cells
        QTest::addColumn<QList<bool>>("available");

        QTest::newRow("one free adapter") << PortList { port("ttyUSB0", "A1") } << QStringList { "A1" } << QList<bool> { true };
        QTest::newRow("a busy port is dark red") << PortList { port("ttyUSB0", "A1", true) } << QStringList { "A1" }
                                                 << QList<bool> { false };
        QTest::newRow("two ports, one serial number: one row")
            << PortList { port("ttyUSB0", "A1"), port("ttyUSB1", "A1") } << QStringList { "A1" } << QList<bool> { true };
        QTest::newRow("two adapters in listing order")
            << PortList { port("ttyUSB3", "B2"), port("ttyUSB0", "A1", true) } << QStringList { "B2", "A1" }
            << QList<bool> { true, false };
        QTest::newRow("nothing plugged in") << PortList {} << QStringList {} << QList<bool> {};
    }
    void adaptersAreListed()
    {
        QFETCH(PortList, ports);
        QFETCH(QStringList, serials);
        QFETCH(QList<bool>, available);

        openWindow();
        QCOMPARE(table()->rowCount(), 0);
        present = ports;
        // At once on " Refresh List ", otherwise at the next 2 s tick.
        QTest::mouseClick(window->form()->refreshButton, Qt::LeftButton);
        settle();
        QCOMPARE(table()->rowCount(), serials.size());
        QCOMPARE(UIUSBList::tableRows.size(), serials.size());
        QCOMPARE(settings->Devices().size(), serials.size());
        for (int row = 0; row < serials.size(); ++row) {
            QCOMPARE(table()->item(row, 2)->text(), serials[row]);
            QCOMPARE(table()->item(row, 1)->text(), QStringLiteral("RS-485 adapter"));
            QCOMPARE(table()->item(row, 0)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
            QCOMPARE(combo(row)->currentText(), QStringLiteral("RDM/DMX"));
            QCOMPARE(combo(row)->count(), 3);
            QCOMPARE(combo(row)->isEnabled(), available[row]);
            checkRowColours(row, available[row] ? QColor(40, 40, 40) : QColor(100, 15, 15));
            QCOMPARE(window->GetPortRow(port("x", serials[row])), row);
        }
        QCOMPARE(window->GetPortRow(port("x", "nobody")), -1);
    }

    void timerRefreshFindsANewAdapter()
    {
        openWindow();
        window->refreshTimer()->start(20);
        present = { port("ttyUSB0", "T1") };
        QTRY_COMPARE(table()->rowCount(), 1);
    }

    void unpluggedIdleAdapterLeaves()
    {
        present = { port("ttyUSB0", "A1"), port("ttyUSB1", "B2") };
        openWindow();
        QCOMPARE(table()->rowCount(), 2);
        present = { port("ttyUSB1", "B2") };
        refresh();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("B2"));
        QCOMPARE(settings->Devices().size(), 1);
        QVERIFY(!settings->findDevice(QStringLiteral("A1")));
        // A port that comes back busy turns its row dark red at the next pass.
        present = { port("ttyUSB1", "B2", true) };
        refresh();
        checkRowColours(0, QColor(100, 15, 15));
        QVERIFY(!combo(0)->isEnabled());
        present = { port("ttyUSB1", "B2") };
        refresh();
        checkRowColours(0, QColor(40, 40, 40));
        QVERIFY(combo(0)->isEnabled());
    }

    void switchOnAndOffPerWorkType_data()
    {
        QTest::addColumn<int>("workType");
        QTest::newRow("RDM/DMX") << 0;
        QTest::newRow("RDM") << 1;
        QTest::newRow("DMX") << 2;
    }
    void switchOnAndOffPerWorkType()
    {
        QFETCH(int, workType);

        present = { port("ttyUSB0", "A1") };
        openWindow();
        combo(0)->setCurrentIndex(workType);
        click(0);
        QVERIFY(UIUSBList::tableRows[0].active);
        QVERIFY(device(0)->IsRunning());
        QVERIFY(device(0)->IsOpen());
        QCOMPARE(device(0)->CurrentWorkType(), workType);
        checkRowColours(0, QColor(0, 90, 150));
        QVERIFY(!combo(0)->isEnabled());
        // A refresh leaves a running adapter as it is.
        window->USBRefresh();
        checkRowColours(0, QColor(0, 90, 150));
        // The port was opened on the worker's thread, never on this one.
        for (const FakeSerialPort::LineCall& call : serials["A1"]->calls()) {
            if (call.call == FakeSerialPort::Call::Open)
                QVERIFY(call.thread != QThread::currentThread());
        }

        click(0);
        QVERIFY(!UIUSBList::tableRows[0].active);
        QVERIFY(combo(0)->isEnabled());
        // Grey once its thread has ended (busy until then).
        QTRY_VERIFY(!device(0)->IsRunning());
        QTRY_COMPARE(rowColour(0), QColor(40, 40, 40));
        checkRowColours(0, QColor(40, 40, 40));
        QTRY_VERIFY(!device(0)->IsOpen());
    }

    void clickOnDarkRedRowDoesNothing()
    {
        present = { port("ttyUSB0", "A1", true) };
        openWindow();
        click(0);
        QVERIFY(!UIUSBList::tableRows[0].active);
        QVERIFY(!device(0)->IsRunning());
        checkRowColours(0, QColor(100, 15, 15));
        // Clicks outside the rows are ignored as well.
        click(1);
        click(-1);
    }

    // Switching on never waits for the driver: the click returns before the
    // worker has even tried the port; the box comes when it failed, and the
    // record is then off again.
    void portThatWillNotOpenShowsTheBoxAfterwards()
    {
        MessageBoxCloser closer;
        present = { port("ttyUSB0", "SN-77") };
        openWindow();
        serials["SN-77"]->setOpenable(false);
        serials["SN-77"]->setOpenDelayMs(300);
        window->USBSelectionChanged(0, 0);
        QVERIFY(UIUSBList::tableRows[0].starting);
        int opens = 0;
        for (const auto& c : serials["SN-77"]->calls())
            opens += c.call == FakeSerialPort::Call::Open;
        QCOMPARE(opens, 0); // not tried yet: the window did not wait for it
        QVERIFY(!combo(0)->isEnabled());
        window->USBSelectionChanged(0, 0); // a second click while it starts changes nothing
        QTRY_COMPARE(closer.count(), 1);
        QVERIFY(!UIUSBList::tableRows[0].active);
        QVERIFY(!UIUSBList::tableRows[0].starting);
        QTRY_VERIFY(!device(0)->IsRunning());
        QTRY_COMPARE(rowColour(0), QColor(40, 40, 40)); // once its thread's end is seen
        checkRowColours(0, QColor(40, 40, 40));
        QVERIFY(combo(0)->isEnabled());
        QCOMPARE(closer.boxes()[0].title, QStringLiteral("USB Device SN-77"));
        QCOMPARE(closer.boxes()[0].text, QStringLiteral("Could not open USB device - SN-77"));
        QCOMPARE(closer.boxes()[0].icon, int(QMessageBox::Critical));
    }

    // A port that is listed and free but cannot be opened (no permission)
    // is shown as unavailable, found out off the window's thread.
    void portThatCannotBeOpenedIsShownAsSuch()
    {
        setOpenable("P1", false);
        present = { port("ttyUSB0", "P1") };
        openWindow();
        checkRowColours(0, QColor(100, 15, 15));
        QVERIFY(!combo(0)->isEnabled());
        QVERIFY(!UIUSBList::tableRows[0].available);
        {
            std::lock_guard<std::mutex> lock(probeMutex);
            QVERIFY(!probeThreads.isEmpty());
            QVERIFY(!probeThreads.contains(QThread::currentThread()));
        }
        click(0);
        QVERIFY(!UIUSBList::tableRows[0].active);
        QVERIFY(!device(0)->IsRunning());

        setOpenable("P1", true);
        refresh();
        checkRowColours(0, QColor(40, 40, 40));
        QVERIFY(combo(0)->isEnabled());
        click(0);
        QVERIFY(device(0)->IsRunning());
        checkRowColours(0, QColor(0, 90, 150));
        click(0);
        QTRY_VERIFY(!device(0)->IsRunning());
    }

    // The record the box was about may be gone when the box opens: it
    // carries the serial number, not the record.
    void recordDroppedBeforeTheBoxOpens()
    {
        MessageBoxCloser closer;
        present = { port("ttyUSB0", "SN-78") };
        openWindow();
        serials["SN-78"]->setOpenable(false);
        click(0);
        present.clear();
        refresh();
        QCOMPARE(UIUSBList::tableRows.size(), 0);
        QTRY_COMPARE(closer.count(), 1);
        QCOMPARE(closer.boxes()[0].text, QStringLiteral("Could not open USB device - SN-78"));
    }

    // Switching on while the thread that was switched off still finishes
    // would open the port its worker still owns: that click is ignored.
    void clickWhileThePreviousThreadFinishesIsIgnored()
    {
        present = { port("ttyUSB0", "A1") };
        openWindow();
        combo(0)->setCurrentIndex(1); // RDM: discovery reads the line at once
        serials["A1"]->readDelayMs = 500;
        click(0);
        QVERIFY(UIUSBList::tableRows[0].active);
        QTest::qWait(50); // the worker is inside a slow read now
        click(0);         // off: the thread is asked to quit
        QVERIFY(device(0)->IsRunning());
        const int opens = [&] {
            int n = 0;
            for (const auto& c : serials["A1"]->calls())
                n += c.call == FakeSerialPort::Call::Open;
            return n;
        }();
        click(0); // on again, too early
        QVERIFY(!UIUSBList::tableRows[0].active);
        checkRowColours(0, QColor(110, 90, 20)); // busy: it is stopping
        QVERIFY(combo(0)->isEnabled());
        int opensNow = 0;
        for (const auto& c : serials["A1"]->calls())
            opensNow += c.call == FakeSerialPort::Call::Open;
        QCOMPARE(opensNow, opens);

        serials["A1"]->readDelayMs = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!device(0)->IsRunning(), 5000);
        QTRY_COMPARE(rowColour(0), QColor(40, 40, 40));
        click(0); // now it starts
        QVERIFY(UIUSBList::tableRows[0].active);
        QVERIFY(device(0)->IsRunning());
        click(0);
        QTRY_VERIFY(!device(0)->IsRunning());
    }

    // While a row's port is being opened, closed, or tried when a click
    // came, a click on it does nothing: the row says so by its colour, its
    // tool tip and the cursor over it, and looks as its state says again
    // once that is over.
    void aBusyRowSaysSo_data()
    {
        QTest::addColumn<QString>("busyWith");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("activeAfter");
        QTest::addColumn<QColor>("colourAfter");
        QTest::newRow("opening") << "open" << "Opening the port, please wait" << true << QColor(0, 90, 150);
        QTest::newRow("stopping") << "stop" << "Stopping, please wait" << false << QColor(40, 40, 40);
        QTest::newRow("checking, with a click waiting")
            << "probe" << "Checking the port, please wait" << false << QColor(40, 40, 40);
    }
    void aBusyRowSaysSo()
    {
        QFETCH(QString, busyWith);
        QFETCH(QString, toolTip);
        QFETCH(bool, activeAfter);
        QFETCH(QColor, colourAfter);
        present = { port("ttyUSB0", "A1") };
        openWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* viewport = table()->viewport();
        QCursor::setPos(viewport->mapToGlobal(table()->visualItemRect(table()->item(0, 1)).center()));

        if (busyWith == "open") {
            serials["A1"]->setOpenDelayMs(500);
            window->USBSelectionChanged(0, 0);
        } else if (busyWith == "stop") {
            combo(0)->setCurrentIndex(1); // RDM: discovery reads the line at once
            serials["A1"]->readDelayMs = 500;
            click(0);
            QTest::qWait(50); // the worker is inside a slow read now
            window->USBSelectionChanged(0, 0);
        } else {
            // The periodic probe alone leaves the row as it looks.
            probeDelayMs = 500;
            window->USBRefresh();
            QVERIFY(UIUSBList::tableRows[0].probing);
            checkRowColours(0, QColor(40, 40, 40));
            QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
        }
        window->USBSelectionChanged(0, 0); // does nothing
        checkRowColours(0, QColor(110, 90, 20));
        for (int c = 0; c < 3; ++c)
            QCOMPARE(table()->item(0, c)->toolTip(), toolTip);
        QCOMPARE(viewport->cursor().shape(), Qt::BusyCursor);

        serials["A1"]->readDelayMs = 0;
        QTRY_COMPARE(rowColour(0), colourAfter);
        settle();
        checkRowColours(0, colourAfter);
        QCOMPARE(UIUSBList::tableRows[0].active, activeAfter);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(table()->item(0, c)->toolTip(), QString());
        QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
        if (activeAfter)
            click(0);
        QTRY_VERIFY(!device(0)->IsRunning());
    }

    void reopenedWindowShowsTheSameRows()
    {
        present = { port("ttyUSB0", "A1"), port("ttyUSB1", "B2") };
        openWindow();
        combo(1)->setCurrentIndex(2);
        click(1);
        QVERIFY(device(1)->IsRunning());
        QTableWidgetItem* kept = table()->item(1, 2);

        window.reset();
        QVERIFY(device(1)->IsRunning()); // closing leaves it running
        QVERIFY(!UIUSBList::tableRows[1].typeCombo);

        openWindow();
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(table()->item(1, 2), kept); // the same cell, moved over
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("A1"));
        checkRowColours(1, QColor(0, 90, 150));
        QCOMPARE(combo(1)->currentText(), QStringLiteral("DMX"));
        QVERIFY(!combo(1)->isEnabled());
        checkRowColours(0, QColor(40, 40, 40));
        QVERIFY(combo(0)->isEnabled());
        const QString shotDir = qEnvironmentVariable("OSTREL_SHOT_DIR");
        if (!shotDir.isEmpty()) {
            present << port("ttyUSB2", "C3", true); // busy
            present << port("ttyUSB3", "D4");       // free, but it will not open
            setOpenable("D4", false);
            refresh();
            window->show();
            window->grab().save(shotDir + QStringLiteral("/usb-list.png"));
        }

        window.reset();
        openWindow();
        click(1);
        QTRY_VERIFY(!device(1)->IsRunning());
        QTRY_COMPARE(rowColour(1), QColor(40, 40, 40));
        checkRowColours(1, QColor(40, 40, 40));
    }

    // A worker that loses its adapter makes USBSettings destroy the entry;
    // the next refresh drops the row and, the port being present still,
    // lists it again as a new, idle adapter.
    void failedAdapterComesBackIdle_data()
    {
        QTest::addColumn<bool>("windowOpen");
        QTest::newRow("window open") << true;
        QTest::newRow("no window while it fails") << false;
    }
    void failedAdapterComesBackIdle()
    {
        QFETCH(bool, windowOpen);

        present = { port("ttyUSB0", "A1") };
        openWindow();
        combo(0)->setCurrentIndex(1);
        serials["A1"]->failWritesFrom(1);
        click(0);
        QVERIFY(UIUSBList::tableRows[0].active);
        if (!windowOpen)
            window.reset();
        QTRY_VERIFY_WITH_TIMEOUT(UIUSBList::tableRows[0].removed, 5000);
        QVERIFY(settings->Devices().isEmpty());

        if (windowOpen)
            refresh();
        else
            openWindow();
        QCOMPARE(UIUSBList::tableRows.size(), 1);
        QVERIFY(!UIUSBList::tableRows[0].removed);
        QVERIFY(!UIUSBList::tableRows[0].active);
        QCOMPARE(table()->rowCount(), 1);
        checkRowColours(0, QColor(40, 40, 40));
        QCOMPARE(settings->Devices().size(), 1);
        QVERIFY(!device(0)->IsRunning());
    }

    void removeUnknownDeviceChangesNothing()
    {
        present = { port("ttyUSB0", "A1") };
        openWindow();
        UIUSBList::RemoveUSBDevice(nullptr);
        USB::USBArtDevice other;
        UIUSBList::RemoveUSBDevice(&other);
        QVERIFY(!UIUSBList::tableRows[0].removed);
    }
};

QTEST_MAIN(tst_UIUSBList)
#include "tst_UIUSBList.moc"
