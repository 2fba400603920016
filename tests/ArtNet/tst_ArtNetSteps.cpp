// The Art-Net engine over a fake transport and a manual clock: no port, no
// namespace. Each test hands it one datagram and runs one tick at a time,
// and reads what it sent off the transport.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "FakeTransport.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Time/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::ArtNet::I_ArtNetDevice;
using Ostrel::Test::FakeTransport;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

Q_DECLARE_METATYPE(QHostAddress)

namespace {

const QHostAddress kNode(QStringLiteral("10.77.0.2"));
const QHostAddress kBroadcast(QStringLiteral("255.255.255.255"));
const QByteArray kMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });
const QByteArray kNewUid = bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x07 });

// Whether another thread could take the responder lock right now: a USB
// worker blocked on it while a listener runs would deadlock the program.
bool responderLockIsFree()
{
    bool free = false;
    std::thread probe([&free] {
        if (ArtNet::responderLock().try_lock()) {
            free = true;
            ArtNet::responderLock().unlock();
        }
    });
    probe.join();
    return free;
}

QByteArray rdmReply(int transaction, int responseType, int messageCount, int commandClass, int pid, const QByteArray& data,
    const QByteArray& source = kDummyUid0)
{
    return artRdm(rdmReplyFrame(source, transaction, responseType, messageCount, commandClass, pid, data));
}

} // namespace

class tst_ArtNetSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTransport> transport;
    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<StubCorvane> corvane;
    std::unique_ptr<TestArtNet> engine;

    // One datagram from the node, a second after the one before: never a
    // repeat inside the duplicate window.
    void deliver(const QByteArray& data, quint16 port = 6454)
    {
        clock->advance(1000);
        transport->deliver(data, kNode, port);
    }
    // Asks the first responder for what `reply` (an ArtRdm reply fixture)
    // answers, with the same PID and transaction number, and lets the
    // request leave: the reply is then one somebody asked for.
    void askFor(const QByteArray& reply)
    {
        if (reply.size() < 46 || quint8(reply.at(9)) != 0x83)
            return;
        ArtRdmDevice* responder = engine->GetRDMDevices().value(0);
        const quint8 tn = quint8(reply.at(38));
        const bool isSet = quint8(reply.at(43)) == 0x31;
        const quint16 pid = quint16((quint8(reply.at(44)) << 8) | quint8(reply.at(45)));
        int sendID = -1;
        if (isSet)
            engine->RDM_SET(responder, pid, QByteArray(), sendID, tn);
        else
            engine->RDM_GET(responder, pid, pid == 0x0020 ? bytes({ 0x04 }) : QByteArray(), sendID, tn);
        while (!engine->sendQueue().isEmpty())
            engine->sendFunc();
        transport->takeSent();
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtRdmDevice*>();
        qRegisterMetaType<I_ArtNetDevice*>();
        qRegisterMetaType<QHostAddress>();
    }
    void init()
    {
        transport = std::make_unique<FakeTransport>();
        clock = std::make_unique<Time::ManualClock>();
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock, *transport);
        ArtNet::ArtNet::globalSendID = 0;
    }
    void cleanup()
    {
        engine.reset();
        corvane.reset();
        clock.reset();
        transport.reset();
    }

    void opensOnlyItsPort()
    {
        QCOMPARE(transport->openPorts, QList<quint16> { 6454 });
        QVERIFY(transport->joined.isEmpty());
        QVERIFY(transport->sent.isEmpty());
    }

    // The queue lets one datagram out per tick, oldest first, each to port
    // 6454 of its own destination.
    void oneDatagramPerSendTick()
    {
        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0 }));
        ArtRdmDevice* responder = engine->GetRDMDevices().value(0);
        QVERIFY(responder);

        engine->ArtPollSend();
        int sendID = -1;
        engine->RDM_GET(responder, 0x0060, QByteArray(), sendID, 5);
        QSignalSpy sentIDs(engine.get(), &I_ArtNet::SentPacket);

        struct Expected {
            QByteArray bytes;
            QHostAddress to;
            int sendID;
        };
        const QList<Expected> expected {
            { kArtPoll, kBroadcast, -1 },
            { rdmRequest(0x0001, kDummyUid0, 5, 0x20, 0x0060, QByteArray()), kNode, 0 },
        };
        for (int tick = 0; tick < expected.size(); ++tick) {
            engine->sendFunc();
            const QList<QNetworkDatagram> sent = transport->takeSent();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).data(), expected.at(tick).bytes);
            QCOMPARE(sent.at(0).destinationAddress(), expected.at(tick).to);
            QCOMPARE(sent.at(0).destinationPort(), 6454);
            QCOMPARE(sentIDs.takeFirst().at(0).toInt(), expected.at(tick).sendID);
        }
        engine->sendFunc(); // nothing left: a quiet tick
        QVERIFY(transport->takeSent().isEmpty());
        QCOMPARE(sentIDs.count(), 0);
    }

    // Every datagram reaches the engine through the transport's notifier,
    // which carries every open port's traffic: the engine keeps to its own.
    void receivedThroughTheTransport_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("dmx");
        QTest::addColumn<int>("nodes");
        QTest::newRow("ArtDmx") << artDmx() << 6454 << 1 << 0;
        QTest::newRow("ArtDmx to the node family's port") << artDmx() << 6554 << 0 << 0;
        QTest::newRow("ArtPollReply") << pollReply(kMac) << 6454 << 0 << 1;
        QTest::newRow("ArtPollReply, one byte short of Status2") << pollReply(kMac).left(212) << 6454 << 0 << 0;
        QTest::newRow("a controller's ArtPollReply") << pollReply(kMac, { 10, 77, 0, 2 }, 1) << 6454 << 0 << 0;
    }
    void receivedThroughTheTransport()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, port);
        QFETCH(int, dmx);
        QFETCH(int, nodes);
        QSignalSpy dmxSpy(engine.get(), &I_ArtNet::ArtDmxData);
        QSignalSpy added(engine.get(), &I_ArtNet::ArtDeviceAdded);
        deliver(data, quint16(port));
        QCOMPARE(dmxSpy.count(), dmx);
        QCOMPARE(added.count(), nodes);
        QVERIFY(transport->sent.isEmpty());
    }

    // ACK_TIMER to the end: the reply, the wait on the engine's clock, the
    // fetch on the wire under a transaction number of the engine's own, and
    // the queued answer to it, handed on as the answer to the request.
    void ackTimerRoundTrip()
    {
        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0 }));
        ArtRdmDevice* responder = engine->GetRDMDevices().value(0);
        QSignalSpy timerReplies(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        QSignalSpy replies(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);

        askFor(rdmReply(0x33, 1, 0, 0x21, 0x0060, QByteArray()));
        deliver(rdmReply(0x33, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x02 }))); // ACK_TIMER: 200 ms
        QCOMPARE(timerReplies.count(), 1);
        clock->advance(100);
        engine->timerFunc();
        engine->sendFunc();
        QVERIFY(transport->sent.isEmpty());
        clock->advance(100);
        engine->timerFunc();
        engine->sendFunc();
        const QList<QNetworkDatagram> sent = transport->takeSent();
        QCOMPARE(sent.size(), 1);
        const quint8 fetch = quint8(sent.at(0).data().at(38));
        QVERIFY(fetch != 0x33);
        QCOMPARE(sent.at(0).data(), rdmRequest(0x0001, kDummyUid0, fetch, 0x20, 0x0020, bytes({ 0x04 })));
        QCOMPARE(sent.at(0).destinationAddress(), kNode);

        deliver(rdmReply(fetch, 0, 0, 0x21, 0x0060, bytes({ 0x01, 0x00 })));
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(0).value<ArtRdmDevice*>(), responder);
        QCOMPARE(replies.at(0).at(2).toByteArray(), bytes({ 0x01, 0x00 }));
        QVERIFY(replies.at(0).at(3).toBool());
        QCOMPARE(replies.at(0).at(4).value<quint8>(), quint8(0x33));
    }

    // Time-to-live in 100 ms ticks: forty silent ticks keep a responder,
    // the forty-first reports it offline; a reply gives it forty again.
    void timeToLiveCountsTicks()
    {
        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0 }));
        QSignalSpy offline(engine.get(), &I_ArtNet::ArtRDMDeviceOffline);
        for (int round = 0; round < 2; ++round) {
            for (int tick = 0; tick < ArtRdmDevice::kTimeToLive; ++tick)
                engine->RDMDeviceTimeout();
            QCOMPARE(offline.count(), 0);
            engine->RDMDeviceTimeout();
            QCOMPARE(offline.count(), 1);
            offline.clear();
            deliver(rdmReply(0x40 + round, 2, 0, 0x21, 0x0060, bytes({ 0x00, 0x00 }))); // NACK: heard from
        }
    }

    // Every signal about responders reaches its listeners after the
    // responder lock is released, whatever the reply said.
    void listenersRunWithTheLockReleased_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<int>("timeToLiveTicks");
        QTest::addColumn<QString>("signal");

        QTest::newRow("ACK") << QList<QByteArray> { rdmReply(1, 0, 0, 0x21, 0x0082, QByteArray("Dimmr")) } << 0
                             << "reply";
        QTest::newRow("ACK, more messages queued")
            << QList<QByteArray> { rdmReply(2, 0, 3, 0x21, 0x0020, bytes({ 0x00 })) } << 0 << "reply";
        QTest::newRow("NACK_REASON") << QList<QByteArray> { rdmReply(3, 2, 0, 0x31, 0x00F0, bytes({ 0x00, 0x06 })) }
                                     << 0 << "reply";
        QTest::newRow("ACK_TIMER to a GET") << QList<QByteArray> { rdmReply(4, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x05 })) }
                                            << 0 << "timer";
        QTest::newRow("ACK_TIMER to a SET") << QList<QByteArray> { rdmReply(5, 1, 0, 0x31, 0x00F0, bytes({ 0x00, 0x05 })) }
                                            << 0 << "timer";
        QTest::newRow("ACK_OVERFLOW to a SET, refused")
            << QList<QByteArray> { rdmReply(0x80, 3, 0, 0x31, 0x00F0, bytes({ 0x00, 0x01 })) } << 0 << "reply";
        QTest::newRow("table of devices, a new responder")
            << QList<QByteArray> { todData(1, 0x00, 0x01, { kDummyUid0, kNewUid }) } << 0 << "added";
        QTest::newRow("table of devices, a responder back")
            << QList<QByteArray> { todData(1, 0x00, 0x01, { kDummyUid0 }) } << 0 << "online";
        QTest::newRow("time-to-live runs out") << QList<QByteArray> {} << ArtRdmDevice::kTimeToLive + 1 << "offline";
    }
    void listenersRunWithTheLockReleased()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(int, timeToLiveTicks);
        QFETCH(QString, signal);

        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0, kDummyUid1 }));

        QStringList heard;
        QStringList heldLock;
        auto listen = [&](const char* name) {
            return [&, name] {
                heard << QString::fromLatin1(name);
                if (!responderLockIsFree())
                    heldLock << QString::fromLatin1(name);
            };
        };
        connect(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY, this, listen("reply"));
        connect(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY, this, listen("timer"));
        connect(engine.get(), &I_ArtNet::ArtRDMDeviceAdded, this, listen("added"));
        connect(engine.get(), &I_ArtNet::ArtRDMDeviceOnline, this, listen("online"));
        connect(engine.get(), &I_ArtNet::ArtRDMDeviceOffline, this, listen("offline"));

        if (signal == QLatin1String("online")) {
            ArtNet::ResponderLocker lock;
            engine->GetRDMDevices().value(0)->online = false;
        }
        if (!datagrams.isEmpty())
            askFor(datagrams.first());
        for (const QByteArray& datagram : datagrams)
            deliver(datagram);
        for (int tick = 0; tick < timeToLiveTicks; ++tick)
            engine->RDMDeviceTimeout();

        QVERIFY2(heard.contains(signal), qPrintable(heard.join(QLatin1Char(' '))));
        QVERIFY2(heldLock.isEmpty(), qPrintable(heldLock.join(QLatin1Char(' '))));
    }

    // Without a node of the family, the RDM output ports an Art-Net node
    // announces in its poll reply are asked for their tables and flushed
    // by the discovery button: Status1 bit 1 says the node carries RDM,
    // PortTypes bit 7 marks an output, GoodOutputB bit 7 switches RDM off
    // on one. The fixture's node: Net 3, Sub-Net 4, outputs on ports 1 to 3
    // with SwOut 5, 6, 7.
    void artNetNodesRdmPorts_data()
    {
        QTest::addColumn<int>("status1");
        QTest::addColumn<QByteArray>("goodOutputB");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("RDM on all outputs") << 0xD2 << QByteArray() << true << QList<int> { 0x45, 0x46, 0x47 };
        QTest::newRow("not RDM capable") << 0xD0 << QByteArray() << true << QList<int> {};
        QTest::newRow("RDM off on the second output")
            << 0xD2 << bytes({ 0x00, 0x80, 0x00, 0x00 }) << true << QList<int> { 0x45, 0x47 };
        QTest::newRow("node offline") << 0xD2 << QByteArray() << false << QList<int> {};
    }
    void artNetNodesRdmPorts()
    {
        QFETCH(int, status1);
        QFETCH(QByteArray, goodOutputB);
        QFETCH(bool, online);
        QFETCH(QList<int>, addresses);
        QByteArray reply = pollReply(kMac);
        reply[23] = char(status1);
        if (!goodOutputB.isEmpty())
            reply.replace(213, 4, goodOutputB);
        deliver(reply);
        if (!online)
            engine->getDevices().first()->watchdog->stop();

        engine->ArtToDRequest();
        engine->ArtToDControl();
        QList<QByteArray> expected;
        if (!addresses.isEmpty())
            expected << todRequest(3, addresses);
        for (int address : addresses)
            expected << todControl(3, address);
        QCOMPARE(engine->queuedPackets(), expected);
    }

    // Polls and tables-of-devices requests go ahead of RDM requests already
    // queued: a backlog of requests never holds up finding nodes.
    void pollsGoAheadOfRequests()
    {
        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0 }));
        ArtRdmDevice* responder = engine->GetRDMDevices().value(0);
        for (int i = 0; i < 50; ++i) {
            int sendID = -1;
            engine->RDM_GET(responder, 0x0060, QByteArray(), sendID, quint8(i));
        }
        engine->ArtPollSend();
        engine->ArtToDRequest();
        QCOMPARE(engine->queuedPackets().value(0), kArtPoll);
        QCOMPARE(engine->queuedPackets().value(1), todRequest(3, { 0x45, 0x46, 0x47 }));
        QCOMPARE(engine->sendQueue().size(), 52);
    }

    // Broadcast and null UIDs in a table of devices make no responder; the
    // line about them is written once per burst.
    void broadcastAndNullUidsIgnored()
    {
        deliver(pollReply(kMac));
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        const QList<QByteArray> table { bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
            bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0xFF }), bytes({ 0, 0, 0, 0, 0, 0 }), kDummyUid0 };
        QSignalSpy added(engine.get(), &I_ArtNet::ArtRDMDeviceAdded);
        // A hundred tables in one second (their Port bytes differ, so none
        // is a repeat of the one before).
        for (int i = 0; i < 100; ++i) {
            clock->advance(10);
            transport->deliver(todData(1 + i % 16, 0x00, 0x01, table), kNode, 6454);
        }
        QCOMPARE(added.count(), 1);
        QCOMPARE(engine->GetRDMDevices().size(), 1);
        QCOMPARE(engine->GetRDMDevices().first()->UID, kDummyUid0);
        int lines = 0;
        for (const QString& line : log.texts())
            lines += line.contains(QStringLiteral("no responder carries it")) ? 1 : 0;
        QVERIFY2(lines >= 1 && lines <= 2, qPrintable(QString::number(lines)));
    }

    // A queued-message follow-up is asked for after the reply's listeners
    // ran, so a request a listener sends goes out first; it carries a
    // transaction number of the engine's own, not 0 for all.
    void followUpAfterTheListeners()
    {
        deliver(pollReply(kMac));
        deliver(todData(1, 0x00, 0x01, { kDummyUid0 }));
        ArtRdmDevice* responder = engine->GetRDMDevices().value(0);
        askFor(rdmReply(2, 0, 3, 0x21, 0x0020, bytes({ 0x00 }))); // send ID 0
        connect(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY, this, [&] {
            int sendID = -1;
            engine->RDM_GET(responder, 0x0082, QByteArray(), sendID, 9);
        });
        deliver(rdmReply(2, 0, 3, 0x21, 0x0020, bytes({ 0x00 })));
        QCOMPARE(engine->sendQueue().size(), 2);
        const quint8 fetch = quint8(engine->sendQueue().at(1).packet.at(38));
        QVERIFY(fetch != 0 && fetch != 2 && fetch != 9);
        QCOMPARE(engine->queuedPackets(),
            (QList<QByteArray> {
                rdmRequest(0x0001, kDummyUid0, 9, 0x20, 0x0082, QByteArray()),      // the listener's, send ID 1
                rdmRequest(0x0001, kDummyUid0, fetch, 0x20, 0x0020, bytes({ 0x04 })), // the follow-up, send ID 2
            }));
        QCOMPARE(engine->sendQueue().at(0).sendID, 1);
        QCOMPARE(engine->sendQueue().at(1).sendID, 2);
    }
};

QTEST_GUILESS_MAIN(tst_ArtNetSteps)
#include "tst_ArtNetSteps.moc"
