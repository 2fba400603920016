/*
 * Checks the sACN data packet class in both directions against bytes written out by hand. Building
 * must give the exact 638 bytes of the layout, and parsing must hand back the fields of a good
 * datagram or refuse a bad one. Qt Test runs each check once per row of the table filled by the
 * function of the same name ending in _data. The expected bytes come from the fixtures and not
 * from the class under test, so an error shared by builder and parser still shows.
 */
#include "Log/Log.h"
#include "sACN/sACNDataPacket.h"
#include "sACNFixtures.h"

#include <QtTest>

using Ostrel::sACN::sACNDataPacket;

using namespace sACNFixture;

namespace {

// The same CID as ourCid(), as a QUuid. The builder is given this one and the expected packets
// hold the other, so the two must change together.
const QUuid kCid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));

// Our own packets, as the builder must write them.
std::vector<Row> dataPacketRows(int sequence, int universeHi, int universeLo, int startCode,
    const QByteArray& levels, int options = 0x00)
{
    // The namespace must be spelled out: inside this function the plain name finds only the
    // shorter overload above, which hides the fixture's. Priority is fixed at 100 here, so the
    // builder has to write 100 by itself.
    return sACNFixture::dataPacketRows(ourCid(), ourSourceName(), 100, sequence, universeHi, universeLo,
        startCode, levels, options);
}

QByteArray fullPacket(int startCode = 0x00)
{
    // The accepted rows of parse_data() expect these numbers: sequence 5, universe 1, priority
    // 100.
    return join(dataPacketRows(0x05, 0x00, 0x01, startCode, rampLevels()));
}

// Takes the packet by value, so the caller's copy stays whole and calls can be nested to change
// several bytes. The offset counts from 0 and must lie inside the packet.
QByteArray withByte(QByteArray packet, int offset, int value)
{
    packet[offset] = char(value);
    return packet;
}

} // namespace

class tst_sACNDataPacket : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    // The packet we send, field by field, against the hand-written layout.
    void buildMatchesLayout_data()
    {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("universe");
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<int>("options");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("universe 1, first packet")
            << 0 << 1 << rampLevels() << 0 << join(dataPacketRows(0x00, 0x00, 0x01, 0x00, rampLevels()));
        // 0x1234 must land as 0x12 at offset 113 and 0x34 at offset 114.
        QTest::newRow("universe 0x1234 is high byte first")
            << 7 << 0x1234 << zeros(512) << 0 << join(dataPacketRows(0x07, 0x12, 0x34, 0x00, zeros(512)));
        // 63999 is 0xF9FF, the highest universe number E1.31 allows for data.
        QTest::newRow("sequence 255, universe 63999")
            << 255 << 63999 << QByteArray(512, '\xFF') << 0
            << join(dataPacketRows(0xFF, 0xF9, 0xFF, 0x00, QByteArray(512, '\xFF')));
        QTest::newRow("ten levels are zero-filled to a universe")
            << 1 << 2 << QByteArray(10, '\x80') << 0
            << join(dataPacketRows(0x01, 0x00, 0x02, 0x00, QByteArray(10, '\x80') + zeros(502)));
        // 512 ramp levels and 88 bytes of 0x11 make 600; the packet must end after the ramp, with
        // no 0x11 in it.
        QTest::newRow("600 levels are cut to 512")
            << 1 << 2 << (rampLevels() + QByteArray(88, '\x11')) << 0
            << join(dataPacketRows(0x01, 0x00, 0x02, 0x00, rampLevels()));
        QTest::newRow("no levels at all")
            << 0 << 1 << QByteArray() << 0 << join(dataPacketRows(0x00, 0x00, 0x01, 0x00, zeros(512)));
        // A stream that stops sending a universe: the same packet with the
        // Stream_Terminated option, Options bit 6.
        QTest::newRow("stream terminated")
            << 9 << 0x0203 << rampLevels() << 0x40 << join(dataPacketRows(0x09, 0x02, 0x03, 0x00, rampLevels(), 0x40));
    }
    void buildMatchesLayout()
    {
        QFETCH(int, sequence);
        QFETCH(int, universe);
        QFETCH(QByteArray, levels);
        QFETCH(int, options);
        QFETCH(QByteArray, expected);

        const QByteArray packet = sACNDataPacket::build(kCid, quint8(sequence), quint16(universe), levels, quint8(options));
        QCOMPARE(packet.size(), 638);
        // Field by field first, so a failure names the field.
        int offset = 0;
        // These rows lend only their names and widths; their values are not looked at. The widths
        // fit every case because each expected packet has the same fields and 512 levels.
        for (const Row& row : dataPacketRows(0, 0, 0, 0, zeros(512))) {
            const QByteArray got = packet.mid(offset, row.bytes.size());
            const QByteArray want = expected.mid(offset, row.bytes.size());
            // At most 24 bytes of each side are printed, which keeps a mismatch in the 512 levels
            // readable.
            QVERIFY2(got == want,
                qPrintable(QStringLiteral("%1 at offset %2: got %3, want %4")
                               .arg(row.field).arg(offset)
                               .arg(QString::fromLatin1(got.left(24).toHex(' ')),
                                   QString::fromLatin1(want.left(24).toHex(' ')))));
            offset += row.bytes.size();
        }
        // Also fails if the expected packet is longer than the rows walked above.
        QCOMPARE(packet, expected);
    }

    // What the receiver hands on, from hand-written datagrams.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QByteArray>("dmxData"); // START code + 512 levels

        const QByteArray full = fullPacket();
        const QByteArray fullDmx = bytes({ 0x00 }) + rampLevels();

        QTest::newRow("full data packet") << full << true << 1 << 5 << 100 << fullDmx;
        // Offset 108 is the priority, 113 and 114 the universe, high byte first: 0xAB and 0xCD
        // must read as 0xABCD.
        QTest::newRow("priority and universe as sent")
            << withByte(withByte(withByte(full, 108, 200), 113, 0xAB), 114, 0xCD)
            << true << 0xABCD << 5 << 200 << fullDmx;
        QTest::newRow("per-channel priority START code 0xDD is passed on")
            << fullPacket(0xDD) << true << 1 << 5 << 100 << (bytes({ 0xDD }) + rampLevels());
        // The framing vector fills offsets 40 to 43, so this turns its value from 2 into 1.
        QTest::newRow("framing vector is not checked")
            << withByte(full, 43, 0x01) << true << 1 << 5 << 100 << fullDmx;
        // The header still announces 513 property values, but only 150 bytes arrive. The result
        // follows what arrived: 24 levels, then 488 zeros.
        QTest::newRow("24 levels, the rest read as 0")
            << full.left(126 + 24) << true << 1 << 5 << 100
            << (bytes({ 0x00 }) + rampLevels().left(24) + zeros(488));
        // The shortest datagram accepted: the START code sits at offset 125, so 126 bytes just
        // include it. The row with 125 bytes is the other side of this limit.
        QTest::newRow("START code only")
            << full.left(126) << true << 1 << 5 << 100 << (bytes({ 0x00 }) + zeros(512));
        QTest::newRow("bytes after the 512th level are not read")
            << (full + QByteArray(100, '\x77')) << true << 1 << 5 << 100 << fullDmx;

        // For the refused rows the values after false are fillers, since parse() returns before it
        // fetches them.
        QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("21 bytes, root vector cut") << full.left(21) << false << 0 << 0 << 0 << QByteArray();
        // The root vector, offsets 18 to 21, is complete and correct here, so the refusal has to
        // come from the missing rest.
        QTest::newRow("22 bytes, header only") << full.left(22) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("125 bytes, no START code") << full.left(125) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("identifier's last zero byte set")
            << withByte(full, 15, 0x01) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("identifier's first byte wrong")
            << withByte(full, 4, 'B') << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("universe discovery root vector 8")
            << withByte(full, 21, 0x08) << false << 0 << 0 << 0 << QByteArray();
        // At 126 bytes this is long enough to pass as a data packet with a START code only, so
        // length alone cannot refuse it.
        QTest::newRow("universe discovery packet")
            << discoveryPacket(ourCid()) << false << 0 << 0 << 0 << QByteArray();
        // The vector becomes 0x01000004. A parser that looked only at its last byte, still 4,
        // would accept it.
        QTest::newRow("root vector high byte set")
            << withByte(full, 18, 0x01) << false << 0 << 0 << 0 << QByteArray();
    }
    void parse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);

        const auto packet = sACNDataPacket::parse(datagram);
        // Must come before any use of the packet: a failed QCOMPARE returns from the function, so
        // an empty optional is never dereferenced below.
        QCOMPARE(packet.has_value(), accepted);
        if (!accepted)
            return;
        QFETCH(int, universe);
        QFETCH(int, sequence);
        QFETCH(int, priority);
        QFETCH(QByteArray, dmxData);
        QCOMPARE(int(packet->universe), universe);
        QCOMPARE(int(packet->sequence), sequence);
        QCOMPARE(int(packet->priority), priority);
        // One START code and 512 levels, however few levels the datagram held.
        QCOMPARE(packet->dmxData.size(), 513);
        QCOMPARE(packet->dmxData, dmxData);
        QCOMPARE(packet->cid, ourCid());
        // The whole 64-byte field, zero bytes after the name included.
        QCOMPARE(packet->sourceName, ourSourceName());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_sACNDataPacket)
#include "tst_sACNDataPacket.moc"
