// Art-Net packets built and parsed byte by byte against hand-written
// datagrams, including short, long and garbage input.
#include "ArtNet/ArtNetPacket.h"
#include "ArtNetFixtures.h"
#include "Log/Log.h"
#include "RDMCore/MessageCodec.h"

#include <QtTest>

using namespace Ostrel::ArtNet;
using namespace Ostrel::Test::ArtNetFixture;
namespace P = Ostrel::ArtNet::Packet;

using Ostrel::RDMCore::MessageFault;

// Checks the Art-Net packet builders and parsers, together with the RDM codec they carry, against
// datagrams spelled out byte by byte. Qt Test runs each slot whose name has a _data partner once
// per row of that partner's table; the slot fetches the row, calls the function and compares.
// Building rows start from values and expect exact bytes, while reading rows start from fixture
// datagrams, often cut, lengthened or altered, and expect fields or a refusal. RDM traffic crosses
// two layers: the codec makes or decodes the message, and the packet functions wrap it or extract
// it. The last slot feeds prefixes and noise to the parsers and ignores their results. The
// declaration below lets a MessageFault be stored as a table column.
Q_DECLARE_METATYPE(Ostrel::RDMCore::MessageFault)

class tst_ArtNetPacket : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test slot, so logging is set up before any packet
    // code runs.
    void initTestCase() { Ostrel::Log::init(false); }

    // ------------------------------------------------------------ writing

    void artPoll()
    {
        // Byte order differs by field: the OpCode goes low byte first (0x2000 as 00 20), the
        // protocol version high byte first (14 as 00 0E).
        const QByteArray expected = bytes({
            0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00, // 0  "Art-Net\0"
            0x00, 0x20,                                     // 8  OpCode 0x2000
            0x00, 0x0E,                                     // 10 ProtVer 0, 14
            0x00,                                           // 12 Flags
            0x00,                                           // 13 DiagPriority
        });
        QCOMPARE(P::buildArtPoll(), expected);
    }

    void buildDmx_data()
    {
        QTest::addColumn<quint16>("universe");
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("data");

        // The cast keeps the low eight bits, so levels wrap: i = 37 gives 259, stored as 3. As 7
        // is odd, every byte value turns up once in each run of 256, and a shifted or repeated
        // level would show.
        QByteArray ramp;
        for (int i = 0; i < 512; ++i)
            ramp.append(static_cast<char>(i * 7));
        // The three rows for universe 0x0102 share this header because Length stays 512 whatever
        // number of levels is passed in. Unlike the OpCode, Length is sent high byte first: 0x02,
        // 0x00.
        const QByteArray header0102 = kID + bytes({
            0x00, 0x50, // 8  OpCode 0x5000
            0x00, 0x0E, // 10 ProtVer
            0x00,       // 12 Sequence
            0x00,       // 13 Physical
            0x02,       // 14 SubUni: low byte of 0x0102
            0x01,       // 15 Net: high byte
            0x02, 0x00, // 16 Length 512
        });
        QTest::newRow("universe 0x0102, 512 levels") << quint16(0x0102) << ramp << header0102 << ramp;
        // Three levels plus 509 zeros make up the fixed 512, so slots the caller leaves out are
        // sent as zero, not dropped from the packet.
        QTest::newRow("fewer levels are padded with zeros")
            << quint16(0x0102) << bytes({ 9, 8, 7 }) << header0102 << (bytes({ 9, 8, 7 }) + zeros(509));
        // 515 levels go in and the first 512 come out; the surplus changes neither Length nor the
        // packet size.
        QTest::newRow("extra levels are not sent")
            << quint16(0x0102) << (ramp + bytes({ 1, 2, 3 })) << header0102 << ramp;
        // The largest 15-bit universe: the low byte 0xFF lands in SubUni and the high byte 0x7F in
        // Net.
        QTest::newRow("universe 0x7FFF") << quint16(0x7FFF) << ramp
                                         << (kID + bytes({ 0x00, 0x50, 0x00, 0x0E, 0x00, 0x00, 0xFF, 0x7F, 0x02, 0x00 })) << ramp;
    }
    void buildDmx()
    {
        QFETCH(quint16, universe);
        QFETCH(QByteArray, levels);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, data);
        const QByteArray packet = P::buildArtDmx(universe, levels);
        // 18 header bytes plus 512 levels. A failed QCOMPARE leaves the slot, so the two slices
        // below are compared only when the size is right.
        QCOMPARE(packet.size(), 530);
        QCOMPARE(packet.left(18), header);
        QCOMPARE(packet.mid(18), data);
    }

    void artTodRequest_data()
    {
        QTest::addColumn<quint8>("net");
        QTest::addColumn<QVector<quint8>>("addresses");
        QTest::addColumn<QByteArray>("expected");

        // AdCount says how many of the 32 address entries count. The unused ones are still sent as
        // zeros: 24 bytes up to Address, 3 used and 29 empty, 56 in all.
        QTest::newRow("three addresses of Net 0")
            << quint8(0) << QVector<quint8> { 0x01, 0x05, 0x10 }
            << (kID + bytes({
                    0x00, 0x80,             // 8  OpCode 0x8000
                    0x00, 0x0E,             // 10 ProtVer
                    0x00, 0x00,             // 12 Filler1, Filler2
                    0, 0, 0, 0, 0, 0, 0,    // 14 Spare1..7
                    0x00,                   // 21 Net
                    0x00,                   // 22 Command TodFull
                    0x03,                   // 23 AdCount
                    0x01, 0x05, 0x10,       // 24 Address
                })
                + zeros(29));               // 27 unused entries
        // A full table leaves no padding. The values run from 100 to 131, past 127, so an address
        // handled as a signed number would show up here.
        QVector<quint8> all;
        QByteArray allBytes;
        for (int i = 0; i < 32; ++i) {
            all.append(quint8(i + 100));
            allBytes.append(char(i + 100));
        }
        QTest::newRow("32 addresses of Net 5")
            << quint8(5) << all
            << (kID + bytes({ 0x00, 0x80, 0x00, 0x0E, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00, 0x20 }) + allBytes);
    }
    void artTodRequest()
    {
        QFETCH(quint8, net);
        QFETCH(QVector<quint8>, addresses);
        QFETCH(QByteArray, expected);
        const QByteArray packet = P::buildArtTodRequest(net, addresses);
        // The size is fixed at 24 + 32 bytes, whether the row passes three addresses or 32.
        QCOMPARE(packet.size(), 56);
        QCOMPARE(packet, expected);
    }

    void artTodControl()
    {
        // Net and Address are separate arguments here, unlike the combined port address given to
        // buildArtRdm. The 32 trailing zeros bring the packet to the same 56 bytes as
        // ArtTodRequest.
        const QByteArray expected = kID + bytes({
            0x00, 0x82,                         // 8  OpCode 0x8200
            0x00, 0x0E,                         // 10 ProtVer
            0, 0, 0, 0, 0, 0, 0, 0, 0,          // 12 Filler1, Filler2, Spare1..7
            0x02,                               // 21 Net
            0x01,                               // 22 Command AtcFlush
            0x34,                               // 23 Address
        }) + zeros(32);                         // 24 nothing more
        const QByteArray packet = P::buildArtTodControl(0x02, 0x34);
        QCOMPARE(packet.size(), 56);
        QCOMPARE(packet, expected);
    }

    void artRdmRequest_data()
    {
        // The port address is one 16-bit value that the builder splits: 0x0210 becomes Net 0x02 at
        // byte 21 and Address 0x10 at byte 23.
        QTest::addColumn<quint16>("portAddress");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<int>("transaction");
        QTest::addColumn<int>("commandClass");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");

        // The RDM message starts at byte 24 with the sub-start code; the start code 0xCC is not
        // sent, yet it counts in the checksum. Here bytes 24 to 46 add up to 1526, and 1526 + 204
        // = 1730, which is 0x06C2.
        QTest::newRow("GET DEVICE_INFO, no data: 50 bytes")
            << quint16(0x0001) << kDummyUid0 << 5 << 0x20 << 0x0060 << QByteArray()
            << (kID + bytes({
                    0x00, 0x83,                         // 8  OpCode 0x8300
                    0x00, 0x0E,                         // 10 ProtVer
                    0x01,                               // 12 RdmVer
                    0, 0, 0, 0, 0, 0, 0, 0,             // 13 Filler2, Spare1..7
                    0x00,                               // 21 Net
                    0x00,                               // 22 Command ArProcess
                    0x01,                               // 23 Address
                    0x01,                               // 24 sub-start code
                    0x18,                               // 25 message length 24
                    0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x00, // 26 destination UID
                    0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01, // 32 source UID (controller)
                    0x05,                               // 38 transaction number
                    0x01,                               // 39 port ID
                    0x00,                               // 40 message count
                    0x00, 0x00,                         // 41 sub-device root
                    0x20,                               // 43 GET_COMMAND
                    0x00, 0x60,                         // 44 PID, high byte first
                    0x00,                               // 46 PDL
                    0x06, 0xC2,                         // 47 checksum: 0xCC + bytes 24..46
                    0x00,                               // 49 trailing zero
                }));
        // Two data bytes move everything behind them: message length 24 + 2 = 26 (0x1A), the
        // checksum at 49 instead of 47, and 52 bytes in all. The sum is 1747 + 204 = 1951, or
        // 0x079F.
        QTest::newRow("SET DMX_START_ADDRESS 42 on Net 2, Address 0x10")
            << quint16(0x0210) << bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x03 }) << 0x11 << 0x30 << 0x00F0
            << bytes({ 0x00, 0x2A })
            << (kID + bytes({
                    0x00, 0x83, 0x00, 0x0E, 0x01,       // 8  OpCode, ProtVer, RdmVer
                    0, 0, 0, 0, 0, 0, 0, 0,             // 13 spares
                    0x02, 0x00, 0x10,                   // 21 Net, Command, Address
                    0x01, 0x1A,                         // 24 sub-start, length 26
                    0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x03, // 26 destination
                    0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01, // 32 source
                    0x11, 0x01, 0x00, 0x00, 0x00,       // 38 TN, port, count, sub-device
                    0x30,                               // 43 SET_COMMAND
                    0x00, 0xF0,                         // 44 PID
                    0x02,                               // 46 PDL
                    0x00, 0x2A,                         // 47 start address 42
                    0x07, 0x9F,                         // 49 checksum
                    0x00,                               // 51 trailing zero
                }));
    }
    void artRdmRequest()
    {
        QFETCH(quint16, portAddress);
        QFETCH(QByteArray, destination);
        QFETCH(int, transaction);
        QFETCH(int, commandClass);
        QFETCH(int, pid);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        // The initialiser fills the fields by position: responder, command class, PID, data,
        // transaction. Reordering the struct's members would break this line or silently swap
        // numbers. fromBytes returns an optional that is dereferenced unchecked, so destination
        // has to be a valid UID.
        const Ostrel::RDMCore::SentRequest request { *Ostrel::RDMCore::Uid::fromBytes(destination), quint8(commandClass),
            quint16(pid), data, quint8(transaction) };
        QCOMPARE(P::buildArtRdm(portAddress, Ostrel::RDMCore::encodeRequest(request)), expected);
    }

    // The message length is one byte (24 + PDL): parameter data past 231
    // bytes cannot be framed and is refused rather than sent corrupt.
    void artRdmRequestDataLimit_data()
    {
        QTest::addColumn<int>("pdl");
        QTest::addColumn<int>("size");
        // 24 + 231 = 255 is the largest length one byte can hold, and the whole packet is then 50
        // + 231 = 281 bytes.
        QTest::newRow("231 bytes fit") << 231 << 50 + 231;
        // 24 + 232 = 256 would wrap to 0 in the length byte. The expected size 0 means that no
        // packet at all comes back, not a shortened one.
        QTest::newRow("232 bytes refused") << 232 << 0;
        // 255 would still fit the PDL byte itself, so this row shows that the message length sets
        // the limit, not PDL.
        QTest::newRow("255 bytes refused") << 255 << 0;
        QTest::newRow("300 bytes refused") << 300 << 0;
    }
    void artRdmRequestDataLimit()
    {
        QFETCH(int, pdl);
        QFETCH(int, size);
        // Only the responder and the data matter for the size; the other fields keep whatever the
        // struct gives them by default.
        Ostrel::RDMCore::SentRequest request;
        request.responder = *Ostrel::RDMCore::Uid::fromBytes(kDummyUid0);
        request.data = QByteArray(pdl, '\x55');
        const QByteArray packet = P::buildArtRdm(1, Ostrel::RDMCore::encodeRequest(request));
        QCOMPARE(packet.size(), size);
        // A refused request yields an empty array, and at() must not be called with an index
        // outside it.
        if (size) {
            QCOMPARE(quint8(packet.at(25)), quint8(24 + pdl)); // message length
            QCOMPARE(quint8(packet.at(46)), quint8(pdl));      // PDL
        }
    }

    void controllerUid()
    {
        QCOMPARE(RMD_CONTROLLET_UD.size(), 6);
        // Only the device half of the UID, its last four bytes, is pinned here. The manufacturer
        // half, 7F F0, is spelled out in the artRdmRequest rows.
        QCOMPARE(RMD_CONTROLLET_UD.mid(2), bytes({ 0x00, 0x00, 0x00, 0x01 })); // device ID 1
    }

    // ------------------------------------------------------------ reading

    void headerTest_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        // Exactly 14 bytes, the shortest datagram that the header test accepts; the next row drops
        // one byte and is refused.
        const QByteArray poll = kID + bytes({ 0x00, 0x20, 0x00, 0x0E, 0x00, 0x00 });
        QTest::newRow("ArtPoll") << poll << true;
        QTest::newRow("13 bytes") << poll.left(13) << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Seven letters are not enough: the eighth ID byte has to be zero, and here it is 0x21.
        QTest::newRow("ID without its zero byte")
            << (bytes({ 0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x21 }) + poll.mid(8)) << false;
        // The explicit length 8 takes in the literal's closing zero, so only the letter case
        // differs from a valid ID.
        QTest::newRow("lower-case ID") << (QByteArray("art-net", 8) + poll.mid(8)) << false;
        // Bytes 10 to 13 must not all be zero, but one set byte is enough. The next row passes
        // with protocol version 0, so the test does not insist on version 14.
        QTest::newRow("bytes 10 to 13 all zero") << (kID + bytes({ 0x00, 0x20, 0, 0, 0, 0 })) << false;
        QTest::newRow("only byte 13 set") << (kID + bytes({ 0x00, 0x20, 0, 0, 0, 1 })) << true;
        // 64 bytes are long enough and bytes 10 to 13 are not zero, so the ID is the only ground
        // for refusal.
        QTest::newRow("garbage") << QByteArray(64, '\xA5') << false;
    }
    void headerTest()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QCOMPARE(P::passesHeaderTest(datagram), accepted);
    }

    void opCode_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("opCode");
        QTest::newRow("poll reply") << pollReply() << 0x2100;
        QTest::newRow("dmx") << artDmx() << 0x5000;
        QTest::newRow("nine bytes") << kID.left(9) << -1;
    }
    void opCode()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, opCode);
        const auto op = P::opCodeOf(datagram);
        // A missing OpCode is turned into -1, a value that no 16-bit code can take, so one int
        // column covers both outcomes.
        QCOMPARE(op ? int(*op) : -1, opCode);
    }

    void pollReplyFields()
    {
        const ArtPollReply reply(pollReply());
        QVERIFY(reply.isValid());
        QCOMPARE(reply.ipAddress(), QHostAddress(QStringLiteral("10.77.0.2")));
        QCOMPARE(reply.ipAddressValue(), 0x0A4D0002u);
        QCOMPARE(reply.port(), quint16(6454));
        QCOMPARE(reply.artNetVersion(), quint16(0x0102));
        QCOMPARE(reply.netSwitch(), quint8(3));
        QCOMPARE(reply.subSwitch(), quint8(4));
        QCOMPARE(reply.oemCode(), quint16(0x0431));
        QCOMPARE(reply.ubeaVersion(), quint8(7));
        QCOMPARE(reply.status1(), quint8(0xD2));
        QCOMPARE(reply.estaCode(), quint16(0x4241));
        QCOMPARE(reply.shortName(), QStringLiteral("Stage Left"));
        QCOMPARE(reply.longName(), QStringLiteral("Stage Left Rack 2"));
        QCOMPARE(reply.nodeReport(), QStringLiteral("#0001 [0042] OK"));
        QCOMPARE(reply.numPorts(), quint16(4));
        QCOMPARE(reply.portTypes(), bytes({ 0xC0, 0x80, 0x80, 0x40 }));
        QCOMPARE(reply.goodInput(), bytes({ 0x80, 0x00, 0x00, 0x08 }));
        QCOMPARE(reply.goodOutput(), bytes({ 0x82, 0x00, 0x00, 0x80 }));
        QCOMPARE(reply.swIn(), bytes({ 0x01, 0x02, 0x03, 0x04 }));
        QCOMPARE(reply.swOut(), bytes({ 0x05, 0x06, 0x07, 0x08 }));
        QCOMPARE(reply.style(), quint8(0));
        QCOMPARE(reply.mac(), bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 }));
        QCOMPARE(reply.bindIp(), bytes({ 0xC0, 0xA8, 0x01, 0x0A }));
        QCOMPARE(reply.bindIndex(), quint8(1));
        QCOMPARE(reply.status2(), quint8(0x0E));
    }

    // Text fields stop at the first zero byte or at the field's width,
    // whichever comes first, so a name that fills its field never runs into
    // the next one.
    void pollReplyText_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("longName");
        // The short name takes bytes 26 to 43 and the long name starts at 44. With no zero in the
        // field, only the width limit stops the read before "Stage Left Rack 2".
        QTest::newRow("short name fills all 18 bytes")
            << 26 << QByteArray("ABCDEFGHIJKLMNOPQR") << QStringLiteral("ABCDEFGHIJKLMNOPQR") << QStringLiteral("Stage Left Rack 2");
        QTest::newRow("long name fills all 64 bytes")
            << 44 << QByteArray(64, 'L') << QStringLiteral("Stage Left") << QString(64, QLatin1Char('L'));
        // Five bytes overwrite "Stage", so "CD Left" is still in the field behind the zero and
        // must not appear in the result.
        QTest::newRow("text after the first zero is ignored")
            << 26 << bytes({ 'A', 'B', 0, 'C', 'D' }) << QStringLiteral("AB") << QStringLiteral("Stage Left Rack 2");
        QTest::newRow("empty short name") << 26 << zeros(18) << QString() << QStringLiteral("Stage Left Rack 2");
        // 0xFC is a whole character in Latin-1 but not valid on its own in UTF-8, so this row
        // fixes how the text is decoded.
        QTest::newRow("Latin-1 bytes") << 26 << bytes({ 'B', 0xFC, 'h', 'n', 'e', 0 }) << QStringLiteral("B\u00FChne")
                                       << QStringLiteral("Stage Left Rack 2");
    }
    void pollReplyText()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, field);
        QFETCH(QString, shortName);
        QFETCH(QString, longName);
        QByteArray datagram = pollReply();
        // As many bytes are replaced as are put in, so the datagram keeps its length and the later
        // fields keep their offsets.
        datagram.replace(offset, field.size(), field);
        const ArtPollReply reply(datagram);
        QCOMPARE(reply.shortName(), shortName);
        QCOMPARE(reply.longName(), longName);
    }

    void pollReplyLength_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::newRow("239 bytes") << pollReply() << true;
        // Status2 at byte 212 is the last field read, so 213 bytes are enough although the full
        // fixture has 239.
        QTest::newRow("213 bytes: every field read") << pollReply().left(213) << true;
        QTest::newRow("212 bytes: Status2 missing") << pollReply().left(212) << false;
        QTest::newRow("14 bytes") << pollReply().left(14) << false;
        QTest::newRow("long") << (pollReply() + QByteArray(1000, 'x')) << true;
    }
    void pollReplyLength()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        const ArtPollReply reply(datagram);
        QCOMPARE(reply.isValid(), valid);
        // Validity is all or nothing: the 212-byte row still holds the name and MAC bytes, yet the
        // getters give an empty string and zeros.
        if (!valid) {
            QCOMPARE(reply.mac(), zeros(6)); // reads zeros, never past the datagram
            QCOMPARE(reply.shortName(), QString());
        }
    }

    void dmxReceive_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("levels");

        QByteArray ramp;
        for (int i = 0; i < 512; ++i)
            ramp.append(static_cast<char>(i & 0xFF));
        QTest::newRow("full packet") << artDmx() << true << 0x0123 << 0x2A << ramp;
        // The universe is Net times 256 plus SubUni: 0x7F and 0xFF give 0x7FFF, the same split
        // that buildDmx checks when writing.
        QTest::newRow("net 0x7F, subuni 0xFF") << artDmx(0x7F, 0xFF, 0) << true << 0x7FFF << 0 << ramp;
        // Cutting the datagram leaves its Length field as it was. The levels present are taken and
        // the result is filled up to 512: 2 + 510.
        QTest::newRow("two levels: the rest are zero")
            << artDmx().left(20) << true << 0x0123 << 0x2A << (bytes({ 0, 1 }) + zeros(510));
        QTest::newRow("header only: all zero") << artDmx().left(18) << true << 0x0123 << 0x2A << zeros(512);
        // Length takes bytes 16 and 17, so 18 bytes is the shortest accepted packet. The zeros and
        // the empty array after false only fill the columns and are not compared.
        QTest::newRow("17 bytes: Length incomplete") << artDmx().left(17) << false << 0 << 0 << QByteArray();
        QTest::newRow("long: extra bytes are not levels")
            << (artDmx() + QByteArray(100, '\xEE')) << true << 0x0123 << 0x2A << ramp;
    }
    void dmxReceive()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(int, universe);
        QFETCH(int, sequence);
        QFETCH(QByteArray, levels);
        const auto view = P::parseArtDmx(datagram);
        // Presence is compared first; a mismatch ends the slot here, before the empty view could
        // be dereferenced.
        QCOMPARE(bool(view), accepted);
        if (!view)
            return;
        QCOMPARE(int(view->universe), universe);
        QCOMPARE(int(view->sequence), sequence);
        QCOMPARE(view->levels, levels);
    }

    void parseTodData_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("portAddress");
        QTest::addColumn<int>("uidTotal");
        QTest::addColumn<QList<QByteArray>>("uids");

        const QList<QByteArray> two { kDummyUid0, kDummyUid1 };
        QTest::newRow("two UIDs on Net 1, Address 0x23")
            << todData(3, 0x01, 0x23, two) << true << 3 << 0x0123 << 2 << two;
        QTest::newRow("no UIDs") << todData(1, 0, 1, {}) << true << 1 << 0x0001 << 0 << QList<QByteArray>();
        // UidTotal may exceed the UIDs carried in this packet, since a long device table is spread
        // over several. The parser reports 201 and one UID without treating the gap as an error.
        QTest::newRow("UidTotal 201 is read as is")
            << todData(1, 0, 1, { kDummyUid0 }, 201) << true << 1 << 0x0001 << 201 << QList<QByteArray> { kDummyUid0 };
        // UidCount is byte 27, so a datagram needs at least 28 bytes even when it lists no UIDs.
        QTest::newRow("27 bytes: no UidCount") << todData(1, 0, 1, {}).left(27) << false << 0 << 0 << 0 << QList<QByteArray>();
        // Two UIDs need 28 + 12 = 40 bytes and only 37 are left. The packet is refused as a whole;
        // the one complete UID is not returned.
        QTest::newRow("claims two UIDs, holds one and a half")
            << todData(1, 0, 1, two).left(28 + 9) << false << 0 << 0 << 0 << QList<QByteArray>();
        QTest::newRow("trailing bytes after the UIDs")
            << (todData(1, 0, 1, two) + bytes({ 1, 2, 3 })) << true << 1 << 1 << 2 << two;
    }
    void parseTodData()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(int, port);
        QFETCH(int, portAddress);
        QFETCH(int, uidTotal);
        QFETCH(QList<QByteArray>, uids);
        const auto view = P::parseArtTodData(datagram);
        QCOMPARE(bool(view), accepted);
        if (!view)
            return;
        QCOMPARE(int(view->port), port);
        QCOMPARE(int(view->portAddress), portAddress);
        QCOMPARE(int(view->uidTotal), uidTotal);
        // The count taken from the packet has to match the list handed back, while uidTotal above
        // is free to differ.
        QCOMPARE(int(view->uidCount), uids.size());
        QCOMPARE(view->uids.toList(), uids);
    }

    void rdmReply_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<MessageFault>("fault");
        QTest::addColumn<int>("responseType");
        QTest::addColumn<int>("pidWire");
        QTest::addColumn<bool>("isGet");
        QTest::addColumn<QByteArray>("data");

        // The frame carries five data bytes, "Dimmr", at 47 to 51 and its checksum at 52 and 53,
        // 54 bytes in all. The rows below alter or cut copies of it by these offsets.
        const QByteArray label = artRdm(rdmLabelAckFrame());
        QTest::newRow("ACK to GET DEVICE_LABEL")
            << label << MessageFault::None << 0 << 0x0082 << true << QByteArray("Dimmr");
        QTest::newRow("trailing bytes after the checksum")
            << (label + bytes({ 0x00, 0x00 })) << MessageFault::None << 0 << 0x0082 << true << QByteArray("Dimmr");

        QByteArray badChecksum = label;
        badChecksum[53] = char(0xEB);
        QTest::newRow("checksum off by one") << badChecksum << MessageFault::BadChecksum << 0 << 0 << false << QByteArray();
        QByteArray flipped = label;
        flipped[47] = 'X'; // data changed, checksum not
        QTest::newRow("data changed under the checksum") << flipped << MessageFault::BadChecksum << 0 << 0 << false << QByteArray();
        // The right length is 24 + 5 = 29. Setting 30 also upsets the checksum, so expecting
        // BadMessageLength fixes the order: the length is checked before the sum.
        QByteArray badLength = label;
        badLength[25] = char(30);
        QTest::newRow("message length not 24 + PDL") << badLength << MessageFault::BadMessageLength << 0 << 0 << false << QByteArray();
        QTest::newRow("checksum cut off") << label.left(53) << MessageFault::Truncated << 0 << 0 << false << QByteArray();
        // Bytes 0 to 49 include PDL 5 but only three of the data bytes. Once PDL can be read the
        // fault is Truncated; without it, as in the 46-byte row, it is TooShort.
        QTest::newRow("PDL beyond the datagram") << label.left(50) << MessageFault::Truncated << 0 << 0 << false << QByteArray();
        QTest::newRow("46 bytes: no PDL") << label.left(46) << MessageFault::TooShort << 0 << 0 << false << QByteArray();
        QTest::newRow("header only") << label.left(12) << MessageFault::TooShort << 0 << 0 << false << QByteArray();

        QTest::newRow("ACK_TIMER to SET DMX_START_ADDRESS")
            << artRdm(bytes({
                   0x01, 0x1A,                         // 24 sub-start, length 26
                   0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01, // 26 destination
                   0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x01, // 32 source
                   0x09,                               // 38 transaction
                   0x01,                               // 39 ACK_TIMER
                   0x00, 0x00, 0x00,                   // 40 count, sub-device
                   0x31,                               // 43 SET_COMMAND_RESPONSE
                   0x00, 0xF0,                         // 44 PID
                   0x02,                               // 46 PDL
                   0x00, 0x03,                         // 47 estimate 0.3 s
                   0x07, 0x6F,                         // 49 checksum
               }))
            << MessageFault::None << 1 << 0x00F0 << false << bytes({ 0x00, 0x03 });
        // The length 25 and the checksum 0x06CF (1539 + 204) are both correct, so the only fault
        // left is an ACK_TIMER with fewer than the two bytes its estimate needs.
        QTest::newRow("ACK_TIMER with one byte of estimate")
            << artRdm(bytes({
                   0x01, 0x19,                         // 24 sub-start, length 25
                   0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01, // 26 destination
                   0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x01, // 32 source
                   0x09, 0x01, 0x00, 0x00, 0x00,       // 38 TN, ACK_TIMER, count, sub-device
                   0x21, 0x00, 0x60,                   // 43 GET response, DEVICE_INFO
                   0x01,                               // 46 PDL 1
                   0x05,                               // 47 half an estimate
                   0x06, 0xCF,                         // 48 checksum
               }))
            << MessageFault::ShortAckTimer << 0 << 0 << false << QByteArray();
        // An empty ACK is a complete answer: PDL 0 decodes without a fault and gives empty data.
        QTest::newRow("ACK without data to SET")
            << artRdm(bytes({
                   0x01, 0x18,                         // 24 sub-start, length 24
                   0x7F, 0xF0, 0x00, 0x00, 0x00, 0x01, // 26 destination
                   0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x01, // 32 source
                   0x03, 0x00, 0x00, 0x00, 0x00,       // 38 TN 3, ACK
                   0x31, 0x00, 0xF0,                   // 43 SET response, DMX_START_ADDRESS
                   0x00,                               // 46 PDL 0
                   0x07, 0x61,                         // 47 checksum
               }))
            << MessageFault::None << 0 << 0x00F0 << false << QByteArray();
    }
    void rdmReply()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(MessageFault, fault);
        QFETCH(int, responseType);
        QFETCH(int, pidWire);
        QFETCH(bool, isGet);
        QFETCH(QByteArray, data);
        // Starting from a fault means that a decoder which succeeds without writing None fails the
        // comparison below.
        MessageFault got = MessageFault::TooShort;
        const auto response = Ostrel::RDMCore::decodeResponse(P::rdmMessageOf(datagram), &got);
        QCOMPARE(got, fault);
        // The response and the fault must agree: there is a value exactly when the fault is None.
        QCOMPARE(bool(response), fault == MessageFault::None);
        if (!response)
            return;
        // Every row that decodes has the same source UID, so the responder needs no column of its
        // own.
        QCOMPARE(response->responder.toBytes(), kDummyUid1);
        QCOMPARE(int(response->responseType), responseType);
        QCOMPARE(int(response->pid), pidWire);
        QCOMPARE(response->isGetResponse(), isGet);
        QCOMPARE(response->data, data);
    }

    // Every parser on every prefix of every fixture, and on noise: no read
    // past the end (the sanitizers watch), no crash.
    void everyPrefix()
    {
        const QList<QByteArray> fixtures { pollReply(), artDmx(), todData(1, 0, 1, { kDummyUid0, kDummyUid1 }),
            artRdm(rdmLabelAckFrame()) };
        for (const QByteArray& full : fixtures) {
            // n runs from the empty datagram up to and including the full one, so each field
            // boundary is cut once.
            for (int n = 0; n <= full.size(); ++n) {
                // A detached copy of exactly n bytes, so ASan sees its end.
                const QByteArray cut(full.constData(), n);
                P::passesHeaderTest(cut);
                P::opCodeOf(cut);
                P::parseArtDmx(cut);
                P::parseArtTodData(cut);
                Ostrel::RDMCore::decodeResponse(P::rdmMessageOf(cut));
                const ArtPollReply reply(cut);
                reply.shortName();
                reply.mac();
            }
        }
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        QRandomGenerator rng(6454);
        for (int i = 0; i < 2000; ++i) {
            QByteArray noise(int(rng.bounded(600)), '\0');
            for (char& c : noise)
                c = char(rng.bounded(256));
            // Odd rounds get a real ID, so noise can get past any check of the ID and reach the
            // field reads. The size condition keeps the eight-byte replacement inside the array,
            // leaving its length unchanged.
            if (noise.size() > 10 && i % 2)
                noise.replace(0, 8, kID);
            P::parseArtDmx(noise);
            P::parseArtTodData(noise);
            Ostrel::RDMCore::decodeResponse(P::rdmMessageOf(noise));
            ArtPollReply(noise).longName();
        }
    }
};

// Supplies main() with a plain core application, as nothing here needs a GUI. The moc output has
// to be included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ArtNetPacket)
#include "tst_ArtNetPacket.moc"
