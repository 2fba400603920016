// A node of our own that lists 1,100 UIDs, each answering every request
// with ACK_TIMER 0xFFFF (6,553.5 s), beside two honest responders: one
// behind another node, one behind the same node. The request queue greets
// every UID, and each is asked fifteen of its parameters besides through the
// engine, one request per send slot, as the device list and the
// configuration panel would ask them: 17,600 waits of 6,553.5 s run up in
// about six minutes. However
// many waits the hostile node holds, the honest responders keep being
// served: the request queue's polls of them are answered after every
// hostile request has been answered ACK_TIMER, and an edit (a SET of the
// start address and the GET after it) and a raw GET are answered within
// seconds, the SET sent once.
//
// The request queue on the Art-Net engine over a fake transport and a
// manual clock: every timer is run by hand at its program period, one
// millisecond at a time, so six minutes of a show take seconds.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNetPeerNode.h"
#include "EngineEvents.h"
#include "FakeTransport.h"
#include "ProgramTimers.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"
#include "SlowResponder.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Time/ManualClock.h"

#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test;
namespace P = Ostrel::Test::RdmPids;

namespace {

constexpr int kHostileUids = 1100;
constexpr quint16 kForever = 0xFFFF; // the longest estimate: 6,553.5 s
constexpr int kUidsPerPort = 200;    // what one table of devices may list
const QHostAddress kHostileAddress(QStringLiteral("10.77.0.2"));
const QHostAddress kHonestAddress(QStringLiteral("10.77.0.3"));

// What each hostile UID is asked besides its greeting.
struct Parameter {
    quint16 pid;
    QByteArray data;
};
const QVector<Parameter> kAsked = {
    { RdmPids::SUPPORTED_PARAMETERS, {} }, { RdmPids::DEVICE_MODEL_DESCRIPTION, {} },
    { RdmPids::MANUFACTURER_LABEL, {} }, { RdmPids::DEVICE_LABEL, {} }, { RdmPids::SOFTWARE_VERSION_LABEL, {} },
    { RdmPids::DMX_PERSONALITY, {} }, { RdmPids::DMX_PERSONALITY_DESCRIPTION, QByteArray(1, '\x01') },
    { RdmPids::DMX_PERSONALITY_DESCRIPTION, QByteArray(1, '\x02') }, { RdmPids::DMX_START_ADDRESS, {} },
    { RdmPids::SENSOR_VALUE, QByteArray(1, '\x00') }, { RdmPids::DEVICE_HOURS, {} }, { RdmPids::LAMP_STATE, {} },
    { RdmPids::DISPLAY_LEVEL, {} }, { RdmPids::PAN_INVERT, {} }, { RdmPids::IDENTIFY_DEVICE, {} },
};

} // namespace

class tst_RDMHostileAckTimer : public QObject {
    Q_OBJECT

    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<FakeTransport> transport;
    std::unique_ptr<StubCorvane> corvane;
    std::unique_ptr<TestArtNet> engine;
    std::unique_ptr<RDM::RDMProcessor> rdm;
    std::unique_ptr<EngineEvents> engineEvents;
    std::unique_ptr<ProcessorEvents> events;
    std::unique_ptr<ArtNetPeerNode> hostileNode;
    std::unique_ptr<ArtNetPeerNode> honestNode;
    std::vector<std::unique_ptr<SlowResponder>> hostile;
    std::unique_ptr<SlowResponder> behindOther; // honest, behind the honest node
    std::unique_ptr<SlowResponder> behindSame;  // honest, behind the hostile node
    QVector<ArtNet::ArtRdmDevice*> hostileRecords;
    int asked = 0; // parameter requests made of the hostile UIDs so far
    std::unique_ptr<ProgramTimers> timers;

    void run(qint64 ms) { timers->run(ms); }

    void deliver(const ArtNetPeerNode& node, const QVector<QByteArray>& datagrams)
    {
        for (const QByteArray& d : datagrams)
            transport->deliver(d, node.address(), 6454);
    }

    // ArtRdm requests the hostile node took for its hostile UIDs.
    int hostileRequests() const { return hostileNode->rdmRequests() - behindSame->heard().size(); }
    int hostileTotal() const { return kHostileUids * (1 + kAsked.size()); }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtNet::ArtRdmDevice*>();
        RDM::RDMProtocol::Init();
    }

    void honestRespondersKeepBeingServed()
    {
        clock = std::make_unique<Time::ManualClock>(100000);
        const SlowResponder::Clock peerClock = [c = clock.get()] { return c->nowMs(); };
        transport = std::make_unique<FakeTransport>();
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock, *transport);
        engineEvents = std::make_unique<EngineEvents>(engine.get());
        rdm = std::make_unique<RDM::RDMProcessor>(engine.get(), RDM::RDMProcessor::Timings { 100, 8000, 2000 });
        events = std::make_unique<ProcessorEvents>(rdm.get(), [c = clock.get()] { return c->nowMs(); });
        timers = std::make_unique<ProgramTimers>(*clock, *transport, *engine, *rdm);
        // What leaves reaches the node it is addressed to (both, when
        // broadcast), whose answers come back at once.
        timers->sent = [this](const QNetworkDatagram& datagram) {
            const QHostAddress to = datagram.destinationAddress();
            if (to != kHonestAddress)
                deliver(*hostileNode, hostileNode->receive(datagram.data()));
            if (to != kHostileAddress)
                deliver(*honestNode, honestNode->receive(datagram.data()));
        };
        // The next parameter of the next hostile UID, one a send slot: the
        // sender's queue never holds them back.
        timers->everyMs = [this] {
            if (timers->now() % 16 != 0 || asked >= hostileRecords.size() * kAsked.size())
                return;
            const Parameter& p = kAsked.at(asked / hostileRecords.size());
            int sendID = -1;
            engine->RDM_GET(hostileRecords.at(asked % hostileRecords.size()), p.pid, p.data, sendID, quint8(asked));
            ++asked;
        };

        behindOther = std::make_unique<SlowResponder>(0x7A7000000801ULL, peerClock);
        behindSame = std::make_unique<SlowResponder>(0x7A7000000802ULL, peerClock);
        honestNode = std::make_unique<ArtNetPeerNode>(kHonestAddress, QByteArray::fromHex("02000a4d0003"), 0x0101);
        honestNode->addResponder(behindOther.get());
        // The hostile node: the honest one first, then the hostile ones, 200
        // to a port. It sends its tables once, when it comes up.
        hostileNode = std::make_unique<ArtNetPeerNode>(kHostileAddress, QByteArray::fromHex("02000a4d0002"), 0x0001);
        hostileNode->addResponder(behindSame.get());
        for (int i = 0; i < kHostileUids; ++i) {
            auto r = std::make_unique<SlowResponder>(0x123400000000ULL + quint64(i), peerClock);
            r->answerEverythingLate(kForever);
            hostileNode->addResponder(r.get(), 0x0001 + (i + 1) / kUidsPerPort);
            hostile.push_back(std::move(r));
        }
        hostileNode->setTableAnswers(0);
        deliver(*honestNode, honestNode->announce());
        deliver(*hostileNode, hostileNode->announce());
        QCOMPARE(rdm->deviceCount(), kHostileUids + 2);
        ArtNet::ArtRdmDevice* other = engine->responder(behindOther->uid());
        ArtNet::ArtRdmDevice* same = engine->responder(behindSame->uid());
        QVERIFY(other && same);
        for (const auto& r : hostile)
            hostileRecords << engine->responder(r->uid());

        // Until every hostile request has been sent and answered ACK_TIMER
        // (the paced sender needs about 280 s for them).
        while (hostileRequests() < hostileTotal() && timers->now() < 600000)
            run(1000);
        qInfo("%d hostile requests answered ACK_TIMER after %lld s", hostileRequests(), timers->now() / 1000);
        QVERIFY(hostileRequests() >= hostileTotal());

        // With every hostile wait held, the honest responders' polls (every
        // 8 s) are still answered.
        const qint64 full = events->nowMs();
        run(40000);
        for (const auto& [device, where] : { std::pair { other, "behind another node" }, std::pair { same, "behind the same node" } }) {
            int answered = 0;
            for (const ProcessorEvents::Update& u : events->updatesOf(device, P::DEVICE_INFO))
                answered += u.atMs >= full ? 1 : 0;
            QVERIFY2(answered >= 4,
                qPrintable(QStringLiteral("%1: %2 polls answered in 40 s").arg(QLatin1String(where)).arg(answered)));
        }

        // An edit and a raw GET of each honest responder, answered within
        // seconds; the SET goes out once.
        const qint64 edit = events->nowMs();
        const int engineRepliesBefore = engineEvents->replies.size();
        rdm->SetRDMConfigInt(other, P::DMX_START_ADDRESS, 42);
        rdm->SetRDMConfigInt(same, P::DMX_START_ADDRESS, 42);
        const int rawOther = rdm->SendCustomGet(other, P::DEVICE_LABEL, QByteArray());
        const int rawSame = rdm->SendCustomGet(same, P::DEVICE_LABEL, QByteArray());
        run(5000);
        struct Honest {
            SlowResponder* responder;
            ArtNet::ArtRdmDevice* device;
            int raw;
            const char* where;
        };
        for (const Honest& h : { Honest { behindOther.get(), other, rawOther, "behind another node" },
                 Honest { behindSame.get(), same, rawSame, "behind the same node" } }) {
            const QString where = QLatin1String(h.where);
            QCOMPARE(h.responder->fixture().startAddress, quint16(42));
            QVERIFY2(h.responder->count(E120::SET_COMMAND, P::DMX_START_ADDRESS) == 1,
                qPrintable(where + QStringLiteral(": the SET went out %1 times").arg(h.responder->count(E120::SET_COMMAND, P::DMX_START_ADDRESS))));
            int setAnswered = 0;
            for (int i = engineRepliesBefore; i < engineEvents->replies.size(); ++i) {
                const EngineEvents::Reply& reply = engineEvents->replies.at(i);
                setAnswered += reply.device == h.device && !reply.isGet && reply.pid == 0xF000 && reply.ack ? 1 : 0;
            }
            QVERIFY2(setAnswered == 1, qPrintable(where + QStringLiteral(": the SET's answer handed up %1 times").arg(setAnswered)));
            qint64 infoAfterEdit = -1;
            for (const ProcessorEvents::Update& u : events->updatesOf(h.device, P::DEVICE_INFO)) {
                if (u.atMs >= edit && infoAfterEdit < 0)
                    infoAfterEdit = u.atMs;
            }
            QVERIFY2(infoAfterEdit >= 0 && infoAfterEdit - edit <= 3000,
                qPrintable(where + QStringLiteral(": the GET after the edit answered after %1 ms").arg(infoAfterEdit < 0 ? -1 : infoAfterEdit - edit)));
            QVERIFY2(h.raw >= 0 && events->timeoutsOf(h.raw).isEmpty(), qPrintable(where + QStringLiteral(": the raw GET timed out")));
            const auto answers = events->answersTo(h.raw);
            QVERIFY2(answers.size() == 1 && answers.first().data == QByteArray("Slow peer") && answers.first().atMs - edit <= 3000,
                qPrintable(where + QStringLiteral(": %1 answers to the raw GET").arg(answers.size())));
        }
    }

    void cleanupTestCase()
    {
        timers.reset();
        events.reset();
        rdm.reset();
        engineEvents.reset();
        engine.reset();
        corvane.reset();
        transport.reset();
        hostileNode.reset();
        honestNode.reset();
        hostile.clear();
    }
};

QTEST_GUILESS_MAIN(tst_RDMHostileAckTimer)
#include "tst_RDMHostileAckTimer.moc"
