// RDM inside Art-Net: requests against hand-made ArtRdm bytes, the USB
// hand-over, reply decoding, ACK_TIMER waits and their fetches,
// ACK_OVERFLOW answers and their bounds, queued messages and time-to-live.
// The engine runs on a manual clock; its ticks are called by hand.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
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
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::ArtNet::I_ArtNetDevice;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

namespace {

const QHostAddress kNode(QStringLiteral("10.77.0.2"));
const QByteArray kMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });

// One request waiting for the serial line, read back from its frame.
struct SerialRequest {
    QByteArray destUID;
    quint16 paramID = 0;
    QByteArray data;
    quint8 transactionNumber = 0;
    int sendID = -1;
    bool isSet = false;
};

// The worker's waiting requests, read on the worker's own thread.
QVector<SerialRequest> pendingOf(USB::USBWorker* worker)
{
    QVector<USB::USBWorker::RDMQueuedPacket> queued;
    QMetaObject::invokeMethod(
        worker, [&] { queued = worker->pendingPackets(); }, Qt::BlockingQueuedConnection);
    QVector<SerialRequest> out;
    for (const auto& entry : queued) {
        const QByteArray& f = entry.packet; // serial frame: start code 0xCC first
        SerialRequest r;
        r.destUID = f.mid(3, 6);
        r.transactionNumber = quint8(f.at(15));
        r.isSet = quint8(f.at(20)) == 0x30;
        r.paramID = quint16((quint8(f.at(21)) << 8) | quint8(f.at(22)));
        r.data = f.mid(24, quint8(f.at(23)));
        r.sendID = entry.sendID;
        out.append(r);
    }
    return out;
}

} // namespace

class tst_ArtNetRdm : public QObject {
    Q_OBJECT

    std::unique_ptr<Time::ManualClock> clock;
    std::unique_ptr<StubCorvane> corvane;
    std::unique_ptr<TestArtNet> engine;
    I_ArtNetDevice* node = nullptr;
    ArtRdmDevice* r0 = nullptr; // 7A70:FFFFFF00 on Port-Address 0x0001
    ArtRdmDevice* r1 = nullptr; // 7A70:FFFFFF01

    void receive(const QByteArray& data, const QHostAddress& sender = kNode)
    {
        engine->forgetLastDatagram();
        engine->art_receive_packet(datagram(data, sender));
    }
    void reply(int transaction, int responseType, int messageCount, int commandClass, int pid, const QByteArray& data,
        const QByteArray& source = kDummyUid0)
    {
        receive(artRdm(rdmReplyFrame(source, transaction, responseType, messageCount, commandClass, pid, data)));
    }
    // Sends a request so that its reply is one somebody asked for: it
    // leaves, with everything queued before it.
    void ask(ArtRdmDevice* record, int pid, const QByteArray& data, int transaction, bool isSet = false)
    {
        int sendID = -1;
        if (isSet)
            engine->RDM_SET(record, quint16(pid), data, sendID, quint8(transaction));
        else
            engine->RDM_GET(record, quint16(pid), data, sendID, quint8(transaction));
        sendAll();
    }
    void sendAll()
    {
        while (!engine->sendQueue().isEmpty())
            engine->sendFunc();
    }
    // `ticks` of the engine's 100 ms follow-up tick on its clock.
    void tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            clock->advance(100);
            engine->timerFunc();
        }
    }
    // The transaction number of a queued ArtRdm request.
    static quint8 transactionOf(const QByteArray& packet) { return quint8(packet.at(38)); }
    // A USB node with one responder, its worker thread running.
    struct UsbNode {
        std::unique_ptr<USB::USBDevice> device;
        I_ArtNetDevice* node = nullptr;
        ArtRdmDevice* responder = nullptr;
    };
    UsbNode addUsbNode(TestArtNet* onEngine, const QByteArray& uid)
    {
        UsbNode usb;
        usb.device = std::make_unique<USB::USBDevice>(USB::SerialAPI::SerialPort());
        usb.node = onEngine->CreateUSBArtDevice(usb.device.get());
        usb.responder = new ArtRdmDevice(uid);
        usb.responder->owner = usb.node;
        usb.node->addToRdmList(usb.responder);
        {
            ArtNet::ResponderLocker lock;
            onEngine->GetRDMDevices().append(usb.responder);
        }
        usb.device->thread->start();
        return usb;
    }
    void removeUsbNode(UsbNode& usb)
    {
        engine->getDevices().removeOne(usb.node);
        usb.device.reset();
        delete usb.node;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // USB interfaces become nodes through the factory the USB library installs.
        USB::USBArtNetDevice::installNodeFactory();
        qRegisterMetaType<ArtRdmDevice*>();
        qRegisterMetaType<I_ArtNetDevice*>();
    }
    void init()
    {
        clock = std::make_unique<Time::ManualClock>(1000);
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get(), false, *clock);
        receive(pollReply(kMac));
        node = engine->getDevices().value(0);
        receive(todData(1, 0x00, 0x01, { kDummyUid0, kDummyUid1 }));
        r0 = engine->GetRDMDevices().value(0);
        r1 = engine->GetRDMDevices().value(1);
        ArtNet::ArtNet::globalSendID = 0;
    }
    void cleanup()
    {
        engine.reset();
        corvane.reset();
        clock.reset();
    }

    void fixtureIsReady()
    {
        QVERIFY(node && r0 && r1);
        QCOMPARE(r0->portAddress, quint16(0x0001));
        QCOMPARE(node->responders.size(), 2);
    }

    // ------------------------------------------------------------ requests

    void getRequest()
    {
        int sendID = -1;
        const quint8 tn = engine->RDM_GET(r0, 0x0060, QByteArray(), sendID, 5);
        QCOMPARE(tn, quint8(5));
        QCOMPARE(sendID, 0);
        QCOMPARE(engine->sendQueue().size(), 1);
        QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(0x0001, kDummyUid0, 5, 0x20, 0x0060, QByteArray()));
        QCOMPARE(engine->sendQueue().at(0).packet.size(), 50);
        QCOMPARE(engine->sendQueue().at(0).address, kNode);
        QCOMPARE(engine->sendQueue().at(0).sendID, 0);
        QCOMPARE(r0->transactionNumber, quint8(5));
    }

    void setRequest()
    {
        int sendID = -1;
        engine->RDM_SET(r1, 0x00F0, bytes({ 0x00, 0x2A }), sendID, 0x11);
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid1, 0x11, 0x30, 0x00F0, bytes({ 0x00, 0x2A })) });
        QCOMPARE(r1->transactionNumber, quint8(0x11));
    }

    void unknownResponder()
    {
        ArtRdmDevice stranger(bytes({ 1, 2, 3, 4, 5, 6 }));
        int sendID = 77;
        QCOMPARE(engine->RDM_GET(&stranger, 0x0060, QByteArray(), sendID, 9), quint8(0));
        QCOMPARE(engine->RDM_SET(&stranger, 0x0060, QByteArray(), sendID, 9), quint8(0));
        QCOMPARE(sendID, 77);
        QVERIFY(engine->sendQueue().isEmpty());
        QCOMPARE(ArtNet::ArtNet::globalSendID, 0);
    }

    // A record that is not the listed one but carries its UID reaches it.
    void requestFindsTheListedRecordByUid()
    {
        ArtRdmDevice copy(kDummyUid1);
        int sendID = -1;
        engine->RDM_GET(&copy, 0x0082, QByteArray(), sendID, 4);
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid1, 4, 0x20, 0x0082, QByteArray()) });
        QCOMPARE(r1->transactionNumber, quint8(4));
        QCOMPARE(copy.transactionNumber, quint8(0));
    }

    // The one-byte message length caps parameter data at 231 bytes; more is
    // refused and logged, never sent as a broken frame.
    void parameterDataLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("231 bytes") << 231 << true;
        QTest::newRow("232 bytes") << 232 << false;
        QTest::newRow("1000 bytes") << 1000 << false;
    }
    void parameterDataLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, sent);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        UsbNode usb = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        QSignalSpy setSignal(engine.get(), &I_ArtNet::SET_SIGNAL);

        int sendID = -1;
        const quint8 tn = engine->RDM_SET(r0, 0x8001, QByteArray(size, '\x11'), sendID, 6);
        int usbSendID = -1;
        engine->RDM_SET(usb.responder, 0x8001, QByteArray(size, '\x11'), usbSendID, 6);

        QCOMPARE(engine->sendQueue().size(), sent ? 1 : 0);
        QCOMPARE(setSignal.count(), sent ? 1 : 0);
        QCOMPARE(tn, quint8(sent ? 6 : 0));
        QCOMPARE(sendID, sent ? 0 : -1);
        QCOMPARE(usbSendID, sent ? 1 : -1);
        if (sent) {
            QCOMPARE(engine->sendQueue().at(0).packet.size(), 50 + 231);
        } else {
            const QVector<Test::LogCapture::Line> lines = log.lines();
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0).level, spdlog::level::err);
            QVERIFY(lines.at(0).text.contains(QStringLiteral("refused")));
        }
        removeUsbNode(usb);
    }

    // Send IDs count RDM requests on both transports; polls use none.
    void sendIDs()
    {
        UsbNode usb = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        int first = -1, second = -1, third = -1;
        engine->RDM_GET(r0, 0x0060, QByteArray(), first, 1);
        engine->ArtPollSend();
        engine->RDM_GET(usb.responder, 0x0060, QByteArray(), second, 2);
        engine->RDM_SET(r1, 0x1000, bytes({ 1 }), third, 3);
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        QCOMPARE(third, 2);
        // The poll goes ahead of the requests already queued.
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(engine->sendQueue().at(0).packet, kArtPoll);
        removeUsbNode(usb);
    }

    // ------------------------------------------------------------ USB hand-over

    void usbRequests()
    {
        UsbNode usbA = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        UsbNode usbB = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 10 }));
        QSignalSpy getSignal(engine.get(), &I_ArtNet::GET_SIGNAL);
        QSignalSpy setSignal(engine.get(), &I_ArtNet::SET_SIGNAL);

        int sendID = -1;
        QCOMPARE(engine->RDM_GET(usbA.responder, 0x0060, bytes({ 0x01 }), sendID, 200), quint8(200));
        QVERIFY(engine->sendQueue().isEmpty());
        QCOMPARE(getSignal.count(), 1);
        const QList<QVariant> args = getSignal.at(0);
        QCOMPARE(args.at(0).value<ArtRdmDevice*>(), usbA.responder);
        QCOMPARE(args.at(1).toByteArray(), bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        QCOMPARE(args.at(2).value<quint16>(), quint16(0x0060)); // host order, not swapped
        QCOMPARE(args.at(3).toByteArray(), bytes({ 0x01 }));
        QCOMPARE(args.at(4).value<quint16>(), quint16(200));
        QCOMPARE(args.at(5).toInt(), 0);
        QCOMPARE(usbA.responder->transactionNumber, quint8(200));

        engine->RDM_SET(usbB.responder, 0x00F0, bytes({ 0x00, 0x05 }), sendID, 7);
        QCOMPARE(setSignal.count(), 1);
        QCOMPARE(sendID, 1);

        // Every worker hears every request and keeps those of its own node.
        QTRY_COMPARE(pendingOf(usbA.device->worker).size(), 1);
        QTRY_COMPARE(pendingOf(usbB.device->worker).size(), 1);
        const auto a = pendingOf(usbA.device->worker).at(0);
        QCOMPARE(a.paramID, quint16(0x0060));
        QCOMPARE(a.sendID, 0);
        QVERIFY(!a.isSet);
        const auto b = pendingOf(usbB.device->worker).at(0);
        QCOMPARE(b.paramID, quint16(0x00F0));
        QCOMPARE(b.data, bytes({ 0x00, 0x05 }));
        QCOMPARE(b.transactionNumber, quint8(7));
        QVERIFY(b.isSet);

        removeUsbNode(usbB);
        removeUsbNode(usbA);
    }

    void cancelPacket()
    {
        int id0 = -1, id1 = -1, id2 = -1;
        engine->RDM_GET(r0, 0x0060, QByteArray(), id0, 1);
        engine->RDM_GET(r1, 0x0060, QByteArray(), id1, 2);
        engine->RDM_GET(r0, 0x0082, QByteArray(), id2, 3);
        engine->CancelPacket(id1);
        QCOMPARE(engine->sendQueue().size(), 2);
        QCOMPARE(engine->sendQueue().at(0).sendID, id0);
        QCOMPARE(engine->sendQueue().at(1).sendID, id2);
        engine->CancelPacket(42); // not queued, no USB node: nothing
        QCOMPARE(engine->sendQueue().size(), 2);

        // Not in the queue: the USB interface holding it drops it, whichever
        // of them that is; the other keeps its own request.
        UsbNode usbA = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 9 }));
        UsbNode usbB = addUsbNode(engine.get(), bytes({ 0x7A, 0x70, 0, 0, 0, 10 }));
        int usbID = -1, otherID = -1;
        engine->RDM_GET(usbA.responder, 0x0060, QByteArray(), usbID, 4);
        engine->RDM_GET(usbB.responder, 0x0060, QByteArray(), otherID, 5);
        QTRY_COMPARE(pendingOf(usbA.device->worker).size(), 1);
        QTRY_COMPARE(pendingOf(usbB.device->worker).size(), 1);
        engine->CancelPacket(otherID); // held by the second interface
        QTRY_COMPARE(pendingOf(usbB.device->worker).size(), 0);
        QCOMPARE(pendingOf(usbA.device->worker).size(), 1);
        engine->CancelPacket(usbID);
        QTRY_COMPARE(pendingOf(usbA.device->worker).size(), 0);
        QCOMPARE(engine->sendQueue().size(), 2);
        removeUsbNode(usbB);
        removeUsbNode(usbA);
    }

    // ------------------------------------------------------------ replies

    void replies_data()
    {
        QTest::addColumn<int>("responseType");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<int>("swappedPid");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<bool>("isGet");
        QTest::addColumn<bool>("askSet");

        QByteArray deviceInfo = bytes({ 0x01, 0x00, 0x00, 0x01, 0x7A, 0x70, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00 });
        QTest::newRow("ACK to GET DEVICE_INFO") << 0 << 0x21 << 0x0060 << deviceInfo << true << 0x6000 << true << true << false;
        QTest::newRow("ACK to SET") << 0 << 0x31 << 0x00F0 << QByteArray() << true << 0xF000 << true << false << true;
        // A request's command class in a response answers nothing.
        QTest::newRow("command class 0x30: no signal") << 0 << 0x30 << 0x00F0 << QByteArray() << false << 0 << false << false << true;
        QTest::newRow("command class 0x20: no signal") << 0 << 0x20 << 0x0082 << QByteArray() << false << 0 << false << false << false;
        QTest::newRow("GET response to a SET: no signal") << 0 << 0x21 << 0x00F0 << QByteArray() << false << 0 << false << false << true;
        QTest::newRow("NACK_REASON with its reason")
            << 2 << 0x21 << 0x0082 << bytes({ 0x00, 0x05 }) << true << 0x8200 << false << true << false;
        QTest::newRow("response type 7: no signal") << 7 << 0x21 << 0x0060 << QByteArray() << false << 0 << false << false << false;
    }
    void replies()
    {
        QFETCH(int, responseType);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        QFETCH(QByteArray, data);
        QFETCH(bool, emitted);
        QFETCH(int, swappedPid);
        QFETCH(bool, ack);
        QFETCH(bool, isGet);
        QFETCH(bool, askSet);
        ask(r0, pid, QByteArray(), 0x42, askSet);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        r0->timeToLive = 5;
        r0->online = false;

        reply(0x42, responseType, 0, commandClass, pid, data);
        // Any reply shows the responder is there; an answer keeps it online
        // past the next poll.
        QVERIFY(r0->online);
        QCOMPARE(r0->timeToLive, emitted ? ArtNet::ArtNet::kAnsweredTimeToLive : ArtRdmDevice::kTimeToLive);
        QCOMPARE(timerSpy.count(), 0);
        QCOMPARE(replySpy.count(), emitted ? 1 : 0);
        QVERIFY(engine->sendQueue().isEmpty());
        if (!emitted)
            return;
        const QList<QVariant> args = replySpy.at(0);
        QCOMPARE(args.at(0).value<ArtRdmDevice*>(), r0);
        QCOMPARE(int(args.at(1).value<quint16>()), swappedPid);
        QCOMPARE(args.at(2).toByteArray(), data);
        QCOMPARE(args.at(3).toBool(), ack);
        QCOMPARE(args.at(4).value<quint8>(), quint8(0x42));
        QCOMPARE(args.at(5).toBool(), isGet);
    }

    // Replies that fail the frame checks are dropped and logged, never
    // decoded: no signal, no refresh.
    void badReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("why");
        const QByteArray good = artRdm(rdmReplyFrame(kDummyUid0, 1, 0, 0, 0x21, 0x0082, QByteArray("Dimmer")));
        QByteArray badSum = good;
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x01);
        QTest::newRow("bad checksum") << badSum << QStringLiteral("bad checksum");
        QByteArray badLength = good;
        badLength[25] = char(24 + 7);
        QTest::newRow("message length one too many") << badLength << QStringLiteral("message length");
        QTest::newRow("parameter data cut short") << good.left(50) << QStringLiteral("shorter");
        QTest::newRow("checksum missing") << good.left(good.size() - 2) << QStringLiteral("shorter");
        QTest::newRow("ACK_TIMER with one byte")
            << artRdm(rdmReplyFrame(kDummyUid0, 1, 1, 0, 0x21, 0x0060, bytes({ 0x05 }))) << QStringLiteral("ACK_TIMER");
        QTest::newRow("to another controller")
            << artRdm([] {
                   QByteArray f = rdmLabelAckFrame();
                   f.replace(2, 6, bytes({ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06 }));
                   return f.left(f.size() - 2) + rdmChecksum(f.left(f.size() - 2));
               }())
            << QStringLiteral("not addressed to this controller");
        QTest::newRow("ACK_TIMER without data")
            << artRdm(rdmReplyFrame(kDummyUid0, 1, 1, 0, 0x31, 0x00F0, QByteArray())) << QStringLiteral("ACK_TIMER");
    }
    void badReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, why);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        // Each would answer one of these, were it sound.
        ask(r0, 0x0082, QByteArray(), 1);
        ask(r0, 0x0060, QByteArray(), 1);
        ask(r0, 0x00F0, bytes({ 0x00, 0x01 }), 1, true);
        ask(r1, 0x0082, QByteArray(), 7);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        r0->timeToLive = 5;
        r1->timeToLive = 5;
        receive(datagram);
        QCOMPARE(replySpy.count() + timerSpy.count(), 0);
        QCOMPARE(r0->timeToLive, quint8(5));
        QCOMPARE(r1->timeToLive, quint8(5));
        QCOMPARE(engine->replies().waitCount(), 0);
        tick();
        QVERIFY(engine->sendQueue().isEmpty()); // nothing asked again
        const QStringList lines = log.texts();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("RDM reply from 10.77.0.2 dropped: ")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(0).contains(why), qPrintable(lines.at(0)));
    }

    // A node flooding replies with a bad checksum: the first drop of a
    // burst is logged as one drop always was, the rest only counted.
    void badReplyFloodIsRateLimited()
    {
        QByteArray badSum = artRdm(rdmReplyFrame(kDummyUid0, 1, 0, 0, 0x21, 0x0082, QByteArray("Dimmer")));
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x01);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 300; ++i)
            receive(badSum);
        const QStringList lines = log.texts();
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("RDM reply from 10.77.0.2 dropped: ")), qPrintable(lines.at(0)));
        QVERIFY2(lines.count(lines.at(0)) <= 1 + elapsed.elapsed() / 1000, qPrintable(lines.join('\n')));
    }

    void repliesNobodyAskedFor()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        reply(1, 0, 0, 0x21, 0x0060, QByteArray(), bytes({ 0x7A, 0x70, 0, 0, 0, 0x77 })); // UID not listed
        reply(1, 0, 0, 0x21, 0x0060, QByteArray(), kDummyUid0); // listed, not asked
        QCOMPARE(replySpy.count(), 0);
        ask(r0, 0x0060, QByteArray(), 1);
        engine->forgetLastDatagram();
        engine->art_receive_packet(datagram(artRdm(rdmReplyFrame(kDummyUid0, 1, 0, 0, 0x21, 0x0060, QByteArray())),
            QHostAddress(QStringLiteral("10.77.0.99")))); // no node there
        QCOMPARE(replySpy.count(), 0);
        reply(1, 0, 0, 0x21, 0x0060, QByteArray(), kDummyUid0); // asked
        QCOMPARE(replySpy.count(), 1);
    }

    // A reply through a node that does not list the responder answers
    // nothing and leaves the request to the node that does.
    void replyThroughAnotherNode()
    {
        const QHostAddress other(QStringLiteral("10.77.0.3"));
        receive(pollReply(bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x03 }), { 10, 77, 0, 3 }), other);
        QCOMPARE(engine->getDevices().size(), 2);
        receive(todData(1, 0x00, 0x02, { kDummyUid1 }), other); // the other node lists r1 only
        QCOMPARE(r1->owner, engine->getDevices().at(1));
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x0060, QByteArray(), 7);
        receive(artRdm(rdmReplyFrame(kDummyUid0, 7, 0, 0, 0x21, 0x0060, QByteArray())), other);
        QCOMPARE(replySpy.count(), 0);
        reply(7, 0, 0, 0x21, 0x0060, QByteArray());
        QCOMPARE(replySpy.count(), 1);
    }

    // ------------------------------------------------------------ ACK_TIMER

    // A request answered ACK_TIMER waits: the request queue hears of it at
    // once and nothing is answered yet (a SET neither: the responder has not
    // carried it out, and it must not be sent again). When the announced
    // time has passed, 25.5 s at most, GET QUEUED_MESSAGE fetches the answer
    // under a transaction number of the engine's own, and the queued answer
    // (the fetch's number, its own PID and class) is handed on as the
    // answer to the request that waited.
    void ackTimerAnswerIsFetched_data()
    {
        QTest::addColumn<bool>("isSet");
        QTest::addColumn<QByteArray>("estimate");
        QTest::addColumn<int>("dueTick");
        QTest::addColumn<int>("finalType");
        QTest::addColumn<QByteArray>("finalData");
        QTest::newRow("GET, 0.3 s") << false << bytes({ 0x00, 0x03 }) << 3 << 0 << bytes({ 0x01, 0x00 });
        QTest::newRow("GET, no wait") << false << bytes({ 0x00, 0x00 }) << 1 << 0 << bytes({ 0x01 });
        QTest::newRow("GET, 6553.5 s counts 25.5 s") << false << bytes({ 0xFF, 0xFF }) << 255 << 0 << bytes({ 0x01 });
        QTest::newRow("SET carried out later") << true << bytes({ 0x00, 0x0A }) << 10 << 0 << QByteArray();
        QTest::newRow("SET refused later: DATA_OUT_OF_RANGE")
            << true << bytes({ 0x00, 0x0A }) << 10 << 2 << bytes({ 0x00, 0x06 });
    }
    void ackTimerAnswerIsFetched()
    {
        QFETCH(bool, isSet);
        QFETCH(QByteArray, estimate);
        QFETCH(int, dueTick);
        QFETCH(int, finalType);
        QFETCH(QByteArray, finalData);
        const int pid = isSet ? 0x00F0 : 0x0060;
        const int swapped = isSet ? 0xF000 : 0x6000;
        const int responseClass = isSet ? 0x31 : 0x21;
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        ask(r0, pid, isSet ? bytes({ 0x00, 0x2A }) : QByteArray(), 0x33, isSet);
        reply(0x33, 1, 0, responseClass, pid, estimate);
        QCOMPARE(replySpy.count(), 0);
        QCOMPARE(timerSpy.count(), 1);
        QCOMPARE(timerSpy.at(0).at(0).value<ArtRdmDevice*>(), r0);
        QCOMPARE(int(timerSpy.at(0).at(1).value<quint16>()), swapped);
        QCOMPARE(timerSpy.at(0).at(2).value<quint8>(), quint8(0x33));
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines().at(0).level, spdlog::level::info);

        tick(dueTick - 1);
        QVERIFY(engine->sendQueue().isEmpty());
        tick();
        QCOMPARE(engine->sendQueue().size(), 1);
        const QByteArray fetch = engine->sendQueue().at(0).packet;
        const quint8 tn = transactionOf(fetch);
        QVERIFY(tn != 0x33 && tn != 0);
        QCOMPARE(fetch, rdmRequest(0x0001, kDummyUid0, tn, 0x20, 0x0020, bytes({ 0x04 })));
        QCOMPARE(engine->sendQueue().at(0).sendID, 1); // a send ID of its own
        sendAll();
        reply(tn, finalType, 0, responseClass, pid, finalData);
        QCOMPARE(replySpy.count(), 1);
        const QList<QVariant> args = replySpy.at(0);
        QCOMPARE(args.at(0).value<ArtRdmDevice*>(), r0);
        QCOMPARE(int(args.at(1).value<quint16>()), swapped);
        QCOMPARE(args.at(2).toByteArray(), finalData);
        QCOMPARE(args.at(3).toBool(), finalType == 0);
        QCOMPARE(args.at(4).value<quint8>(), quint8(0x33));
        QCOMPARE(args.at(5).toBool(), !isSet);
        QCOMPARE(engine->replies().waitCount(), 0);
        // A SET is never sent again.
        tick(600);
        sendAll();
        QVERIFY(engine->sendQueue().isEmpty());
    }

    // Several requests of one responder answered ACK_TIMER all wait, and so
    // do those of another: each fetched answer goes to the oldest request
    // waiting with that PID and class, and fetching goes on while the
    // message count says more are queued.
    void severalWaitsAreAllAnswered()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x0060, QByteArray(), 1);
        ask(r0, 0x0082, QByteArray(), 2);
        ask(r0, 0x00F0, bytes({ 0x00, 0x05 }), 3, true);
        ask(r0, 0x0082, QByteArray(), 4);
        ask(r1, 0x0082, QByteArray(), 5);
        reply(1, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x01 }));
        reply(2, 1, 0, 0x21, 0x0082, bytes({ 0x00, 0x01 }));
        reply(3, 1, 0, 0x31, 0x00F0, bytes({ 0x00, 0x01 }));
        reply(4, 1, 0, 0x21, 0x0082, bytes({ 0x00, 0x01 }));
        reply(5, 1, 0, 0x21, 0x0082, bytes({ 0x00, 0x01 }), kDummyUid1);
        QCOMPARE(engine->replies().waitCount(), 5);
        QCOMPARE(replySpy.count(), 0);

        // What each responder has queued, oldest first: PID, class, data.
        struct Queued {
            int pid;
            int responseClass;
            QByteArray data;
        };
        QMap<QByteArray, QList<Queued>> queued;
        queued[kDummyUid0] = { { 0x0082, 0x21, QByteArray("First") }, { 0x00F0, 0x31, QByteArray() },
            { 0x0082, 0x21, QByteArray("Second") }, { 0x0060, 0x21, QByteArray("Info") } };
        queued[kDummyUid1] = { { 0x0082, 0x21, QByteArray("Other") } };
        int fetches = 0;
        for (int t = 0; t < 30 && replySpy.count() < 5; ++t) {
            tick();
            while (!engine->sendQueue().isEmpty()) {
                const QByteArray packet = engine->sendQueue().first().packet;
                engine->sendFunc();
                const QByteArray to = packet.mid(26, 6);
                QCOMPARE((quint8(packet.at(44)) << 8) | quint8(packet.at(45)), 0x0020);
                ++fetches;
                QList<Queued>& left = queued[to];
                if (left.isEmpty()) {
                    reply(transactionOf(packet), 0, 0, 0x21, 0x0030, QByteArray(), to); // STATUS_MESSAGES
                    continue;
                }
                const Queued next = left.takeFirst();
                reply(transactionOf(packet), 0, left.size(), next.responseClass, next.pid, next.data, to);
            }
        }
        QStringList got;
        for (const auto& args : replySpy) {
            got << QStringLiteral("%1 %2 tn %3 %4")
                       .arg(args.at(0).value<ArtRdmDevice*>() == r0 ? "r0" : "r1")
                       .arg(args.at(1).value<quint16>(), 4, 16, QLatin1Char('0'))
                       .arg(args.at(4).value<quint8>())
                       .arg(QString::fromLatin1(args.at(2).toByteArray()));
        }
        QCOMPARE(got.size(), 5);
        QVERIFY2(got.contains("r0 8200 tn 2 First") && got.contains("r0 f000 tn 3 ") && got.contains("r0 8200 tn 4 Second")
                && got.contains("r0 6000 tn 1 Info")
                && got.contains("r1 8200 tn 5 Other"),
            qPrintable(got.join(" | ")));
        QCOMPARE(fetches, 5);
        QCOMPARE(engine->replies().waitCount(), 0);
    }

    // A wait is told to the request queue again before the 25.5 s it grants
    // run out, for as long as it runs; a responder that has nothing queued
    // (STATUS_MESSAGES) is asked again, a bounded number of times, and then
    // the wait is given up and told no more.
    void waitsAreToldAgainUntilGivenUp()
    {
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        ask(r0, 0x0060, QByteArray(), 0x35);
        reply(0x35, 1, 0, 0x21, 0x0060, bytes({ 0xFF, 0xFF }));
        int fetches = 0;
        int notices = timerSpy.count();
        qint64 lastNotice = clock->nowMs();
        qint64 longestSilence = 0;
        for (int t = 0; t < 30 * 600; ++t) {
            tick();
            if (timerSpy.count() > notices) {
                notices = timerSpy.count();
                longestSilence = std::max(longestSilence, clock->nowMs() - lastNotice);
                lastNotice = clock->nowMs();
            }
            while (!engine->sendQueue().isEmpty()) {
                const QByteArray packet = engine->sendQueue().first().packet;
                engine->sendFunc();
                ++fetches;
                reply(transactionOf(packet), 0, 0, 0x21, 0x0030, QByteArray());
            }
        }
        for (const auto& args : timerSpy) {
            QCOMPARE(args.at(1).value<quint16>(), quint16(0x6000));
            QCOMPARE(args.at(2).value<quint8>(), quint8(0x35));
        }
        QVERIFY2(fetches >= 2 && fetches <= engine->replies().limits().maxFetchesPerWait, qPrintable(QString::number(fetches)));
        QVERIFY2(longestSilence <= 20000, qPrintable(QString::number(longestSilence)));
        QVERIFY(notices >= 3);
        QCOMPARE(engine->replies().waitCount(), 0);
        QVERIFY(clock->nowMs() - lastNotice > 25500); // given up: told no more
    }

    // ------------------------------------------------------------ ACK_OVERFLOW

    void overflowGathersInOrder()
    {
        int sendID = -1;
        engine->RDM_GET(r0, 0x0050, bytes({ 0x09 }), sendID, 0x20);
        engine->sendFunc();    // the GET leaves
        engine->ArtPollSend(); // queued earlier than the re-requests
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);

        reply(0x20, 3, 0, 0x21, 0x0050, bytes({ 0x00, 0x10, 0x00, 0x20 }));
        QCOMPARE(replySpy.count(), 0);
        QCOMPARE(engine->sendQueue().size(), 2);
        // The same GET again, ahead of everything, under a fresh number.
        const quint8 second = transactionOf(engine->sendQueue().at(0).packet);
        QVERIFY(second != 0x20);
        QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(1, kDummyUid0, second, 0x20, 0x0050, bytes({ 0x09 })));
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(engine->sendQueue().at(1).packet, kArtPoll);
        engine->sendFunc();

        reply(second, 3, 0, 0x21, 0x0050, bytes({ 0x00, 0x30 }));
        const quint8 third = transactionOf(engine->sendQueue().at(0).packet);
        QVERIFY(third != second && third != 0x20);
        QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(1, kDummyUid0, third, 0x20, 0x0050, bytes({ 0x09 })));
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(ArtNet::ArtNet::globalSendID, 1); // re-requests take no send ID
        engine->sendFunc();

        reply(third, 0, 0, 0x21, 0x0050, bytes({ 0x00, 0x40 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(replySpy.at(0).at(1).value<quint16>(), quint16(0x5000));
        QCOMPARE(replySpy.at(0).at(2).toByteArray(), bytes({ 0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40 }));
        QVERIFY(replySpy.at(0).at(3).toBool());
        QCOMPARE(replySpy.at(0).at(4).value<quint8>(), quint8(0x20)); // under the request's own number
    }

    // Parts belong to the request that asked for them: a reply about
    // another request never picks them up, and a NACK ends the transfer.
    void overflowPartsStayWithTheirRequest()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x0050, bytes({ 0x01 }), 1);
        ask(r0, 0x0082, QByteArray(), 2);
        reply(1, 3, 0, 0x21, 0x0050, bytes({ 0xAA, 0xBB }));
        const quint8 next = transactionOf(engine->sendQueue().at(0).packet);
        sendAll();
        reply(2, 0, 0, 0x21, 0x0082, bytes({ 0x00, 0x06 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(replySpy.at(0).at(2).toByteArray(), bytes({ 0x00, 0x06 }));
        reply(next, 2, 0, 0x21, 0x0050, bytes({ 0x00, 0x05 }));
        QCOMPARE(replySpy.count(), 2);
        QCOMPARE(replySpy.at(1).at(2).toByteArray(), bytes({ 0x00, 0x05 }));
        QVERIFY(!replySpy.at(1).at(3).toBool());
        // The next request of that PID starts clean.
        ask(r0, 0x0050, bytes({ 0x01 }), 3);
        reply(3, 0, 0, 0x21, 0x0050, bytes({ 0x00, 0x07 }));
        QCOMPARE(replySpy.at(2).at(2).toByteArray(), bytes({ 0x00, 0x07 }));
    }

    // A queued answer that comes in parts goes on with GET QUEUED_MESSAGE,
    // never with the request that waited; an answer broken off is never
    // handed on, not even its last part as if it were the whole.
    void queuedAnswerInParts_data()
    {
        QTest::addColumn<int>("thirdType");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("a1, b2, then c3: one answer") << 0 << true;
        QTest::newRow("a1, b2, then ACK_TIMER: nothing") << 1 << false;
    }
    void queuedAnswerInParts()
    {
        QFETCH(int, thirdType);
        QFETCH(bool, delivered);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x0082, QByteArray(), 7);
        reply(7, 1, 0, 0x21, 0x0082, bytes({ 0x00, 0x00 }));
        tick();
        QCOMPARE(engine->sendQueue().size(), 1);
        quint8 tn = transactionOf(engine->sendQueue().at(0).packet);
        sendAll();
        const QList<QByteArray> parts { QByteArray::fromHex("a1a1a1a1"), QByteArray::fromHex("b2b2b2b2") };
        QSet<int> used { 7 };
        for (const QByteArray& part : parts) {
            used.insert(tn);
            reply(tn, 3, 0, 0x21, 0x0082, part);
            QCOMPARE(engine->sendQueue().size(), 1);
            tn = transactionOf(engine->sendQueue().at(0).packet);
            QVERIFY(!used.contains(tn));
            QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(1, kDummyUid0, tn, 0x20, 0x0020, bytes({ 0x04 })));
            sendAll();
        }
        reply(tn, thirdType, 0, 0x21, 0x0082, thirdType == 0 ? QByteArray::fromHex("c3c3c3c3") : bytes({ 0x00, 0x01 }));
        // Whatever the responder hands out afterwards, only the whole answer counts.
        for (int t = 0; t < 600; ++t) {
            tick();
            while (!engine->sendQueue().isEmpty()) {
                const QByteArray packet = engine->sendQueue().first().packet;
                engine->sendFunc();
                reply(transactionOf(packet), 0, 0, 0x21, 0x0082, QByteArray::fromHex("c3c3c3c3"));
            }
        }
        QCOMPARE(replySpy.count(), delivered ? 1 : 0);
        if (delivered) {
            QCOMPARE(replySpy.at(0).at(2).toByteArray(), QByteArray::fromHex("a1a1a1a1b2b2b2b2c3c3c3c3"));
            QCOMPARE(replySpy.at(0).at(4).value<quint8>(), quint8(7));
        }
    }

    // An ACK_OVERFLOW never makes a SET go out again: the SET is answered
    // as failed, nothing is queued.
    void overflowNeverRepeatsASet()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x00F0, bytes({ 0x00, 0x2A }), 4, true);
        reply(4, 3, 0, 0x31, 0x00F0, QByteArray());
        QVERIFY(engine->sendQueue().isEmpty());
        QCOMPARE(replySpy.count(), 1);
        QVERIFY(!replySpy.at(0).at(3).toBool());
    }

    // At most 32 parts, the last (ACK) one included (32 full parts are the
    // 32 x 231 bytes allowed); past that the request fails and its data is
    // dropped.
    void overflowBounds_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("partSize");
        QTest::addColumn<int>("lastType");
        QTest::addColumn<int>("lastSize");
        QTest::addColumn<bool>("fails");
        QTest::newRow("31 parts then ACK: 32 in all") << 31 << 4 << 0 << 4 << false;
        QTest::newRow("32 parts then ACK: 33 in all") << 32 << 4 << 0 << 4 << true;
        QTest::newRow("32nd ACK_OVERFLOW") << 31 << 4 << 3 << 4 << true;
        QTest::newRow("responder answering empty ACK_OVERFLOW for ever") << 31 << 0 << 3 << 0 << true;
        QTest::newRow("31 full parts, then a full ACK") << 31 << 231 << 0 << 231 << false;
    }
    void overflowBounds()
    {
        QFETCH(int, parts);
        QFETCH(int, partSize);
        QFETCH(int, lastType);
        QFETCH(int, lastSize);
        QFETCH(bool, fails);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        ask(r0, 0x0050, QByteArray(), 1);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        quint8 tn = 1;
        for (int i = 0; i < parts && replySpy.isEmpty(); ++i) {
            reply(tn, 3, 0, 0x21, 0x0050, QByteArray(partSize, char(i)));
            if (!engine->sendQueue().isEmpty())
                tn = transactionOf(engine->sendQueue().at(0).packet);
            sendAll();
        }
        if (replySpy.isEmpty())
            reply(tn, lastType, 0, 0x21, 0x0050, QByteArray(lastSize, '\x7F'));
        QCOMPARE(replySpy.count(), 1);
        const QList<QVariant> args = replySpy.at(0);
        QCOMPARE(args.at(3).toBool(), !fails);
        if (fails) {
            QVERIFY(args.at(2).toByteArray().isEmpty());
            QVERIFY(engine->sendQueue().isEmpty());
            QCOMPARE(log.lines().last().level, spdlog::level::warn);
        } else {
            QCOMPARE(args.at(2).toByteArray().size(), parts * partSize + lastSize);
        }
    }

    // ------------------------------------------------------------ queued messages

    // The answer to a GET QUEUED_MESSAGE of the request queue's (the user's
    // raw request) comes under QUEUED_MESSAGE and the fetch's number, and a
    // message count above 0 is fetched next, under a fresh number.
    void queuedMessageFollowUp_data()
    {
        QTest::addColumn<int>("responseType");
        QTest::addColumn<int>("askedPid");
        QTest::addColumn<int>("answerPid");
        QTest::addColumn<int>("messageCount");
        QTest::addColumn<bool>("followUp");
        QTest::newRow("ACK to QUEUED_MESSAGE, 2 waiting") << 0 << 0x0020 << 0x0020 << 2 << true;
        QTest::newRow("a queued DMX_START_ADDRESS, 1 waiting") << 0 << 0x0020 << 0x00F0 << 1 << true;
        QTest::newRow("STATUS_MESSAGES, none waiting") << 0 << 0x0020 << 0x0030 << 0 << false;
        QTest::newRow("NACK to QUEUED_MESSAGE, 1 waiting") << 2 << 0x0020 << 0x0020 << 1 << true;
        QTest::newRow("ACK to another PID, 2 waiting") << 0 << 0x0060 << 0x0060 << 2 << false;
    }
    void queuedMessageFollowUp()
    {
        QFETCH(int, responseType);
        QFETCH(int, askedPid);
        QFETCH(int, answerPid);
        QFETCH(int, messageCount);
        QFETCH(bool, followUp);
        ask(r0, askedPid, askedPid == 0x0020 ? bytes({ 0x04 }) : QByteArray(), 0x55);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        reply(0x55, responseType, messageCount, 0x21, answerPid, bytes({ 0x00, 0x00 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(int(replySpy.at(0).at(1).value<quint16>()), ((askedPid & 0xFF) << 8) | (askedPid >> 8));
        QCOMPARE(replySpy.at(0).at(4).value<quint8>(), quint8(0x55));
        if (followUp) {
            QCOMPARE(engine->sendQueue().size(), 1);
            const quint8 tn = transactionOf(engine->sendQueue().at(0).packet);
            QVERIFY(tn != 0x55 && tn != 0);
            QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(1, kDummyUid0, tn, 0x20, 0x0020, bytes({ 0x04 })) });
            QCOMPARE(engine->sendQueue().at(0).sendID, 1);
        } else {
            QVERIFY(engine->sendQueue().isEmpty());
        }
    }

    // ------------------------------------------------------------ bounds

    // A request is awaited from the moment it leaves the paced queue, not
    // from when it was queued: behind a long queue its answer still counts.
    void answerWindowStartsWhenTheRequestLeaves()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        int sendID = -1;
        engine->RDM_GET(r0, 0x0082, QByteArray(), sendID, 5);
        clock->advance(31000); // a long queue ahead of it
        sendAll();
        clock->advance(1000);
        reply(5, 0, 0, 0x21, 0x0082, QByteArray("Dimmr"));
        QCOMPARE(replySpy.count(), 1);
    }

    // A node whose responders fill the table of requests awaited does not
    // keep an honest responder's answer from counting: the one holding the
    // most gives way.
    void honestRequestAwaitedWhenOthersFillTheTable()
    {
        QList<QByteArray> crowd;
        for (int i = 0; i < 64; ++i)
            crowd << uidBytes(0x123400000000ULL + quint64(i));
        receive(todData(2, 0x00, 0x02, crowd));
        for (const QByteArray& uid : qAsConst(crowd)) {
            ArtRdmDevice* record = engine->responder(uid);
            QVERIFY(record);
            for (int tn = 0; tn < 256; ++tn) {
                int sendID = -1;
                engine->RDM_GET(record, 0x0060, QByteArray(), sendID, quint8(tn));
            }
            sendAll();
        }
        QCOMPARE(engine->replies().outstandingCount(), 64 * 256);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r1, 0x0082, QByteArray(), 9);
        reply(9, 0, 0, 0x21, 0x0082, QByteArray("Dimmr"), kDummyUid1);
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(replySpy.at(0).at(0).value<ArtRdmDevice*>(), r1);
    }

    // ------------------------------------------------------------ time-to-live

    void timeToLive()
    {
        QSignalSpy offline(engine.get(), &I_ArtNet::ArtRDMDeviceOffline);
        for (int tick = 1; tick <= 40; ++tick)
            engine->RDMDeviceTimeout();
        QCOMPARE(offline.count(), 0);
        QVERIFY(r0->online);
        engine->RDMDeviceTimeout(); // the 41st tick
        QCOMPARE(offline.count(), 2);
        QCOMPARE(offline.at(0).at(0).value<ArtRdmDevice*>(), r0);
        QCOMPARE(offline.at(0).at(1).value<I_ArtNetDevice*>(), node);
        QVERIFY(!r0->online);
        engine->RDMDeviceTimeout();
        QCOMPARE(offline.count(), 2); // once, when it goes: not again every tick

        reply(1, 0, 0, 0x21, 0x0060, QByteArray()); // r0 answers
        receive(todData(1, 0, 1, { kDummyUid1 }));  // r1 is listed
        offline.clear();
        engine->RDMDeviceTimeout();
        QCOMPARE(offline.count(), 0);
        QVERIFY(r0->online && r1->online);
        QCOMPARE(r0->timeToLive, quint8(39));
    }
};

QTEST_GUILESS_MAIN(tst_ArtNetRdm)
#include "tst_ArtNetRdm.moc"
