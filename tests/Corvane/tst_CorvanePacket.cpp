// The node family's datagrams byte for byte: what we write, and which poll
// replies pass the header checks.
#include "Corvane/CorvanePacket.h"
#include "Log/Log.h"

#include <QtTest>

using Ostrel::Corvane::CorvanePacket;

// Checks the static functions of CorvanePacket on byte arrays alone, without sockets. The builders
// for poll, identify, command and configuration write are compared with packets spelled out by
// hand in hex, so a moved field or a changed byte order shows up as a difference. In the other
// direction, replyHeader assembles datagrams for readPollReply, which either rejects them or
// returns version, type and sender address. Both sides are turned into spaced hex before
// comparison, which makes a failure readable byte by byte.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// Spaces are skipped by fromHex, so the double spaces in the command rows serve just to set the
// fields apart.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A header as a node sends it; every field given by hand.
QByteArray replyHeader(const char* magic, const char* opcode, const char* version, const char* type)
{
    // The parts add up to 8 + 2 + 2 + 6 + 6 + 2 + 2 = 28 bytes. Numbers are little-endian: AC 02
    // is 0x02AC, or 684. That length stays the same when no block follows, so the accepted
    // header-only rows also show that it is not held against the real size.
    return hex(magic)                 // 0: magic
        + hex(opcode)                 // 8: opcode
        + hex(version)                // 10: protocol version
        + hex("00 50 C2 11 22 33")    // 12: sender MAC
        + hex("FF FF FF FF FF FF")    // 18: target MAC
        + hex("AC 02")                // 24: payload length
        + hex(type);                  // 26: device type
}

const char* const kCorvane = "43 6F 72 76 61 6E 65 00"; // "Corvane\0"
// readPollReply accepts this magic as well as the first one, while the packets we build are
// expected to carry "Corvane".
const char* const kCorvan2 = "43 6F 72 76 61 6E 32 00"; // "Corvan2\0"

} // namespace

class tst_CorvanePacket : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    void pollRequest()
    {
        const QByteArray expected = hex("43 6F 72 76 61 6E 65 00") // "Corvane\0"
            + hex("00 30")                                          // opcode 0x3000
            + hex("04 00")                                          // protocol version 4
            + hex("00 00 00 00 00 00")                              // sender MAC
            + hex("FF FF FF FF FF FF")                              // every node
            + hex("0A 00")                                          // payload length 10
            + hex("00 00");                                         // device type 0
        QCOMPARE(CorvanePacket::pollRequest().toHex(' '), expected.toHex(' '));
    }

    void identifyRequest_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QByteArray>("atOffset26");
        QTest::newRow("ordinary") << hex("00 50 C2 11 22 33") << hex("00 50 C2 11 22 33");
        // Bytes from 0x80 up are negative where char is signed; this row shows that they pass
        // through unaltered.
        QTest::newRow("first byte 0x80 or above") << hex("80 FF 01 02 03 04") << hex("80 FF 01 02 03 04");
        // Padding and cutting keep the address at six bytes, so the reserved bytes after it stay
        // at offset 32 whatever length is passed in.
        QTest::newRow("short MAC zero-padded") << hex("0A 0B") << hex("0A 0B 00 00 00 00");
        QTest::newRow("long MAC cut") << hex("01 02 03 04 05 06 07 08") << hex("01 02 03 04 05 06");
        QTest::newRow("no MAC") << QByteArray() << hex("00 00 00 00 00 00");
    }
    void identifyRequest()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QByteArray, atOffset26);
        // Identical to the poll up to offset 26. There the poll has its device type and ends at 28
        // bytes, while this packet has the node's address and runs to 38.
        const QByteArray expected = hex(kCorvane) // magic
            + hex("00 30")                        // opcode 0x3000, shared with the poll
            + hex("04 00")                        // protocol version
            + hex("00 00 00 00 00 00")            // sender MAC
            + hex("FF FF FF FF FF FF")            // every node
            + hex("0A 00")                        // payload length 10
            + atOffset26                          // 26: the node's MAC
            + hex("00 00 00 00 00 00");           // 32: reserved
        QCOMPARE(CorvanePacket::identifyRequest(mac).toHex(' '), expected.toHex(' '));
    }

    void command_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QByteArray>("tail"); // offsets 18 to 31
        QTest::newRow("reset config of a 416")
            << hex("00 50 C2 11 22 33") << 3 << 4 << 0
            << hex("00 50 C2 11 22 33  04 00  03 00  04 00  00 00");
        QTest::newRow("unknown node: type 0")
            << hex("0A 0B 0C 0D 0E 0F") << 0 << 4 << 0
            << hex("0A 0B 0C 0D 0E 0F  04 00  00 00  04 00  00 00");
        // Each number has two different bytes, so a swapped order or a lost high byte would show:
        // 0x1234 must travel as 34 12. 0xABCD also exceeds the signed 16-bit range.
        QTest::newRow("numbers little-endian")
            << hex("01 02 03 04 05 06") << 0x0180 << 0x1234 << 0xABCD
            << hex("01 02 03 04 05 06  04 00  80 01  34 12  CD AB");
    }
    void command()
    {
        QFETCH(QByteArray, mac);
        QFETCH(int, type);
        QFETCH(int, command);
        QFETCH(int, argument);
        QFETCH(QByteArray, tail);
        const QByteArray expected = hex(kCorvane) // magic
            + hex("01 40")                        // opcode 0x4001
            + hex("04 00")                        // protocol version
            + hex("00 00 00 00 00 00")            // sender MAC
            + tail;                               // target MAC, length 4, type, command, argument
        // The table holds plain int values, narrowed here to the 16-bit fields of the packet.
        QCOMPARE(CorvanePacket::command(mac, quint16(type), quint16(command), quint16(argument)).toHex(' '),
            expected.toHex(' '));
    }

    void configWrite_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("carried");
        QByteArray counting;
        // Steps of 7 make neighbouring bytes differ and run through all 256 values before
        // repeating, so a block copied from a slightly wrong position would not match.
        for (int i = 0; i < 1024; ++i)
            counting.append(char(i * 7));
        QTest::newRow("1024-byte block: first 512 travel") << counting << counting.left(512);
        // 3 + 509 bytes give 512: the packet size does not depend on how much block there is, and
        // even an empty block yields a full packet of zeros.
        QTest::newRow("short block zero-padded") << hex("01 02 03") << hex("01 02 03") + QByteArray(509, '\0');
        QTest::newRow("no block") << QByteArray() << QByteArray(512, '\0');
    }
    void configWrite()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, carried);
        const QByteArray expected = hex(kCorvane) // magic
            + hex("01 30")                        // opcode 0x3001
            + hex("04 00")                        // protocol version
            + hex("00 00 00 00 00 00")            // sender MAC
            + hex("00 50 C2 AA BB CC")            // the node
            + hex("00 02")                        // payload length 512
            + hex("09 00")                        // device type 9
            + carried;                            // 28: the block
        const QByteArray packet = CorvanePacket::configWrite(hex("00 50 C2 AA BB CC"), 9, block);
        // 28 header bytes plus 512 of the block.
        QCOMPARE(packet.size(), 540);
        QCOMPARE(packet.toHex(' '), expected.toHex(' '));
    }

    void readPollReply_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("type");

        QTest::newRow("Corvane") << replyHeader(kCorvane, "10 30", "04 00", "03 00") << true << 4 << 3;
        QTest::newRow("Corvan2") << replyHeader(kCorvan2, "10 30", "04 00", "03 00") << true << 4 << 3;
        QTest::newRow("version 5") << replyHeader(kCorvane, "10 30", "05 00", "06 00") << true << 5 << 6;
        // Both version bytes are read as one little-endian number: 04 01 is 0x0104, or 260, which
        // passes because it is not below 4.
        QTest::newRow("version 0x0104") << replyHeader(kCorvane, "10 30", "04 01", "06 00") << true << 0x0104 << 6;
        // The type comes from byte 26 alone; read as two bytes, 07 99 would give 0x9907 instead of
        // 7.
        QTest::newRow("byte 27 not read") << replyHeader(kCorvane, "10 30", "04 00", "07 99") << true << 4 << 7;
        QTest::newRow("header alone is enough") << replyHeader(kCorvane, "10 30", "04 00", "0A 00") << true << 4 << 10;
        QTest::newRow("with a block after it")
            << replyHeader(kCorvane, "10 30", "04 00", "03 00") + QByteArray(684, '\x55') << true << 4 << 3;

        // One below the lowest version accepted here, 4. In the rejected rows the two last columns
        // are fillers, since the test returns before comparing them.
        QTest::newRow("version 3") << replyHeader(kCorvane, "10 30", "03 00", "03 00") << false << 0 << 0;
        QTest::newRow("version 0") << replyHeader(kCorvane, "10 30", "00 00", "03 00") << false << 0 << 0;
        QTest::newRow("eighth magic byte not zero")
            << replyHeader("43 6F 72 76 61 6E 65 21", "10 30", "04 00", "03 00") << false << 0 << 0;
        QTest::newRow("lower-case magic")
            << replyHeader("63 6F 72 76 61 6E 65 00", "10 30", "04 00", "03 00") << false << 0 << 0;
        QTest::newRow("Corvan3") << replyHeader("43 6F 72 76 61 6E 33 00", "10 30", "04 00", "03 00") << false << 0 << 0;
        // Polls go out as broadcasts, so this opcode must not be mistaken for a reply.
        QTest::newRow("our own poll") << replyHeader(kCorvane, "00 30", "04 00", "03 00") << false << 0 << 0;
        QTest::newRow("opcode bytes swapped") << replyHeader(kCorvane, "30 10", "04 00", "03 00") << false << 0 << 0;
        QTest::newRow("a configuration write") << replyHeader(kCorvane, "01 30", "04 00", "03 00") << false << 0 << 0;
        // 27 bytes still contain the type at byte 26, yet the whole 28-byte header is required.
        QTest::newRow("one byte short") << replyHeader(kCorvane, "10 30", "04 00", "03 00").left(27) << false << 0 << 0;
        QTest::newRow("magic alone") << hex(kCorvane) << false << 0 << 0;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    }
    void readPollReply()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(int, version);
        QFETCH(int, type);

        // An exact copy, so a read past the end would touch foreign memory.
        const QByteArray exact(datagram.constData(), datagram.size());
        const auto reply = CorvanePacket::readPollReply(exact);
        QCOMPARE(reply.has_value(), accepted);
        // A rejected datagram leaves the result empty, so it must not be dereferenced below.
        if (!accepted)
            return;
        QCOMPARE(int(reply->protocolVersion), version);
        QCOMPARE(int(reply->deviceType), type);
        // The sender's address stands at offset 12. The target at 18 is filled with FF, so reading
        // the wrong one would fail.
        QCOMPARE(reply->senderMac, hex("00 50 C2 11 22 33"));
    }

    void payloadOffset_data()
    {
        QTest::addColumn<QHostAddress>("destination");
        QTest::addColumn<int>("offset");
        QTest::newRow("239.255.1.2") << QHostAddress("239.255.1.2") << 44;
        QTest::newRow("239.255.0.0") << QHostAddress("239.255.0.0") << 44;
        QTest::newRow("239.255.255.255") << QHostAddress("239.255.255.255") << 44;
        QTest::newRow("239.254.1.2") << QHostAddress("239.254.1.2") << 28;
        QTest::newRow("broadcast") << QHostAddress(QHostAddress::Broadcast) << 28;
        QTest::newRow("own address") << QHostAddress("10.77.0.1") << 28;
        // Being multicast is not enough for the larger offset; the address has to be in the IPv4
        // range above.
        QTest::newRow("IPv6 multicast") << QHostAddress("ff02::1") << 28;
        QTest::newRow("not known") << QHostAddress() << 28;
    }
    void payloadOffset()
    {
        QFETCH(QHostAddress, destination);
        QFETCH(int, offset);
        QCOMPARE(CorvanePacket::payloadOffset(destination), offset);
    }
};

QTEST_GUILESS_MAIN(tst_CorvanePacket)
#include "tst_CorvanePacket.moc"
