// RDM inside Art-Net: requests against hand-made ArtRdm bytes, the USB
// hand-over, reply decoding with both PID forms, ACK_TIMER follow-ups,
// ACK_OVERFLOW gathering and its bounds, queued messages and time-to-live.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetFixtures.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Log/Log.h"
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
    // Sends a request so that its reply is one somebody asked for; the
    // send queue is emptied afterwards.
    void ask(ArtRdmDevice* record, int pid, const QByteArray& data, int transaction, bool isSet = false)
    {
        int sendID = -1;
        if (isSet)
            engine->RDM_SET(record, quint16(pid), data, sendID, quint8(transaction));
        else
            engine->RDM_GET(record, quint16(pid), data, sendID, quint8(transaction));
        engine->sendQueue().clear();
    }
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
        corvane = std::make_unique<StubCorvane>();
        engine = std::make_unique<TestArtNet>(corvane.get());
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
        QCOMPARE(r0->pendingPID, quint16(0x0060));
        QCOMPARE(r0->transactionNumber, quint8(5));
    }

    void setRequest()
    {
        int sendID = -1;
        engine->RDM_SET(r1, 0x00F0, bytes({ 0x00, 0x2A }), sendID, 0x11);
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid1, 0x11, 0x30, 0x00F0, bytes({ 0x00, 0x2A })) });
        QCOMPARE(r1->pendingPID, quint16(0x00F0));
        QVERIFY(r1->lastRequestData.isEmpty()); // a SET never stores it
    }

    // A GET stores its data for an overflow re-request only when none is
    // stored yet.
    void lastRequestData()
    {
        int sendID = -1;
        engine->RDM_GET(r0, 0x0050, QByteArray(), sendID, 1);
        QVERIFY(r0->lastRequestData.isEmpty());
        engine->RDM_GET(r0, 0x0201, bytes({ 0x03 }), sendID, 2);
        QCOMPARE(r0->lastRequestData, bytes({ 0x03 }));
        engine->RDM_GET(r0, 0x0201, bytes({ 0x04 }), sendID, 3);
        QCOMPARE(r0->lastRequestData, bytes({ 0x03 }));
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
        QCOMPARE(r1->pendingPID, quint16(0x0082));
        QCOMPARE(copy.pendingPID, quint16(0));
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
        QCOMPARE(usbA.responder->pendingPID, quint16(0x0060));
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
        QTest::newRow("ACK_TIMER without data")
            << artRdm(rdmReplyFrame(kDummyUid0, 1, 1, 0, 0x31, 0x00F0, QByteArray())) << QStringLiteral("ACK_TIMER");
    }
    void badReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, why);
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        r0->timeToLive = 5;
        receive(datagram);
        QCOMPARE(replySpy.count() + timerSpy.count(), 0);
        QCOMPARE(r0->timeToLive, quint8(5));
        QVERIFY(engine->ackTimers().isEmpty());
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

    void ackTimerToGet()
    {
        Test::LogCapture log;
        log.attach(Log::getLogger("ARTNET"));
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        ask(r0, 0x0060, QByteArray(), 0x33);
        reply(0x33, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x03 }));
        QCOMPARE(replySpy.count(), 0);
        QCOMPARE(timerSpy.count(), 1);
        QCOMPARE(timerSpy.at(0).at(0).value<ArtRdmDevice*>(), r0);
        QCOMPARE(timerSpy.at(0).at(1).value<quint16>(), quint16(0x6000));
        QCOMPARE(timerSpy.at(0).at(2).value<quint8>(), quint8(0x33));
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines().at(0).level, spdlog::level::info);

        for (int tick = 1; tick <= 3; ++tick) {
            engine->timerFunc();
            QVERIFY2(engine->sendQueue().isEmpty(), qPrintable(QString::number(tick)));
        }
        engine->timerFunc(); // the fourth tick
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid0, 0x33, 0x20, 0x0020, bytes({ 0x04 })) });
        QCOMPARE(engine->sendQueue().at(0).sendID, 1); // a new send ID
        QVERIFY(engine->ackTimers().isEmpty());
    }

    void ackTimerToSet()
    {
        QStringList order;
        connect(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY, this,
            [&](ArtRdmDevice*, quint16 pid, QByteArray data, bool ack, quint8, bool isGet) {
                QCOMPARE(pid, quint16(0xF000));
                QCOMPARE(data, bytes({ 0x00, 0x0A }));
                QVERIFY(ack);
                QVERIFY(!isGet);
                order << QStringLiteral("reply");
            });
        connect(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY, this, [&] { order << QStringLiteral("timer"); });
        ask(r0, 0x00F0, bytes({ 0x00, 0x0A }), 0x34, true);
        reply(0x34, 1, 0, 0x31, 0x00F0, bytes({ 0x00, 0x0A }));
        QCOMPARE(order, (QStringList { QStringLiteral("reply"), QStringLiteral("timer") }));
        QCOMPARE(engine->ackTimers().size(), 1);
        QCOMPARE(engine->ackTimers().at(0).countdown, quint16(10));
        QCOMPARE(engine->ackTimers().at(0).portAddress, quint16(0x0001));
        QCOMPARE(engine->ackTimers().at(0).address, kNode);
    }

    // A wait longer than the 25.5 s the request queue grants per notice:
    // the queue hears of it every 20 s and when the answer is fetched, so
    // it never gives the request up or sends it again meanwhile.
    void ackTimerLongerThanTheQueueGrants()
    {
        QSignalSpy timerSpy(engine.get(), &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        ask(r0, 0x0060, QByteArray(), 0x35);
        reply(0x35, 1, 0, 0x21, 0x0060, bytes({ 0x01, 0x90 })); // 400 x 100 ms: 40 s
        QCOMPARE(timerSpy.count(), 1);
        const QList<int> noticesAfter { 199, 200, 399, 400, 401 };
        const QList<int> expected { 1, 2, 2, 3, 4 };
        int tick = 0;
        for (int i = 0; i < noticesAfter.size(); ++i) {
            while (tick < noticesAfter.at(i)) {
                engine->timerFunc();
                ++tick;
            }
            QCOMPARE(timerSpy.count(), expected.at(i));
            QCOMPARE(timerSpy.last().at(0).value<ArtRdmDevice*>(), r0);
            QCOMPARE(timerSpy.last().at(1).value<quint16>(), quint16(0x6000));
            QCOMPARE(timerSpy.last().at(2).value<quint8>(), quint8(0x35));
        }
        // Tick 401 fetched the answer.
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(0x0001, kDummyUid0, 0x35, 0x20, 0x0020, bytes({ 0x04 })) });
        QVERIFY(engine->ackTimers().isEmpty());
    }

    // One follow-up per tick at most.
    void ackTimersInTurn()
    {
        ask(r0, 0x0060, QByteArray(), 0x01);
        ask(r1, 0x0060, QByteArray(), 0x02);
        reply(0x01, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x00 }));
        reply(0x02, 1, 0, 0x21, 0x0060, bytes({ 0x00, 0x00 }), kDummyUid1);
        engine->timerFunc();
        QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(1, kDummyUid0, 0x01, 0x20, 0x0020, bytes({ 0x04 })) });
        engine->timerFunc();
        QCOMPARE(engine->queuedPackets().value(1), rdmRequest(1, kDummyUid1, 0x02, 0x20, 0x0020, bytes({ 0x04 })));
        QVERIFY(engine->ackTimers().isEmpty());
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
        QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(1, kDummyUid0, 0x20, 0x20, 0x0050, bytes({ 0x09 })));
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(engine->sendQueue().at(1).packet, kArtPoll);
        engine->sendFunc();

        reply(0x20, 3, 0, 0x21, 0x0050, bytes({ 0x00, 0x30 }));
        QCOMPARE(engine->sendQueue().at(0).packet, rdmRequest(1, kDummyUid0, 0x20, 0x20, 0x0050, bytes({ 0x09 })));
        QCOMPARE(engine->sendQueue().at(0).sendID, -1);
        QCOMPARE(ArtNet::ArtNet::globalSendID, 1); // re-requests take no send ID

        reply(0x20, 0, 0, 0x21, 0x0050, bytes({ 0x00, 0x40 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(replySpy.at(0).at(1).value<quint16>(), quint16(0x5000));
        QCOMPARE(replySpy.at(0).at(2).toByteArray(), bytes({ 0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40 }));
        QVERIFY(replySpy.at(0).at(3).toBool());
        QVERIFY(r0->lastRequestData.isEmpty());
    }

    // Parts belong to the request that asked for them: a reply about
    // another request never picks them up, and a NACK ends the transfer.
    void overflowPartsStayWithTheirRequest()
    {
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        ask(r0, 0x0050, bytes({ 0x01 }), 1);
        ask(r0, 0x0082, QByteArray(), 2);
        reply(1, 3, 0, 0x21, 0x0050, bytes({ 0xAA, 0xBB }));
        reply(2, 0, 0, 0x21, 0x0082, bytes({ 0x00, 0x06 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(replySpy.at(0).at(2).toByteArray(), bytes({ 0x00, 0x06 }));
        reply(1, 2, 0, 0x21, 0x0050, bytes({ 0x00, 0x05 }));
        QCOMPARE(replySpy.count(), 2);
        QCOMPARE(replySpy.at(1).at(2).toByteArray(), bytes({ 0x00, 0x05 }));
        QVERIFY(!replySpy.at(1).at(3).toBool());
        // The next request of that PID starts clean.
        ask(r0, 0x0050, bytes({ 0x01 }), 3);
        reply(3, 0, 0, 0x21, 0x0050, bytes({ 0x00, 0x07 }));
        QCOMPARE(replySpy.at(2).at(2).toByteArray(), bytes({ 0x00, 0x07 }));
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

    // Gathering is bounded in parts and bytes; past either bound the
    // request fails and its data is dropped.
    void overflowBounds_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("partSize");
        QTest::addColumn<int>("lastType");
        QTest::addColumn<int>("lastSize");
        QTest::addColumn<bool>("fails");
        QTest::newRow("32 parts then ACK") << 32 << 4 << 0 << 4 << false;
        QTest::newRow("33rd ACK_OVERFLOW") << 32 << 4 << 3 << 4 << true;
        QTest::newRow("responder answering empty ACK_OVERFLOW for ever") << 32 << 0 << 3 << 0 << true;
        QTest::newRow("32 full parts, then one byte more") << 32 << 231 << 0 << 1 << true;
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
        int sendID = -1;
        engine->RDM_GET(r0, 0x0050, QByteArray(), sendID, 1);
        engine->sendQueue().clear();
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        for (int i = 0; i < parts; ++i)
            reply(1, 3, 0, 0x21, 0x0050, QByteArray(partSize, char(i)));
        QCOMPARE(engine->sendQueue().size(), parts);
        QCOMPARE(replySpy.count(), 0);
        engine->sendQueue().clear();

        reply(1, lastType, 0, 0x21, 0x0050, QByteArray(lastSize, '\x7F'));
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

    void queuedMessageFollowUp_data()
    {
        QTest::addColumn<int>("responseType");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("messageCount");
        QTest::addColumn<bool>("followUp");
        QTest::newRow("ACK to QUEUED_MESSAGE, 2 waiting") << 0 << 0x0020 << 2 << true;
        QTest::newRow("ACK to QUEUED_MESSAGE, none waiting") << 0 << 0x0020 << 0 << false;
        QTest::newRow("NACK to QUEUED_MESSAGE, 1 waiting") << 2 << 0x0020 << 1 << true;
        QTest::newRow("ACK to another PID, 2 waiting") << 0 << 0x0060 << 2 << false;
    }
    void queuedMessageFollowUp()
    {
        QFETCH(int, responseType);
        QFETCH(int, pid);
        QFETCH(int, messageCount);
        QFETCH(bool, followUp);
        ask(r0, pid, pid == 0x0020 ? bytes({ 0x04 }) : QByteArray(), 0x55);
        QSignalSpy replySpy(engine.get(), &I_ArtNet::RDM_REQUEST_REPLY);
        reply(0x55, responseType, messageCount, 0x21, pid, bytes({ 0x00, 0x00 }));
        QCOMPARE(replySpy.count(), 1);
        QCOMPARE(int(replySpy.at(0).at(1).value<quint16>()), ((pid & 0xFF) << 8) | (pid >> 8));
        if (followUp) {
            QCOMPARE(engine->queuedPackets(), QList<QByteArray> { rdmRequest(1, kDummyUid0, 0x00, 0x20, 0x0020, bytes({ 0x04 })) });
            QCOMPARE(engine->sendQueue().at(0).sendID, 1);
        } else {
            QVERIFY(engine->sendQueue().isEmpty());
        }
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
