// One node: the model table, the address comparisons and the watchdog that
// reports a silent node offline.
#include "Config/I_DynamicConfig.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Corvane/I_Corvane.h"
#include "Log/Log.h"

#include <QtTest>

using namespace Ostrel::Corvane;

// Checks a single CorvaneDevice without any socket: first the static lookups from a type code to
// names, mapped type and block layout, then the state and behaviour of a constructed device. Qt
// Test runs a slot once for each row that the slot of the same name plus "_data" has filled, and
// every run builds its own device, so no state passes between rows. The watchdog tests attach a
// FakeEngine, because the record change is signalled by the engine while the offline signal comes
// from the device itself.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// Stands in for the engine a device reports its changes through.
class FakeEngine : public I_Corvane {
public:
    // The interface returns a reference, so a member has to back the list. The other overrides
    // have no effect: the tests need just the signals inherited from I_Corvane.
    QList<I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int) override { }
    void sendCorvaneConfig(I_CorvaneDevice*) override { }
    void sendIdentifyPacket(QByteArray) override { }
    void sendConfigPacket(QByteArray, quint16, quint16) override { }
    I_CorvaneDevice* GetDeviceByIP(const QHostAddress&) override { return nullptr; }
    void NewVirtualDeviceAdded(I_CorvaneDevice*) override { }
    void cv_receive_packet(const QNetworkDatagram&) override { }
    void cvmcast_receive_packet(const QNetworkDatagram&) override { }
    void corvaneDevice_deviceOffline(I_CorvaneDevice*) override { }
    void sendPollPacket() override { }

private:
    QList<I_CorvaneDevice*> m_devices;
};

// fromHex skips characters that are not hex digits, so the spaces between bytes are free: "00 50"
// gives two bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class tst_CorvaneDevice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    void modelTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("modelName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("mappedTo");

        QTest::newRow("0") << 0 << "UNKNOWN" << "UNKNOWN" << 128;
        QTest::newRow("1") << 1 << "UNKNOWN" << "UNKNOWN" << 1;
        // Raw code 2 becomes 9, the Brisel type, yet its name is still UNKNOWN, because the names
        // are looked up by the code as given and not by the mapped one.
        QTest::newRow("2") << 2 << "UNKNOWN" << "UNKNOWN" << 9;
        QTest::newRow("3") << 3 << "Corvane 416" << "corvane416" << 3;
        QTest::newRow("4") << 4 << "Corvane 1616" << "corvane1616" << 4;
        QTest::newRow("5") << 5 << "UNKNOWN" << "UNKNOWN" << 5;
        QTest::newRow("6") << 6 << "CorvaneNew" << "corvaneNew" << 6;
        QTest::newRow("7") << 7 << "Corvane 44" << "corvane44" << 7;
        QTest::newRow("8") << 8 << "Corvane Micro" << "corvaneMicro" << 8;
        QTest::newRow("9") << 9 << "Brisel" << "brisel" << 9;
        QTest::newRow("10") << 10 << "UNKNOWN" << "UNKNOWN" << 128;
        QTest::newRow("11") << 11 << "CorvaneRGBX6" << "corvanergbx6" << 11;
        QTest::newRow("12") << 12 << "UNKNOWN" << "UNKNOWN" << 128;
        // 112 has a name and shares the class name of type 4, but as a raw code it maps to 128
        // like the unlisted codes.
        QTest::newRow("112") << 112 << "Corvane 66" << "corvane1616" << 128;
        QTest::newRow("127") << 127 << "UNKNOWN" << "UNKNOWN" << 127;
        QTest::newRow("128") << 128 << "UNKNOWN" << "UNKNOWN" << 128;
        QTest::newRow("255") << 255 << "UNKNOWN" << "UNKNOWN" << 128;
        QTest::newRow("65535") << 65535 << "UNKNOWN" << "UNKNOWN" << 128;
    }
    void modelTable()
    {
        QFETCH(int, code);
        QFETCH(QString, modelName);
        QFETCH(QString, className);
        QFETCH(int, mappedTo);
        // The plain cast skips ToDeviceType, so codes that the mapping would replace, such as 2 or
        // 112, still reach the name lookups unchanged.
        const auto type = CorvaneDeviceType(code);
        QCOMPARE(CorvaneDevice::DeviceTypeName(type, nullptr), modelName);
        QCOMPARE(CorvaneDevice::DeviceClassName(type, nullptr), className);
        QCOMPARE(int(CorvaneDevice::ToDeviceType(quint16(code))), mappedTo);
    }

    void layouts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("onReceipt"); // -1: none
        QTest::addColumn<int>("onWrite");
        // Type 1 is the row where the two directions differ: no layout for a received block, but
        // layout 3, the one type 6 uses, for a written one.
        QTest::newRow("1") << 1 << -1 << 3;
        QTest::newRow("3") << 3 << 0 << 0;
        QTest::newRow("4") << 4 << 2 << 2;
        QTest::newRow("5") << 5 << -1 << -1;
        QTest::newRow("6") << 6 << 3 << 3;
        QTest::newRow("7") << 7 << 1 << 1;
        QTest::newRow("8") << 8 << 4 << 4;
        QTest::newRow("9") << 9 << 6 << 6;
        QTest::newRow("11") << 11 << 5 << 5;
        QTest::newRow("112") << 112 << -1 << -1;
        QTest::newRow("127") << 127 << -1 << -1;
        QTest::newRow("128") << 128 << -1 << -1;
    }
    void layouts()
    {
        QFETCH(int, code);
        QFETCH(int, onReceipt);
        QFETCH(int, onWrite);
        const auto receipt = CorvaneDevice::LayoutOnReceipt(CorvaneDeviceType(code));
        const auto write = CorvaneDevice::LayoutOnWrite(CorvaneDeviceType(code));
        // Layout 0 is a real result, for type 3, so absence has to be tested on the returned
        // object itself and shown as -1 rather than 0.
        QCOMPARE(receipt ? int(*receipt) : -1, onReceipt);
        QCOMPARE(write ? int(*write) : -1, onWrite);
    }

    // Models that report their own type text are named by it.
    void typeNameFromRecord_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("New") << 6 << "8u8o";
        QTest::newRow("416") << 3 << "8u8o";
        QTest::newRow("66") << 112 << "8u8o";
        // A reported text does not replace UNKNOWN for this type or for 128, although the field is
        // filled in these rows too.
        QTest::newRow("1 stays UNKNOWN") << 1 << "UNKNOWN";
        QTest::newRow("128 stays UNKNOWN") << 128 << "UNKNOWN";
    }
    void typeNameFromRecord()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        CorvaneDevice device(CorvaneDeviceType(code), 4, true);
        // The constructor has already created DEVICE_TYPE, so the field can be filled without
        // adding it first. With this text, type 3 is named "8u8o" instead of the "Corvane 416"
        // that modelTable gets when it passes no device.
        device.getRawConfig()->getField("DEVICE_TYPE")->setData(QStringLiteral("8u8o"));
        QCOMPARE(CorvaneDevice::DeviceTypeName(CorvaneDeviceType(code), &device), expected);
    }

    void typeNameOfEmptyField()
    {
        CorvaneDevice device(CorvaneDeviceType::CorvaneNew, 4, true);
        // The field exists but is empty, and the lookup does not fall back to "CorvaneNew". isNull
        // is stricter than isEmpty: a non-null empty string would fail here.
        QVERIFY(CorvaneDevice::DeviceTypeName(CorvaneDeviceType::CorvaneNew, &device).isNull());
    }

    void newDevice()
    {
        CorvaneDevice device(CorvaneDeviceType::Brisel, 5, true);
        QStringList names;
        for (const auto& field : device.getRawConfig()->getAllFields()) {
            names << field.getName();
            QCOMPARE(field.getType(), 1);
            QVERIFY(field.getValue().isEmpty());
        }
        // Comparing the whole list fixes the order of the fields as well as their names.
        QCOMPARE(names,
            QStringList({ "DEVICE_TYPE", "DEVICE_CLASS", "MACAddress", "IPAddress", "NetworkInterfaceName",
                "FirmwareVersion", "VENDOR" }));
        QCOMPARE(device.getDeviceType(), CorvaneDeviceType::Brisel);
        QCOMPARE(int(device.getCorvaneVersion()), 5);
        QVERIFY(device.isCorvaneLegacy());
        QCOMPARE(int(device.getFirmwareVersion()), 0);
        QVERIFY(device.isOnline());
        QVERIFY(!device.IsVirtualDevice());
        QVERIFY(device.getMACAddress().isEmpty());
        // The countdown starts with construction, so a node that is never heard again still
        // expires.
        QVERIFY(device.onlineTimer()->isActive());
        QCOMPARE(device.onlineTimer()->interval(), 5000);
        // A repeating timer keeps expiring while a node stays silent, so the timeout handler has
        // to cope with being called when the device is already offline.
        QVERIFY(!device.onlineTimer()->isSingleShot());
    }

    void compareMAC_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << hex("00 50 C2 11 22 33") << true;
        // This row and the next catch a comparison that stops at the shorter of the two lengths.
        QTest::newRow("first five") << hex("00 50 C2 11 22") << false;
        QTest::newRow("one more byte") << hex("00 50 C2 11 22 33 00") << false;
        QTest::newRow("last differs") << hex("00 50 C2 11 22 34") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void compareMAC()
    {
        QFETCH(QByteArray, other);
        QFETCH(bool, same);
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        device.setMACAddress(hex("00 50 C2 11 22 33"));
        QCOMPARE(device.compareMACAddress(other), same);
        // The stored array itself, not a copy.
        QCOMPARE(&device.getMACAddress(), &device.getMACAddress());
    }

    void compareIP_data()
    {
        QTest::addColumn<QHostAddress>("primary");
        QTest::addColumn<QHostAddress>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QHostAddress("10.0.0.5") << QHostAddress("10.0.0.5") << true;
        QTest::newRow("different") << QHostAddress("10.0.0.5") << QHostAddress("10.0.0.6") << false;
        QTest::newRow("IPv4-mapped IPv6") << QHostAddress("10.0.0.5") << QHostAddress("::ffff:10.0.0.5") << true;
        QTest::newRow("both not IPv4") << QHostAddress("fe80::1") << QHostAddress("fe80::2") << true;
        QTest::newRow("unset and 0.0.0.0") << QHostAddress() << QHostAddress("0.0.0.0") << true;
        QTest::newRow("unset and an address") << QHostAddress() << QHostAddress("10.0.0.5") << false;
    }
    void compareIP()
    {
        QFETCH(QHostAddress, primary);
        QFETCH(QHostAddress, other);
        QFETCH(bool, same);
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        device.setIPAddress(primary);
        device.setIPAddress_Secondary(primary);
        QCOMPARE(device.compareIPAddress(other), same);
        QCOMPARE(device.compareIPAddress_Secondary(other), same);
    }

    void setOnlineRestartsWatchdog()
    {
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        // Shortened first, so that finding 5000 again below proves that setOnline(true) set the
        // interval; a new device would have had it anyway.
        device.onlineTimer()->start(100);
        device.setOnline(false);
        QVERIFY(!device.isOnline());
        QVERIFY(device.onlineTimer()->isActive()); // the timer keeps running
        device.setOnline(true);
        QVERIFY(device.isOnline());
        QCOMPARE(device.onlineTimer()->interval(), 5000);
        // Shows a fresh countdown and not just a changed interval. The 1000 ms of slack allows for
        // a slow machine.
        QVERIFY(device.onlineTimer()->remainingTime() > 4000);
    }

    // A silent node: the engine reports the changed record first, then the
    // device goes offline; the responder counts keep their length as zeros.
    void watchdog_data()
    {
        QTest::addColumn<bool>("hasCounts");
        QTest::addColumn<QByteArray>("counts");
        // The length 8 must be given because the literal contains zero bytes and would otherwise
        // end after the first byte. 8 + 56 bytes make 64, which is sixteen counts of four bytes.
        QTest::newRow("sixteen counts") << true << QByteArray("\x01\0\0\0\x02\0\0\0", 8) + QByteArray(56, '\x07');
        QTest::newRow("empty counts stay empty") << true << QByteArray();
        QTest::newRow("no counts field") << false << QByteArray();
    }
    void watchdog()
    {
        QFETCH(bool, hasCounts);
        QFETCH(QByteArray, counts);

        // Declared before the device so that it is destroyed after it, and the engine pointer the
        // device holds stays valid for the device's whole life.
        FakeEngine engine;
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        device.setEngine(&engine);
        device.setIPAddress(QHostAddress("10.77.0.2"));
        if (hasCounts)
            device.getRawConfig()->getField("RDM_Device_Count")->setData(counts);

        // Both handlers append to one list, which records the order across two different senders;
        // separate signal counts could not show it.
        QStringList order;
        connect(&engine, &I_Corvane::deviceConfigChanged, this, [&](I_CorvaneDevice* d) {
            // On a mismatch QCOMPARE returns from the lambda alone, so the test goes on and the
            // entry is missing from the list.
            QCOMPARE(d, &device);
            order << "configChanged";
        });
        connect(&device, &I_CorvaneDevice::deviceOffline, this, [&](I_CorvaneDevice* d) {
            QCOMPARE(d, &device);
            order << "offline";
        });

        // Called directly, so the test need not wait for the 5000 ms timer.
        device.deviceOnlineTimerTimeout();
        QCOMPARE(order, QStringList({ "configChanged", "offline" }));
        QVERIFY(!device.isOnline());
        // Going offline must not create the field in a record that lacked it.
        QCOMPARE(device.getRawConfig()->fieldExists("RDM_Device_Count"), hasCounts);
        if (hasCounts) {
            auto* field = device.getRawConfig()->getField("RDM_Device_Count");
            // The length is kept and the contents cleared: 64 bytes become 64 zeros, and an empty
            // value stays empty.
            QCOMPARE(field->getValue(), QByteArray(counts.size(), '\0'));
            QCOMPARE(field->getType(), 2);
        }

        // Later expiries while offline change nothing.
        device.deviceOnlineTimerTimeout();
        device.deviceOnlineTimerTimeout();
        QCOMPARE(order.size(), 2);

        // Online again, silent again: reported again.
        device.setOnline(true);
        device.deviceOnlineTimerTimeout();
        // Two more entries: setOnline(true) makes the next expiry report again, including the
        // record change, even though the counts are already zero or absent.
        QCOMPARE(order.size(), 4);
    }

    // The watchdog's own timer, run for real but shortened.
    void watchdogTimerFires()
    {
        FakeEngine engine;
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        device.setEngine(&engine);
        QSignalSpy offline(&device, &I_CorvaneDevice::deviceOffline);
        device.onlineTimer()->start(50);
        // Runs the event loop until the signal comes. The limit of 2000 ms lies below the default
        // 5000 ms, so success shows that the shortened timer fired.
        QVERIFY(offline.wait(2000));
        QTest::qWait(200); // several more expiries
        QCOMPARE(offline.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_CorvaneDevice)
#include "tst_CorvaneDevice.moc"
