// The RDM message on the serial line: request frames (the start code, then
// the one message codec's bytes) against bytes written by hand from E1.20,
// the discovery branch data, the discovery reply check, and where a
// response begins among the bytes read.
#include "ByteList.h"
#include "ArtNet/ArtNetPacket.h"
#include "RDMCore/MessageCodec.h"
#include "SimulatedBus.h"
#include "USB/RdmFrame.h"
#include "USB/USBWorker.h"

#include <QtTest>

using namespace Ostrel;
using Ostrel::Test::hex;
namespace F = Ostrel::USB::RdmFrame;
using Ostrel::Test::SimulatedBus;
using Ostrel::USB::USBWorker;

namespace {

// E1.20 checksum appended to a frame written out by hand.
QByteArray withChecksum(QByteArray frame)
{
    // The sum starts at zero, takes in each byte passed, the start code included, and wraps at 16
    // bits. Without the cast to quint8 a byte such as 0xCC would be added as a negative number
    // where char is signed, and the high half of the sum would come out wrong.
    quint16 sum = 0;
    for (char c : qAsConst(frame))
        sum = quint16(sum + quint8(c));
    // High byte first, like the other multi-byte fields of the frame.
    frame.append(char(sum >> 8));
    frame.append(char(sum & 0xFF));
    return frame;
}

// Read at run time: the controller UID is another file's global.
QByteArray controller()
{
    return ArtNet::RMD_CONTROLLET_UD;
}

} // namespace

// Each test here is a pair: the _data slot fills a table and Qt Test then runs the slot of the
// same name once per row. The column names and types must match the QFETCH lines, or the run
// aborts.
class tst_RdmFrame : public QObject {
    Q_OBJECT

private slots:
    // The frame is the start code and then the message (its fields are
    // the codec's, tst_MessageCodec): the worker's builder as the line
    // sends it.
    void requestFrames_data()
    {
        QTest::addColumn<QByteArray>("dest");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("transaction");
        QTest::addColumn<QByteArray>("expected");

        // The length 0x18 is 24: 3 bytes up to and including the length itself, 12 for the two
        // UIDs, 5 from transaction to sub-device, 4 from command class to PDL. The two checksum
        // bytes are not counted, so the whole frame has 26.
        QTest::newRow("GET DEVICE_INFO") << hex("123456789ABC") << 0x20 << 0x0060 << QByteArray() << 5
                                         << withChecksum(hex("CC 01 18")      // start code, sub-start, length 24
                                                + hex("123456789ABC")         // destination UID
                                                + controller()                 // source UID
                                                + hex("05 01 00 0000")        // transaction, port 1, count, sub-device
                                                + hex("20 0060 00"));         // GET_COMMAND, PID, PDL 0
        // The message length is a single byte holding 24 plus the data size. 231 data bytes give
        // 255, the largest it can hold; 232 would need 256, so the builder returns an empty array.
        QTest::newRow("232 bytes cannot be framed") << hex("7A7000000001") << 0x30 << 0x8000 << QByteArray(232, 'x') << 1
                                                    << QByteArray();
        QTest::newRow("short UID cannot be framed") << hex("7A70") << 0x20 << 0x0060 << QByteArray() << 1 << QByteArray();
        // The seventh byte, DE, is dropped, and the result equals the frame of the first row.
        QTest::newRow("long UID: its first six bytes") << hex("123456789ABC DE") << 0x20 << 0x0060 << QByteArray() << 5
                                                       << withChecksum(hex("CC 01 18") + hex("123456789ABC") + controller()
                                                              + hex("05 01 00 0000") + hex("20 0060 00"));
    }
    void requestFrames()
    {
        QFETCH(QByteArray, dest);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        QFETCH(QByteArray, data);
        QFETCH(int, transaction);
        QFETCH(QByteArray, expected);
        // Both pointers are null and the worker is const and not started, so building a frame must
        // work without a device behind it.
        const USBWorker worker(nullptr, USB::SerialAPI::SerialPort(), nullptr);
        const QByteArray frame = worker.RDMPacketCreator(dest, quint8(commandClass), quint16(pid), data, quint8(transaction));
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
        // 26 is the 24 bytes of header and the two of checksum. The seven-byte UID row passes this
        // as well, since its extra byte does not lengthen the frame.
        if (!expected.isEmpty())
            QCOMPARE(frame.size(), 26 + data.size());
    }

    void copyBranch_data()
    {
        QTest::addColumn<quint64>("lower");
        QTest::addColumn<quint64>("upper");
        QTest::addColumn<QByteArray>("expected");
        // The bounds are 48-bit numbers, each written as six bytes with the highest first, lower
        // bound before upper. The top is FFFFFFFFFFFE because the value after it is the broadcast
        // UID.
        QTest::newRow("whole space") << quint64(0) << quint64(0xFFFFFFFFFFFE) << hex("000000000000 FFFFFFFFFFFE");
        QTest::newRow("one UID") << quint64(0x7A70FFFFFF00) << quint64(0x7A70FFFFFF00)
                                 << hex("7A70FFFFFF00 7A70FFFFFF00");
        QTest::newRow("upper half") << quint64(0x800000000000) << quint64(0xFFFFFFFFFFFE) << hex("800000000000 FFFFFFFFFFFE");
    }
    void copyBranch()
    {
        QFETCH(quint64, lower);
        QFETCH(quint64, upper);
        QFETCH(QByteArray, expected);
        USBWorker::RDMBranch branch;
        branch.lower = lower;
        branch.upper = upper;
        QCOMPARE(USBWorker::CopyBranch(branch).toHex(' '), expected.toHex(' '));
    }

    void discoveryReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("uid");

        const quint64 uid = 0x7A70FFFFFF05;
        // 24 bytes: seven of preamble, the separator at index 7, twelve for the UID and four for
        // the checksum. The rows below cut and patch it by these positions.
        const QByteArray full = SimulatedBus::encodeDiscoveryReply(uid, 7);
        QTest::newRow("seven 0xFE, separator, 16 bytes") << full << true << hex("7A70FFFFFF05");
        // With p at 0 the reply opens directly with the separator, and it still has to be
        // accepted.
        for (int p = 0; p < 7; ++p)
            QTest::newRow(qPrintable(QStringLiteral("preamble of %1").arg(p)))
                << SimulatedBus::encodeDiscoveryReply(uid, p) << true << hex("7A70FFFFFF05");
        QByteArray ff = SimulatedBus::encodeDiscoveryReply(uid, 1);
        ff[0] = char(0xFF);
        QTest::newRow("0xFF as its only preamble byte") << ff << true << hex("7A70FFFFFF05");
        QTest::newRow("extreme UID 0") << SimulatedBus::encodeDiscoveryReply(0, 7) << true << hex("000000000000");
        QTest::newRow("extreme UID FFFFFFFFFFFE") << SimulatedBus::encodeDiscoveryReply(0xFFFFFFFFFFFE, 7) << true
                                                  << hex("FFFFFFFFFFFE");
        // The same reply with its checksum encoding the sum plus one.
        QByteArray offByOne = full.left(full.size() - 4);
        // Bytes 8 to 19 are the encoded UID, and the checksum is the sum of these twelve bytes as
        // sent, not of the six decoded ones. The four bytes left off above are the checksum to be
        // replaced.
        quint16 sum = 0;
        for (int i = 8; i < 20; ++i)
            sum = quint16(sum + quint8(full.at(i)));
        ++sum;
        for (quint8 half : { quint8(sum >> 8), quint8(sum & 0xFF) }) {
            // A byte travels twice, once with the bits of 0xAA set and once with those of 0x55,
            // and the AND of the two gives it back: 0x12 becomes 0xBA and 0x57, and 0xBA & 0x57 is
            // 0x12 again.
            offByOne.append(char(half | 0xAA));
            offByOne.append(char(half | 0x55));
        }
        QTest::newRow("checksum one off") << offByOne << false << QByteArray();
        QTest::newRow("one byte short") << full.left(full.size() - 1) << false << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
        QTest::newRow("starts with noise") << hex("12") + full << false << QByteArray();
        // The reply already has seven preamble bytes, so two more make nine, which is refused
        // although the rest is intact.
        QTest::newRow("nine preamble bytes") << QByteArray(2, char(0xFE)) + full << false << QByteArray();
        QTest::newRow("separator only") << hex("FE AA") << false << QByteArray();
    }
    void discoveryReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QFETCH(QByteArray, uid);
        // VerifyRDMPacket changes the array it is given, so it works on a copy and the original
        // stays for the size check at the end.
        QByteArray consumed = reply;
        QCOMPARE(USBWorker::VerifyRDMPacket(consumed), valid);
        if (valid) {
            // On success the preamble and separator are gone and the 12 UID and 4 checksum bytes
            // remain, which is the form decodeDiscoveryUID takes.
            QCOMPARE(consumed.size(), 16);
            QCOMPARE(F::decodeDiscoveryUID(consumed).toHex(), uid.toHex());
        }
        // Holds for refused replies too: the check may drop bytes but not add them.
        QVERIFY(consumed.size() <= reply.size());
    }

    void encoderMatchesResponders()
    {
        // Two separate encoders must agree byte for byte, at both ends of the UID space and at a
        // value whose six bytes all differ.
        for (quint64 uid : { quint64(0), quint64(0x123456789ABC), quint64(0xFFFFFFFFFFFE) })
            QCOMPARE(F::encodeDiscoveryReply(F::uidFromNumber(uid), 7), SimulatedBus::encodeDiscoveryReply(uid, 7));
    }

    void responses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("data");

        // 28 bytes: 24 of header, two of data, two of checksum. The rows below spoil one aspect of
        // it at a time.
        const QByteArray ack = SimulatedBus::responseFrame(0x7A7000000001, controller(), 5, 0x00, 0x21, 0x0060, hex("0100"));
        QTest::newRow("ACK") << ack << int(RDMCore::MessageFault::None) << hex("0100");
        QTest::newRow("after a break read as 0x00") << hex("00 00") + ack << int(RDMCore::MessageFault::None) << hex("0100");
        QTest::newRow("start code lost") << ack.mid(1) << int(RDMCore::MessageFault::None) << hex("0100");
        QTest::newRow("trailing noise ignored") << ack + hex("FF") << int(RDMCore::MessageFault::None) << hex("0100");
        // Ten bytes do not even hold the fixed header, hence TooShort; the next row has the header
        // but not all that its length announces, hence Truncated.
        QTest::newRow("ten bytes") << ack.left(10) << int(RDMCore::MessageFault::TooShort) << QByteArray();
        QTest::newRow("one byte short") << ack.left(ack.size() - 1) << int(RDMCore::MessageFault::Truncated) << QByteArray();
        QByteArray longPdl = ack;
        // Byte 23 is the PDL and byte 2 the message length. Both are raised together, to 40 and
        // 64, so that they still agree and the missing bytes are the fault reported.
        longPdl[23] = char(40);
        longPdl[2] = char(24 + 40);
        QTest::newRow("PDL claims more than arrived") << longPdl << int(RDMCore::MessageFault::Truncated) << QByteArray();
        QByteArray badLength = ack;
        // With a PDL of 2 the length should be 26. A length of 30 also claims more than arrived,
        // yet the disagreement is what has to be reported.
        badLength[2] = char(30);
        QTest::newRow("message length not 24 + PDL") << badLength << int(RDMCore::MessageFault::BadMessageLength) << QByteArray();
        QByteArray badSum = ack;
        // Flipping the lowest bit keeps every length intact, so only the checksum can give the
        // frame away.
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x01);
        QTest::newRow("bad checksum") << badSum << int(RDMCore::MessageFault::BadChecksum) << QByteArray();
        QTest::newRow("to another controller")
            << SimulatedBus::responseFrame(0x7A7000000001, hex("010203040506"), 5, 0x00, 0x21, 0x0060, hex("0100"))
            << int(RDMCore::MessageFault::WrongDestination) << QByteArray();
    }
    void responses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fault);
        QFETCH(QByteArray, data);
        RDMCore::MessageFault why = RDMCore::MessageFault::None;
        const auto reply = F::readResponse(bytes, &why);
        QCOMPARE(int(why), fault);
        // A message is returned exactly when the fault is None, so a caller may test either.
        QCOMPARE(reply.has_value(), fault == int(RDMCore::MessageFault::None));
        if (reply) {
            QCOMPARE(reply->responder.toBytes(), hex("7A7000000001"));
            QCOMPARE(reply->pid, quint16(0x0060));
            QCOMPARE(reply->transactionNumber, quint8(5));
            QCOMPARE(reply->commandClass, quint8(0x21));
            QCOMPARE(reply->data, data);
        }
    }
};

// The guiless main creates a QCoreApplication only, so no display is needed. The include below it
// is required because a Q_OBJECT class defined in a .cpp file needs its moc output compiled in the
// same place.
QTEST_GUILESS_MAIN(tst_RdmFrame)
#include "tst_RdmFrame.moc"
