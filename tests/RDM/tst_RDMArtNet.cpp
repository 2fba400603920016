// The RDM processor on the real Art-Net engine, one datagram and one tick at
// a time (the engine's timers stopped): the requests it makes are checked as
// ArtRdm bytes written by hand, and hand-written replies from a node drive
// it, the engine's ACK_TIMER follow-up included. Binds port 6454: runs only
// inside the private namespace scripts/test provides.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNetFixtures.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Time/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

namespace {

const QByteArray kMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });

// DEVICE_INFO parameter data: model 0x0005, 2 personalities, one line per field.
const QByteArray kDeviceInfo = bytes({
    0x01, 0x00,             // RDM Protocol Version
    0x00, 0x05,             // Device Model ID
    0x01, 0x02,             // Product Category: FIXTURE_MOVING_YOKE
    0x00, 0x00, 0x00, 0x02, // Software Version ID
    0x00, 0x11,             // DMX Footprint 17
    0x01,                   // DMX Personality
    0x02,                   // Number of Personalities
    0x00, 0x01,             // DMX Start Address
    0x00, 0x00,             // Sub-Device Count
    0x00,                   // Sensor Count
});

constexpr int GET = 0x20;
constexpr int GET_RESPONSE = 0x21;
constexpr int ACK = 0x00;
constexpr int ACK_TIMER = 0x01;
constexpr int NACK_REASON = 0x02;

} // namespace

class tst_RDMArtNet : public QObject {
    Q_OBJECT

    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<StubCorvane> corvane;
    std::unique_ptr<TestArtNet> engine;
    std::unique_ptr<RDMProcessor> rdm;
    ArtRdmDevice* r0 = nullptr;

    void receive(const QByteArray& data)
    {
        engine->forgetLastDatagram();
        engine->art_receive_packet(datagram(data));
    }
    void reply(int transaction, int responseType, int commandClass, int pid, const QByteArray& data)
    {
        receive(artRdm(rdmReplyFrame(kDummyUid0, transaction, responseType, 0, commandClass, pid, data)));
    }
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QVERIFY(QMetaObject::invokeMethod(rdm.get(), "ProcessTimeout", Qt::DirectConnection));
    }
    // Sends everything queued, announcing each packet as it leaves.
    void sendAll()
    {
        while (!engine->sendQueue().isEmpty())
            engine->sendFunc();
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<ArtRdmDevice*>();
        RDM::RDMProtocol::Init();
    }
    void init()
    {
        clock = std::make_unique<Time::ManualClock>(1000);
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock);
        rdm = std::make_unique<RDMProcessor>(engine.get(), RDMProcessor::Timings { 3600000, 3600000, 3600000 });
        receive(pollReply(kMac));
        receive(todData(1, 0x00, 0x01, { kDummyUid0 }));
        r0 = engine->GetRDMDevices().value(0);
    }
    void cleanup()
    {
        rdm.reset();
        engine.reset();
        corvane.reset();
        clock.reset();
    }

    // The node's table of devices brings the greeting: GET DEVICE_INFO to
    // the responder's Port-Address, transaction 1.
    void greetingOnTheWire()
    {
        QVERIFY(r0);
        QCOMPARE(rdm->deviceCount(), 1);
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid0, 1, GET, 0x0060, QByteArray()) });
        QVERIFY(!rdm->GetRDMDevice(r0)->messages.first().armed);
        sendAll();
        QVERIFY(rdm->GetRDMDevice(r0)->messages.first().armed);
    }

    // The answer is decoded and its follow-ups go out in order, each with
    // the next transaction number.
    void answerAndFollowUps()
    {
        sendAll();
        reply(1, ACK, GET_RESPONSE, 0x0060, kDeviceInfo);
        QCOMPARE(r0->properties->getField("Device Info")->getValue(), kDeviceInfo);
        QCOMPARE(r0->properties->getField("DMX Footprint")->getValue(), bytes({ 0x11, 0x00 }));
        QCOMPARE(engine->queuedPackets(),
            (QList<QByteArray> {
                rdmRequest(0x0001, kDummyUid0, 2, GET, 0x0050, QByteArray()),
                rdmRequest(0x0001, kDummyUid0, 3, GET, 0x0081, QByteArray()),
                rdmRequest(0x0001, kDummyUid0, 4, GET, 0x0080, QByteArray()),
                rdmRequest(0x0001, kDummyUid0, 5, GET, 0x0082, QByteArray()),
            }));
        sendAll();
        reply(2, ACK, GET_RESPONSE, 0x0050, bytes({ 0x00, 0xE1, 0x00, 0xF0 }));
        QCOMPARE(engine->queuedPackets(),
            (QList<QByteArray> {
                rdmRequest(0x0001, kDummyUid0, 6, GET, 0x00E1, bytes({ 0x01 })),
                rdmRequest(0x0001, kDummyUid0, 7, GET, 0x00E1, bytes({ 0x02 })),
            }));
    }

    // ACK_TIMER: the engine asks for the queued answer after the announced
    // delay, under a transaction number of its own; the processor waits for
    // it past its usual 2 s and takes it as the answer to its request.
    void ackTimerThroughTheEngine()
    {
        sendAll();
        tick(5);
        reply(1, ACK_TIMER, GET_RESPONSE, 0x0060, bytes({ 0x00, 0x28 })); // 4 s
        QCOMPARE(rdm->GetRDMDevice(r0)->messages.first().countdown, RDMProcessor::kAckTimerTicks);
        for (int i = 0; i < 40; ++i) {
            clock->advance(100);
            engine->timerFunc();
            tick();
        }
        // GET QUEUED_MESSAGE (status type "error").
        QCOMPARE(engine->sendQueue().size(), 1);
        const quint8 fetch = quint8(engine->sendQueue().first().packet.at(38));
        QVERIFY(fetch != 1);
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid0, fetch, GET, 0x0020, bytes({ 0x04 })) });
        sendAll();
        QCOMPARE(rdm->GetRDMDevice(r0)->messages.size(), 1); // still waiting, not re-sent
        reply(fetch, ACK, GET_RESPONSE, 0x0060, kDeviceInfo);
        QCOMPARE(r0->properties->getField("Device Info")->getValue(), kDeviceInfo);
        QCOMPARE(engine->sendQueue().size(), 4); // the follow-ups
    }

    // Unanswered: the same request again under the next transaction number
    // on the 20th tick after it left.
    void resentAfterTwentyTicks()
    {
        sendAll();
        tick(19);
        QVERIFY(engine->sendQueue().isEmpty());
        tick();
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid0, 2, GET, 0x0060, QByteArray()) });
    }

    // The engine's own packets (polls) leave with send ID -1 and arm
    // nothing; a NACK to a GET drops it for good.
    void ownPacketsAndNacks()
    {
        engine->ArtPollSend();
        QCOMPARE(engine->sendQueue().size(), 2);
        engine->sendFunc(); // the poll goes ahead of the greeting, with -1
        QVERIFY(!rdm->GetRDMDevice(r0)->messages.first().armed);
        engine->sendFunc(); // the greeting
        QVERIFY(rdm->GetRDMDevice(r0)->messages.first().armed);
        QVERIFY(engine->sendQueue().isEmpty());
        reply(1, NACK_REASON, GET_RESPONSE, 0x0060, bytes({ 0x00, 0x00 }));
        QVERIFY(rdm->GetRDMDevice(r0)->messages.isEmpty());
        tick(400);
        QVERIFY(engine->sendQueue().isEmpty());
    }

    // A request for a responder no node holds is not queued; once a node
    // holds it again the same request goes through.
    void responderWithoutNode()
    {
        const QList<ArtNet::I_ArtNetDevice*> nodes = engine->getDevices();
        engine->getDevices().clear();
        QCOMPARE(rdm->SendCustomGet(r0, 0x0082, QByteArray()), -1);
        engine->getDevices() = nodes;
        QVERIFY(rdm->SendCustomGet(r0, 0x0082, QByteArray()) >= 0);
    }
};

QTEST_GUILESS_MAIN(tst_RDMArtNet)
#include "tst_RDMArtNet.moc"
