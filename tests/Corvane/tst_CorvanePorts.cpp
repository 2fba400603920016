// How a node of the family describes its ports in its record: direction and
// RDM bits, universe width and the responder counts, for both layouts. The
// Art-Net table-of-devices requests read ports through this one reader.

#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvanePorts.h"

#include <QtTest>

using namespace Ostrel;
using Corvane::CorvanePorts::Port;

Q_DECLARE_METATYPE(QVector<Port>)

namespace {

// fromHex skips characters that are not hex digits, so the rows below can group bytes with spaces.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// "direction:rdm:universe:count" per port, for readable failures.
QStringList describe(const QVector<Port>& ports)
{
    QStringList out;
    // The two-string arg() fills %1 and %2 in one pass, and the numeric calls then take %3 and %4.
    // An output with RDM, universe 255 and 257 responders becomes "out:rdm:255:257".
    for (const Port& p : ports)
        out << QStringLiteral("%1:%2:%3:%4").arg(p.output ? "out" : "in", p.rdmEnabled ? "rdm" : "-").arg(p.universe).arg(p.rdmDeviceCount);
    return out;
}

} // namespace

// Qt Test runs each slot that has a matching _data slot once per row of that table.
class tst_CorvanePorts : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<bool>("newLayout");
        QTest::addColumn<int>("portCount");
        QTest::addColumn<QByteArray>("state");
        // One byte per port in the new layout (ff is 255), two with the low byte first in the
        // others: 02 01 is 0x0102, or 258.
        QTest::addColumn<QByteArray>("universe");
        // Four bytes per port in both layouts: 01 01 00 00 is 0x0101, or 257.
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<QStringList>("expected");

        // New layout: direction bit 0, RDM bit 1, one byte per universe.
        QTest::newRow("new layout")
            << true << 4
            << hex("00"    // port 1: input, no RDM
                   "01"    // port 2: output
                   "02"    // port 3: input, RDM
                   "03")   // port 4: output, RDM
            << hex("05 06 07 ff")
            << hex("00000000 00000000 2a000000 01010000") // 32-bit LE counts
            << QStringList { "in:-:5:0", "out:-:6:0", "in:rdm:7:42", "out:rdm:255:257" };
        // Other layouts: direction bit 1, RDM bit 2, 16-bit LE universes.
        QTest::newRow("other layouts")
            << false << 4
            << hex("01"    // bit 0 means nothing here
                   "02"    // output
                   "04"    // RDM
                   "06")   // output, RDM
            << hex("0100 0201 ff7f 0000")
            << hex("03000000")
            << QStringList { "in:-:1:3", "out:-:258:0", "in:rdm:32767:0", "out:rdm:0:0" };
        // The single universe byte 0a serves as port 1's low byte with a high byte of 0, giving
        // 10. Ports 2 and 3 lie past the end of every field, yet are still listed.
        QTest::newRow("fields shorter than the ports read as 0")
            << false << 3 << hex("06") << hex("0a") << QByteArray()
            << QStringList { "out:rdm:10:0", "in:-:0:0", "in:-:0:0" };
        // The port count alone decides how many ports are listed, even when the other fields hold
        // data.
        QTest::newRow("no ports") << true << 0 << hex("03") << hex("01") << QByteArray() << QStringList {};
        QTest::newRow("negative count") << true << -3 << hex("03") << hex("01") << QByteArray() << QStringList {};
    }

    void read()
    {
        QFETCH(bool, newLayout);
        QFETCH(int, portCount);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, universe);
        QFETCH(QByteArray, counts);
        QFETCH(QStringList, expected);

        Config::DynamicConfig record;
        // Rows for the other layouts run without a CVN field, so its absence has to select them.
        if (newLayout)
            record.getField(QStringLiteral("CVN"))->setData(1);
        record.getField(QStringLiteral("PORT_COUNT"))->setData(portCount);
        record.getField(QStringLiteral("Port_State"))->setData(state);
        record.getField(QStringLiteral("Port_Universe"))->setData(universe);
        // With no counts in the row the field is left out altogether, so the reader also meets a
        // record that lacks it.
        if (!counts.isEmpty())
            record.getField(QStringLiteral("RDM_Device_Count"))->setData(counts);
        // Taken after the setup and before the read, so a lookup that creates a missing field
        // shows up as a difference.
        const int fields = record.getAllFields().size();

        QCOMPARE(describe(Corvane::CorvanePorts::read(&record)), expected);
        // Reading never adds a field to the node's record.
        QCOMPARE(record.getAllFields().size(), fields);
    }

    void readClampsThePortCount()
    {
        Config::DynamicConfig record;
        // Only the count is set, so the ports up to the limit come from a record without state or
        // universe fields.
        record.getField(QStringLiteral("PORT_COUNT"))->setData(100000);
        QCOMPARE(Corvane::CorvanePorts::read(&record).size(), Corvane::CorvanePorts::kMaxPorts);
        QVERIFY(Corvane::CorvanePorts::read(nullptr).isEmpty());
        // Without a PORT_COUNT field there are no ports, and asking must not create one.
        Config::DynamicConfig empty;
        QVERIFY(Corvane::CorvanePorts::read(&empty).isEmpty());
        QCOMPARE(empty.getAllFields().size(), 0);
    }

    void rdmDeviceCount_data()
    {
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<int>("port");
        // The rows pass unsigned literals such as 7u because Qt Test requires each value to have
        // its column's exact type.
        QTest::addColumn<quint32>("count");
        QTest::addColumn<QByteArray>("expected");

        // Sixteen ports of four bytes each; port n starts at byte (n - 1) * 4, so port 16 starts
        // at 60.
        const QByteArray zeros(64, '\0');
        QByteArray first = zeros;
        first.replace(0, 4, hex("07000000"));
        QByteArray last = zeros;
        last.replace(60, 4, hex("78563412"));
        QTest::newRow("port 1 of an empty field, padded to sixteen counts") << QByteArray() << 1 << 7u << first;
        QTest::newRow("port 16, little-endian") << zeros << 16 << 0x12345678u << last;
        QByteArray kept = hex("01000000 02000000");
        // The 8 bytes given are padded with 56 to reach 64; port 2's count at byte 4 changes from
        // 2 to 9 and port 1 keeps its 1.
        QByteArray keptExpected = kept + QByteArray(56, '\0');
        keptExpected.replace(4, 4, hex("09000000"));
        QTest::newRow("other counts kept") << kept << 2 << 9u << keptExpected;
        // A port outside 1 to 16 returns the input as it came, without even the padding: still 8
        // bytes.
        QTest::newRow("port 0 changes nothing") << kept << 0 << 9u << kept;
        QTest::newRow("port 17 changes nothing") << kept << 17 << 9u << kept;
        // 65 bytes: the extra one at the end must survive the change.
        QByteArray longer = zeros + hex("aa");
        QByteArray longerExpected = longer;
        longerExpected.replace(4, 4, hex("01000000"));
        QTest::newRow("a longer field keeps its length") << longer << 2 << 1u << longerExpected;
    }

    void rdmDeviceCount()
    {
        QFETCH(QByteArray, counts);
        QFETCH(int, port);
        QFETCH(quint32, count);
        QFETCH(QByteArray, expected);
        // Compared as hex text so that a failure prints readable bytes.
        QCOMPARE(Corvane::CorvanePorts::withRdmDeviceCount(counts, port, count).toHex(), expected.toHex());
    }
};

QTEST_GUILESS_MAIN(tst_CorvanePorts)
#include "tst_CorvanePorts.moc"
