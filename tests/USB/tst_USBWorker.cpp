// The worker's line work on a simulated line: DMX output, the line sequence
// of an RDM request, the reply parser, ACK_TIMER and ACK_OVERFLOW, refused
// requests, cancellation and a failing adapter.
#include "ByteList.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "USB/DmxOutput.h"
#include "RDMCore/MessageCodec.h"
#include "USB/RdmFrame.h"
#include "UsbRig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Ostrel;
using Ostrel::Test::hex;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::Test::FakeSerialPort;
using Ostrel::Test::SimulatedBus;
using Ostrel::Test::UsbRig;
using Ostrel::USB::USBWorker;
using Call = FakeSerialPort::Call;

namespace {

// Both forms of a UID must name the same device: the byte arrays are compared with frames and
// passed to the worker, the integers go to the simulated responder. 7A 70 00 00 00 01 is
// 0x7A7000000001, highest byte first.
const QByteArray kUidA = hex("7A7000000001");
const QByteArray kUidB = hex("7A7000000002");
constexpr quint64 kA = 0x7A7000000001;
constexpr quint64 kB = 0x7A7000000002;

// Builds what a responder sends back to this controller. type is the RDM response type (0x00 ACK,
// 0x01 ACK_TIMER, 0x02 NACK_REASON, 0x03 ACK_OVERFLOW); cc is 0x21 for a GET response and 0x31 for
// a SET response.
QByteArray response(quint64 source, quint8 transaction, quint8 type, quint8 cc, quint16 pid, const QByteArray& data)
{
    return SimulatedBus::responseFrame(source, ArtNet::RMD_CONTROLLET_UD, transaction, type, cc, pid, data);
}

// A request frame as the line carries it: the start code, then the message
// (the codec's bytes are checked by hand in tst_MessageCodec).
QByteArray request(const QByteArray& uid, quint8 cc, quint16 pid, const QByteArray& data, quint8 transaction)
{
    // The result of fromBytes is dereferenced unchecked, so uid has to be a valid six-byte UID.
    return USB::RdmFrame::frame(
        RDMCore::encodeRequest({ *RDMCore::Uid::fromBytes(uid), cc, pid, data, transaction }));
}

// The transaction number of a request frame on the line.
quint8 transactionOf(const QByteArray& frame)
{
    // Offset 15 counts from the start code: start code, sub-start code and length take bytes 0 to
    // 2, the destination UID 3 to 8, the source UID 9 to 14. The frame must hold at least 16
    // bytes.
    return quint8(frame.at(15));
}

} // namespace

// Drives the worker by calling its methods directly and then inspects three places: the calls
// recorded by the fake serial port, the packets still queued, and the signals of the engine. Each
// test builds its own UsbRig, so the DMX levels are the state that init() has to reset between
// tests.
class tst_USBWorker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        // The signal spies store device pointers in QVariants, and the tests read them back with
        // value<ArtRdmDevice*>(), so the type is registered before any spy is made.
        qRegisterMetaType<ArtRdmDevice*>();
    }
    void init()
    {
        // g_dmx is global and outlives a rig. Without the clear, levels set by one test or data
        // row would show up in the next, and the check for 512 zero levels would depend on the
        // order of the tests.
        std::lock_guard<std::mutex> lock(USB::g_dmxMutex);
        USB::g_dmx.clear();
    }

    // ------------------------------------------------------------ DMX

    void dmxFrameOnTheLine()
    {
        UsbRig rig;
        rig.worker->SendDMX(); // never written: 512 zero levels
        QByteArray levels;
        for (int i = 0; i < 512; ++i)
            levels.append(char(i & 0xFF));
        // The ramp gives neighbouring slots different values, so a shifted or shortened frame is
        // noticed. It wraps at 256: index 300 holds 44. Setting it between two sends also shows
        // that SendDMX picks up the current levels.
        USB::setDmxLevels(levels);
        rig.worker->SendDMX();

        // No baud rate switch cuts into bytes still going out.
        QCOMPARE(rig.serial->cutWrites(), 0);
        const auto calls = rig.serial->calls();
        QCOMPARE(calls.size(), 13); // open, then 6 per frame
        for (int frame = 0; frame < 2; ++frame) {
            // Frame 0 starts at call 1, after the open, and frame 1 at call 7. The pointer stays
            // valid because calls is a local copy that is not changed in the loop.
            const auto* c = &calls.at(1 + frame * 6);
            QCOMPARE(c[0].call, Call::Baud);
            // The break is an ordinary zero byte sent slowly: the start bit and eight zero data
            // bits hold the line low for 9 / 20833 s, about 432 us. At 250000 baud the same byte
            // would be low for just 36 us, too short for a break.
            QCOMPARE(c[0].baud, 20833);            // break rate
            QCOMPARE(c[1].call, Call::Write);
            QCOMPARE(c[1].bytes, hex("00"));       // one 0x00: the break
            QCOMPARE(c[2].call, Call::Drain);      // gone from the line before the mark
            QCOMPARE(c[3].call, Call::Baud);
            QCOMPARE(c[3].baud, 250000);
            QCOMPARE(c[4].call, Call::Write);
            // One start code and 512 levels; the frame goes out in a single write, so no gap can
            // open between the slots.
            QCOMPARE(c[4].bytes.size(), 513);
            QCOMPARE(c[4].bytes.at(0), '\0');      // start code 0
            QCOMPARE(c[5].call, Call::Drain);
            QVERIFY(c[3].timeUs - c[2].timeUs >= 1000); // 1 ms mark after the break has left
            // A slot is 11 bits (start, eight data, two stop) of 4 us, so 44 us, and 513 of them
            // take 22572 us. The time between write and drain shows that the drain really waits
            // for the frame to leave.
            QVERIFY(c[5].timeUs - c[4].timeUs >= 513 * 44); // the frame takes its 22.6 ms
        }
        // Call 5 is the data write of the first frame (1 + 4) and call 11 that of the second (7 +
        // 4); mid(1) skips the start code.
        QCOMPARE(calls.at(5).bytes.mid(1), QByteArray(512, '\0'));
        QCOMPARE(calls.at(11).bytes.mid(1), levels);
    }

    // dmx tells whether DMX output may run for the work type, rdm whether discovery may put
    // packets in the queue.
    void workTypes_data()
    {
        QTest::addColumn<int>("workType");
        QTest::addColumn<bool>("dmx");
        QTest::addColumn<bool>("rdm");
        QTest::newRow("0 DMX and RDM") << 0 << true << true;
        QTest::newRow("1 RDM only") << 1 << false << true;
        QTest::newRow("2 DMX only") << 2 << true << false;
    }
    void workTypes()
    {
        QFETCH(int, workType);
        QFETCH(bool, dmx);
        QFETCH(bool, rdm);
        UsbRig rig(workType);
        rig.worker->StartWorker();
        // Called for all three work types on purpose: with type 1 the call itself has to leave DMX
        // output stopped.
        rig.worker->StartDMXOutput();
        QCOMPARE(rig.worker->dmxRunning(), dmx);
        rig.worker->StartDiscovery();
        // Discovery shows as packets waiting in the queue. Nothing has to reach the line for this
        // check, which is why the queue is not processed here.
        QCOMPARE(!rig.worker->pendingPackets().isEmpty(), rdm);
        rig.worker->StopWorker();
        QVERIFY(!rig.worker->timersRunning());
    }

    // ------------------------------------------------------------ RDM line

    void requestOnTheLine()
    {
        UsbRig rig;
        ArtRdmDevice* r = rig.addResponder(kUidA);
        // Drops the calls made while the rig was set up, so that the indexes below count from the
        // break of this request.
        rig.serial->clearCalls();
        // -1 tells a signal that never came from one that came before any serial call, which
        // stores 0.
        int callsAtSent = -1;
        // The lambda runs inside the emission, so it sees the number of serial calls at that very
        // moment; a spy would record just the arguments.
        connect(&rig.engine, &I_ArtNet::SentPacket, this, [&](int) { callsAtSent = rig.serial->calls().size(); });
        QSignalSpy sent(&rig.engine, &I_ArtNet::SentPacket);
        // The transaction number is wider than its field: 0x105 is passed, and the frame checked
        // below carries the low byte 0x05. The 42 is the send ID that SentPacket has to report.
        rig.worker->GET_RDM(r, kUidA, 0x0060, QByteArray(), 0x105, 42);
        QCOMPARE(rig.worker->pendingPackets().size(), 1);
        rig.worker->ProcessRDMQueue();

        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toInt(), 42);
        QCOMPARE(callsAtSent, 0); // announced before the break
        QCOMPARE(rig.serial->cutWrites(), 0);
        const auto calls = rig.serial->calls();
        // Baud, write and drain for the break, baud, write and drain for the frame, then one read
        // for the reply.
        QCOMPARE(calls.size(), 7);
        QCOMPARE(calls.at(0).call, Call::Baud);
        // Twice the DMX break rate, so the zero byte holds the line low for 9 / 41666 s, about 216
        // us.
        QCOMPARE(calls.at(0).baud, 41666);
        QCOMPARE(calls.at(1).bytes, hex("00"));
        QCOMPARE(calls.at(2).call, Call::Drain); // the break has left before the gap counts
        QCOMPARE(calls.at(3).baud, 250000);
        QCOMPARE(calls.at(4).call, Call::Write);
        QCOMPARE(calls.at(4).bytes, request(kUidA, 0x20, 0x0060, QByteArray(), 0x05));
        QVERIFY(calls.at(3).timeUs - calls.at(2).timeUs >= 2000); // at least 2 ms after the break
        QCOMPARE(calls.at(5).call, Call::Drain);
        // The read comes after the drain, so the wait for the reply does not start while the
        // request is still going out.
        QCOMPARE(calls.at(6).call, Call::Read);
        // No reply was scripted, yet the entry is gone: a request leaves the queue once sent,
        // answered or not.
        QVERIFY(rig.worker->pendingPackets().isEmpty());
    }

    // emitted, ack, data and isGet describe the reply signal; online tells whether the frame
    // counts as a sign of life. The two are separate: a well-formed frame from the right responder
    // can bring it online and still not be handed on, as in the rows with a wrong command class or
    // response type.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("isGet");
        QTest::addColumn<bool>("online");

        // The base of several rows below: 24 header bytes, two data bytes and two checksum bytes,
        // 28 in all. Its transaction number 5 matches the request sent in replies().
        const QByteArray ack = response(kA, 5, 0x00, 0x21, 0x0060, hex("0100"));
        QTest::newRow("GET ACK") << ack << true << true << hex("0100") << true << true;
        QTest::newRow("SET ACK") << response(kA, 5, 0x00, 0x31, 0x0060, QByteArray()) << true << true << QByteArray() << false << true;
        QTest::newRow("NACK_REASON with its reason code") << response(kA, 5, 0x02, 0x21, 0x0060, hex("0006")) << true
                                                          << false << hex("0006") << true << true;
        // The estimate takes two bytes and just one is given. The frame is dropped as a whole: no
        // reply, no later fetch, and the responder is not marked online either.
        QTest::newRow("ACK_TIMER without its estimate") << response(kA, 5, 0x01, 0x21, 0x0060, hex("05")) << false
                                                        << false << QByteArray() << false << false;
        // The parser has to look for the start of the message instead of taking it at byte 0; here
        // it begins at byte 2.
        QTest::newRow("after stray bytes") << hex("00 00") + ack << true << true << hex("0100") << true << true;
        // Without its first byte the frame begins with the sub-start code and must still be read
        // as the same message.
        QTest::newRow("start code lost") << ack.mid(1) << true << true << hex("0100") << true << true;
        QTest::newRow("ten bytes") << ack.left(10) << false << false << QByteArray() << false << false;
        QTest::newRow("one byte") << ack.left(1) << false << false << QByteArray() << false << false;
        // Both length fields are raised together, PDL to 30 and message length to 24 + 30 = 54, so
        // they agree with each other. What contradicts them is the number of bytes received, 28.
        QByteArray longPdl = ack;
        longPdl[23] = char(30);
        longPdl[2] = char(54);
        QTest::newRow("PDL beyond the bytes") << longPdl << false << false << QByteArray() << false << false;
        QByteArray badSum = ack;
        // Flips one bit of the last checksum byte and leaves the message itself intact.
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x10);
        QTest::newRow("bad checksum") << badSum << false << false << QByteArray() << false << false;
        QTest::newRow("to another controller")
            << SimulatedBus::responseFrame(kA, hex("010203040506"), 5, 0x00, 0x21, 0x0060, hex("0100")) << false << false
            << QByteArray() << false << false;
        QTest::newRow("request command class") << response(kA, 5, 0x00, 0x20, 0x0060, QByteArray()) << false << false
                                               << QByteArray() << false << true;
        QTest::newRow("response type 4") << response(kA, 5, 0x04, 0x21, 0x0060, QByteArray()) << false << false
                                         << QByteArray() << false << true;
        // Well formed and addressed to this controller, but replies() adds just kUidA to the rig,
        // so the sender is unknown and must not bring the other responder online.
        QTest::newRow("from a UID not behind this interface") << response(kB, 5, 0x00, 0x21, 0x0060, hex("0100")) << false
                                                              << false << QByteArray() << false << false;
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, emitted);
        QFETCH(bool, ack);
        QFETCH(QByteArray, data);
        QFETCH(bool, isGet);
        QFETCH(bool, online);
        UsbRig rig;
        ArtRdmDevice* r = rig.addResponder(kUidA);
        {
            // The lock ends with this block, before the worker runs and updates the same fields.
            // Offline and a time to live of 3 are start values that an accepted frame visibly
            // changes.
            ArtNet::ResponderLocker lock;
            r->online = false;
            r->timeToLive = 3;
        }
        QSignalSpy replies(&rig.engine, &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy cameOnline(&rig.engine, &I_ArtNet::ArtRDMDeviceOnline);
        rig.serial->scriptReply(reply);
        // A SET response answers a SET.
        if (QByteArray(QTest::currentDataTag()).startsWith("SET"))
            rig.worker->SET_RDM(r, kUidA, 0x0060, QByteArray(), 5, 1);
        else
            rig.worker->GET_RDM(r, kUidA, 0x0060, QByteArray(), 5, 1);
        // Sends the request and reads the scripted reply within the call, so the spies can be
        // checked straight afterwards.
        rig.worker->ProcessRDMQueue();

        QCOMPARE(replies.count(), emitted ? 1 : 0);
        if (emitted) {
            const auto args = replies.at(0);
            QCOMPARE(args.at(0).value<ArtRdmDevice*>(), r);
            QCOMPARE(args.at(1).value<quint16>(), quint16(0x6000)); // PID bytes exchanged, as both transports hand it
            QCOMPARE(args.at(2).toByteArray(), data);
            QCOMPARE(args.at(3).toBool(), ack);
            QCOMPARE(args.at(4).value<quint8>(), quint8(5));
            QCOMPARE(args.at(5).toBool(), isGet);
        }
        // None of these is waited for or asked again by the line itself.
        rig.worker->AckTimerFunction();
        QVERIFY(rig.worker->pendingPackets().isEmpty());
        QCOMPARE(cameOnline.count(), online ? 1 : 0);
        ArtNet::ResponderLocker lock;
        QCOMPARE(r->online, online);
        // An accepted frame renews the time to live to 120; a rejected one leaves the 3 set above
        // untouched.
        QCOMPARE(r->timeToLive, online ? quint8(120) : quint8(3));
    }

    // Each part is asked for again with the same GET under a fresh
    // transaction number, ahead of the queue; the parts join in order and
    // are handed on under the request's own number.
    void overflowJoinsParts()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        ArtRdmDevice* b = rig.addResponder(kUidB);
        QSignalSpy replies(&rig.engine, &I_ArtNet::RDM_REQUEST_REPLY);
        const QList<QByteArray> parts { hex("0001"), hex("0203"), hex("04") };
        // Counts the requests to A. Parts 0 and 1 are answered ACK_OVERFLOW and part 2 with a
        // plain ACK, which ends the sequence. The handler copies the transaction number of each
        // request, as a responder does.
        int asked = 0;
        rig.serial->setRequestHandler([&](const QByteArray& frame) {
            if (frame.mid(3, 6) == kUidB)
                return response(kB, transactionOf(frame), 0x00, 0x21, 0x0060, QByteArray());
            const int part = asked++;
            return response(kA, transactionOf(frame), part < 2 ? 0x03 : 0x00, 0x21, 0x0051, parts.value(part));
        });
        rig.worker->GET_RDM(a, kUidA, 0x0051, hex("8001"), 7, 1);
        // Queued before the first part is fetched, so it would go out second if the continuations
        // were put at the back.
        rig.worker->GET_RDM(b, kUidB, 0x0060, QByteArray(), 8, 2);
        rig.serial->clearCalls();
        // Three frames for the parts of A and one for B.
        QCOMPARE(rig.drain(), 4);

        const auto frames = rig.serial->frames();
        QCOMPARE(frames.size(), 4);
        QSet<int> numbers;
        for (int i = 0; i < 3; ++i) {
            numbers.insert(transactionOf(frames.at(i)));
            // The expected frame is built with the number found in the frame itself, so this
            // compares everything but the number. The set then proves that the three numbers
            // differ.
            QCOMPARE(frames.at(i), request(kUidA, 0x20, 0x0051, hex("8001"), transactionOf(frames.at(i))));
        }
        QCOMPARE(transactionOf(frames.at(0)), quint8(7));
        QCOMPARE(numbers.size(), 3);
        QCOMPARE(frames.at(3).mid(3, 6), kUidB);
        // One joined reply for A and one for B; the first two parts must not be reported on their
        // own.
        QCOMPARE(replies.count(), 2);
        QCOMPARE(replies.at(0).at(2).toByteArray(), hex("0001020304"));
        QCOMPARE(replies.at(0).at(4).value<quint8>(), quint8(7));
    }

    void overflowUnansweredIsCleared()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        QSignalSpy replies(&rig.engine, &I_ArtNet::RDM_REQUEST_REPLY);
        rig.serial->scriptReply(response(kA, 7, 0x03, 0x21, 0x0051, hex("AAAA")));
        rig.serial->scriptReply(QByteArray()); // the continuation goes unanswered
        rig.worker->GET_RDM(a, kUidA, 0x0051, QByteArray(), 7, 1);
        // The request and one continuation. A continuation that gets no answer is not sent again.
        QCOMPARE(rig.drain(), 2);
        rig.serial->scriptReply(response(kA, 9, 0x00, 0x21, 0x0051, hex("01")));
        rig.worker->GET_RDM(a, kUidA, 0x0051, QByteArray(), 9, 2);
        rig.drain();
        // The abandoned request gives no reply signal; the one counted here belongs to the second
        // request. Left-over data would make it AAAA01 instead of 01.
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(2).toByteArray(), hex("01")); // not joined to the abandoned part
    }

    void overflowPerResponderAndBounded()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        QSignalSpy replies(&rig.engine, &I_ArtNet::RDM_REQUEST_REPLY);
        // A responder that never stops answering ACK_OVERFLOW.
        rig.serial->setRequestHandler(
            [](const QByteArray& frame) { return response(kA, quint8(frame.at(15)), 0x03, 0x21, 0x0051, QByteArray(200, 'x')); });
        rig.worker->GET_RDM(a, kUidA, 0x0051, QByteArray(), 1, 1);
        const int sent = rig.drain(1000);
        // The limit is taken from the assembler's defaults, so the test follows when that value
        // changes. Without a limit the parts of 200 bytes would keep coming and the request would
        // hold the line from everyone else.
        QVERIFY2(sent <= RDMCore::ReplyAssemblerLimits().maxOverflowParts, qPrintable(QString::number(sent)));
        QVERIFY(rig.worker->pendingPackets().isEmpty());
        QCOMPARE(replies.count(), 1); // refused: reported as not acknowledged
        QVERIFY(!replies.at(0).at(3).toBool());
    }

    // A GET and a SET answered ACK_TIMER wait, each its own delay: the
    // request queue hears of both at once and nothing is answered yet (a
    // SET neither); each answer is fetched with GET QUEUED_MESSAGE under a
    // transaction number of the line's own when its time has come.
    void ackTimer()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        ArtRdmDevice* b = rig.addResponder(kUidB);
        QSignalSpy replies(&rig.engine, &I_ArtNet::RDM_REQUEST_REPLY);
        QSignalSpy waits(&rig.engine, &I_ArtNet::RDM_GET_ACK_TIMER_REPLY);
        // The estimate counts tenths of a second, high byte first: 0x000A is 10, so 1000 ms, and
        // 0x0001 is 100 ms. The scripted replies are used in the order of the requests, first A,
        // then B.
        rig.serial->scriptReply(response(kA, 7, 0x01, 0x21, 0x0060, hex("000A"))); // 1 s
        rig.serial->scriptReply(response(kB, 9, 0x01, 0x31, 0x00F0, hex("0001"))); // 0.1 s
        rig.worker->GET_RDM(a, kUidA, 0x0060, QByteArray(), 7, 1);
        rig.worker->SET_RDM(b, kUidB, 0x00F0, hex("0005"), 9, 2);
        rig.drain();
        const qint64 start = rig.clock.nowMs(); // both delays started before this
        // A waiting answer is not a queue entry, so the line stays free for other requests during
        // the delay.
        QVERIFY(rig.worker->pendingPackets().isEmpty());
        QCOMPARE(waits.count(), 2);
        QCOMPARE(waits.at(0).at(0).value<ArtRdmDevice*>(), a);
        QCOMPARE(waits.at(0).at(1).value<quint16>(), quint16(0x6000));
        QCOMPARE(waits.at(0).at(2).value<quint8>(), quint8(7));
        QCOMPARE(waits.at(1).at(0).value<ArtRdmDevice*>(), b);
        QCOMPARE(waits.at(1).at(1).value<quint16>(), quint16(0xF000));
        QCOMPARE(waits.at(1).at(2).value<quint8>(), quint8(9));
        QCOMPARE(replies.count(), 0);

        // Sleeps until 150 ms after start, whatever the checks above have used up. B, due after
        // 100 ms, is ready by then and A, due after 1000 ms, is not.
        rig.clock.sleepMs(int(start + 150 - rig.clock.nowMs()));
        rig.worker->AckTimerFunction();
        QCOMPARE(rig.worker->pendingPackets().size(), 1);
        const QByteArray fetchB = rig.worker->pendingPackets().at(0).packet;
        QVERIFY(transactionOf(fetchB) != 9 && transactionOf(fetchB) != 0);
        // The fetch is a GET (0x20) of QUEUED_MESSAGE (0x0020) with status type 0x04, although the
        // request it completes was a SET.
        QCOMPARE(fetchB, request(kUidB, 0x20, 0x0020, hex("04"), transactionOf(fetchB)));
        rig.drain();
        rig.worker->AckTimerFunction();
        QVERIFY(rig.worker->pendingPackets().isEmpty()); // A's is not due yet
        // Both delays began before start, so at start + 1000 the one for A has certainly run out.
        rig.clock.sleepMs(int(start + 1000 - rig.clock.nowMs()));
        rig.worker->AckTimerFunction();
        QCOMPARE(rig.worker->pendingPackets().size(), 1);
        const QByteArray fetchA = rig.worker->pendingPackets().at(0).packet;
        QCOMPARE(fetchA, request(kUidA, 0x20, 0x0020, hex("04"), transactionOf(fetchA)));
        // The fetch must not reuse the number of the original request or of the other fetch, or
        // its answer could be taken for theirs.
        QVERIFY(transactionOf(fetchA) != 7 && transactionOf(fetchA) != transactionOf(fetchB));
        rig.worker->AckTimerFunction();
        QCOMPARE(rig.worker->pendingPackets().size(), 1); // one fetch at a time per responder
    }

    void oversizedDataIsRefused()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        Test::LogCapture log;
        // The refusal is checked through the log as well, so the capture has to be attached before
        // the request is made.
        log.attach(Log::getLogger("USB"));
        QSignalSpy sent(&rig.engine, &I_ArtNet::SentPacket);
        // One byte too many: the message length is a single byte that counts the 24 header bytes
        // too, so 255 - 24 = 231 data bytes is the most. The request below with exactly 231 is
        // accepted.
        rig.worker->SET_RDM(a, kUidA, 0x8000, QByteArray(232, 'x'), 1, 17);
        QVERIFY(rig.worker->pendingPackets().isEmpty());
        QCOMPARE(sent.count(), 1); // the request's time-out runs instead of a wait for ever
        QCOMPARE(sent.at(0).at(0).toInt(), 17);
        QVERIFY(log.texts().join('\n').contains(QStringLiteral("RDM request refused")));
        rig.worker->SET_RDM(a, kUidA, 0x8000, QByteArray(231, 'x'), 1, 18);
        QCOMPARE(rig.worker->pendingPackets().size(), 1);
    }

    void requestsForOtherInterfacesAreIgnored()
    {
        UsbRig rig;
        // Made on the stack and never added to the rig, so the device exists but does not belong
        // to this worker's interface.
        ArtRdmDevice stranger(kUidB);
        rig.worker->GET_RDM(&stranger, kUidB, 0x0060, QByteArray(), 1, 1);
        QVERIFY(rig.worker->pendingPackets().isEmpty());
    }

    // queued says whether this overload of CreatePacket accepts the type. Where it is false the
    // test returns early, so the remaining columns of those rows are just fillers.
    void queueEntries_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("front");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("atFront");
        QTest::addColumn<bool>("expectsReply");
        QTest::addColumn<bool>("discovery");
        QTest::addColumn<int>("sendID");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::newRow("Get at the back") << int(USBWorker::Get) << false << true << false << true << false << 7 << 0x20 << 0x0060;
        QTest::newRow("Get at the front") << int(USBWorker::Get) << true << true << true << true << false << 7 << 0x20 << 0x0060;
        QTest::newRow("Set: front not honoured") << int(USBWorker::Set) << true << true << false << true << false << 7 << 0x30 << 0x0060;
        // The test passes PID 0x0060 and send ID 7 for this type too; the entry must carry the
        // discovery values, 0x0001 and -1, instead.
        QTest::newRow("DiscUniqueBranch: send ID -1") << int(USBWorker::DiscUniqueBranch) << false << true << false << true << true
                                                      << -1 << 0x10 << 0x0001;
        QTest::newRow("DiscMute: other overload") << int(USBWorker::DiscMute) << false << false << false << false << false << 0 << 0 << 0;
        QTest::newRow("DiscUnMute: other overload") << int(USBWorker::DiscUnMute) << false << false << false << false << false << 0 << 0 << 0;
    }
    void queueEntries()
    {
        QFETCH(int, type);
        QFETCH(bool, front);
        QFETCH(bool, queued);
        QFETCH(bool, atFront);
        QFETCH(bool, expectsReply);
        QFETCH(bool, discovery);
        QFETCH(int, sendID);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        UsbRig rig;
        // With one entry already there, front and back are different places: a packet put in front
        // lands at index 0, one at the back at index 1.
        rig.worker->CreatePacket(USBWorker::DiscUnMute, USB::RDM_ALL_DEVICES); // something already queued
        rig.worker->CreatePacket(USBWorker::RDMPacketType(type), kUidA, 0x0060, QByteArray(), 3, 7, front);
        const auto& q = rig.worker->pendingPackets();
        QCOMPARE(q.size(), queued ? 2 : 1);
        if (!queued)
            return;
        // Read before more packets are queued further down, because adding to a list may move its
        // entries; the later checks ask for the queue again.
        const auto& e = q.at(atFront ? 0 : 1);
        QCOMPARE(e.expectsReply, expectsReply);
        QCOMPARE(e.isDiscoveryPacket, discovery);
        QCOMPARE(e.sendID, sendID);
        QCOMPARE(int(quint8(e.packet.at(20))), commandClass);
        // The PID is stored high byte first: bytes 0x00 and 0x60 give 0x0060. The command class
        // stands just before it, at offset 20.
        QCOMPARE(int(quint16((quint8(e.packet.at(21)) << 8) | quint8(e.packet.at(22)))), pid);
        QCOMPARE(int(quint8(e.packet.at(15))), discovery ? 0 : 3); // discovery frames carry transaction 0
        // Mute and un-mute through their own overload.
        QCOMPARE(q.at(atFront ? 1 : 0).expectsReply, false); // the un-mute: nobody answers a broadcast
        rig.worker->CreatePacket(USBWorker::DiscMute, kUidA);
        // Unlike the broadcast un-mute, a mute goes to a single device, which is expected to
        // answer.
        QVERIFY(rig.worker->pendingPackets().last().expectsReply);
        rig.worker->CreatePacket(USBWorker::Get, kUidA); // the wrong overload does nothing
        // The two entries from before and the mute; the refused Get adds nothing.
        QCOMPARE(rig.worker->pendingPackets().size(), 3);
    }

    void cancelPacket()
    {
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        rig.worker->StartDiscovery(); // two un-mutes and a DISC_UNIQUE_BRANCH, all send ID -1
        rig.worker->GET_RDM(a, kUidA, 0x0060, QByteArray(), 1, 5);
        rig.worker->GET_RDM(a, kUidA, 0x0060, QByteArray(), 2, 6);
        // Three discovery frames and two requests.
        QCOMPARE(rig.worker->pendingPackets().size(), 5);
        // -1 is shared by the discovery frames, so cancelling it as an ordinary send ID would
        // empty the discovery out of the queue.
        rig.worker->CancelPacket(-1); // never a discovery frame
        QCOMPARE(rig.worker->pendingPackets().size(), 5);
        rig.worker->CancelPacket(99); // never queued
        QCOMPARE(rig.worker->pendingPackets().size(), 5);
        rig.worker->CancelPacket(5);
        QCOMPARE(rig.worker->pendingPackets().size(), 4);
        // Send ID 5 is taken from the middle of the queue; the discovery frames before it and
        // request 6 behind it keep their places.
        QCOMPARE(rig.worker->pendingPackets().last().sendID, 6);
        QCOMPARE(rig.worker->pendingPackets().first().sendID, -1);
    }

    void failedWrite_data()
    {
        QTest::addColumn<bool>("dmx");
        QTest::newRow("RDM frame") << false;
        QTest::newRow("DMX frame") << true;
    }
    void failedWrite()
    {
        QFETCH(bool, dmx);
        UsbRig rig;
        ArtRdmDevice* a = rig.addResponder(kUidA);
        // The timers have to be running first, or the later check that the failure stopped them
        // would prove nothing.
        rig.worker->StartWorker();
        rig.worker->StartDMXOutput();
        QSignalSpy destroy(rig.worker.get(), &USBWorker::DestroyDevice);
        QSignalSpy offline(&rig.engine, &I_ArtNet::ArtRDMDeviceOffline);
        rig.worker->GET_RDM(a, kUidA, 0x0060, QByteArray(), 1, 5);
        // Lets the very next write fail. In both rows that is the zero byte of the break, so the
        // frame itself is never reached.
        rig.serial->failWritesFrom(rig.serial->writeCount() + 1);
        if (dmx)
            rig.worker->SendDMX();
        else
            rig.worker->ProcessRDMQueue();
        QCOMPARE(destroy.count(), 1);
        // Losing the adapter also takes the responders behind it offline, whichever kind of frame
        // failed.
        QCOMPARE(offline.count(), 1);
        QVERIFY(!rig.worker->timersRunning());
        {
            // Held for this one check and released before the worker is called again.
            ArtNet::ResponderLocker lock;
            QVERIFY(!a->online);
        }
        // Nothing more goes to a lost adapter, and it is reported once.
        rig.worker->ProcessRDMQueue();
        rig.worker->SendDMX();
        QCOMPARE(destroy.count(), 1);
        if (!dmx)
            QCOMPARE(rig.worker->pendingPackets().last().sendID, 5); // the failed entry stays queued
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_USBWorker)
#include "tst_USBWorker.moc"
