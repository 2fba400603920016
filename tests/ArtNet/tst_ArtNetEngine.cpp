// The Art-Net engine's receive path, nodes, tables of devices, periodic
// packets and send queue, driven datagram by datagram and tick by tick.
#include "ArtNet/Device/ArtNetDevice.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "Time/ManualClock.h"
#include "LogCapture.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"
#include "USB/USBWorker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNetDevice;
using Ostrel::Corvane::CorvaneDeviceType;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

// Registers the address type with QVariant so that a signal spy can store it; dmxIsHandedOn reads
// the sender back with value<QHostAddress>(). The macro has to stand at global scope, ahead of the
// first use of the type in a QVariant.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// As a 32-bit number this address is 0x0A4D0002, the value nodeProperties expects in the IPAddress
// field. It is also the default sender of receive() and receiveFresh().
const QHostAddress kNodeA(QStringLiteral("10.77.0.2"));
const QHostAddress kNodeB(QStringLiteral("10.77.0.3"));
// The last four bytes repeat the node's address, 0x0A4D0002, which makes a mix-up of the two nodes
// easy to spot. The engine tells nodes apart by these six bytes, and addNode finds its node by
// them.
const QByteArray kMacA = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });
const QByteArray kMacB = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x03 });

// A record of the node family whose ports are described by the three fields
// the engine reads.
void setPorts(Corvane::I_CorvaneDevice* device, int count, const QByteArray& state, const QByteArray& universes, bool cvn)
{
    // getField adds a field that is missing, so asking for a name already changes the record. That
    // is why CVN is touched only for a node that should have it.
    Config::I_DynamicConfig* config = device->getRawConfig();
    // The count is set apart from the two byte lists and need not match them;
    // todRequestReadsWithoutAddingFields passes 1000000 ports with a single state byte.
    config->getField(QStringLiteral("PORT_COUNT"))->setData(count);
    // One byte per port. Bit 0x04 marks a port with RDM on an ordinary node, bit 0x02 on a node
    // with the CVN field.
    config->getField(QStringLiteral("Port_State"))->setData(state);
    // Two bytes per port, low byte first, so { 0x05, 0x01 } is Port-Address 0x0105. A node with
    // the CVN field has one byte per port instead.
    config->getField(QStringLiteral("Port_Universe"))->setData(universes);
    if (cvn)
        config->getField(QStringLiteral("CVN"))->setData(1);
}

// Runs one watchdog period by hand. The direct connection executes the slot before invokeMethod
// returns, so a test can compare signal counts on the next line. The slot is found by its name at
// run time, so renaming it breaks these tests without a compile error.
void tick(I_ArtNetDevice* node)
{
    QMetaObject::invokeMethod(node, "deviceOnlineTimerTimeout", Qt::DirectConnection);
}

} // namespace

// Drives one engine per test through its receive slot, its timer slots and its public calls, and
// judges it by signals, by the send queue and by its device lists. The init and cleanup slots
// rebuild the fixture around each test, so nodes and responders never carry over. Time moves only
// where a test sets or advances the manual clock or calls a slot itself; the exceptions are the
// tests that use a real elapsed timer or a worker thread.
class tst_ArtNetEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<StubCorvane> corvane;
    // The engine is constructed with a reference to this clock, so the clock has to outlive it.
    // Declaring it before the engine gives the right order on destruction too.
    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<TestArtNet> engine;

    // A datagram from `sender`, as the notifier hands it on.
    void receive(const QByteArray& data, const QHostAddress& sender = kNodeA, quint16 port = 6454)
    {
        // A direct call: the datagram is fully processed, and signals with direct connections have
        // been delivered, by the time this returns.
        engine->art_receive_packet(datagram(data, sender, port));
    }
    // The same, past the duplicate test.
    void markRespondersOffline()
    {
        // Clears the online flag of each listed responder, so that the next table naming it causes
        // an online signal. Tests use that signal as proof that a repeated table was handled and
        // not dropped. The lock is held for the whole walk and released on return.
        ArtNet::ResponderLocker lock;
        for (ArtRdmDevice* record : engine->GetRDMDevices())
            record->online = false;
    }
    // Delivers a datagram even if its bytes equal the previous one. The engine's stored copy is
    // emptied first, so the duplicate test finds nothing to match.
    void receiveFresh(const QByteArray& data, const QHostAddress& sender = kNodeA)
    {
        engine->forgetLastDatagram();
        receive(data, sender);
    }
    // Creates a node the way the network does, by a poll reply, and looks it up by its MAC
    // address. The result is null if the engine listed no such node. Calling it again with a known
    // MAC returns the existing node, since a reply adds a node only once.
    I_ArtNetDevice* addNode(const QByteArray& mac, const QHostAddress& address)
    {
        // The number has its most significant byte first: 0x0A4D0002 >> 24 gives 10, and >> 16 &
        // 0xFF gives 77. The reply therefore carries the same address as the datagram's sender.
        const quint32 ip = address.toIPv4Address();
        receiveFresh(pollReply(mac, { int(ip >> 24), int(ip >> 16 & 0xFF), int(ip >> 8 & 0xFF), int(ip & 0xFF) }), address);
        for (I_ArtNetDevice* node : engine->getDevices()) {
            if (node->getMACAddress() == mac)
                return node;
        }
        return nullptr;
    }

private slots:
    // Runs once before the first test and sets up what is global to the process: logging, the node
    // factory and the meta types.
    void initTestCase()
    {
        Log::init(false);
        // USB interfaces become nodes through the factory the USB library installs.
        USB::USBArtNetDevice::installNodeFactory();
        // A signal spy can record only argument types known to the meta-object system, so these
        // have to be registered before the first spy on the engine is created.
        qRegisterMetaType<ArtRdmDevice*>();
        qRegisterMetaType<I_ArtNetDevice*>();
        qRegisterMetaType<QHostAddress>();
    }
    // Runs before each test. The family engine and the clock come first because the engine is
    // given both when it is constructed; false leaves its timers stopped.
    void init()
    {
        corvane = std::make_unique<StubCorvane>();
        clock = std::make_unique<Time::ManualClock>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock);
        // The counter is static and shared by every engine in the process. Resetting it makes the
        // first ID drawn in each test 0, which sendQueueSurvivesListeners expects in its remaining
        // lists.
        ArtNet::ArtNet::globalSendID = 0;
    }
    void cleanup()
    {
        // The engine goes first, since it was built on the two objects released after it.
        engine.reset();
        clock.reset();
        corvane.reset();
    }

    void constructionStartsTheTimers()
    {
        // A second engine beside the one from init, this time with its timers running. No event
        // loop runs here, so the timers are active but do not fire during the test.
        TestArtNet running(corvane.get(), true);
        // Milliseconds, in the order in which timers() returns the timers. A change of either
        // order has to be made in both places.
        const QVector<int> periods { 100, 100, 16, 1000, 4000 }; // follow-up, time-to-live, queue, ToD, poll
        const QVector<QTimer*> timers = running.timers();
        for (int i = 0; i < timers.size(); ++i) {
            QVERIFY(timers.at(i)->isActive());
            QCOMPARE(timers.at(i)->interval(), periods.at(i));
        }
        // The fixture's engine was built earlier and still exists, so this shows that the most
        // recently constructed engine is the current instance.
        QCOMPARE(ArtNet::ArtNet::getInstance(), &running);
    }

    // The paced sender sleeps while its queue is empty and wakes, with its
    // period, when a packet is queued; one stopped from outside stays so.
    void senderSleepsWhileItsQueueIsEmpty()
    {
        // The timer is active but no events are processed in this test, so the calls of sendFunc
        // below are the only ticks.
        TestArtNet running(corvane.get(), true);
        QTimer& sender = running.sendTimer();
        QVERIFY(running.sendQueue().isEmpty());
        // A tick that finds nothing to send is what puts the sender to sleep; an empty queue alone
        // does not.
        running.sendFunc();
        QVERIFY(!sender.isActive());
        running.ArtPollSend();
        QVERIFY(sender.isActive());
        QCOMPARE(sender.interval(), 16);
        running.sendFunc(); // the poll leaves; the sender stays awake one more period
        QVERIFY(running.sendQueue().isEmpty());
        QVERIFY(sender.isActive());
        // This is the first tick to find the queue empty, one period after the last packet left.
        running.sendFunc();
        QVERIFY(!sender.isActive());

        // The sender was stopped from outside here, not by its own empty tick, so queueing a poll
        // must not start it again. The tests that step sendFunc by hand depend on this.
        TestArtNet driven(corvane.get(), false);
        driven.sendFunc();
        driven.ArtPollSend();
        QVERIFY(!driven.sendTimer().isActive());
    }

    // ------------------------------------------------------------ receive path

    void receiveFilter_data()
    {
        // Each row differs from the accepted one in a single respect, so a failure points at one
        // test in the receive path.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("handled");
        QTest::newRow("ArtDmx") << artDmx() << 6454 << true;
        QTest::newRow("other port") << artDmx() << 6455 << false;
        QTest::newRow("13 bytes") << artDmx().left(13) << 6454 << false;
        // Eight characters replace the whole ID; the eighth, normally zero, is '!'.
        QTest::newRow("ID ends in a non-zero byte") << (QByteArray("Art-Net!") + artDmx().mid(8)) << 6454 << false;
        QByteArray zeroVersion = artDmx();
        zeroVersion.replace(10, 4, zeros(4));
        QTest::newRow("bytes 10 to 13 all zero") << zeroVersion << 6454 << false;
        // The Length field takes bytes 16 and 17, so a cut to 17 bytes leaves only half of it.
        QTest::newRow("17 bytes: no Length") << artDmx().left(17) << 6454 << false;
        QTest::newRow("empty") << QByteArray() << 6454 << false;
    }
    void receiveFilter()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, port);
        QFETCH(bool, handled);
        // The spy has to exist before the datagram is delivered, since the signal is emitted
        // during the call of receive().
        QSignalSpy dmx(engine.get(), &ArtNet::I_ArtNet::ArtDmxData);
        receive(data, kNodeA, quint16(port));
        QCOMPARE(dmx.count(), handled ? 1 : 0);
    }

    // Checks the payload, Port-Address, sender and final argument of the ArtDmx signal, and that
    // identical frames in a row are each handed on. A source holding a steady look repeats its
    // bytes, so the duplicate test must not apply to DMX.
    void dmxIsHandedOn()
    {
        QSignalSpy dmx(engine.get(), &ArtNet::I_ArtNet::ArtDmxData);
        receive(artDmx(0x01, 0x23, 0x2A));
        receive(artDmx(0x01, 0x23, 0x2A)); // repeated DMX is never a duplicate
        QCOMPARE(dmx.count(), 2);
        const QList<QVariant> args = dmx.at(0);
        QByteArray ramp;
        // The levels count 0 to 255 twice over the 512 slots, so a shifted or cut payload would
        // not compare equal.
        for (int i = 0; i < 512; ++i)
            ramp.append(char(i & 0xFF));
        QCOMPARE(args.at(0).toByteArray(), ramp);
        // 0x01 is the high byte and 0x23 the low byte of the Port-Address, giving 0x0123.
        QCOMPARE(args.at(1).value<quint16>(), quint16(0x0123));
        QCOMPARE(args.at(2).value<QHostAddress>(), kNodeA);
        QCOMPARE(args.at(3).value<quint8>(), quint8(0x2A));
        // A short ArtDmx still carries 512 levels.
        receive(artDmx(0, 1, 3).left(22));
        QCOMPARE(dmx.count(), 3);
        // The levels start at byte 18, so the cut to 22 bytes leaves 22 - 18 = 4 of them, 0 to 3.
        // The other 508 are filled with zeros to reach 512.
        QCOMPARE(dmx.at(2).at(0).toByteArray(), bytes({ 0, 1, 2, 3 }) + zeros(508));
    }

    // Follows one table of devices through the duplicate test. Only the datagram immediately
    // before counts, whatever its kind and whether or not it was accepted.
    void duplicateDatagrams()
    {
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        QVERIFY(node);
        // The clock stays at 1000 for the rest of the test, so each repeat falls inside the
        // half-second window and only the stored datagram decides.
        clock->set(1000);
        QSignalSpy online(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceOnline);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        const QByteArray tod = todData(1, 0, 1, { kDummyUid0 });
        receive(tod);
        // Online is announced on a change only: offline in between shows
        // which tables were handled.
        markRespondersOffline();
        receive(tod); // dropped: same as the last one
        // One added signal comes from the first table. No online signal means the repeat never
        // reached the responder that was just marked offline.
        QCOMPARE(added.count(), 1);
        QCOMPARE(online.count(), 0);
        receive(pollReply(kMacA));
        receive(tod); // a poll reply in between: handled again
        QCOMPARE(online.count(), 1);
        // A datagram that fails the header test still replaces the stored one.
        QByteArray broken = tod;
        // Byte 7 is the last of the ID, so this copy of the table fails the header test.
        broken[7] = 'X';
        receive(broken);
        QCOMPARE(engine->lastDatagram(), broken);
        markRespondersOffline();
        // The stored datagram is now the broken one, so the intact table differs from it and is
        // handled, which raises the online count from 1 to 2.
        receive(tod);
        QCOMPARE(online.count(), 2);
    }

    // A node that answers every poll with the same bytes is heard every
    // time: a repeat counts as a duplicate only within half a second.
    void repeatsAfterTheWindowAreHandled_data()
    {
        // gapMs is the time between two identical tables, and handled is how many of the two
        // should take effect. The limit itself is outside the window: 499 ms is a duplicate, 500
        // ms is not.
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("handled");
        QTest::newRow("same millisecond") << 0 << 1;
        QTest::newRow("499 ms later") << 499 << 1;
        QTest::newRow("500 ms later") << 500 << 2;
        QTest::newRow("4 s later (the next poll)") << 4000 << 2;
    }
    void repeatsAfterTheWindowAreHandled()
    {
        QFETCH(int, gapMs);
        QFETCH(int, handled);
        // Tables are accepted only from a known node, so the node has to exist before the first
        // one arrives.
        addNode(kMacA, kNodeA);
        QSignalSpy online(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceOnline);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        clock->set(10000);
        receive(todData(1, 0, 1, { kDummyUid0 }));
        markRespondersOffline();
        clock->advance(gapMs);
        receive(todData(1, 0, 1, { kDummyUid0 }));
        // The first table adds the responder and announces no online. The second, if handled,
        // finds it marked offline and announces online once. The sum is therefore the number of
        // tables handled, 1 or 2.
        QCOMPARE(added.count() + online.count(), handled);

        // The watchdog sees a node whose replies never change.
        I_ArtNetDevice* node = engine->getDevices().first();
        QSignalSpy offline(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOffline);
        // Six rounds of the same reply, each followed by a watchdog period. Were the repeats
        // dropped, the node would go unheard for a full period and be reported offline by the
        // second or a later tick.
        for (int poll = 0; poll < 6; ++poll) {
            clock->advance(4000);
            receive(pollReply(kMacA));
            tick(node);
        }
        QCOMPARE(offline.count(), 0);
    }

    // ------------------------------------------------------------ nodes

    void pollReplyCreatesOneNode()
    {
        // One node must come of any number of replies with the same MAC address. Later replies
        // refresh it without a second added signal, and without an online signal, because it was
        // never offline.
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtDeviceAdded);
        QSignalSpy onlineSpy(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOnline);
        receive(pollReply());
        QCOMPARE(added.count(), 1);
        QCOMPARE(engine->getDevices().size(), 1);
        I_ArtNetDevice* node = engine->getDevices().first();
        QCOMPARE(added.at(0).at(0).value<I_ArtNetDevice*>(), node);
        QCOMPARE(node->getDeviceType(), I_ArtNetDevice::DeviceType::Network);
        QCOMPARE(node->address, kNodeA);
        QVERIFY(node->watchdog->isActive());
        // At 6000 ms the watchdog period is longer than the 4000 ms poll period, so a node that
        // answers each poll is heard at least once in every watchdog period.
        QCOMPARE(node->watchdog->interval(), 6000);

        receiveFresh(pollReply());
        receiveFresh(pollReply());
        QCOMPARE(added.count(), 1);
        QCOMPARE(onlineSpy.count(), 0);
        QCOMPARE(engine->getDevices().size(), 1);
    }

    void pollReplyIgnored_data()
    {
        // Each row is a reply that must leave the node list empty, either for its Style byte or
        // for its length.
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("Style 1: a controller") << pollReply(kMacA, { 10, 77, 0, 2 }, 0x01);
        QTest::newRow("212 bytes") << pollReply().left(212);
        QTest::newRow("header only") << pollReply().left(14);
    }
    void pollReplyIgnored()
    {
        QFETCH(QByteArray, data);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtDeviceAdded);
        receive(data);
        QCOMPARE(added.count(), 0);
        QVERIFY(engine->getDevices().isEmpty());
    }

    // A sender flooding short poll replies: the first drop of a burst is
    // logged as it always was, the rest of the burst is only counted, and
    // another sender's drop is logged apart.
    void shortPollReplyFloodIsRateLimited()
    {
        // Attached before the flood, so that the first drop is among the captured lines.
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        QElapsedTimer elapsed;
        elapsed.start();
        // Each of these goes through receiveFresh, since the duplicate test would otherwise
        // swallow all but the first before its length is looked at.
        constexpr int kReplies = 500;
        for (int i = 0; i < kReplies; ++i)
            receiveFresh(pollReply().left(212));
        // A different length gives this sender's line its own text, so it can be told from the
        // lines about the first sender.
        receiveFresh(pollReply().left(200), kNodeB);
        const QString drop = QStringLiteral("Poll reply of 212 bytes dropped: too short");
        const QStringList lines = log.texts();
        QCOMPARE(lines.value(0), drop);
        // The bound is one line at once plus one per full second of real time: a run of 2300 ms
        // may log 1 + 2 = 3 lines. Measuring the time keeps the test valid on a slow machine.
        QVERIFY2(lines.count(drop) <= 1 + elapsed.elapsed() / 1000, qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("Poll reply of 200 bytes dropped: too short")));
    }

    // The MAC address identifies a node and the address is only an attribute of it. The reply from
    // the new address updates the existing record, both its address member and its IPAddress
    // field, and adds no second node.
    void nodeMovesToAnotherAddress()
    {
        addNode(kMacA, kNodeA);
        receiveFresh(pollReply(kMacA, { 10, 77, 0, 9 }), QHostAddress(QStringLiteral("10.77.0.9")));
        QCOMPARE(engine->getDevices().size(), 1);
        I_ArtNetDevice* node = engine->getDevices().first();
        QCOMPARE(node->address, QHostAddress(QStringLiteral("10.77.0.9")));
        QCOMPARE(node->properties->getField(QStringLiteral("IPAddress"))->getValueInt(), 0x0A4D0009);
    }

    // seen starts true: the first tick only clears it; the second reports.
    void watchdog()
    {
        // The node is created before the spies and the log capture, so its creation leaves nothing
        // in what is counted below.
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        QSignalSpy offline(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOffline);
        QSignalSpy onlineSpy(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOnline);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNETDEVICE"));

        // Clears the flag the creating reply had set. The node has now gone unheard since this
        // tick, but that alone is not reported.
        tick(node);
        QCOMPARE(offline.count(), 0);
        // Sets the flag again, so the next tick clears it instead of reporting the node.
        receiveFresh(pollReply(kMacA)); // heard again: seen
        tick(node);
        QCOMPARE(offline.count(), 0);
        tick(node); // a whole period without a reply
        QCOMPARE(offline.count(), 1);
        QCOMPARE(offline.at(0).at(0).value<I_ArtNetDevice*>(), node);
        // The watchdog stops itself once it has reported, so an absent node is announced offline
        // once and not every period.
        QVERIFY(!node->watchdog->isActive());
        QCOMPARE(log.texts(), QStringList { QStringLiteral("ArtNet device took the easy way out - 10.77.0.2") });
        QCOMPARE(engine->getDevices().size(), 1); // stays listed

        // The reply brings the listed node back: it is announced online and its watchdog starts
        // again. The next reply finds it online already and announces nothing.
        receiveFresh(pollReply(kMacA));
        QCOMPARE(onlineSpy.count(), 1);
        QVERIFY(node->watchdog->isActive());
        receiveFresh(pollReply(kMacA));
        QCOMPARE(onlineSpy.count(), 1);
    }

    // Pins the name, type, stored bytes and order of the fields a poll reply fills in. The
    // comparison is by index, so a field inserted in the middle shifts all the rows after it.
    void nodeProperties()
    {
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        struct Expect {
            const char* name;
            int type;
            QByteArray data;
        };
        // Copies the number in the byte order of the machine, as integer fields hold it. BindIP is
        // the exception in the table and is written out in wire order.
        auto intBytes = [](qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        // Text fields are stored with a closing zero byte, which QByteArray(t) leaves out of its
        // length and which is therefore added here.
        auto textBytes = [](const char* t) { return QByteArray(t) + zeros(1); };
        const QVector<Expect> expected {
            { "Port", 1, intBytes(6454) },
            { "ArtNetVersion", 1, intBytes(0x0102) },
            { "NetSwitch", 1, intBytes(3) },
            { "SubSwitch", 1, intBytes(4) },
            { "OEMCode", 1, intBytes(0x0431) },
            { "UBEAVersion", 1, intBytes(7) },
            { "Status1", 1, intBytes(0xD2) },
            { "ESTACode", 1, intBytes(0x4241) }, // EstaManLo 0x41, EstaManHi 0x42
            { "ShortName", 0, textBytes("Stage Left") },
            { "LongName", 0, textBytes("Stage Left Rack 2") },
            { "NodeReport", 0, textBytes("#0001 [0042] OK") },
            { "NumPorts", 1, intBytes(4) },
            { "PortTypes", 2, bytes({ 0xC0, 0x80, 0x80, 0x40 }) },
            { "InputPortStatus", 2, bytes({ 0x80, 0x00, 0x00, 0x08 }) },
            { "OutputPortStatus", 2, bytes({ 0x82, 0x00, 0x00, 0x80 }) },
            { "SwIn", 2, bytes({ 0x01, 0x02, 0x03, 0x04 }) },
            { "SwOut", 2, bytes({ 0x05, 0x06, 0x07, 0x08 }) },
            { "BindIP", 1, bytes({ 0xC0, 0xA8, 0x01, 0x0A }) }, // wire order in the data
            { "BindIndex", 1, intBytes(1) },
            { "Status2", 1, intBytes(0x0E) },
            { "DeviceCategory", 1, intBytes(0) },
            { "MAC", 2, kMacA },
            { "IPAddress", 1, intBytes(0x0A4D0002) }, // most significant byte 10
        };
        const auto& fields = node->properties->getAllFields();
        // Compared first so that the indexing below stays in range. It also shows that
        // RDMDeviceCount does not exist until a responder is added.
        QCOMPARE(fields.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(fields.at(i).getName(), QString::fromLatin1(expected.at(i).name));
            QCOMPARE(fields.at(i).getType(), expected.at(i).type);
            QCOMPARE(fields.at(i).getValue(), expected.at(i).data);
        }
    }

    // The same pointer is added twice on purpose: the list does not look for repeats, and
    // RDMDeviceCount rises with each call. Callers have to avoid double entries themselves.
    void rdmListCountsEveryAddition()
    {
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        ArtRdmDevice record(kDummyUid0);
        node->addToRdmList(&record);
        node->addToRdmList(&record);
        QCOMPARE(node->responders.size(), 2);
        QCOMPARE(node->properties->getField(QStringLiteral("RDMDeviceCount"))->getValueInt(), 2);
        // The record lives on this function's stack, while the node lasts until cleanup. Emptying
        // the list keeps the node from holding pointers to a record that is gone.
        node->responders.clear();
    }

    void freshResponderRecord()
    {
        // A new record starts online with a time to live of 40, without an owner and with its UID
        // as the only field. A table of devices that names it again restores the same 40, as
        // todAddsThenRefreshes shows.
        const ArtRdmDevice record(kDummyUid1);
        QVERIFY(record.online);
        QCOMPARE(record.timeToLive, quint8(40));
        QVERIFY(record.owner == nullptr);
        const auto& fields = record.properties->getAllFields();
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.at(0).getName(), QStringLiteral("UID"));
        QCOMPARE(fields.at(0).getType(), 2);
        QCOMPARE(fields.at(0).getValue(), kDummyUid1);
    }

    // ------------------------------------------------------------ tables of devices

    void todAddsThenRefreshes()
    {
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        QSignalSpy online(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceOnline);

        // 0x01 and 0x23 are the high and low byte of the Port-Address, which the record keeps as
        // 0x0123.
        receiveFresh(todData(1, 0x01, 0x23, { kDummyUid0 }));
        QCOMPARE(added.count(), 1);
        QCOMPARE(engine->GetRDMDevices().size(), 1);
        ArtRdmDevice* record = engine->GetRDMDevices().first();
        QCOMPARE(record->UID, kDummyUid0);
        QCOMPARE(record->portAddress, quint16(0x0123));
        QCOMPARE(record->owner, node);
        QCOMPARE(added.at(0).at(0).value<ArtRdmDevice*>(), record);
        QCOMPARE(added.at(0).at(1).value<I_ArtNetDevice*>(), node);
        QCOMPARE(node->responders, QVector<ArtRdmDevice*> { record });
        QCOMPARE(node->properties->getField(QStringLiteral("RDMDeviceCount"))->getValueInt(), 1);

        // Both values are moved away from their fresh state, so that the second table has
        // something visible to restore.
        record->timeToLive = 3;
        record->online = false;
        receiveFresh(todData(1, 0x01, 0x23, { kDummyUid0 }));
        QCOMPARE(added.count(), 1);
        QCOMPARE(online.count(), 1);
        QCOMPARE(engine->GetRDMDevices().size(), 1);
        QVERIFY(record->online);
        QCOMPARE(record->timeToLive, quint8(40));
    }

    // A responder is identified by its UID, not by the node that reports it. When another node
    // lists it, the same record changes owner, Port-Address and responder list. That counts as
    // coming online, not as being added.
    void todResponderMovesBetweenNodes()
    {
        I_ArtNetDevice* nodeA = addNode(kMacA, kNodeA);
        I_ArtNetDevice* nodeB = addNode(kMacB, kNodeB);
        receiveFresh(todData(1, 0x00, 0x01, { kDummyUid0 }), kNodeA);
        ArtRdmDevice* record = engine->GetRDMDevices().first();

        QSignalSpy online(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceOnline);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        receiveFresh(todData(2, 0x00, 0x07, { kDummyUid0 }), kNodeB);
        QCOMPARE(added.count(), 0);
        QCOMPARE(online.count(), 1); // moved: announced once
        for (const auto& args : online)
            QCOMPARE(args.at(1).value<I_ArtNetDevice*>(), nodeB);
        QVERIFY(nodeA->responders.isEmpty());
        QCOMPARE(nodeB->responders, QVector<ArtRdmDevice*> { record });
        QCOMPARE(record->owner, nodeB);
        QCOMPARE(record->portAddress, quint16(0x0007));
        QCOMPARE(engine->GetRDMDevices().size(), 1);
        // The old node's count only ever grows.
        QCOMPARE(nodeA->properties->getField(QStringLiteral("RDMDeviceCount"))->getValueInt(), 1);
    }

    void todOverTwoHundred()
    {
        addNode(kMacA, kNodeA);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        // Both packets carry the same single UID, so the last argument alone decides. At 201 the
        // whole packet is dropped, the UID included; 200 is the highest value accepted.
        receiveFresh(todData(1, 0, 1, { kDummyUid0 }, 201));
        QCOMPARE(added.count(), 0);
        QVERIFY(engine->GetRDMDevices().isEmpty());
        receiveFresh(todData(1, 0, 1, { kDummyUid0 }, 200));
        QCOMPARE(added.count(), 1);
    }

    void todFromUnknownSenderOrTruncated()
    {
        addNode(kMacA, kNodeA);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        // Nobody has sent a poll reply from this address, so there is no node to credit the
        // responder to.
        receiveFresh(todData(1, 0, 1, { kDummyUid0 }), QHostAddress(QStringLiteral("10.77.0.50")));
        // 28 bytes of header and 8 of UIDs: the first UID is complete with 6 bytes, the second has
        // only 2. Nothing is added, not even the complete one.
        receiveFresh(todData(1, 0, 1, { kDummyUid0, kDummyUid1 }).left(28 + 8));
        QCOMPARE(added.count(), 0);
    }

    // Table-of-devices data from a node-family node's second address is
    // credited to the Art-Net node listed under its first.
    void todFromSecondaryAddress()
    {
        // The family node has both addresses, but the Art-Net node is listed only under the first.
        // The engine has to go from the sender to the family node and from there to the first
        // address.
        Corvane::CorvaneDevice* family = corvane->addNode(CorvaneDeviceType::CorvaneNew, QHostAddress(QStringLiteral("10.0.0.5")));
        family->setIPAddress_Secondary(QHostAddress(QStringLiteral("10.1.0.5")));
        family->getRawConfig()->getField(QStringLiteral("IPAddress_Secondary"))->setData(1);
        I_ArtNetDevice* node = addNode(kMacA, QHostAddress(QStringLiteral("10.0.0.5")));
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        receiveFresh(todData(1, 0, 1, { kDummyUid0 }), QHostAddress(QStringLiteral("10.1.0.5")));
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(1).value<I_ArtNetDevice*>(), node);
    }

    // The node family's per-port responder counts: sixteen 32-bit
    // little-endian entries. A field shorter than that is padded first and
    // never written past its end.
    void todPortCounts_data()
    {
        // type is the number of a CorvaneDeviceType, before and after are the bytes of the
        // RDM_Device_Count field, and port is the 1-based port in the packet. changed says whether
        // deviceConfigChanged is emitted once or not at all.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fieldPresent");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("logged");

        // Sixty-four different bytes, 0x10 to 0x4F, so that a write to a wrong entry shows.
        QByteArray full;
        for (int i = 0; i < 64; ++i)
            full.append(char(0x10 + i));
        QByteArray fullPort3 = full;
        // Port 3 has its entry at (3 - 1) * 4 = 8. The count of 5 is written low byte first.
        fullPort3.replace(8, 4, bytes({ 5, 0, 0, 0 }));
        QTest::newRow("absent: created as 64 zero bytes")
            << 6 << false << QByteArray() << 3 << (zeros(8) + bytes({ 5, 0, 0, 0 }) + zeros(52)) << true << false;
        QTest::newRow("64 bytes: the other entries stay") << 6 << true << full << 3 << fullPort3 << true << false;
        // The old field ends inside the entry for port 3, which takes bytes 8 to 11. The first 8
        // bytes stay, the entry replaces the 9 and the 10, and 52 zeros follow: 8 + 4 + 52 = 64.
        QTest::newRow("10 bytes: padded to 64")
            << 6 << true << bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }) << 3
            << (bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 5, 0, 0, 0 }) + zeros(52)) << true << false;
        // Port 16 is the last valid one; its entry starts at 60 and ends exactly at byte 64.
        QTest::newRow("empty: padded to 64") << 6 << true << QByteArray() << 16 << (zeros(60) + bytes({ 5, 0, 0, 0 })) << true
                                             << false;
        QTest::newRow("70 bytes: the tail is kept")
            << 6 << true << (full + bytes({ 9, 9, 9, 9, 9, 9 })) << 1 << (bytes({ 5, 0, 0, 0 }) + full.mid(4) + bytes({ 9, 9, 9, 9, 9, 9 }))
            << true << false;
        QTest::newRow("port 0: logged, nothing stored") << 6 << true << full << 0 << full << false << true;
        QTest::newRow("port 17: logged, nothing stored") << 6 << true << full << 17 << full << false << true;
        QTest::newRow("another model: nothing stored") << 4 << true << full << 3 << full << false << false;
    }
    void todPortCounts()
    {
        QFETCH(int, type);
        QFETCH(bool, fieldPresent);
        QFETCH(QByteArray, before);
        QFETCH(int, port);
        QFETCH(QByteArray, after);
        QFETCH(bool, changed);
        QFETCH(bool, logged);

        Corvane::CorvaneDevice* family = corvane->addNode(CorvaneDeviceType(type), kNodeA);
        const QString name = QStringLiteral("RDM_Device_Count");
        // getField would create the field, so it is called only for rows in which the field exists
        // beforehand.
        if (fieldPresent)
            family->getRawConfig()->getField(name)->setData(before);
        addNode(kMacA, kNodeA);
        QSignalSpy configChanged(corvane.get(), &Corvane::I_Corvane::deviceConfigChanged);
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));

        // Five distinct UIDs, differing in the last byte. Their number is the 5 that appears in
        // the expected entries.
        QList<QByteArray> five;
        for (int i = 0; i < 5; ++i)
            five << bytes({ 0x7A, 0x70, 0, 0, 0, i });
        receiveFresh(todData(port, 0, 1, five));

        QCOMPARE(configChanged.count(), changed ? 1 : 0);
        // Covers the rows with no write as well: the field must exist only if it was there before
        // or was just stored.
        QCOMPARE(family->getRawConfig()->fieldExists(name), fieldPresent || changed);
        if (fieldPresent || changed)
            QCOMPARE(family->getRawConfig()->getField(name)->getValue(), after);
        QCOMPARE(log.texts().contains(QStringLiteral("TOO MANY PORTS FOR ARTNET DEVICE")), logged);
        QCOMPARE(added.count(), 5); // the UIDs are processed in every case
    }

    // ------------------------------------------------------------ periodic packets

    void pollIsQueued()
    {
        engine->ArtPollSend();
        QCOMPARE(engine->sendQueue().size(), 1);
        QCOMPARE(engine->sendQueue().at(0).packet, kArtPoll);
        // Polls go to the broadcast address under ID -1 and take no number from globalSendID,
        // which therefore stays at 0.
        QCOMPARE(engine->sendQueue().at(0).address, QHostAddress(QStringLiteral("255.255.255.255")));
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(ArtNet::ArtNet::globalSendID, 0);
    }

    void todRequests_data()
    {
        // expected lists the packets in queue order, and setup picks the nodes that todRequests
        // builds. Each packet holds the low bytes of Port-Addresses that share one high byte,
        // sorted and without repeats.
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<int>("setup");
        QTest::newRow("0x0005 0x0001 0x0105 0x0001: two packets")
            << QList<QByteArray> { todRequest(0, { 0x01, 0x05 }), todRequest(1, { 0x05 }) } << 0;
        QList<int> first32, last8;
        // One packet carries at most 32 addresses, so 40 ports under the same high byte split into
        // 0 to 31 and 32 to 39.
        for (int i = 0; i < 32; ++i)
            first32 << i;
        for (int i = 32; i < 40; ++i)
            last8 << i;
        QTest::newRow("40 ports: 32 and 8") << QList<QByteArray> { todRequest(0, first32), todRequest(0, last8) } << 1;
        QTest::newRow("CVN node: one byte per port") << QList<QByteArray> { todRequest(0, { 200 }) } << 2;
        QTest::newRow("no port with RDM") << QList<QByteArray>() << 3;
        QTest::newRow("offline node") << QList<QByteArray>() << 4;
    }
    void todRequests()
    {
        QFETCH(QList<QByteArray>, expected);
        QFETCH(int, setup);
        auto* a = corvane->addNode(CorvaneDeviceType::Corvane1616, QHostAddress(QStringLiteral("10.0.0.5")));
        switch (setup) {
        case 0: {
            // Two nodes; RDM is bit 0x04; Port-Addresses 16-bit little-endian.
            auto* b = corvane->addNode(CorvaneDeviceType::Corvane416, QHostAddress(QStringLiteral("10.0.0.6")));
            // Port-Addresses 0x0005 and 0x0001, both with RDM. Together with the other node's
            // ports they give low bytes 1 and 5 under high byte 0.
            setPorts(a, 2, bytes({ 0x04, 0x04 }), bytes({ 0x05, 0x00, 0x01, 0x00 }), false);
            // 0x0105 goes into a packet of its own under high byte 1, and 0x0001 is a repeat of
            // the other node's port. 0x0009 is left out, since its state 0x02 lacks bit 0x04.
            setPorts(b, 3, bytes({ 0x04, 0x04, 0x02 }), bytes({ 0x05, 0x01, 0x01, 0x00, 0x09, 0x00 }), false);
            break;
        }
        case 1: {
            QByteArray universes;
            // The ports are listed from 39 down to 0, so ascending packets can only come from
            // sorting.
            for (int i = 39; i >= 0; --i)
                universes += bytes({ i, 0 });
            setPorts(a, 40, QByteArray(40, '\x04'), universes, false);
            break;
        }
        case 2:
            // RDM is bit 0x02 here; 0x04 alone does not count.
            setPorts(a, 2, bytes({ 0x02, 0x04 }), bytes({ 200, 201 }), true);
            break;
        case 3:
            // None of the three states has bit 0x04, and the fourth port has no state byte at all
            // and reads as zero. No packet results.
            setPorts(a, 4, bytes({ 0x02, 0x01, 0x00 }), bytes({ 1, 0, 2, 0, 3, 0, 4, 0 }), false);
            break;
        case 4:
            setPorts(a, 1, bytes({ 0x04 }), bytes({ 1, 0 }), false);
            // The port has RDM, so the offline state alone is what keeps the request from being
            // queued.
            a->setOnline(false);
            break;
        }
        engine->ArtToDRequest();
        QCOMPARE(engine->queuedPackets(), expected);
        for (const auto& entry : engine->sendQueue()) {
            QCOMPARE(entry.sendID, -1);
            QCOMPARE(entry.address, QHostAddress(QStringLiteral("255.255.255.255")));
        }
    }

    // A record without the fields, or with a count past its byte lists, reads
    // zeros and gains no fields.
    void todRequestReadsWithoutAddingFields()
    {
        auto* a = corvane->addNode(CorvaneDeviceType::Corvane1616, QHostAddress(QStringLiteral("10.0.0.5")));
        // Reading through getField would add the missing fields, so an unchanged number shows that
        // the request looks them up without creating them.
        const int fieldsBefore = a->getRawConfig()->getAllFields().size();
        engine->ArtToDRequest();
        QCOMPARE(a->getRawConfig()->getAllFields().size(), fieldsBefore);
        QVERIFY(engine->sendQueue().isEmpty());

        // Port 0 has RDM, and its missing Port-Address reads as 0. The other 999999 ports have no
        // state byte, read as zero and count as without RDM, which leaves one request for address
        // 0.
        setPorts(a, 1000000, bytes({ 0x04 }), QByteArray(), false);
        engine->ArtToDRequest();
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { todRequest(0, { 0 }) });
    }

    // Unlike the periodic request, forced discovery ignores the RDM bits, sends one packet per
    // port and keeps repeated addresses. Offline nodes are still skipped, and USB devices are told
    // by a signal instead of a packet.
    void forcedDiscovery()
    {
        auto* a = corvane->addNode(CorvaneDeviceType::Corvane1616, QHostAddress(QStringLiteral("10.0.0.5")));
        // Only the first port has the RDM bit, yet all four are expected. The second is 0x0302,
        // hence high byte 0x03 and low byte 0x02.
        setPorts(a, 4, bytes({ 0x04, 0x00, 0x00, 0x00 }), bytes({ 0x01, 0x00, 0x02, 0x03, 0x01, 0x00, 0x04, 0x00 }), false);
        auto* cvn = corvane->addNode(CorvaneDeviceType::Corvane44, QHostAddress(QStringLiteral("10.0.0.6")));
        // State 0 has no RDM bit of either kind, and the address is a single byte, 0x33, with high
        // byte 0.
        setPorts(cvn, 1, bytes({ 0x00 }), bytes({ 0x33 }), true);
        auto* off = corvane->addNode(CorvaneDeviceType::Corvane1616, QHostAddress(QStringLiteral("10.0.0.7")));
        setPorts(off, 1, bytes({ 0x04 }), bytes({ 0x09, 0x00 }), false);
        off->setOnline(false);

        USB::USBDevice usb { USB::SerialAPI::SerialPort() };
        engine->CreateUSBArtDevice(&usb);
        QSignalSpy discovery(&usb, &USB::USBDevice::ForceUSBDiscovery);

        engine->ArtToDControl();
        const QList<QByteArray> expected {
            todControl(0x00, 0x01), todControl(0x03, 0x02), todControl(0x00, 0x01), todControl(0x00, 0x04), // every port, repeats kept
            todControl(0x00, 0x33),
        };
        QCOMPARE(engine->queuedPackets(), expected);
        QCOMPARE(discovery.count(), 1);
    }

    // ------------------------------------------------------------ send queue

    void sendQueuePacesOnePacketPerTick()
    {
        QSignalSpy sent(engine.get(), &ArtNet::I_ArtNet::SentPacket);
        // A hundred identical polls stay a hundred entries; the queue does not merge packets.
        for (int i = 0; i < 100; ++i)
            engine->ArtPollSend();
        int ticks = 0;
        while (!engine->sendQueue().isEmpty()) {
            engine->sendFunc();
            ++ticks;
            QCOMPARE(sent.count(), ticks);
        }
        QCOMPARE(ticks, 100); // at 16 ms a tick, the last leaves 1.6 s later
        for (const auto& args : sent)
            QCOMPARE(args.at(0).toInt(), -1);
        engine->sendFunc(); // an empty queue announces nothing
        QCOMPARE(sent.count(), 100);
    }

    // A listener of SentPacket may queue or withdraw packets while the entry
    // is leaving: the entry is already off the queue.
    void sendQueueSurvivesListeners_data()
    {
        // cancel is the ID the listener withdraws. -2 stands for none, because -1 is already the
        // ID of polls and other packets without a number.
        QTest::addColumn<int>("cancel");
        QTest::addColumn<bool>("queueOne");
        QTest::addColumn<QList<int>>("remaining");
        QTest::newRow("cancels the next entry") << 11 << false << QList<int> { 12 };
        QTest::newRow("cancels the leaving entry") << 10 << false << QList<int> { 11, 12 };
        // The new packet goes to the end of the queue with ID 0, the first number drawn since init
        // reset the counter.
        QTest::newRow("queues one more") << -2 << true << QList<int> { 11, 12, 0 };
        QTest::newRow("cancels and queues") << 12 << true << QList<int> { 11, 0 };
    }
    void sendQueueSurvivesListeners()
    {
        QFETCH(int, cancel);
        QFETCH(bool, queueOne);
        QFETCH(QList<int>, remaining);
        // The entries are put straight into the queue with chosen IDs, which leaves globalSendID
        // untouched at 0.
        for (int id : { 10, 11, 12 })
            engine->sendQueue().append({ kNodeA, kArtPoll, id });
        QList<int> announced;
        // The listener runs inside sendFunc, while entry 10 is leaving. It captures locals by
        // reference, so the engine must send nothing after this function returns; cleanup destroys
        // it before the next test.
        connect(engine.get(), &ArtNet::I_ArtNet::SentPacket, this, [&](int id) {
            announced << id;
            if (cancel != -2)
                engine->CancelPacket(cancel);
            if (queueOne) {
                int newID = -1;
                engine->ArtRDMCreator(kNodeA, 1, kDummyUid0, 0x20, 0x0060, QByteArray(), 1, newID);
            }
        });
        engine->sendFunc();
        // Entry 10 is announced exactly once, even in the row that cancels it from within its own
        // announcement.
        QCOMPARE(announced, QList<int> { 10 });
        QList<int> ids;
        for (const auto& entry : engine->sendQueue())
            ids << entry.sendID;
        QCOMPARE(ids, remaining);
    }

    // ------------------------------------------------------------ USB nodes

    void usbNode()
    {
        // Follows a USB node from creation through its worker's start to removal. It sits in the
        // same list as network nodes, but it is created without an added signal and without
        // properties.
        QSignalSpy added(engine.get(), &ArtNet::I_ArtNet::ArtDeviceAdded);
        auto usb = std::make_unique<USB::USBDevice>(USB::SerialAPI::SerialPort());
        I_ArtNetDevice* node = engine->CreateUSBArtDevice(usb.get());
        QCOMPARE(added.count(), 0);
        QCOMPARE(engine->getDevices(), QList<I_ArtNetDevice*> { node });
        QCOMPARE(node->getDeviceType(), I_ArtNetDevice::DeviceType::USB);
        QCOMPARE(node->address, QHostAddress(QStringLiteral("1.2.3.4")));
        QVERIFY(node->properties->getAllFields().isEmpty());
        // The worker keeps a pointer to the node, which matters for the order of removal further
        // down.
        QCOMPARE(usb->worker->artNetDevice(), node);

        // Never reported offline by its watchdog.
        QSignalSpy offline(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOffline);
        // Three ticks without a reply; a network node would be reported at the second and its
        // watchdog stopped.
        tick(node);
        tick(node);
        tick(node);
        QCOMPARE(offline.count(), 0);
        QVERIFY(node->watchdog->isActive());

        // The worker's thread start makes the local host its address.
        usb->thread->start();
        // The address is written by the worker's thread, so the value is polled for up to 5000 ms.
        // The lambda runs anew on each attempt and holds the lock only while it copies the
        // address.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                ArtNet::ResponderLocker lock;
                return node->address;
            }(),
            QHostAddress(QHostAddress::LocalHost), 5000);

        // Removal as the USB list does it: responders stay, without owner.
        auto* record = new ArtRdmDevice(kDummyUid1);
        // Owner and responder list are linked by hand in both directions, as a table of devices
        // would do it.
        record->owner = node;
        node->addToRdmList(record);
        engine->GetRDMDevices().append(record);
        // The node leaves the list before it is deleted, so the engine never lists a deleted node.
        // The USB device goes before the node, because its worker still points to it.
        engine->getDevices().removeOne(node);
        usb.reset();
        delete node;
        QCOMPARE(engine->GetRDMDevices(), QList<ArtRdmDevice*> { record });
        // Deleting the node cleared this pointer, while the record stayed in the engine's list.
        QVERIFY(record->owner == nullptr);
        // The test created this record and removes it itself, then empties the list so that the
        // engine is not left with a pointer to it.
        delete record;
        engine->GetRDMDevices().clear();
    }

    void nodeOfflineReachesTheEngine()
    {
        I_ArtNetDevice* node = addNode(kMacA, kNodeA);
        QSignalSpy offline(engine.get(), &ArtNet::I_ArtNet::ArtDeviceOffline);
        // Emits the node's own signal directly, without the watchdog, to check that the engine
        // passes it on exactly once.
        emit node->deviceOffline(node);
        QCOMPARE(offline.count(), 1);
    }
};

// Supplies a main() with a core application and no GUI, which the worker thread test needs for
// event processing. The include after it brings in the meta-object code for the test class, which
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ArtNetEngine)
#include "tst_ArtNetEngine.moc"
