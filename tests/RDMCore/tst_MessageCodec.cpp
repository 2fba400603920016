// The one codec of the E1.20 GET/SET message, as both roads carry it (from
// the sub-start code on): requests against bytes written by hand, and
// responses accepted or refused with their fault, every prefix and noise
// read without reading past the end.
#include "ByteList.h"
#include "RDMCore/MessageCodec.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Ostrel;
using Ostrel::Test::hex;
using Ostrel::RDMCore::MessageFault;
using Ostrel::RDMCore::SentRequest;
using Ostrel::RDMCore::Uid;

// QTest keeps each table cell in a QVariant, so the enum must be known to Qt's meta-type system
// before addColumn<MessageFault> and QFETCH can use it. The macro specialises a template of Qt's,
// which is why it stands at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Ostrel::RDMCore::MessageFault)

namespace {

// E1.20's checksum, summed here on its own: the start code 0xCC (not in
// the message) plus every byte from the sub-start code on.
QByteArray withChecksum(QByteArray message)
{
    int sum = 0xCC;
    // The cast to quint8 matters where char is signed: a byte such as 0xF0 would otherwise lower
    // the sum. qAsConst keeps the loop from detaching the array.
    for (char c : qAsConst(message))
        sum += quint8(c);
    // High byte first, and only the low 16 bits. For the GET DEVICE_INFO row below the sum is 1349
    // = 0x0545, so 05 45 is appended.
    message.append(char((sum >> 8) & 0xFF));
    message.append(char(sum & 0xFF));
    return message;
}

// encodeRequest is never handed a source UID, so these bytes have to equal the one the codec puts
// in by itself. Responses are addressed to it unless a row says otherwise.
const QByteArray kController = hex("7FF0 00000001");
const QByteArray kResponder = hex("7A70 FFFFFF01");

// A response from kResponder: header, then `data`, then the checksum.
QByteArray response(int transaction, int type, int count, int commandClass, int pid, const QByteArray& data,
    const QByteArray& destination = kController)
{
    QByteArray m;
    // The length counts the start code although the message leaves it out: 23 header bytes here
    // plus that one make 24. With the five bytes of "Dimmr" the field is 29, while the array ends
    // up 30 bytes long, checksum included.
    m += Test::bytes({ 0x01, 24 + data.size() });     // 0  sub-start code, message length
    m += destination;                                 // 2  destination UID
    m += kResponder;                                  // 8  source UID
    m += Test::bytes({ transaction, type, count });   // 14 transaction, response type, message count
    m += hex("0000");                                 // 17 sub-device
    m += Test::bytes({ commandClass });               // 19 command class
    m += Test::be16(pid);                             // 20 PID
    m += Test::bytes({ data.size() });                // 22 PDL
    // The sum has to come last, since it covers the header and the data.
    return withChecksum(m + data);                    // 23 parameter data, checksum
}

} // namespace

// QtTest runs requests() and responses() once per row of the _data slot of the same name;
// everyPrefixAndNoise() has no table and runs once.
class tst_MessageCodec : public QObject {
    Q_OBJECT

private slots:
    void requests_data()
    {
        // requests() fetches these columns by name and type, and each row must stream its values
        // in this order. An empty `expected` means the encoder has to refuse the request.
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("transaction");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("GET DEVICE_INFO") << hex("123456789ABC") << 0x20 << 0x0060 << QByteArray() << 5
                                         << withChecksum(hex("01 18")   // sub-start, length 24
                                                + hex("123456789ABC")   // destination UID
                                                + kController            // source UID
                                                + hex("05 01 00 0000")  // transaction, port 1, count, sub-device
                                                + hex("20 0060 00"));   // GET_COMMAND, PID, PDL 0
        QTest::newRow("GET PARAMETER_DESCRIPTION keeps data order")
            << hex("7A7000000001") << 0x20 << 0x0051 << hex("8001") << 9
            << withChecksum(hex("01 1A") + hex("7A7000000001") + kController + hex("09 01 00 0000") + hex("20 0051 02")
                   + hex("8001"));
        // Transaction 200 is 0xC8, above 127, so a signed byte on the way would show in the output
        // or the checksum.
        QTest::newRow("SET DMX_START_ADDRESS") << hex("7A7000000001") << 0x30 << 0x00F0 << hex("0005") << 200
                                               << withChecksum(hex("01 1A") + hex("7A7000000001") + kController
                                                      + hex("C8 01 00 0000") + hex("30 00F0 02") + hex("0005"));
        QTest::newRow("DISC_UN_MUTE to all") << hex("FFFFFFFFFFFF") << 0x10 << 0x0003 << QByteArray() << 0
                                             << withChecksum(hex("01 18") + hex("FFFFFFFFFFFF") + kController
                                                    + hex("00 01 00 0000") + hex("10 0003 00"));
        // 24 + 231 = 255, the highest value the one-byte length field can hold (0xFF); the PDL is
        // then 0xE7.
        QTest::newRow("231 bytes: the largest message")
            << hex("7A7000000001") << 0x30 << 0x8000 << QByteArray(231, 'x') << 1
            << withChecksum(hex("01 FF") + hex("7A7000000001") + kController + hex("01 01 00 0000") + hex("30 8000 E7")
                   + QByteArray(231, 'x'));
        // One byte more would need a length of 256, which does not fit in the field, so the result
        // must be empty rather than a wrapped length.
        QTest::newRow("232 bytes cannot be framed")
            << hex("7A7000000001") << 0x30 << 0x8000 << QByteArray(232, 'x') << 1 << QByteArray();
    }
    void requests()
    {
        QFETCH(QByteArray, destination);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        QFETCH(QByteArray, data);
        QFETCH(int, transaction);
        QFETCH(QByteArray, expected);
        // The UID is dereferenced unchecked, so every row must supply six bytes that fromBytes
        // accepts.
        const SentRequest request { *Uid::fromBytes(destination), quint8(commandClass), quint16(pid), data,
            quint8(transaction) };
        const QByteArray message = RDMCore::encodeRequest(request);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(message.toHex(' '), expected.toHex(' '));
        // 25 is the 23 header bytes plus the two of the checksum. The refused row is left out, as
        // its result has no size to match.
        if (!expected.isEmpty())
            QCOMPARE(message.size(), 25 + data.size());
    }

    void responses_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<MessageFault>("fault");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("data");

        // The intact message, 30 bytes long, from which the damaged rows further down are made.
        const QByteArray label = response(7, 0x00, 0, 0x21, 0x0082, QByteArray("Dimmr"));
        QTest::newRow("ACK to GET DEVICE_LABEL") << label << MessageFault::None << 0 << 0 << 0x21 << 0x0082 << QByteArray("Dimmr");
        // The end of the message comes from its own length field, so what follows must change
        // neither the verdict nor the data.
        QTest::newRow("bytes after the checksum") << label + hex("0000") << MessageFault::None << 0 << 0 << 0x21 << 0x0082
                                                  << QByteArray("Dimmr");
        QTest::newRow("NACK_REASON with its reason, two more queued")
            << response(7, 0x02, 2, 0x31, 0x00F0, hex("0006")) << MessageFault::None << 2 << 2 << 0x31 << 0x00F0
            << hex("0006");
        QTest::newRow("ACK without data to SET")
            << response(3, 0x00, 0, 0x31, 0x00F0, QByteArray()) << MessageFault::None << 0 << 0 << 0x31 << 0x00F0
            << QByteArray();
        QTest::newRow("ACK_TIMER with its estimate")
            << response(9, 0x01, 0, 0x31, 0x00F0, hex("0003")) << MessageFault::None << 1 << 0 << 0x31 << 0x00F0
            << hex("0003");
        // Nothing more is judged here: what it answers is the decision's.
        QTest::newRow("response type 7") << response(9, 0x07, 0, 0x21, 0x0060, QByteArray()) << MessageFault::None << 7
                                         << 0 << 0x21 << 0x0060 << QByteArray();

        // The estimate is a 16-bit value. The checksum here is right, so the fault can only come
        // from the missing byte.
        QTest::newRow("ACK_TIMER with one byte of estimate")
            << response(9, 0x01, 0, 0x21, 0x0060, hex("05")) << MessageFault::ShortAckTimer << 0 << 0 << 0 << 0
            << QByteArray();
        QTest::newRow("ACK_TIMER without data")
            << response(9, 0x01, 0, 0x31, 0x00F0, QByteArray()) << MessageFault::ShortAckTimer << 0 << 0 << 0 << 0
            << QByteArray();
        QByteArray badSum = label;
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x01);
        QTest::newRow("checksum one off") << badSum << MessageFault::BadChecksum << 0 << 0 << 0 << 0 << QByteArray();
        QByteArray flipped = label;
        // Index 23 is the first data byte, the 'D' of the label.
        flipped[23] = 'X'; // data changed, checksum not
        QTest::newRow("data changed under the checksum") << flipped << MessageFault::BadChecksum << 0 << 0 << 0 << 0
                                                         << QByteArray();
        QByteArray badLength = label;
        // The true length is 29. Claiming 30 also spoils the checksum and asks for one byte more
        // than there is, so this row pins the order too: length against PDL is judged before
        // either of those.
        badLength[1] = char(30);
        QTest::newRow("message length not 24 + PDL") << badLength << MessageFault::BadMessageLength << 0 << 0 << 0 << 0
                                                     << QByteArray();
        QTest::newRow("checksum cut off") << label.left(label.size() - 2) << MessageFault::Truncated << 0 << 0 << 0 << 0
                                          << QByteArray();
        QTest::newRow("one byte short") << label.left(label.size() - 1) << MessageFault::Truncated << 0 << 0 << 0 << 0
                                        << QByteArray();
        // Indexes 0 to 21 are present; the PDL would be at 22.
        QTest::newRow("22 bytes: no PDL") << label.left(22) << MessageFault::TooShort << 0 << 0 << 0 << 0 << QByteArray();
        QTest::newRow("empty") << QByteArray() << MessageFault::TooShort << 0 << 0 << 0 << 0 << QByteArray();
        // The checksum is computed over the foreign address and therefore holds, leaving the
        // destination as the sole fault.
        QTest::newRow("to another controller")
            << response(7, 0x00, 0, 0x21, 0x0082, QByteArray("Dimmr"), hex("010203040506"))
            << MessageFault::WrongDestination << 0 << 0 << 0 << 0 << QByteArray();
    }
    void responses()
    {
        QFETCH(QByteArray, message);
        QFETCH(MessageFault, fault);
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        QFETCH(QByteArray, data);
        // Starts as a fault on purpose: a successful decode must write None itself, or the
        // comparison below fails.
        MessageFault got = MessageFault::TooShort;
        const auto decoded = RDMCore::decodeResponse(message, &got);
        QCOMPARE(got, fault);
        QCOMPARE(decoded.has_value(), fault == MessageFault::None);
        // Each fault in the table, None included, must have a text that is not empty.
        QVERIFY(QByteArray(RDMCore::faultText(got)).size() > 0);
        // Refused rows end here, so the zeros in their remaining columns are placeholders that are
        // never compared.
        if (!decoded)
            return;
        QCOMPARE(decoded->responder, *Uid::fromBytes(kResponder));
        QCOMPARE(int(decoded->responseType), type);
        QCOMPARE(int(decoded->messageCount), count);
        QCOMPARE(int(decoded->commandClass), commandClass);
        QCOMPARE(int(decoded->pid), pid);
        QCOMPARE(decoded->data, data);
    }

    // Every prefix of a response and random bytes: refused or read, never
    // read past their end (the sanitizers watch).
    void everyPrefixAndNoise()
    {
        // An ACK_TIMER with its full estimate, 27 bytes, so the cuts also pass through the part
        // that type needs.
        const QByteArray full = response(7, 0x01, 0, 0x21, 0x0060, hex("000A"));
        for (int n = 0; n <= full.size(); ++n) {
            const QByteArray cut(full.constData(), n); // a detached copy of exactly n bytes
            // Only the uncut message, the last round of the loop, may decode.
            QCOMPARE(RDMCore::decodeResponse(cut).has_value(), n == full.size());
        }
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        QRandomGenerator rng(6454);
        for (int i = 0; i < 4000; ++i) {
            // Sizes run from 0 to 299, so empty input and input beyond the largest message both
            // occur.
            QByteArray noise(int(rng.bounded(300)), '\0');
            for (char& c : noise)
                c = char(rng.bounded(256));
            // Pure noise would nearly always fail at the length or the destination. Every second
            // message that is long enough gets both put right, so the decoder goes on to use a
            // random PDL. A PDL of 10 gives length 34; above 231 the byte wraps and the two
            // disagree again. The size check keeps index 22 and the replaced bytes inside the
            // array.
            if (noise.size() > 23 && i % 2) {
                noise[1] = char(24 + quint8(noise.at(22)));
                noise.replace(2, 6, kController);
            }
            const auto decoded = RDMCore::decodeResponse(noise);
            if (decoded)
                QVERIFY(decoded->data.size() <= noise.size());
        }
    }
};

// The codec needs no window system, so the test runs on a QCoreApplication. The moc output is
// included after it because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_MessageCodec)
#include "tst_MessageCodec.moc"
