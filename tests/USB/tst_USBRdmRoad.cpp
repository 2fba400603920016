// The RDM request queue and a USB worker on one thread over a simulated
// line, end to end: ACK_TIMER answers of 1 s, 3 s and 30 s to a GET, a SET
// and a custom request; ACK_OVERFLOW answered under another PID or UID,
// continued under another PID, to a SET and without end; ACK_TIMER from
// UIDs nobody asked. Time is the line's virtual clock: the test steps it,
// runs the worker's queue and the request queue's 100 ms tick itself.
#include "ByteList.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "USB/RdmFrame.h"
#include "UsbRig.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Ostrel;
using Ostrel::Test::hex;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::SimulatedBus;
using Ostrel::Test::UsbRig;
using Ostrel::USB::USBWorker;

namespace {

constexpr quint64 kA = 0x7A7000000001;
constexpr quint64 kB = 0x7A7000000002;
constexpr quint64 kStranger = 0x099900000001; // on no line
constexpr quint16 DEVICE_INFO = 0x0060;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;
constexpr quint16 QUEUED_MESSAGE = 0x0020;
constexpr quint16 STATUS_MESSAGES = 0x0030;
constexpr quint16 kCustom = 0x8000;
constexpr quint8 ACK = 0x00;
constexpr quint8 ACK_TIMER = 0x01;
constexpr quint8 NACK_REASON = 0x02;
constexpr quint8 ACK_OVERFLOW = 0x03;

// Timers that never fire: the test ticks the request queue itself.
RDMProcessor::Timings still() { return { 3600000, 3600000, 3600000 }; }

// A request as it went out on the line.
struct Request {
    quint64 dest = 0;
    quint8 tn = 0;
    quint8 cc = 0;
    quint16 pid = 0;
    QByteArray data;
};

Request parse(const QByteArray& f)
{
    Request r;
    r.dest = USB::RdmFrame::uidToNumber(f.mid(3, 6));
    r.tn = quint8(f.at(15));
    r.cc = quint8(f.at(20));
    r.pid = quint16((quint8(f.at(21)) << 8) | quint8(f.at(22)));
    r.data = f.mid(24, quint8(f.at(23)));
    return r;
}

QByteArray answer(const Request& r, quint8 type, const QByteArray& data, quint16 pid = 0, quint64 source = 0)
{
    return SimulatedBus::responseFrame(source ? source : r.dest, ArtNet::RMD_CONTROLLET_UD, r.tn, type,
        quint8(r.cc + 1), pid ? pid : r.pid, data);
}

// DEVICE_INFO of a responder with one personality at address 1.
const QByteArray kDeviceInfo = hex("0100 0001 0101 00000001 0010 0101 0001 0000 00");

// A response with `count` more messages queued behind it (the message count
// at offset 17, the checksum summed again).
QByteArray withMessageCount(QByteArray frame, int count)
{
    frame[17] = char(count);
    quint16 sum = 0;
    for (int i = 0; i < frame.size() - 2; ++i)
        sum = quint16(sum + quint8(frame.at(i)));
    frame[frame.size() - 2] = char(sum >> 8);
    frame[frame.size() - 1] = char(sum & 0xFF);
    return frame;
}

// The request queue, the worker and two responders A and B on its line.
struct Road {
    UsbRig rig;
    std::unique_ptr<RDMProcessor> rdm;
    ArtRdmDevice* a = nullptr;
    ArtRdmDevice* b = nullptr;
    // Answers a request; returns no bytes for silence. Unset: the default.
    std::function<QByteArray(const Request&)> respond;
    qint64 stepEndUs = 0;

    Road()
    {
        rdm = std::make_unique<RDMProcessor>(&rig.engine, still());
        // The node's part on one thread: the engine's requests straight to
        // the worker.
        QObject::connect(&rig.engine, &I_ArtNet::GET_SIGNAL, rig.worker.get(), &USBWorker::GET_RDM);
        QObject::connect(&rig.engine, &I_ArtNet::SET_SIGNAL, rig.worker.get(), &USBWorker::SET_RDM);
        rig.serial->setRequestHandler([this](const QByteArray& frame) {
            const Request r = parse(frame);
            if (respond) {
                const QByteArray bytes = respond(r);
                if (!bytes.isNull())
                    return bytes;
            }
            return fallback(r);
        });
        a = rig.addResponder(SimulatedBus::uidBytes(kA));
        b = rig.addResponder(SimulatedBus::uidBytes(kB));
        emit rig.engine.ArtRDMDeviceAdded(a, rig.node);
        emit rig.engine.ArtRDMDeviceAdded(b, rig.node);
        run(500); // the greetings (DEVICE_INFO) and their follow-ups
        rig.serial->clearCalls();
    }

    // Every request answered with an ACK (DEVICE_INFO with its data).
    static QByteArray fallback(const Request& r)
    {
        if (r.cc == 0x20 && r.pid == DEVICE_INFO)
            return answer(r, ACK, kDeviceInfo);
        return answer(r, ACK, QByteArray());
    }

    // 100 ms of the line: the queue as far as it goes, the ACK_TIMER
    // waits, the request queue's tick.
    void step()
    {
        stepEndUs += 100000;
        rig.drain(200);
        if (rig.clock.nowUs() < stepEndUs)
            rig.clock.advanceUs(stepEndUs - rig.clock.nowUs());
        rig.worker->AckTimerFunction();
        QVERIFY(QMetaObject::invokeMethod(rdm.get(), "ProcessTimeout", Qt::DirectConnection));
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 100)
            step();
    }

    QVector<Request> sent() const
    {
        QVector<Request> out;
        for (const QByteArray& f : rig.serial->frames())
            out.append(parse(f));
        return out;
    }
    int count(quint64 dest, quint8 cc, quint16 pid) const
    {
        int n = 0;
        for (const Request& r : sent())
            n += r.dest == dest && r.cc == cc && r.pid == pid;
        return n;
    }
    RDMProcessor::RDMQueuedDevice* queueOf(ArtRdmDevice* d) { return rdm->GetRDMDevice(d); }
    bool pending(ArtRdmDevice* d, quint16 pid, bool isGet)
    {
        for (const auto& m : queueOf(d)->messages)
            if (m.pid == pid && m.isGet == isGet)
                return true;
        return false;
    }
};

} // namespace

class tst_USBRdmRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        RDM::RDMProtocol::Init();
        qRegisterMetaType<ArtRdmDevice*>();
    }

    // The responder answers ACK_TIMER, then has the answer queued after the
    // announced delay (STATUS_MESSAGES, nothing queued, before). The request
    // goes out once and is never sent again while the wait runs (also past
    // the request queue's 25.5 s); nothing is reported before the queued
    // answer, which is fetched and reported as the request's own, a NACK
    // with its reason. An announced delay counts 25.5 s at most: a longer
    // one is asked for then and again until the answer is there.
    void ackTimer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<bool>("refused");
        for (const char* kind : { "GET", "SET", "custom GET", "custom SET" }) {
            for (int tenths : { 10, 30 })
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 s").arg(kind).arg(tenths / 10))) << kind << tenths << 1
                                                                                                   << false;
        }
        QTest::newRow("GET, 30 s") << "GET" << 300 << 4 << false;
        QTest::newRow("custom GET, 30 s") << "custom GET" << 300 << 4 << false;
        QTest::newRow("custom SET refused: DATA_OUT_OF_RANGE") << "custom SET" << 10 << 1 << true;
    }
    void ackTimer()
    {
        QFETCH(QString, kind);
        QFETCH(int, tenths);
        QFETCH(int, fetches);
        QFETCH(bool, refused);
        Road road;
        const bool isSet = kind.endsWith(QLatin1String("SET"));
        const bool custom = kind.startsWith(QLatin1String("custom"));
        const quint16 target = kind == QLatin1String("GET") ? DEVICE_INFO : custom ? kCustom : DMX_START_ADDRESS;
        const quint8 cc = isSet ? 0x30 : 0x20;
        const QByteArray finalData = refused ? hex("0006") : target == DEVICE_INFO ? kDeviceInfo : isSet ? QByteArray() : hex("C0FFEE");
        qint64 readyAtMs = -1;
        int delivered = 0;
        road.respond = [&](const Request& r) -> QByteArray {
            if (r.dest != kA)
                return QByteArray();
            if (r.cc == cc && r.pid == target) {
                if (readyAtMs < 0)
                    readyAtMs = road.rig.clock.nowMs() + tenths * 100;
                const QByteArray delay = QByteArray(1, char(tenths >> 8)) + char(tenths & 0xFF);
                return answer(r, ACK_TIMER, delay);
            }
            if (r.cc == 0x20 && r.pid == QUEUED_MESSAGE) {
                if (readyAtMs < 0 || road.rig.clock.nowMs() < readyAtMs || delivered > 0)
                    return answer(r, ACK, QByteArray(), STATUS_MESSAGES);
                ++delivered;
                Request asked = r;
                asked.cc = cc; // the queued answer is the one to the original command
                return answer(asked, refused ? NACK_REASON : ACK, finalData, target);
            }
            return QByteArray();
        };
        QSignalSpy updates(road.rdm.get(), &RDMProcessor::UpdateDevice);
        QSignalSpy customAnswers(road.rdm.get(),
            isSet ? &RDMProcessor::CustomMessageSetResponse : &RDMProcessor::CustomMessageGetResponse);
        QSignalSpy customTimeouts(road.rdm.get(), &RDMProcessor::CustomMessageTimeout);

        if (kind == QLatin1String("GET"))
            QVERIFY(QMetaObject::invokeMethod(road.rdm.get(), "PollDevices", Qt::DirectConnection));
        else if (!custom)
            road.rdm->SetRDMConfigInt(road.a, DMX_START_ADDRESS, 100);
        else
            QVERIFY(road.rdm->QueueCustomRDMPacket(road.rdm->GetRDMDevice(road.a), kCustom, QByteArray(), !isSet) >= 0);
        road.run(tenths * 100 - 200);
        QCOMPARE(customAnswers.count(), 0); // nothing before the queued answer
        road.run(6200);

        QCOMPARE(road.count(kA, cc, target), 1);
        QCOMPARE(road.count(kA, 0x20, QUEUED_MESSAGE), fetches);
        QCOMPARE(delivered, 1);
        QVERIFY(!road.pending(road.a, target, !isSet));
        if (kind == QLatin1String("GET")) {
            int forA = 0;
            for (const auto& args : updates)
                forA += args.at(0).value<ArtRdmDevice*>() == road.a && args.at(2).toInt() == DEVICE_INFO;
            QCOMPARE(forA, 1);
        } else if (custom) {
            QCOMPARE(customTimeouts.count(), 0);
            QCOMPARE(customAnswers.count(), 1);
            QCOMPARE(customAnswers.at(0).at(2).toBool(), !refused);
            QCOMPARE(customAnswers.at(0).at(3).toByteArray(), finalData);
        }
    }

    // A responder that answers every request with ACK_TIMER and hands the
    // answers out as queued messages, oldest first, with the count of those
    // still queued (a busy fixture, a proxy). Its greeting and the list's
    // follow-ups, several sent together, are each asked once and all
    // answered within seconds.
    void busyResponderAnswersEverythingLate()
    {
        Road road;
        constexpr quint64 kC = 0x7A7000000003;
        // DEVICE_INFO of another model, so the list asks for its labels.
        const QByteArray deviceInfoC = hex("0100 0002 0101 00000001 0010 0101 0001 0000 00");
        const QMap<quint16, QByteArray> answers { { DEVICE_INFO, deviceInfoC }, { 0x0081, QByteArray("Maker") },
            { 0x0080, QByteArray("Model") }, { 0x0082, QByteArray("Label") } };
        struct Pending {
            Request request;
            qint64 readyAtMs;
        };
        QVector<Pending> queued;
        road.respond = [&](const Request& r) -> QByteArray {
            if (r.dest != kC)
                return QByteArray();
            const qint64 now = road.rig.clock.nowMs();
            if (r.pid != QUEUED_MESSAGE) {
                queued.append({ r, now + 200 });
                return answer(r, ACK_TIMER, hex("0002"));
            }
            if (queued.isEmpty() || queued.first().readyAtMs > now)
                return answer(r, ACK, QByteArray(), STATUS_MESSAGES);
            Request message = queued.takeFirst().request;
            message.tn = r.tn; // under the fetch's number, with its own PID and class
            return withMessageCount(answer(message, ACK, answers.value(message.pid)), queued.size());
        };
        QSignalSpy updates(road.rdm.get(), &RDMProcessor::UpdateDevice);
        ArtRdmDevice* c = road.rig.addResponder(SimulatedBus::uidBytes(kC));
        emit road.rig.engine.ArtRDMDeviceAdded(c, road.rig.node);
        road.run(5000);

        QSet<int> answered;
        for (const auto& args : updates) {
            if (args.at(0).value<ArtRdmDevice*>() == c)
                answered.insert(args.at(2).toInt());
        }
        for (quint16 pid : answers.keys()) {
            QVERIFY2(answered.contains(pid), qPrintable(QString::number(pid, 16)));
            QCOMPARE(road.count(kC, 0x20, pid), 1);
        }
        QVERIFY(queued.isEmpty());
        QCOMPARE(c->properties->getField(QStringLiteral("Device Label"))->getValue().left(5), QByteArray("Label"));
    }

    // The user's raw GET QUEUED_MESSAGE is answered with whatever the
    // responder had queued, reported under QUEUED_MESSAGE and the request's
    // own transaction number, as over Art-Net: the dialog gets it.
    void rawQueuedMessageRequest_data()
    {
        QTest::addColumn<int>("queuedPid");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("a queued DMX_START_ADDRESS") << int(DMX_START_ADDRESS) << hex("0001");
        QTest::newRow("nothing queued: STATUS_MESSAGES") << int(STATUS_MESSAGES) << QByteArray();
    }
    void rawQueuedMessageRequest()
    {
        QFETCH(int, queuedPid);
        QFETCH(QByteArray, data);
        Road road;
        road.respond = [&](const Request& r) -> QByteArray {
            if (r.dest == kA && r.pid == QUEUED_MESSAGE)
                return answer(r, ACK, data, quint16(queuedPid));
            return QByteArray();
        };
        QSignalSpy answers(road.rdm.get(), &RDMProcessor::CustomMessageGetResponse);
        QSignalSpy timeouts(road.rdm.get(), &RDMProcessor::CustomMessageTimeout);
        const int id = road.rdm->QueueCustomRDMPacket(road.queueOf(road.a), QUEUED_MESSAGE, hex("04"), true);
        QVERIFY(id >= 0);
        road.run(3000);
        QCOMPARE(timeouts.count(), 0);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).toInt(), id);
        QCOMPARE(answers.at(0).at(1).value<ushort>(), ushort(QUEUED_MESSAGE));
        QVERIFY(answers.at(0).at(2).toBool());
        QCOMPARE(answers.at(0).at(3).toByteArray(), data);
    }

    // ACK_OVERFLOW belongs to the request just sent: a reply under another
    // PID or UID starts nothing, a continuation answered for another PID
    // ends the transfer, a SET is never sent again, a transfer is bounded;
    // B's request keeps its turn throughout.
    void ackOverflow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("requestsToA");  // frames of A's PID on the line
        QTest::addColumn<int>("answers");      // custom answers A's requests got
        QTest::addColumn<QByteArray>("data");  // the last of them
        QTest::addColumn<bool>("ack");
        QTest::newRow("answered under another PID") << "pid" << 1 << 0 << QByteArray() << false;
        QTest::newRow("answered by another UID") << "uid" << 1 << 0 << QByteArray() << false;
        QTest::newRow("continuation answered for another PID") << "continued" << 3 << 1 << hex("0102") << true;
        QTest::newRow("to a SET") << "set" << 1 << 1 << QByteArray() << false;
        QTest::newRow("without end: 32 parts at most") << "endless" << 32 << 1 << QByteArray() << false;
    }
    void ackOverflow()
    {
        QFETCH(QString, kind);
        QFETCH(int, requestsToA);
        QFETCH(int, answers);
        QFETCH(QByteArray, data);
        QFETCH(bool, ack);
        Road road;
        const bool isSet = kind == QLatin1String("set");
        const quint8 cc = isSet ? 0x30 : 0x20;
        int asked = 0;
        road.respond = [&](const Request& r) -> QByteArray {
            if (r.dest == kB && r.pid == kCustom + 2)
                return answer(r, ACK, hex("BB"));
            if (r.dest != kA || r.pid != kCustom)
                return QByteArray();
            ++asked;
            if (kind == QLatin1String("pid"))
                return answer(r, ACK_OVERFLOW, hex("AAAA"), kCustom + 1);
            if (kind == QLatin1String("uid"))
                return answer(r, ACK_OVERFLOW, hex("AAAA"), 0, kB);
            if (kind == QLatin1String("continued")) {
                if (asked == 1)
                    return answer(r, ACK_OVERFLOW, hex("AAAA"));
                if (asked == 2)
                    return answer(r, ACK, hex("0102"), kCustom + 1);
                return answer(r, ACK, hex("0102"));
            }
            return answer(r, ACK_OVERFLOW, hex("AAAA"));
        };
        QSignalSpy getAnswers(road.rdm.get(), &RDMProcessor::CustomMessageGetResponse);
        QSignalSpy setAnswers(road.rdm.get(), &RDMProcessor::CustomMessageSetResponse);
        const auto queuedA = road.rdm->GetRDMDevice(road.a);
        const auto queuedB = road.rdm->GetRDMDevice(road.b);
        QVERIFY(road.rdm->QueueCustomRDMPacket(queuedA, kCustom, QByteArray(), !isSet) >= 0);
        QVERIFY(road.rdm->QueueCustomRDMPacket(queuedB, kCustom + 2, QByteArray(), true) >= 0);
        road.run(3000);
        if (kind == QLatin1String("continued")) {
            // The parts of the abandoned transfer never join a later answer.
            QVERIFY(road.rdm->QueueCustomRDMPacket(queuedA, kCustom, QByteArray(), true) >= 0);
            road.run(1000);
        }

        QCOMPARE(road.count(kA, cc, kCustom), requestsToA);
        QCOMPARE(road.count(kA, 0x20, kCustom + 1), 0);
        QCOMPARE(road.count(kB, 0x20, kCustom), 0);
        int forA = 0;
        QByteArray last;
        bool lastAck = false;
        bool bAnswered = false;
        const QSignalSpy& spy = isSet ? setAnswers : getAnswers;
        for (const auto& args : spy) {
            if (args.at(1).value<ushort>() == kCustom) {
                ++forA;
                last = args.at(3).toByteArray();
                lastAck = args.at(2).toBool();
            }
        }
        for (const auto& args : getAnswers)
            bAnswered = bAnswered || (args.at(1).value<ushort>() == kCustom + 2 && args.at(3).toByteArray() == hex("BB"));
        QCOMPARE(forA, answers);
        if (answers > 0) {
            QCOMPARE(last, data);
            QCOMPARE(lastAck, ack);
        }
        QVERIFY(bAnswered);
        QVERIFY(road.rig.worker->pendingPackets().isEmpty());
    }

    // ACK_TIMER from a UID not on the line, or from the responder asked but
    // about a request nobody made, starts no wait: no QUEUED_MESSAGE goes
    // out for it.
    void ackTimerNobodyAskedFor()
    {
        Road road;
        road.respond = [&](const Request& r) -> QByteArray {
            if (r.dest != kA)
                return QByteArray();
            if (r.pid % 2)
                return answer(r, ACK_TIMER, hex("0000"), 0, kStranger + r.pid);
            return answer(r, ACK_TIMER, hex("0000"), 0x9000);
        };
        const auto queuedA = road.rdm->GetRDMDevice(road.a);
        for (int i = 0; i < 200; ++i)
            QVERIFY(road.rdm->QueueCustomRDMPacket(queuedA, quint16(kCustom + i), QByteArray(), true) >= 0);
        road.run(3000);
        QCOMPARE(road.count(kA, 0x20, QUEUED_MESSAGE), 0);
        for (const Request& r : road.sent())
            QVERIFY(r.pid != QUEUED_MESSAGE);
        QVERIFY(road.rig.worker->pendingPackets().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_USBRdmRoad)
#include "tst_USBRdmRoad.moc"
