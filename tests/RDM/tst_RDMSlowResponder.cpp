// The slow responder and the Art-Net node the late-answer tests put in
// front of the program, checked against E1.20 and Art-Net bytes written by
// hand (checksums summed by hand, 0xCC included): a conversation with one
// responder, request by request, on a clock the test steps.
#include "ArtNetPeerNode.h"
#include "RdmMessage.h"
#include "RdmPids.h"
#include "SlowResponder.h"

#include <QtTest>

using namespace Ostrel::Test;
namespace P = Ostrel::Test::RdmPids;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', ""));
}

constexpr quint64 kUid = 0x7A7000000101ULL;

} // namespace

class tst_RDMSlowResponder : public QObject {
    Q_OBJECT

    qint64 now = 0;
    SlowResponder::Clock clock() { return [this] { return now; }; }

private slots:
    // One responder, one request after the other. Controller 7FF0:00000001,
    // responder 7A70:00000101; GET SOFTWARE_VERSION_LABEL answers ACK_TIMER
    // 0.3 s, GET 0x8001 (a parameter of the maker's own) comes in three parts
    // and answers ACK_TIMER 0.2 s.
    void conversation()
    {
        SlowResponder responder(kUid, clock());
        responder.answerLate(E120::GET_COMMAND, P::SOFTWARE_VERSION_LABEL, 3);
        responder.answerLate(E120::GET_COMMAND, 0x8001, 2);
        responder.answerInParts(0x8001, { hex("a1a1a1a1"), hex("b2b2b2b2"), hex("c3c3c3c3") });
        struct Step {
            const char* name;
            qint64 advanceMs;  // before the request
            const char* request;
            const char* answer; // empty: no answer
        };
        const Step steps[] = {
            { "GET DEVICE_LABEL: ACK with the label", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 05 01 00 0000 20 0082 00 | 03 e9",
                "cc 01 21 7ff0 00000001 7a70 00000101 05 00 00 0000 21 0082 09 536c6f772070656572 | 07 6c" },
            { "GET DEVICE_INFO: 12 slots, personality 1 of 2, address 1", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 0a 01 00 0000 20 0060 00 | 03 cc",
                "cc 01 2b 7ff0 00000001 7a70 00000101 0a 00 00 0000 21 0060 13"
                " 0100 0a12 0101 01020304 000c 01 02 0001 0000 00 | 04 2b" },
            { "SET DMX_START_ADDRESS 510 on 12 slots: NACK DATA_OUT_OF_RANGE", 0,
                "cc 01 1a 7a70 00000101 7ff0 00000001 06 01 00 0000 30 00f0 02 01fe | 05 6b",
                "cc 01 1a 7ff0 00000001 7a70 00000101 06 02 00 0000 31 00f0 02 0006 | 04 74" },
            { "GET SOFTWARE_VERSION_LABEL: ACK_TIMER 0.3 s", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 07 01 00 0000 20 00c0 00 | 04 29",
                "cc 01 1a 7ff0 00000001 7a70 00000101 07 01 00 0000 21 00c0 02 0003 | 04 31" },
            { "GET QUEUED_MESSAGE too early: empty STATUS_MESSAGES", 200,
                "cc 01 19 7a70 00000101 7ff0 00000001 08 01 00 0000 20 0020 01 04 | 03 90",
                "cc 01 18 7ff0 00000001 7a70 00000101 08 00 00 0000 21 0030 00 | 03 9a" },
            { "GET QUEUED_MESSAGE when ready: the label, under the fetch's number", 100,
                "cc 01 19 7a70 00000101 7ff0 00000001 09 01 00 0000 20 0020 01 04 | 03 91",
                "cc 01 1d 7ff0 00000001 7a70 00000101 09 00 00 0000 21 00c0 05 312e322e33 | 05 27" },
            { "GET 0x8001: ACK_TIMER 0.2 s", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 0b 01 00 0000 20 8001 00 | 03 ee",
                "cc 01 1a 7ff0 00000001 7a70 00000101 0b 01 00 0000 21 8001 02 0002 | 03 f5" },
            { "GET SOFTWARE_VERSION_LABEL again: ACK_TIMER, one message ready meanwhile", 200,
                "cc 01 18 7a70 00000101 7ff0 00000001 0c 01 00 0000 20 00c0 00 | 04 2e",
                "cc 01 1a 7ff0 00000001 7a70 00000101 0c 01 01 0000 21 00c0 02 0003 | 04 37" },
            { "fetch: first part of 0x8001, ACK_OVERFLOW", 0,
                "cc 01 19 7a70 00000101 7ff0 00000001 0d 01 00 0000 20 0020 01 04 | 03 95",
                "cc 01 1c 7ff0 00000001 7a70 00000101 0d 03 00 0000 21 8001 04 a1a1a1a1 | 06 7f" },
            { "fetch: second part, the label of the later GET ready and counted", 300,
                "cc 01 19 7a70 00000101 7ff0 00000001 0e 01 00 0000 20 0020 01 04 | 03 96",
                "cc 01 1c 7ff0 00000001 7a70 00000101 0e 03 01 0000 21 8001 04 b2b2b2b2 | 06 c5" },
            { "fetch: last part, ACK", 0,
                "cc 01 19 7a70 00000101 7ff0 00000001 0f 01 00 0000 20 0020 01 04 | 03 97",
                "cc 01 1c 7ff0 00000001 7a70 00000101 0f 00 01 0000 21 8001 04 c3c3c3c3 | 07 07" },
            { "GET_LAST_MESSAGE: the last part again, under this fetch's number", 0,
                "cc 01 19 7a70 00000101 7ff0 00000001 10 01 00 0000 20 0020 01 01 | 03 95",
                "cc 01 1c 7ff0 00000001 7a70 00000101 10 00 01 0000 21 8001 04 c3c3c3c3 | 07 08" },
            { "fetch: the label, nothing more waits", 0,
                "cc 01 19 7a70 00000101 7ff0 00000001 11 01 00 0000 20 0020 01 04 | 03 99",
                "cc 01 1d 7ff0 00000001 7a70 00000101 11 00 00 0000 21 00c0 05 312e322e33 | 05 2f" },
            { "GET QUEUED_MESSAGE without its status type: NACK FORMAT_ERROR", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 12 01 00 0000 20 0020 00 | 03 94",
                "cc 01 1a 7ff0 00000001 7a70 00000101 12 02 00 0000 21 0020 02 0001 | 03 9b" },
            { "GET of a parameter it does not know: NACK UNKNOWN_PID", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 13 01 00 0000 20 8123 00 | 04 19",
                "cc 01 1a 7ff0 00000001 7a70 00000101 13 02 00 0000 21 8123 02 0000 | 04 1f" },
            { "another responder's request: silence", 0,
                "cc 01 18 7a70 00000102 7ff0 00000001 14 01 00 0000 20 0082 00 | 03 f9", "" },
            { "a request with a bad checksum: silence", 0,
                "cc 01 18 7a70 00000101 7ff0 00000001 15 01 00 0000 20 0082 00 | 03 fa", "" },
            { "SET IDENTIFY_DEVICE to all devices: carried out, unanswered", 0,
                "cc 01 19 ffff ffffffff 7ff0 00000001 16 01 00 0000 30 1000 01 01 | 08 a9", "" },
        };
        for (const Step& step : steps) {
            now += step.advanceMs;
            const QByteArray got = responder.answer(hex(step.request), RdmMessage::Framing::Serial);
            QVERIFY2(got == hex(step.answer),
                qPrintable(QStringLiteral("%1: got %2").arg(QLatin1String(step.name), QString::fromLatin1(got.toHex(' ')))));
        }
        QVERIFY(responder.fixture().identify);
        QCOMPARE(responder.fixture().startAddress, quint16(1));
        QCOMPARE(responder.queuedCount(), 0);
        // Every request for it was written down, the broadcast included.
        QCOMPARE(responder.heard().size(), 16);
        QCOMPARE(responder.count(E120::GET_COMMAND, P::QUEUED_MESSAGE), 8);
        // The second GET of the label found the answer to 0x8001 waiting.
        QCOMPARE(responder.heard().at(7).waiting, QVector<quint8>({ 0x0b }));
    }

    // The same message inside ArtRdm: no start code, the checksum still
    // counting it, and the zero byte some senders put after it ignored.
    void artRdmFraming()
    {
        SlowResponder responder(kUid, clock());
        const QByteArray got = responder.answer(
            hex("01 18 7a70 00000101 7ff0 00000001 05 01 00 0000 20 0082 00 | 03 e9 | 00"), RdmMessage::Framing::ArtRdm);
        QCOMPARE(got, hex("01 21 7ff0 00000001 7a70 00000101 05 00 00 0000 21 0082 09 536c6f772070656572 | 07 6c"));
    }

    // The node: its table of devices and an ArtRdm answered back, as Art-Net
    // lays them out; the poll reply announces one RDM output port.
    void node()
    {
        SlowResponder responder(kUid, clock());
        ArtNetPeerNode node(QHostAddress(QStringLiteral("10.77.0.2")), hex("02000a4d0002"), 0x0001);
        node.addResponder(&responder);

        const QVector<QByteArray> reply = node.receive(hex("4172742d4e657400 0020 000e 00 00"));
        QCOMPARE(reply.size(), 1);
        QCOMPARE(reply.first().size(), 239);
        QCOMPARE(reply.first().mid(8, 2), hex("0021"));         // OpPollReply
        QCOMPARE(reply.first().mid(10, 4), hex("0a4d0002"));    // IP address
        QCOMPARE(quint8(reply.first().at(23)) & 0x02, 0x02);    // Status1: RDM capable
        QCOMPARE(reply.first().mid(172, 2), hex("0001"));       // one port
        QCOMPARE(quint8(reply.first().at(174)), quint8(0x80));  // it outputs DMX512
        QCOMPARE(quint8(reply.first().at(190)), quint8(0x01));  // SwOut: universe 1
        QCOMPARE(reply.first().mid(201, 6), hex("02000a4d0002")); // MAC

        const QVector<QByteArray> table
            = node.receive(hex("4172742d4e657400 0080 000e 00 00 00000000000000 00 00 01 01") + QByteArray(31, '\0'));
        QCOMPARE(table,
            QVector<QByteArray> { hex("4172742d4e657400 0081 000e 01 01 000000000000 01 00 00 01 0001 00 01 7a7000000101") });

        const QVector<QByteArray> answered = node.receive(hex("4172742d4e657400 0083 000e 01 00 00000000000000 00 00 01"
                                                              "01 18 7a70 00000101 7ff0 00000001 05 01 00 0000 20 0082 00 | 03 e9 | 00"));
        QCOMPARE(answered,
            QVector<QByteArray> { hex("4172742d4e657400 0083 000e 01 00 00000000000000 00 00 01"
                                      "01 21 7ff0 00000001 7a70 00000101 05 00 00 0000 21 0082 09 536c6f772070656572 | 07 6c") });
        // A table request for a port it does not have, and an ArtRdm for it.
        QVERIFY(node.receive(hex("4172742d4e657400 0080 000e 00 00 00000000000000 00 00 01 02") + QByteArray(31, '\0')).isEmpty());
        QVERIFY(node.receive(hex("4172742d4e657400 0083 000e 01 00 00000000000000 00 00 02"
                                 "01 18 7a70 00000101 7ff0 00000001 05 01 00 0000 20 0082 00 | 03 e9"))
                    .isEmpty());
        QCOMPARE(node.strayRdmRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_RDMSlowResponder)
#include "tst_RDMSlowResponder.moc"
