// The request queue on the Art-Net engine over a fake transport and a manual
// clock, with a simulated node on the other side: one honest responder that
// answers every request it is sent, and a hostile peer that answers polls
// and tables of devices as it likes. Every timer is run by hand, one
// millisecond at a time, so the test reads what left and when.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "Config/DynamicConfig.h"
#include "FakeTransport.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Time/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::FakeTransport;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

namespace {

const QHostAddress kNode(QStringLiteral("10.77.0.2"));
const QByteArray kMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });
const QByteArray kHostileUid = kDummyUid0; // listed, answers what nobody asked
const QByteArray kLiveUid = kDummyUid1;    // listed, answers what it is asked

// DEVICE_INFO of the honest responder: footprint 2, one personality.
const QByteArray kDeviceInfo = bytes({
    0x01, 0x00,             // RDM Protocol Version
    0x00, 0x05,             // Device Model ID
    0x01, 0x02,             // Product Category
    0x00, 0x00, 0x00, 0x02, // Software Version ID
    0x00, 0x02,             // DMX Footprint
    0x01,                   // DMX Personality
    0x01,                   // Number of Personalities
    0x00, 0x01,             // DMX Start Address
    0x00, 0x00,             // Sub-Device Count
    0x00,                   // Sensor Count
});

constexpr quint16 OpPoll = 0x2000;
constexpr quint16 OpTodRequest = 0x8000;
constexpr quint16 OpRdm = 0x8300;

// One ArtRdm request read back: destination, transaction, class, PID.
struct Request {
    QByteArray destination;
    int transaction = 0;
    int commandClass = 0;
    int pid = 0;
};
Request requestOf(const QByteArray& d)
{
    return { d.mid(26, 6), quint8(d.at(38)), quint8(d.at(43)), (quint8(d.at(44)) << 8) | quint8(d.at(45)) };
}

} // namespace

class tst_RDMHostilePeer : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTransport> transport;
    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<StubCorvane> corvane;
    std::unique_ptr<TestArtNet> engine;
    std::unique_ptr<RDMProcessor> rdm;
    qint64 now = 0;
    // What left, with the millisecond it left at.
    struct Sent {
        qint64 at;
        QByteArray data;
    };
    QVector<Sent> sent;
    // Whether the node answers tables-of-devices requests with its table.
    bool nodeAnswersTables = true;
    // Extra UIDs the node lists (the hostile table).
    QVector<QList<QByteArray>> hostileTables;
    // Called once a millisecond while it is set (a storm).
    std::function<void()> everyMs;

    void deliver(const QByteArray& data) { transport->deliver(data, kNode, 6454); }

    // The node and its honest responder answer what left.
    void answer(const QByteArray& d)
    {
        switch (opCodeOf(d)) {
        case OpPoll:
            deliver(pollReply(kMac));
            break;
        case OpTodRequest:
            if (nodeAnswersTables) {
                deliver(todData(1, 0x00, 0x01, { kHostileUid, kLiveUid }));
                for (int i = 0; i < hostileTables.size(); ++i)
                    deliver(todData(2 + i, 0x00, 0x02 + i, hostileTables.at(i)));
            }
            break;
        case OpRdm: {
            const Request r = requestOf(d);
            if (r.destination != kLiveUid)
                break;
            const QByteArray data = r.pid == 0x0060 ? kDeviceInfo : QByteArray();
            deliver(artRdm(rdmReplyFrame(kLiveUid, r.transaction, 0x00, 0, r.commandClass + 1, r.pid, data)));
            break;
        }
        default:
            break;
        }
    }

    // Runs every timer of the engine and the request queue at its period.
    void run(qint64 ms)
    {
        for (qint64 i = 0; i < ms; ++i) {
            clock->advance(1);
            ++now;
            if (everyMs)
                everyMs();
            if (now % 16 == 0) {
                engine->sendFunc();
                for (const QNetworkDatagram& datagram : transport->takeSent()) {
                    sent.append({ now, datagram.data() });
                    answer(datagram.data());
                }
            }
            if (now % 100 == 0) {
                engine->timerFunc();
                engine->RDMDeviceTimeout();
                QMetaObject::invokeMethod(rdm.get(), "ProcessTimeout", Qt::DirectConnection);
            }
            if (now % 1000 == 0)
                engine->ArtToDRequest();
            if (now % 4000 == 0)
                engine->ArtPollSend();
            if (now % 8000 == 0)
                QMetaObject::invokeMethod(rdm.get(), "PollDevices", Qt::DirectConnection);
        }
    }

    // The first time after `from` a datagram matching `what` left; -1: none.
    qint64 firstSent(qint64 from, const std::function<bool(const QByteArray&)>& what) const
    {
        for (const Sent& s : sent) {
            if (s.at >= from && what(s.data))
                return s.at;
        }
        return -1;
    }
    // Whether a datagram matching `what` left in [from, to): nothing sent
    // at all is a failure, not an early send.
    bool sentBetween(qint64 from, qint64 to, const std::function<bool(const QByteArray&)>& what) const
    {
        const qint64 at = firstSent(from, what);
        return at >= 0 && at < to;
    }
    static bool isPoll(const QByteArray& d) { return opCodeOf(d) == OpPoll; }
    static bool isTodRequest(const QByteArray& d) { return opCodeOf(d) == OpTodRequest; }
    static bool isRequestTo(const QByteArray& d, const QByteArray& to)
    {
        return opCodeOf(d) == OpRdm && requestOf(d).destination == to;
    }
    ArtRdmDevice* record(const QByteArray& id) const { return engine->responder(id); }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtRdmDevice*>();
        RDM::RDMProtocol::Init();
    }
    void init()
    {
        transport = std::make_unique<FakeTransport>();
        clock = std::make_unique<Time::ManualClock>(100000);
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock, *transport);
        // The program's periods: the test never runs an event loop, so the
        // processor's own timers never fire; run() calls their slots.
        rdm = std::make_unique<RDMProcessor>(engine.get(), RDMProcessor::Timings { 100, 8000, 2000 });
        now = 0;
        sent.clear();
        nodeAnswersTables = true;
        hostileTables.clear();
        everyMs = nullptr;
        // No node of the family: the node's poll reply alone leads to its
        // responders (Status1 says RDM, output ports 0x0345 to 0x0347, and
        // the node answers any table request with port 0x0001's table).
        deliver(pollReply(kMac));
        run(3000);
    }
    void cleanup()
    {
        rdm.reset();
        engine.reset();
        corvane.reset();
        clock.reset();
        transport.reset();
    }

    // Without a node of the family, the Art-Net node's RDM ports are asked
    // for their tables, and its responders are found and greeted.
    void respondersFoundWithoutTheNodeFamily()
    {
        QVERIFY(firstSent(0, [](const QByteArray& d) { return d == todRequest(3, { 0x45, 0x46, 0x47 }); }) >= 0);
        QVERIFY(record(kLiveUid));
        QVERIFY(record(kHostileUid));
        QCOMPARE(rdm->deviceCount(), 2);
        QVERIFY(record(kLiveUid)->properties->fieldExists(QStringLiteral("Device Info")));
    }

    // A responder that answers stays online, also behind a node that never
    // sends its table again: 60 s of polls, no offline, no repeated online.
    void answeringResponderStaysOnline()
    {
        nodeAnswersTables = false;
        QSignalSpy offline(rdm.get(), &RDMProcessor::RDMDeviceOfflined);
        QSignalSpy online(rdm.get(), &RDMProcessor::RDMDeviceOnlined);
        run(60000);
        for (const auto& args : offline)
            QVERIFY(args.at(0).value<ArtRdmDevice*>() != record(kLiveUid));
        QVERIFY(record(kLiveUid)->online);
        QCOMPARE(online.count(), 0);
    }

    // The list hears of online and offline once per change, however many
    // tables repeat the news.
    void onlineAndOfflineOncePerChange()
    {
        QSignalSpy offline(rdm.get(), &RDMProcessor::RDMDeviceOfflined);
        QSignalSpy online(rdm.get(), &RDMProcessor::RDMDeviceOnlined);
        run(10000); // ten tables of devices
        QCOMPARE(online.count() + offline.count(), 0);
        nodeAnswersTables = false;
        run(20000); // the hostile UID answers nothing: gone once
        int hostileOffline = 0;
        for (const auto& args : offline)
            hostileOffline += args.at(0).value<ArtRdmDevice*>() == record(kHostileUid) ? 1 : 0;
        QCOMPARE(hostileOffline, 1);
        nodeAnswersTables = true;
        run(5000); // listed again, five times
        QCOMPARE(online.count(), 1);
    }

    // A storm of replies nobody asked for from a listed UID: ACK_OVERFLOW,
    // QUEUED_MESSAGE with a message count, ACK_TIMER, 3,600 a second for
    // four seconds. Polls, tables-of-devices requests and the honest
    // responder's requests keep leaving; nothing piles up; the log stays
    // quiet.
    void stormFromAListedUidCostsNothing()
    {
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        log.attach(Log::getLogger("RDM"));
        int n = 0;
        everyMs = [&] {
            for (int k = 0; k < 4 && n < 4 * 3600; ++k, ++n) {
                const int tn = n % 256;
                switch (n % 3) {
                case 0: // ACK_OVERFLOW of SUPPORTED_PARAMETERS
                    deliver(artRdm(rdmReplyFrame(kHostileUid, tn, 0x03, 0, 0x21, 0x0050, bytes({ 0x00, n & 0xFF }))));
                    break;
                case 1: // QUEUED_MESSAGE, five more waiting
                    deliver(artRdm(rdmReplyFrame(kHostileUid, tn, 0x00, 5, 0x21, 0x0020, bytes({ n & 0xFF }))));
                    break;
                default: // ACK_TIMER of DEVICE_INFO, no wait
                    deliver(artRdm(rdmReplyFrame(kHostileUid, tn, 0x01, 0, 0x21, 0x0060, bytes({ 0x00, n & 0x01 }))));
                    break;
                }
            }
        };
        const qint64 start = now;
        int longestQueue = 0;
        int longestTimers = 0;
        for (int second = 0; second < 7; ++second) {
            for (int step = 0; step < 10; ++step) {
                run(100);
                longestQueue = std::max(longestQueue, int(engine->sendQueue().size()));
                longestTimers = std::max(longestTimers, engine->replies().waitCount());
            }
            if (second == 2) // an honest edit during the storm
                rdm->SetRDMConfigInt(record(kLiveUid), 0x00F0, 7);
        }
        everyMs = nullptr;
        QCOMPARE(n, 4 * 3600);
        QVERIFY2(longestQueue <= 8, qPrintable(QString::number(longestQueue)));
        // Only requests really sent to it can wait on ACK_TIMER, however
        // many the storm announces.
        int askedHostile = 0;
        for (const Sent& s : sent) {
            if (isRequestTo(s.data, kHostileUid) && requestOf(s.data).pid != 0x0020)
                ++askedHostile;
        }
        QVERIFY2(longestTimers <= askedHostile, qPrintable(QStringLiteral("%1 > %2").arg(longestTimers).arg(askedHostile)));
        // Each second of the storm and after it: a table request; each
        // four seconds a poll; the honest SET left within a second.
        for (qint64 s = start; s < start + 7000; s += 1000)
            QVERIFY2(sentBetween(s, s + 1100, &isTodRequest), qPrintable(QString::number(s - start)));
        QVERIFY(sentBetween(start, start + 4100, &isPoll));
        QVERIFY(sentBetween(start + 4000, start + 8100, &isPoll));
        const qint64 set = firstSent(start + 3000, [](const QByteArray& d) {
            return isRequestTo(d, kLiveUid) && requestOf(d).commandClass == 0x30 && requestOf(d).pid == 0x00F0;
        });
        QVERIFY2(set >= 0 && set < start + 4000, qPrintable(QString::number(set - start)));
        // No line more than a few times a second (of test or of clock time).
        std::map<QString, int> perLine;
        for (const Test::LogCapture::Line& line : log.lines())
            ++perLine[line.text.left(40)];
        for (const auto& entry : perLine)
            QVERIFY2(entry.second <= 3 * 7 + 3, qPrintable(QStringLiteral("%1 x %2").arg(entry.second).arg(entry.first)));
    }

    // A table of 1,000 UIDs, broadcast and null ones among them, then
    // silence: no record for the broadcast and null UIDs, the silent ones
    // are asked within a budget and less and less often, and honest
    // traffic leaves at once.
    void silentTableOfAThousand()
    {
        QList<QByteArray> table;
        table << uidBytes(0xFFFFFFFFFFFFULL) << uidBytes(0x7A70FFFFFFFFULL) << uidBytes(0);
        for (quint64 i = 0; table.size() < 1000; ++i)
            table << uidBytes(0x123400000000ULL + i);
        for (int at = 0; at < table.size(); at += 200)
            hostileTables << table.mid(at, 200);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        log.attach(Log::getLogger("RDM"));
        const qint64 start = now;
        run(1500); // the tables arrive
        QCOMPARE(rdm->deviceCount(), 2 + 997);
        QVERIFY(!record(uidBytes(0xFFFFFFFFFFFFULL)) && !record(uidBytes(0x7A70FFFFFFFFULL)) && !record(uidBytes(0)));
        rdm->SetRDMConfigInt(record(kLiveUid), 0x00F0, 9);
        const qint64 edit = now;
        run(20000);

        const qint64 set = firstSent(edit, [](const QByteArray& d) {
            return isRequestTo(d, kLiveUid) && requestOf(d).commandClass == 0x30;
        });
        QVERIFY2(set >= 0 && set < edit + 1000, qPrintable(QString::number(set - edit)));
        QVERIFY(sentBetween(edit, edit + 1100, &isTodRequest));
        QVERIFY(sentBetween(start + 4000, start + 8100, &isPoll));
        // Requests to the silent: within the budget of requests in flight,
        // each answered by silence after 2 s.
        int silent = 0;
        for (const Sent& s : sent) {
            if (s.at >= edit && opCodeOf(s.data) == OpRdm && requestOf(s.data).destination.startsWith(bytes({ 0x12, 0x34 })))
                ++silent;
        }
        QVERIFY2(silent <= RDMProcessor::kSilentBudget * (20 / 2 + 1), qPrintable(QString::number(silent)));
        // The broadcast and null UIDs were reported, a few times at most.
        int ignored = 0;
        for (const QString& line : log.texts())
            ignored += line.contains(QStringLiteral("no responder carries it")) ? 1 : 0;
        // Tables came every second: about one line a second.
        QVERIFY2(ignored >= 1 && ignored <= (now - start) / 1000 + 2, qPrintable(QString::number(ignored)));
        // A thousand new responders: a line a second at most (the first of
        // the processor's was written when the honest one was greeted).
        const int greeted = int(log.texts(QStringLiteral("RDM")).count(QStringLiteral("NEW RDM DEVICE")));
        QVERIFY2(greeted <= 5, qPrintable(QString::number(greeted)));
    }

    // One silent responder is asked less and less often, never less often
    // than once a poll period.
    void silentResponderBacksOff()
    {
        nodeAnswersTables = true;
        hostileTables << QList<QByteArray> { uidBytes(0x123400000001ULL) };
        run(40000);
        QVector<qint64> times;
        for (const Sent& s : sent) {
            if (isRequestTo(s.data, uidBytes(0x123400000001ULL)))
                times << s.at;
        }
        QVERIFY(times.size() >= 4);
        qint64 previousGap = 0;
        for (int i = 1; i < times.size(); ++i) {
            const qint64 gap = times.at(i) - times.at(i - 1);
            QVERIFY2(gap + 200 >= previousGap, qPrintable(QStringLiteral("%1 after %2").arg(gap).arg(previousGap)));
            QVERIFY2(gap <= 8000 + 200, qPrintable(QString::number(gap)));
            previousGap = gap;
        }
        QVERIFY2(previousGap >= 6000, qPrintable(QString::number(previousGap)));
    }
};

QTEST_GUILESS_MAIN(tst_RDMHostilePeer)
#include "tst_RDMHostilePeer.moc"
