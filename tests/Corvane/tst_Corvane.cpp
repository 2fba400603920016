// The engine's reply reader, fed hand-made datagrams through its slot: which
// replies create, refresh or change a node, which are dropped, and the
// signals each one causes.
#include "CorvaneFixtures.h"

#include "Config/I_DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"
#include "Network/SocketTransport.h"
#include "Time/ManualClock.h"
#include "LogCapture.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

using namespace Ostrel::Corvane;

// Lets a QHostAddress travel in a QVariant, which the addColumn and QFETCH calls below rely on. It
// has to stand at global scope and ahead of the first use, so it can't move into the unnamed
// namespace.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// fromHex skips the blanks, so the tables can write one pair of digits for each byte of the wire.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The sender of a reply unless a test names another. Two replies with this MAC mean the same node,
// so a test that wants a second node passes its own.
const QByteArray kMac = hex("00 50 C2 11 22 33");

// A poll reply: the header a node sends, then its block.
QByteArray reply(const char* typeHex, const QByteArray& block, const QByteArray& mac = kMac,
    const char* magic = "43 6F 72 76 61 6E 65 00", const char* version = "04 00")
{
    // The parts add up to 8+2+2+6+6+2+2 = 28 bytes, so the block starts at 28. The magic, version,
    // MAC and type strings must keep their lengths, or the fields after them shift and a row tests
    // something else than its name says.
    return hex(magic)                // 0: "Corvane\0"
        + hex("10 30")               // 8: poll reply
        + hex(version)               // 10: protocol version
        + mac                        // 12: sender MAC
        + hex("FF FF FF FF FF FF")   // 18: target
        + hex("AC 02")               // 24: payload length, not read
        + hex(typeHex)               // 26: device type
        + block;                     // 28: configuration block
}

// A full 684-byte block of a 416 that differs from the fixture in its name alone, so two calls
// with different names give replies whose one difference is Node_Name.
QByteArray block416(const QByteArray& name = "Hall A")
{
    auto rows = CorvaneFixtures::layout416();
    QByteArray block = CorvaneFixtures::blockOf(rows, 684);
    // Pads the name with zeros to its 32-byte slot: "Hall A" is 6 bytes plus 26 zeros. A name over
    // 32 bytes would get no padding and push the rest of the block back, so keep names within the
    // slot.
    block.replace(4, 32, name + QByteArray(32 - name.size(), '\0'));
    return block;
}

// Stands in for what a socket would hand the slot. The one port is set on both ends, so a row with
// a wrong port has it wrong as sender port and as destination port.
QNetworkDatagram datagram(const QByteArray& data, const QHostAddress& from = QHostAddress("10.77.0.2"),
    const QHostAddress& to = QHostAddress("10.77.0.1"), quint16 port = 6554)
{
    QNetworkDatagram d(data);
    d.setSender(from, port);
    d.setDestination(to, port);
    return d;
}

// An engine of the test's own, on a clock the test steps; its nodes are
// freed with it.
struct Engine {
    // The engine takes the clock declared below, so the clock must stay declared ahead of the
    // engine: it is then built first and destroyed last.
    Engine()
        : corvane(std::make_unique<Corvane>(Ostrel::Network::SocketTransport::instance(), clock))
    {
        // Without its timer the engine starts no polls of its own, and the datagrams a test feeds
        // in are what drives it.
        corvane->pollTimer()->stop();
    }
    // The engine doesn't free its nodes, so this does. The list is copied while the engine can
    // still be asked, then the engine goes while its nodes are alive, and the nodes go last.
    ~Engine()
    {
        const auto devices = corvane->getDevices();
        corvane.reset();
        qDeleteAll(devices);
    }
    Corvane* operator->() const { return corvane.get(); }
    Corvane* get() const { return corvane.get(); }
    Ostrel::Time::ManualClock clock;
    std::unique_ptr<Corvane> corvane;
};

// Every signal of the engine, in order, with the node it carried.
struct SignalLog : QObject {
    // Engine and log live in one thread, so the lambdas run inside the call that emits and a test
    // can compare right after feeding a datagram. Tests declare the log after the engine; it is
    // destroyed first and takes its connections with it.
    explicit SignalLog(Corvane* engine)
    {
        connect(engine, &I_Corvane::deviceAdded, this, [this](I_CorvaneDevice* d) { add("added", d); });
        connect(engine, &I_Corvane::deviceOnline, this, [this](I_CorvaneDevice* d) { add("online", d); });
        connect(engine, &I_Corvane::deviceOffline, this, [this](I_CorvaneDevice* d) { add("offline", d); });
        connect(engine, &I_Corvane::deviceConfigChanged, this, [this](I_CorvaneDevice* d) { add("changed", d); });
    }
    // Appends to both lists together, so entry i of one belongs to entry i of the other.
    void add(const char* what, I_CorvaneDevice* d)
    {
        names << QString::fromLatin1(what);
        devices << d;
    }
    // Hands out the names gathered since the last call and empties the log. Each comparison thus
    // covers one step of a test; calling it without using the result drops signals that a test
    // doesn't care about.
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        devices.clear();
        return out;
    }
    QStringList names;
    QList<I_CorvaneDevice*> devices;
};

// Follows the record and the field without a check, so ask for a field that the node's model has.
// A node without a layout has its own seven fields and no Node_Name, for instance.
QString text(I_CorvaneDevice* node, const char* field)
{
    return node->getRawConfig()->getField(field)->getValueString();
}

} // namespace

// The tests share nothing but the log set up in initTestCase: each builds its own Engine, so nodes
// and clock start afresh for every row and the order of tests doesn't matter.
class tst_Corvane : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so logging is set up before an engine is built or a capture
    // asks for a logger by name.
    void initTestCase() { Ostrel::Log::init(false); }

    // Which datagrams make a node, and of which type.
    void acceptsOrDrops_data()
    {
        // The row streams below fill these columns by position and type, so an added or moved
        // column means changing every row.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QHostAddress>("destination");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("nodeType"); // 0: no node

        const QHostAddress own("10.77.0.1");
        const QByteArray b416 = block416();
        const QByteArray brisel = CorvaneFixtures::blockOf(CorvaneFixtures::layoutBrisel(), 698);

        // The expected number is the engine's own node type, which need not be the type byte: 3
        // stays 3, but 2 becomes 9 and 10 becomes 128.
        QTest::newRow("416 reply") << reply("03 00", b416) << own << 6554 << 3;
        QTest::newRow("Corvan2 magic") << reply("03 00", b416, kMac, "43 6F 72 76 61 6E 32 00") << own << 6554 << 3;
        QTest::newRow("version 5") << reply("03 00", b416, kMac, "43 6F 72 76 61 6E 65 00", "05 00") << own << 6554 << 3;
        QTest::newRow("one byte longer") << reply("03 00", b416 + "X") << own << 6554 << 3;
        // The block may be longer than the layout, here 4684 bytes for 684; the name check in the
        // test shows that the front part is still read.
        QTest::newRow("much longer") << reply("03 00", b416 + QByteArray(4000, 'x')) << own << 6554 << 3;
        QTest::newRow("byte 27 ignored") << reply("03 7F", b416) << own << 6554 << 3;
        QTest::newRow("type 2 is a Brisel") << reply("02 00", brisel) << own << 6554 << 9;
        // These types need no block, so the bare 28-byte header is enough to make a node. The same
        // bare header with type 3 is dropped, see "416 header alone".
        QTest::newRow("type 10: no layout") << reply("0A 00", QByteArray()) << own << 6554 << 128;
        QTest::newRow("type 112: no layout") << reply("70 00", QByteArray()) << own << 6554 << 128;
        QTest::newRow("type 1: no layout") << reply("01 00", QByteArray()) << own << 6554 << 1;
        QTest::newRow("type 5 with junk") << reply("05 00", QByteArray(3, 'j')) << own << 6554 << 5;
        // Broadcast is not treated as a group: the block is still expected at 28, with no extra
        // bytes before it.
        QTest::newRow("to broadcast") << reply("03 00", b416) << QHostAddress(QHostAddress::Broadcast) << 6554 << 3;
        // The 16 filler bytes move the block to 28 + 16 = 44. They are not zero, so a reader that
        // started at 28 would show them in the name.
        QTest::newRow("to a group: block at 44")
            << reply("03 00", QByteArray(16, '\x99') + b416) << QHostAddress("239.255.1.2") << 6554 << 3;

        // From here on the rows expect no node. Each spoils one thing, so a failing row points at
        // the check that let it through.
        QTest::newRow("other port") << reply("03 00", b416) << own << 6454 << 0;
        QTest::newRow("Corvane and a ninth letter")
            << reply("03 00", b416, kMac, "43 6F 72 76 61 6E 65 73") << own << 6554 << 0;
        // Together with "416 reply" and "version 5" this pins the lower bound: 3 is refused, 4 and
        // 5 are taken.
        QTest::newRow("version 3") << reply("03 00", b416, kMac, "43 6F 72 76 61 6E 65 00", "03 00") << own << 6554 << 0;
        QTest::newRow("416 header alone") << reply("03 00", QByteArray()) << own << 6554 << 0;
        // The exact limit: 683 bytes are dropped and the 684 of the first row are taken.
        QTest::newRow("416 block one byte short") << reply("03 00", b416.left(683)) << own << 6554 << 0;
        QTest::newRow("New block one byte short")
            << reply("06 00", CorvaneFixtures::blockOf(CorvaneFixtures::layoutNew(), 328).left(327)) << own << 6554 << 0;
        // The datagram is 28 + 684 = 712 bytes. Read from 44 it leaves 668, which is 16 short, so
        // the group address alone turns a good reply into a dropped one.
        QTest::newRow("to a group: block at 28 is 16 short")
            << reply("03 00", b416) << QHostAddress("239.255.1.2") << 6554 << 0;
        // Uses a type that needs no block, so the missing header byte is the one possible reason
        // for the drop.
        QTest::newRow("27 bytes") << reply("0A 00", QByteArray()).left(27) << own << 6554 << 0;
        QTest::newRow("empty") << QByteArray() << own << 6554 << 0;
    }
    void acceptsOrDrops()
    {
        QFETCH(QByteArray, data);
        QFETCH(QHostAddress, destination);
        QFETCH(int, port);
        QFETCH(int, nodeType);

        Engine engine;
        SignalLog log(engine.get());
        // The table keeps the port as int so rows can use plain literals; the cast brings it back
        // to the width that datagram() takes.
        engine->cv_receive_packet(datagram(data, QHostAddress("10.77.0.2"), destination, quint16(port)));
        // A dropped datagram must leave no trace: neither a node in the list nor a signal.
        if (nodeType == 0) {
            QVERIFY(engine->getDevices().isEmpty());
            QVERIFY(log.names.isEmpty());
            return;
        }
        QCOMPARE(engine->getDevices().size(), 1);
        I_CorvaneDevice* node = engine->getDevices().first();
        QCOMPARE(int(node->getDeviceType()), nodeType);
        QCOMPARE(node->getMACAddress(), kMac);
        QCOMPARE(node->getIPAddress(), QHostAddress("10.77.0.2"));
        // Exactly one signal: a new node is not also reported as online or changed.
        QCOMPARE(log.take(), QStringList { "added" });
        // Proves that the block was read from the right offset, for the plain rows as well as for
        // the group row, where it starts 16 bytes later. Other types have no known name to
        // compare.
        if (nodeType == 3)
            QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall A"));
    }

    // A new node is announced after its record is complete.
    void newNodeRecord()
    {
        Engine engine;
        QStringList seen;
        // Reads the record inside the signal. Checking it after the slot returned would also pass
        // if the engine filled in the record too late for its listeners.
        connect(engine.get(), &I_Corvane::deviceAdded, this, [&](I_CorvaneDevice* node) {
            seen << text(node, "Node_Name") << text(node, "DEVICE_TYPE") << text(node, "DEVICE_CLASS")
                 << node->getRawConfig()->getField("MACAddress")->getValue().toHex(' ');
        });
        engine->cv_receive_packet(datagram(reply("03 00", block416())));
        QCOMPARE(seen, QStringList({ "Hall A", "4x16", "corvane416", "00 50 c2 11 22 33" }));

        I_CorvaneDevice* node = engine->getDevices().first();
        auto* record = node->getRawConfig();
        QCOMPARE(record->getField("MACAddress")->getType(), 2);
        QCOMPARE(record->getField("NetworkInterfaceName")->getType(), 0);
        QCOMPARE(int(node->getCorvaneVersion()), 4);
        QVERIFY(node->isCorvaneLegacy());
        QVERIFY(node->isOnline());
        // The record's order: the node's own fields, "DMX_Source", then the block.
        const auto fields = record->getAllFields();
        // The seven own fields take places 0 to 6, so DMX_Source is at 7 and the block's fields
        // follow from 8. A new own field shifts these indexes and the count of 7 in
        // nodeWithoutLayout.
        QCOMPARE(fields.at(7).getName(), QStringLiteral("DMX_Source"));
        QCOMPARE(fields.at(8).getName(), QStringLiteral("config_ok"));
        QCOMPARE(fields.at(9).getName(), QStringLiteral("Node_Name"));
    }

    void nodeWithoutLayout()
    {
        Engine engine;
        SignalLog log(engine.get());
        engine->cv_receive_packet(datagram(reply("0A 00", QByteArray())));
        QCOMPARE(log.take(), QStringList { "added" });
        I_CorvaneDevice* node = engine->getDevices().first();
        QCOMPARE(node->getDeviceType(), CorvaneDeviceType::Unknown);
        // The node's own fields and nothing more: with no layout there is neither DMX_Source nor a
        // field of the block.
        QCOMPARE(node->getRawConfig()->getAllFields().size(), 7);
        QVERIFY(node->getRawConfig()->getField("DEVICE_CLASS")->getValue().isEmpty());
        // The record's MAC field stays empty for such a node, though the engine knows its MAC: the
        // next reply finds this node and adds no second one.
        QVERIFY(node->getRawConfig()->getField("MACAddress")->getValue().isEmpty());

        // 700 bytes of junk are as good as none for a model without layout: same node, no signal.
        engine->cv_receive_packet(datagram(reply("0A 00", QByteArray(700, 'z'))));
        QCOMPARE(engine->getDevices().size(), 1);
        QVERIFY(log.names.isEmpty());
    }

    // The whole life of a node as signals.
    void signalsOfReplies()
    {
        Engine engine;
        SignalLog log(engine.get());
        const QByteArray first = reply("03 00", block416());

        engine->cv_receive_packet(datagram(first));
        QCOMPARE(log.take(), QStringList { "added" });
        I_CorvaneDevice* node = engine->getDevices().first();

        // The same bytes again count as a sign of life only. A signal here would come with every
        // poll.
        engine->cv_receive_packet(datagram(first));
        QCOMPARE(log.take(), QStringList {});

        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall B"))));
        QCOMPARE(log.take(), QStringList { "changed" });
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall B"));

        // A byte outside every slot changes nothing.
        QByteArray gap = block416("Hall B");
        // Changes are judged by the fields and not by the raw bytes, so offsets 43 and 300, which
        // belong to no field, may differ without a "changed".
        gap[43] = 0x11;
        gap[300] = 0x22;
        engine->cv_receive_packet(datagram(reply("03 00", gap)));
        QCOMPARE(log.take(), QStringList {});

        // Silence: the watchdog runs out.
        node->deviceOnlineTimerTimeout();
        // "changed" comes first because going offline clears the responder counts: a listener that
        // hears "offline" already finds the zeroed record.
        QCOMPARE(log.take(), QStringList({ "changed", "offline" }));
        QVERIFY(!node->isOnline());
        QCOMPARE(node->getRawConfig()->getField("RDM_Device_Count")->getValue(), QByteArray(64, '\0'));

        // Back again: online, and its counts return.
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall B"))));
        // The reverse order on return: the node is online before its record is reported as
        // changed. The change is the counts, since the name is still "Hall B".
        QCOMPARE(log.take(), QStringList({ "online", "changed" }));
        QVERIFY(node->isOnline());
        QCOMPARE(engine->getDevices().size(), 1);
    }

    void offlineNodeBackUnchanged()
    {
        Engine engine;
        SignalLog log(engine.get());
        // A New node has no responder counts, so going offline changes
        // nothing of its record that a reply brings back.
        const QByteArray newReply = reply("06 00", CorvaneFixtures::blockOf(CorvaneFixtures::layoutNew(), 328));
        engine->cv_receive_packet(datagram(newReply));
        I_CorvaneDevice* node = engine->getDevices().first();
        node->deviceOnlineTimerTimeout();
        // Drops "added" and the signals of the timeout, so the comparison below sees the returning
        // reply alone.
        log.take();
        engine->cv_receive_packet(datagram(newReply));
        QCOMPARE(log.take(), QStringList { "online" });
    }

    void knownNodeKeepsItsModel()
    {
        Engine engine;
        engine->cv_receive_packet(datagram(reply("03 00", block416())));
        // Same MAC, another type byte: still read as a 416.
        engine->cv_receive_packet(datagram(reply("07 00", block416("Hall C"))));
        // The MAC decides which node a reply belongs to. The type byte counts when the node is
        // made and not after that.
        QCOMPARE(engine->getDevices().size(), 1);
        I_CorvaneDevice* node = engine->getDevices().first();
        QCOMPARE(node->getDeviceType(), CorvaneDeviceType::Corvane416);
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall C"));
        // The fixture's value for this field, so the block was still cut up by the 416 layout and
        // not by that of type 7.
        QCOMPARE(node->getRawConfig()->getField("LCD_Config")->getValueInt(), 4660);
        QCOMPARE(text(node, "DEVICE_CLASS"), QStringLiteral("corvane416"));
        // And a reply too short for a 416 is dropped even with a short type's byte.
        engine->cv_receive_packet(datagram(reply("0A 00", QByteArray()), QHostAddress("10.77.0.9")));
        // A dropped reply raises no error, so the address tells: had the reply been taken, the
        // node would now be at 10.77.0.9.
        QCOMPARE(node->getIPAddress(), QHostAddress("10.77.0.2"));
    }

    void latestSenderWins()
    {
        // One MAC heard from two addresses is one node that moved, and its address follows the
        // last reply.
        Engine engine;
        engine->cv_receive_packet(datagram(reply("03 00", block416()), QHostAddress("10.77.0.2")));
        engine->cv_receive_packet(datagram(reply("03 00", block416()), QHostAddress("10.77.1.2")));
        QCOMPARE(engine->getDevices().size(), 1);
        QCOMPARE(engine->getDevices().first()->getIPAddress(), QHostAddress("10.77.1.2"));

        // The counterpart: a MAC that differs in its last byte makes a second node, even at an
        // address that was used before.
        engine->cv_receive_packet(datagram(reply("03 00", block416(), hex("00 50 C2 11 22 34"))));
        QCOMPARE(engine->getDevices().size(), 2);
    }

    void miniNodeClass()
    {
        Engine engine;
        // Type byte and size are those of a plain 1616; the text given to the layout is what makes
        // the class differ.
        QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout1616("Kestin One+ Mini"), 684);
        engine->cv_receive_packet(datagram(reply("04 00", block)));
        I_CorvaneDevice* node = engine->getDevices().first();
        QCOMPARE(text(node, "DEVICE_CLASS"), QStringLiteral("KestinOMini"));

        engine->cv_receive_packet(datagram(reply("04 00", CorvaneFixtures::blockOf(CorvaneFixtures::layout1616(), 684),
            hex("00 50 C2 00 00 01"))));
        // The list keeps the order of arrival, so the second node is at index 1. secondaryAddress
        // relies on this too.
        QCOMPARE(text(engine->getDevices().at(1), "DEVICE_CLASS"), QStringLiteral("corvane1616"));
    }

    void secondaryAddress()
    {
        Engine engine;
        // New block: 0A 00 00 05 at offset 38.
        engine->cv_receive_packet(
            datagram(reply("06 00", CorvaneFixtures::blockOf(CorvaneFixtures::layoutNew(), 328))));
        // A 416 whose configured address (10.0.0.11) is not where it answers from.
        engine->cv_receive_packet(datagram(reply("03 00", block416(), hex("00 50 C2 00 00 02")), QHostAddress("10.77.0.3")));
        I_CorvaneDevice* newNode = engine->getDevices().at(0);
        I_CorvaneDevice* node416 = engine->getDevices().at(1);

        QCOMPARE(newNode->getIPAddress_Secondary(), QHostAddress("10.0.0.5"));
        QCOMPARE(newNode->getRawConfig()->getField("IPAddress_Secondary")->getValue(), hex("0A 00 00 05"));
        // A New node is found under both addresses, the one it answers from and the one in its
        // block.
        QCOMPARE(engine->GetDeviceByIP(QHostAddress("10.0.0.5")), newNode);
        QCOMPARE(engine->GetDeviceByIP(QHostAddress("10.77.0.2")), newNode);
        QCOMPARE(engine->GetDeviceByIP(QHostAddress("10.77.0.3")), node416);
        // A 416's configured address is no secondary address, so the lookup gives null just as for
        // an address nobody has.
        QCOMPARE(engine->GetDeviceByIP(QHostAddress("10.0.0.11")), nullptr);
        QCOMPARE(engine->GetDeviceByIP(QHostAddress("10.9.9.9")), nullptr);
    }

    void virtualDevice()
    {
        Engine engine;
        SignalLog log(engine.get());
        // Allocated here but freed by ~Engine, which deletes whatever getDevices returns. Deleting
        // it in the test as well would free it twice.
        auto* device = new CorvaneDevice(CorvaneDeviceType::Corvane416, 4, false);
        device->setEngine(engine.get());
        device->getRawConfig()->getField("VIRTUAL")->setData(1);
        engine->NewVirtualDeviceAdded(device);
        QCOMPARE(log.take(), QStringList { "added" });
        QCOMPARE(engine->getDevices().size(), 1);

        // A virtual node has nobody to send to, yet its listeners still hear of the edit.
        engine->sendCorvaneConfig(device);
        QCOMPARE(log.take(), QStringList { "changed" });
        // A null node is ignored: no crash and no signal.
        engine->sendCorvaneConfig(nullptr);
        QCOMPARE(log.take(), QStringList {});
    }

    // A write is followed by replies the node sent before it took the write.
    // For a while after each write, replies keep the node online but leave
    // its record as the write left it; then the node's own values count
    // again, also when it refused the write.
    void replyAfterWrite_data()
    {
        QTest::addColumn<qint64>("replyAt"); // ms after the write
        QTest::addColumn<bool>("read");      // the reply's block reaches the record

        QTest::newRow("at once") << qint64(0) << false;
        QTest::newRow("one poll later") << qint64(1000) << false;
        // The two rows around the limit: the write is at 5000, so a reply at 6499 is held back and
        // one at 6500 is read.
        QTest::newRow("last ms of the window") << qint64(1499) << false;
        QTest::newRow("window over") << qint64(1500) << true;
        QTest::newRow("a minute later") << qint64(60000) << true;
    }
    void replyAfterWrite()
    {
        QFETCH(qint64, replyAt);
        QFETCH(bool, read);

        Engine engine;
        // Starts away from zero, so the window must be measured from the time of the write and not
        // from the clock's start.
        engine.clock.set(5000);
        QCOMPARE(engine->configSettleWindow(), 1500);
        SignalLog log(engine.get());
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A"))));
        I_CorvaneDevice* node = engine->getDevices().first();
        log.take();

        // What the device list does for a new name.
        node->getRawConfig()->getField("Node_Name")->setData("Hall B");
        engine->sendCorvaneConfig(node);
        QCOMPARE(log.take(), QStringList { "changed" });

        engine.clock.advance(replyAt);
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A"))));
        // Held back, the old name causes no signal and no change. Once the window is over it wins
        // over the edit, which is how a refused write shows.
        QCOMPARE(log.take(), read ? QStringList { "changed" } : QStringList {});
        QCOMPARE(text(node, "Node_Name"), read ? QStringLiteral("Hall A") : QStringLiteral("Hall B"));

        // Once read again, replies stay read.
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall D"))));
        // The clock hasn't moved, so this reply meets the same window as the one before: still
        // held in the first three rows, read in the last two.
        QCOMPARE(log.take(), read ? QStringList { "changed" } : QStringList {});
        QCOMPARE(text(node, "Node_Name"), read ? QStringLiteral("Hall D") : QStringLiteral("Hall B"));
    }

    // A second edit inside the window holds the replies for a whole window
    // from that edit, and what it sends is what the user set both times.
    void secondWriteRestartsTheWindow()
    {
        Engine engine;
        SignalLog log(engine.get());
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A"))));
        I_CorvaneDevice* node = engine->getDevices().first();
        auto* record = node->getRawConfig();

        record->getField("Node_Name")->setData("Hall B");
        engine->sendCorvaneConfig(node);
        // The second write happens at 1000 and holds replies until 2500, although the first window
        // ends at 1500.
        engine.clock.set(1000);
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A")))); // sent before the write
        record->getField("LCD_Config")->setData(7);
        engine->sendCorvaneConfig(node);
        log.take();

        // If the reply at 1000 had been read, the record would say "Hall A" again and the second
        // write would undo the first edit.
        const QByteArray sent = node->getConfig(CorvaneDeviceConfigType::Config416);
        // The explicit length 8 matters: without it the literal would end at its first zero and
        // the padding would go unchecked.
        QCOMPARE(sent.mid(4, 8), QByteArray("Hall B\0\0", 8));

        engine.clock.set(2000); // the first window is over, the second is not
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A"))));
        QCOMPARE(log.take(), QStringList {});
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall B"));
        QCOMPARE(record->getField("LCD_Config")->getValueInt(), 7);

        engine.clock.set(2500);
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall B"))));
        // The name agrees by now, so this signal comes from LCD_Config alone, which goes from 7
        // back to the node's 4660.
        QCOMPARE(log.take(), QStringList { "changed" });
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall B"));
        QCOMPARE(record->getField("LCD_Config")->getValueInt(), 4660); // what the node holds
    }

    // Inside the window a reply still does everything but read the block.
    void replyInWindowKeepsNodeAlive()
    {
        Engine engine;
        SignalLog log(engine.get());
        // A New node: its block also carries the secondary address.
        const QByteArray blockNew = CorvaneFixtures::blockOf(CorvaneFixtures::layoutNew(), 328);
        engine->cv_receive_packet(datagram(reply("06 00", blockNew)));
        I_CorvaneDevice* node = engine->getDevices().first();
        auto* record = node->getRawConfig();
        const QString name = text(node, "Node_Name");
        // Takes the node offline first, so the reply inside the window has something to bring
        // back.
        node->deviceOnlineTimerTimeout();
        QVERIFY(!node->isOnline());

        record->getField("Node_Name")->setData("Edited");
        engine->sendCorvaneConfig(node);
        // Emptied by hand so that the test can see the reply fill it in again; it belongs to the
        // node's own fields and not to the block.
        record->getField("MACAddress")->setData(QByteArray());
        log.take();

        engine.clock.set(300);
        QByteArray moved = blockNew;
        moved.replace(38, 4, hex("0A 00 00 09"));
        engine->cv_receive_packet(datagram(reply("06 00", moved), QHostAddress("10.77.0.7")));
        // No "changed" here, though the MAC field was filled in again and the sender's address is
        // new.
        QCOMPARE(log.take(), QStringList { "online" });
        QVERIFY(node->isOnline());
        auto* watchdog = static_cast<CorvaneDevice*>(node)->onlineTimer();
        QVERIFY(watchdog->isActive());
        // The timeout above was called by hand, so an active timer with over 4 seconds left shows
        // that the reply started it anew.
        QVERIFY(watchdog->remainingTime() > 4000);
        QCOMPARE(node->getIPAddress(), QHostAddress("10.77.0.7"));
        QCOMPARE(record->getField("MACAddress")->getValue(), kMac);
        QCOMPARE(text(node, "DEVICE_CLASS"), QStringLiteral("corvaneNew"));
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Edited"));
        // The secondary address comes from the block, so it stays as it was while the address from
        // the datagram has already moved on.
        QCOMPARE(node->getIPAddress_Secondary(), QHostAddress("10.0.0.5"));

        // And its watchdog still runs out when it goes silent.
        node->deviceOnlineTimerTimeout();
        QCOMPARE(log.take(), QStringList({ "changed", "offline" }));

        // The write was at 0 and the window is 1500 long, so at 1800 the block counts again: the
        // edited name is lost and the secondary address moves.
        engine.clock.set(1800);
        engine->cv_receive_packet(datagram(reply("06 00", moved)));
        QCOMPARE(log.take(), QStringList({ "online", "changed" }));
        QCOMPARE(text(node, "Node_Name"), name);
        QCOMPARE(node->getIPAddress_Secondary(), QHostAddress("10.0.0.9"));
    }

    // Writes that send nothing hold nothing back; the window is settable.
    void noWindowWithoutAWrite_data()
    {
        QTest::addColumn<bool>("virtualNode");
        QTest::addColumn<int>("window");
        QTest::newRow("virtual node") << true << 1500;
        QTest::newRow("window of 0 ms") << false << 0;
    }
    void noWindowWithoutAWrite()
    {
        QFETCH(bool, virtualNode);
        QFETCH(int, window);

        Engine engine;
        // Set before the write. With 0 a reply in the same millisecond is already past the window.
        engine->setConfigSettleWindow(window);
        SignalLog log(engine.get());
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall A"))));
        I_CorvaneDevice* node = engine->getDevices().first();
        // Marked as virtual after a reply made it, so the next reply finds it by MAC like any
        // other node and shows whether its write opened a window.
        if (virtualNode)
            node->getRawConfig()->getField("VIRTUAL")->setData(1);
        node->getRawConfig()->getField("Node_Name")->setData("Hall B");
        engine->sendCorvaneConfig(node);
        log.take();

        // The clock never moved, so with the normal window of a real node this reply would have
        // been held back.
        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall C"))));
        QCOMPARE(log.take(), QStringList { "changed" });
        QCOMPARE(text(node, "Node_Name"), QStringLiteral("Hall C"));
    }

    // Nothing on the multicast port changes the engine, whatever arrives.
    void multicastChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QHostAddress>("destination");
        QTest::addColumn<int>("port");
        QByteArray event(60, '\0');
        // This event passes the size and value checks, so the first row shows that even a complete
        // event leaves the engine alone; the others spoil one condition each.
        event[56] = 1;
        QTest::newRow("event") << event << QHostAddress("239.255.0.0") << 5668;
        QTest::newRow("59 bytes") << event.left(59) << QHostAddress("239.255.0.0") << 5668;
        QTest::newRow("zero at 56") << QByteArray(60, '\0') << QHostAddress("239.255.0.0") << 5668;
        QTest::newRow("not multicast") << event << QHostAddress("10.77.0.1") << 5668;
        QTest::newRow("empty") << QByteArray() << QHostAddress("239.255.0.0") << 5668;
        QTest::newRow("a poll reply on 5668") << reply("03 00", block416()) << QHostAddress("239.255.0.0") << 5668;
    }
    void multicastChangesNothing()
    {
        QFETCH(QByteArray, data);
        QFETCH(QHostAddress, destination);
        QFETCH(int, port);
        Engine engine;
        SignalLog log(engine.get());
        const QNetworkDatagram d = datagram(data, QHostAddress("10.77.0.2"), destination, quint16(port));
        // Both slots get the datagram, so the result doesn't depend on which socket would have
        // received it.
        engine->cvmcast_receive_packet(d);
        engine->cv_receive_packet(d);
        QVERIFY(engine->getDevices().isEmpty());
        QVERIFY(log.names.isEmpty());
    }

    // What one datagram writes to the log, at debug level, in order.
    void logLines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QHostAddress>("destination");
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("lines");

        const QHostAddress own("10.77.0.1");
        const QHostAddress group("239.255.0.0");
        QByteArray event(60, '\0');
        // Byte 57 is set here and 56 in the test above. The event is still logged with byte 56 at
        // zero, so the check can't look at byte 56 alone.
        event[57] = 1;

        QTest::newRow("new node") << reply("03 00", block416()) << own << 6554
                                  << QStringList { "New device added 00 50 c2 11 22 33" };
        // The log shows both type bytes, low byte first: 0A 01 is 0x010A = 266. The node's type
        // comes from the first byte alone, as "byte 27 ignored" shows.
        QTest::newRow("model without layout: one line each per reply")
            << reply("0A 01", QByteArray()) << own << 6554
            << QStringList { "New device added 00 50 c2 11 22 33", "DEV: 266", "UNKNOWN DEVICE" };
        QTest::newRow("header check fails: silent")
            << reply("03 00", block416(), kMac, "43 6F 72 76 61 6E 65 00", "03 00") << own << 6554 << QStringList {};
        QTest::newRow("short block: silent") << reply("03 00", block416().left(100)) << own << 6554 << QStringList {};
        QTest::newRow("event on the group") << event << group << 5668 << QStringList { "RDM EVENT MULTICAST STUFF" };
        QTest::newRow("event of 59 bytes: silent") << event.left(59) << group << 5668 << QStringList {};
        QTest::newRow("zero at 56: silent") << QByteArray(60, '\0') << group << 5668 << QStringList {};
        QTest::newRow("event not to a group: silent") << event << own << 5668 << QStringList {};
        QTest::newRow("event on 6554: silent") << event << group << 6554 << QStringList {};
    }
    void logLines()
    {
        QFETCH(QByteArray, data);
        QFETCH(QHostAddress, destination);
        QFETCH(int, port);
        QFETCH(QStringList, lines);

        Engine engine;
        // Attached once the engine exists, so nothing it logs while being built gets into the
        // comparison.
        Ostrel::Test::LogCapture log;
        log.attach(Ostrel::Log::getLogger("CORVANE"));
        log.attach(Ostrel::Log::getLogger("CORVANEDEVICE"));
        const QNetworkDatagram d = datagram(data, QHostAddress("10.77.0.2"), destination, quint16(port));
        engine->cvmcast_receive_packet(d);
        engine->cv_receive_packet(d);
        // Compares the whole list, so an extra line fails a row as surely as a missing one; the
        // silent rows depend on that.
        QCOMPARE(log.texts(), lines);
        for (const auto& line : log.lines())
            QCOMPARE(line.level, spdlog::level::debug);
    }

    // A peer flooding replies of an unknown model: the first reply of a burst
    // is logged as one reply always was, the rest of the burst is only
    // counted, and a second sender is logged apart.
    void unknownModelFloodIsRateLimited()
    {
        Engine engine;
        Ostrel::Test::LogCapture log;
        log.attach(Ostrel::Log::getLogger("CORVANE"));
        // Real time and not the engine's clock, which stands still here: the limit further down
        // grows with the seconds that the flood really took.
        QElapsedTimer elapsed;
        elapsed.start();
        constexpr int kReplies = 500;
        for (int i = 0; i < kReplies; ++i)
            engine->cv_receive_packet(datagram(reply("0A 01", QByteArray())));
        // Differs in MAC and in address, so it is a new node and a new sender. Its line must not
        // be swallowed by the burst of the first.
        engine->cv_receive_packet(datagram(reply("0A 01", QByteArray(), hex("00 50 c2 44 55 66")), QHostAddress("10.77.0.3")));
        const QStringList lines = log.texts();
        QCOMPARE(lines.mid(0, 3), (QStringList { "New device added 00 50 c2 11 22 33", "DEV: 266", "UNKNOWN DEVICE" }));
        // At most one burst per second of the flood.
        const int bursts = lines.count(QStringLiteral("UNKNOWN DEVICE"));
        // At least 2: one for the flood's first reply and one for the second sender. Each full
        // second adds one at most, so a flood of 0.3 s must give exactly 2 and one of 2.5 s may
        // give up to 4. The time is read after the flood, so a slow machine only widens the limit.
        QVERIFY2(bursts >= 2 && bursts <= 2 + elapsed.elapsed() / 1000, qPrintable(lines.join('\n')));
        // The limit covers the lines about the unknown model; the line for a new node still comes
        // through.
        QVERIFY(lines.contains(QStringLiteral("New device added 00 50 c2 44 55 66")));
    }

    void logLinesOfChangeAndSilence()
    {
        Engine engine;
        engine->cv_receive_packet(datagram(reply("03 00", block416())));
        // Attached after the first reply, which keeps "New device added" out of the lines counted
        // below.
        Ostrel::Test::LogCapture log;
        log.attach(Ostrel::Log::getLogger("CORVANE"));
        log.attach(Ostrel::Log::getLogger("CORVANEDEVICE"));

        engine->cv_receive_packet(datagram(reply("03 00", block416("Hall B"))));
        engine->getDevices().first()->deviceOnlineTimerTimeout();
        const QVector<Ostrel::Test::LogCapture::Line> lines = log.lines();
        // One line for each event: the timeout also emits "changed", but that adds no second line
        // about a changed config.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).logger, QStringLiteral("CORVANE"));
        QCOMPARE(lines.at(0).text, QStringLiteral("Corvane device config changed for 10.77.0.2"));
        QCOMPARE(lines.at(1).logger, QStringLiteral("CORVANEDEVICE"));
        QCOMPARE(lines.at(1).text, QStringLiteral("corvane device offlined itself (killed to death) - 10.77.0.2"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed while the engine's and the
// nodes' timers still have the application object they rely on.
QTEST_GUILESS_MAIN(tst_Corvane)
#include "tst_Corvane.moc"
