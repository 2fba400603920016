// The configuration block of every layout, decoded from hand-written bytes
// into a node's record and encoded back.
#include "CorvaneFixtures.h"

#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"

#include <QtTest>
#include <cstring>
#include <memory>

using namespace Ostrel::Corvane;
using CorvaneFixtures::Row;
using CorvaneFixtures::hex;

// Both types travel through test columns as QVariant, which needs them known to Qt's meta-type
// system. The declarations stand at global scope, ahead of the addColumn and QFETCH calls that use
// them.
Q_DECLARE_METATYPE(QVector<Row>)
Q_DECLARE_METATYPE(CorvaneDeviceConfigType)

namespace {

// Order matters here: decodesEverySlot compares the whole list of names in sequence, and miniNode
// takes this list's length, 7, as the index where the next field must appear.
const QStringList kConstructorFields = {
    "DEVICE_TYPE", "DEVICE_CLASS", "MACAddress", "IPAddress", "NetworkInterfaceName", "FirmwareVersion", "VENDOR",
};

// Copies the bytes into the block type that setConfig takes. The block is a local, so the pointer
// handed over is good only for the length of that call.
template <class Block>
void decodeAs(CorvaneDevice& device, const QByteArray& bytes)
{
    // QVERIFY returns from this helper alone. On a size mismatch the row is marked failed and
    // nothing is decoded, but the calling test still runs on with a device that holds no block.
    QVERIFY(bytes.size() == int(sizeof(Block)));
    Block block;
    std::memcpy(block.bytes, bytes.constData(), sizeof(block.bytes));
    device.setConfig(&block);
}

// Turns the runtime layout value into the compile-time block type, one case for each layout. A
// value without a case decodes nothing and reports nothing, so a new layout needs a case here as
// well as a row in layoutCases().
void decodeInto(CorvaneDevice& device, CorvaneDeviceConfigType layout, const QByteArray& bytes)
{
    switch (layout) {
    case CorvaneDeviceConfigType::Config416:
        decodeAs<Corvane416CONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::Config44DR:
        decodeAs<Corvane44DRCONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::Config1616:
        decodeAs<Corvane1616CONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::ConfigNew:
        decodeAs<CorvaneNewCONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::ConfigMicro:
        decodeAs<CorvaneMicroCONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::ConfigRGBX6:
        decodeAs<CorvaneRGBX6CONFIG>(device, bytes);
        break;
    case CorvaneDeviceConfigType::ConfigBrisel:
        decodeAs<BriselCONFIG>(device, bytes);
        break;
    }
}

// The block the encoder must give for a decoded fixture: each written slot
// as the node sent it, the marker in the validity word, zero elsewhere.
QByteArray expectedEncoding(const QVector<Row>& rows)
{
    // The encoder gives 1024 bytes for each layout, though the blocks a node sends are shorter
    // (328 to 698 bytes), so the tail past the layout's size is expected to be zero.
    QByteArray block(1024, '\0');
    for (const Row& row : rows) {
        // A slot that is read but not written back stays zero here, even when the fixture has
        // bytes for it.
        if (!row.written)
            continue;
        QByteArray slot = row.slot;
        // The slot's own width decides how much of the marker is expected: four bytes take it
        // whole, two bytes take its low half. A validity slot may not be wider than four bytes,
        // since the copy reads straight from the quint32.
        if (row.validity) {
            const quint32 marker = kConfigValidMarker;
            slot = QByteArray(reinterpret_cast<const char*>(&marker), row.slot.size()); // little-endian host
        }
        // The replaced length equals the new length, so the block keeps its 1024 bytes and later
        // offsets stay right.
        block.replace(row.offset, slot.size(), slot);
    }
    return block;
}

// Keeps the record's own order and any duplicates, so callers can check position and count as well
// as presence.
QStringList fieldNames(Ostrel::Config::I_DynamicConfig* record)
{
    QStringList names;
    for (const auto& field : record->getAllFields())
        names << field.getName();
    return names;
}

// One layout with what its tests need: the device type to build, the fixture rows, the size of the
// block a node sends, and the fields that decoding makes beyond those rows.
struct LayoutCase {
    const char* name;
    CorvaneDeviceConfigType layout;
    CorvaneDeviceType type;
    QVector<Row> rows;
    int size;
    // Fields without a value that decoding this layout adds to the record; they have no row of
    // their own.
    QStringList flags;
    // True when "DMX_Source" is expected ahead of the slot fields. When false, it is expected only
    // where a row of that name puts it.
    bool dmxSourceFirst;
};

// Built anew on each call. Micro reuses the 44DR rows, so a change to that fixture alters both
// cases, and sameBytes44DRAndMicro holds the two decoders to the same result.
QVector<LayoutCase> layoutCases()
{
    using namespace CorvaneFixtures;
    return {
        { "416", CorvaneDeviceConfigType::Config416, CorvaneDeviceType::Corvane416, layout416(), 684, {}, true },
        { "44DR", CorvaneDeviceConfigType::Config44DR, CorvaneDeviceType::Corvane44, layout44DR(), 684, {}, true },
        { "1616", CorvaneDeviceConfigType::Config1616, CorvaneDeviceType::Corvane1616, layout1616(), 684, {}, true },
        { "New", CorvaneDeviceConfigType::ConfigNew, CorvaneDeviceType::CorvaneNew, layoutNew(), 328, { "CVN" }, true },
        { "Micro", CorvaneDeviceConfigType::ConfigMicro, CorvaneDeviceType::CorvaneMicro, layout44DR(), 684, {}, true },
        { "RGBX6", CorvaneDeviceConfigType::ConfigRGBX6, CorvaneDeviceType::CorvaneRGBX6, layoutRGBX6(), 638,
            { "LED_NODE" }, true },
        { "Brisel", CorvaneDeviceConfigType::ConfigBrisel, CorvaneDeviceType::Brisel, layoutBrisel(), 698,
            { "LED_NODE", "BRISEL" }, false },
    };
}

// Shared by the four tests that run over each layout. A test may fetch only some of the columns,
// but name and type must match what is declared here.
void layoutColumns()
{
    QTest::addColumn<CorvaneDeviceConfigType>("layout");
    // The device type goes as an int because only the layout enum is declared as a meta-type;
    // decodedDevice casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<Row>>("rows");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("dmxSourceFirst");
    for (const LayoutCase& c : layoutCases())
        QTest::newRow(c.name) << c.layout << int(c.type) << c.rows << c.size << c.flags << c.dmxSourceFirst;
}

// Builds a new device and decodes one complete fixture block into it, so each data row starts with
// a record that no earlier row has touched.
std::unique_ptr<CorvaneDevice> decodedDevice(CorvaneDeviceConfigType layout, int type, const QVector<Row>& rows, int size)
{
    auto device = std::make_unique<CorvaneDevice>(CorvaneDeviceType(type), 4, true);
    decodeInto(*device, layout, CorvaneFixtures::blockOf(rows, size));
    return device;
}

} // namespace

class tst_CorvaneConfig : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test function, so logging is set up before any
    // device exists.
    void initTestCase() { Ostrel::Log::init(false); }

    void decodesEverySlot_data() { layoutColumns(); }
    // Checks the decoded record twice: slot by slot for type and raw bytes, then as a whole for
    // the exact list and order of field names, which also catches a field too many.
    void decodesEverySlot()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(int, type);
        QFETCH(QVector<Row>, rows);
        QFETCH(int, size);
        QFETCH(QStringList, flags);
        QFETCH(bool, dmxSourceFirst);

        auto device = decodedDevice(layout, type, rows, size);
        auto* record = device->getRawConfig();
        for (const Row& row : rows) {
            // Existence is checked first, so a slot that was not decoded is reported by its field
            // name.
            QVERIFY2(record->fieldExists(row.field), qPrintable(row.field));
            auto* field = record->getField(row.field);
            QVERIFY2(field->getType() == row.type, qPrintable(row.field));
            QVERIFY2(field->getValue() == row.value,
                qPrintable(row.field + ": " + field->getValue().toHex(' ') + " != " + row.value.toHex(' ')));
        }

        // A new node's record: its own fields, the flags, "DMX_Source" (all
        // but Brisel), then the slots in table order.
        QStringList expected = kConstructorFields + flags;
        if (dmxSourceFirst)
            expected << "DMX_Source";
        for (const Row& row : rows) {
            // A slot may fill a field that is already there. "IPAddress", for example, is made by
            // the constructor and also has a slot in the 416 block: it keeps its early place and
            // is not listed again.
            if (!expected.contains(row.field))
                expected << row.field;
        }
        QCOMPARE(fieldNames(record), expected);
    }

    void encodesBack_data() { layoutColumns(); }
    // Round trip: decode the fixture, encode with the same layout, and compare with the block
    // worked out from the rows alone.
    void encodesBack()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(int, type);
        QFETCH(QVector<Row>, rows);
        QFETCH(int, size);

        auto device = decodedDevice(layout, type, rows, size);
        // Counted before encoding, because getConfig can itself add fields to the record, as
        // encodesEmptyRecord shows.
        const int fieldCount = device->getRawConfig()->getAllFields().size();
        const QByteArray encoded = device->getConfig(layout);
        QCOMPARE(encoded.size(), 1024);
        const QByteArray expected = expectedEncoding(rows);
        // Comparing byte by byte lets the failure name the first wrong offset, which can be looked
        // up in the rows. The uchar casts keep a byte such as FF from printing as a negative
        // number.
        for (int i = 0; i < 1024; ++i) {
            if (encoded.at(i) != expected.at(i))
                QFAIL(qPrintable(QStringLiteral("byte %1: %2 != %3")
                                     .arg(i)
                                     .arg(uchar(encoded.at(i)), 2, 16, QChar('0'))
                                     .arg(uchar(expected.at(i)), 2, 16, QChar('0'))));
        }
        // Encoding a decoded record adds nothing to it.
        QCOMPARE(device->getRawConfig()->getAllFields().size(), fieldCount);
    }

    // A record without values (a node never heard from, fields without
    // data) still encodes: the marker and zero bytes, nothing read past a
    // field's data.
    void encodesEmptyRecord_data() { layoutColumns(); }
    void encodesEmptyRecord()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(int, type);
        QFETCH(QVector<Row>, rows);

        CorvaneDevice device(CorvaneDeviceType(type), 4, true);
        const QByteArray encoded = device.getConfig(layout);
        QByteArray expected(1024, '\0');
        const quint32 marker = kConfigValidMarker;
        // Relies on the first row of each fixture being the validity slot at offset 0. Its width
        // gives the two or four marker bytes expected.
        expected.replace(0, rows.first().slot.size(), QByteArray(reinterpret_cast<const char*>(&marker), rows.first().slot.size()));
        QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
        // The encoder made every slot's field.
        for (const Row& row : rows) {
            // Rows that are not written are left out: nothing is asserted about whether encoding
            // makes their fields.
            if (row.written)
                QVERIFY2(device.getRawConfig()->fieldExists(row.field), qPrintable(row.field));
        }
    }

    // Writing a changed field: only its own slot changes, and nothing it
    // holds ever reaches a neighbouring slot.
    void encodeStaysInSlot_data()
    {
        QTest::addColumn<CorvaneDeviceConfigType>("layout");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("slot");

        const auto L416 = CorvaneDeviceConfigType::Config416;
        const auto LNew = CorvaneDeviceConfigType::ConfigNew;
        const auto L1616 = CorvaneDeviceConfigType::Config1616;
        // Zero padding for the expected slots, cut to length with left(): "Hall A" and its end
        // byte take 7 bytes, so 25 more fill the 32.
        const QByteArray z(32, '\0');

        // The name slot covers bytes 4 to 35 and the IP address starts at 36. Of the 32 bytes the
        // last is kept for the closing zero, which leaves 31 for text.
        QTest::newRow("name 40 letters cut to 31 and a zero")
            << L416 << "Node_Name" << "text" << QVariant(QString(40, 'A')) << 4 << QByteArray(31, 'A') + '\0';
        QTest::newRow("name of 31 letters kept whole")
            << L416 << "Node_Name" << "text" << QVariant(QString(31, 'B')) << 4 << QByteArray(31, 'B') + '\0';
        // 32 letters would fit the slot exactly but leave no room for the closing zero, so the
        // last letter goes.
        QTest::newRow("name of 32 letters loses its last")
            << L416 << "Node_Name" << "text" << QVariant(QString(32, 'C')) << 4 << QByteArray(31, 'C') + '\0';
        // Each letter takes two bytes in UTF-8, so 20 of them need 40. Fifteen fill 30 of the 31
        // usable bytes; the one left over could hold only half a letter and stays zero, next to
        // the closing zero.
        QTest::newRow("two-byte letters never split")
            << L416 << "Node_Name" << "text" << QVariant(QString(20, QChar(0xC4))) << 4
            << QByteArray("\xC3\x84").repeated(15) + QByteArray(2, '\0');
        // Three bytes each: 11 signs need 33, ten take 30, and again one spare byte and the
        // closing zero remain.
        QTest::newRow("three-byte signs never split")
            << L416 << "Node_Name" << "text" << QVariant(QString(11, QChar(0x20AC))) << 4
            << QByteArray("\xE2\x82\xAC").repeated(10) + QByteArray(2, '\0');
        QTest::newRow("Hall A")
            << L416 << "Node_Name" << "text" << QVariant(QStringLiteral("Hall A")) << 4
            << hex("48 61 6C 6C 20 41 00") + z.left(25);
        QTest::newRow("empty name")
            << L416 << "Node_Name" << "text" << QVariant(QString()) << 4 << z;
        QTest::newRow("New name cut to 15 before the address")
            << LNew << "Node_Name" << "text" << QVariant(QString(20, 'N')) << 18 << QByteArray(15, 'N') + '\0';
        // This slot covers bytes 2 to 17 and the node name follows at 18, so a sixteenth letter
        // would take the place of the closing zero.
        QTest::newRow("New config name cut before the node name")
            << LNew << "Config_Name" << "text" << QVariant(QString(16, 'K')) << 2 << QByteArray(15, 'K') + '\0';
        QTest::newRow("New model name cut to 31")
            << LNew << "Default_Name" << "text" << QVariant(QString(40, 'D')) << 260 << QByteArray(31, 'D') + '\0';
        QTest::newRow("short universe list zero-padded")
            << L416 << "Port_Universe" << "bytes" << QVariant(hex("01 02 03")) << 52 << hex("01 02 03 00 00 00 00 00");
        // The slot covers bytes 52 to 59. Copied whole, the list would put 09 and 0A into
        // "Port_State", which starts at 60.
        QTest::newRow("long universe list cut")
            << L416 << "Port_Universe" << "bytes" << QVariant(hex("01 02 03 04 05 06 07 08 09 0A")) << 52
            << hex("01 02 03 04 05 06 07 08");
        QTest::newRow("empty universe list")
            << L416 << "Port_Universe" << "bytes" << QVariant(QByteArray()) << 52 << QByteArray(8, '\0');
        QTest::newRow("half an address")
            << L416 << "IPAddress" << "bytes" << QVariant(hex("0A 00")) << 36 << hex("0A 00 00 00");
        // The same field has a 32-byte slot in this layout, two bytes for each of the 16 entries,
        // against 8 bytes in the 416. The padding must follow the layout's width.
        QTest::newRow("sixteen universes of a 1616, short list")
            << L1616 << "Port_Universe" << "bytes" << QVariant(hex("01 00 02 00")) << 52
            << hex("01 00 02 00") + QByteArray(28, '\0');
        // 300 is 0x012C. One byte holds 2C, and the 01 is dropped instead of spilling into byte
        // 85.
        QTest::newRow("300 in a one-byte slot keeps its low byte")
            << L416 << "LCD_Contrast" << "int" << QVariant(300) << 84 << hex("2C");
        QTest::newRow("LCD_Config 300")
            << L416 << "LCD_Config" << "int" << QVariant(300) << 80 << hex("2C 01 00 00");
        QTest::newRow("LCD_Config -1")
            << L416 << "LCD_Config" << "int" << QVariant(-1) << 80 << hex("FF FF FF FF");
        // 70000 is 0x11170. The low two bytes are 0x1170, stored low byte first as 70 11.
        QTest::newRow("70000 in a two-byte slot")
            << LNew << "Front_Panel_Lock_Time" << "int" << QVariant(70000) << 78 << hex("70 11");
        QTest::newRow("integer slot from a one-byte list")
            << L416 << "LCD_Config" << "bytes" << QVariant(hex("07")) << 80 << hex("07 00 00 00");
        // The field's type need not match the slot's: the integer's bytes are copied low byte
        // first, and the rest of the 32 bytes is zero.
        QTest::newRow("text slot from an integer field")
            << L416 << "Node_Name" << "int" << QVariant(0x41) << 4 << hex("41") + z.left(31);
        QTest::newRow("byte slot from a text field")
            << L416 << "Port_State" << "text" << QVariant(QStringLiteral("AB")) << 60 << hex("41 42 00 00 00 00 00 00");
    }
    // Starts from a fully decoded fixture, changes one field, and compares the whole 1024 bytes,
    // so a write past the slot shows up wherever it lands.
    void encodeStaysInSlot()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(QString, field);
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(int, offset);
        QFETCH(QByteArray, slot);

        QVector<Row> rows;
        int size = 0;
        CorvaneDeviceType type {};
        // The row names only the layout; the matching case supplies the fixture, size and device
        // type.
        for (const LayoutCase& c : layoutCases()) {
            if (c.layout == layout) {
                rows = c.rows;
                size = c.size;
                type = c.type;
            }
        }
        auto device = decodedDevice(layout, int(type), rows, size);
        auto* target = device->getRawConfig()->getField(field);
        // The kind picks the setData overload, and so the type the field holds when it is encoded.
        // A kind other than "text" or "int" is treated as bytes.
        if (kind == "text")
            target->setData(value.toString());
        else if (kind == "int")
            target->setData(value.toInt());
        else
            target->setData(value.toByteArray());

        QByteArray expected = expectedEncoding(rows);
        // Only this range may differ from the plain round trip, so the slot column must list the
        // full width that is expected to change.
        expected.replace(offset, slot.size(), slot);
        QCOMPARE(device->getConfig(layout).toHex(' '), expected.toHex(' '));
    }

    void decodesText_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero-padded") << hex("48 61 6C 6C 20 41") + QByteArray(26, '\0') << QStringLiteral("Hall A");
        QTest::newRow("all zero") << QByteArray(32, '\0') << QString("");
        // With no zero to stop at, the slot's width must end the text; reading on would take in
        // the address that follows.
        QTest::newRow("no zero byte: all 32") << QByteArray(32, 'Z') << QString(32, 'Z');
        // The length 5 is given because the literal has a zero inside; without it the array would
        // end after "AB". With 27 more bytes it fills the slot's 32.
        QTest::newRow("bytes after the zero ignored") << QByteArray("AB\0CD", 5) + QByteArray(27, 'X') << QStringLiteral("AB");
        QTest::newRow("UTF-8") << QByteArray("B\xC3\xBChne") + QByteArray(26, '\0') << QStringLiteral("B\u00FChne");
    }
    // Puts the 32 bytes of the row over the name slot of an otherwise ordinary 416 block, so each
    // slot value must be exactly that long to keep the later offsets in place.
    void decodesText()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, text);

        QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout416(), 684);
        block.replace(4, 32, slot);
        CorvaneDevice device(CorvaneDeviceType::Corvane416, 4, true);
        decodeInto(device, CorvaneDeviceConfigType::Config416, block);
        auto* field = device.getRawConfig()->getField("Node_Name");
        QCOMPARE(field->getType(), 0);
        QCOMPARE(field->getValueString(), text);
    }

    // 4660 is 0x1234, which the block holds low byte first as 34 12 00 00. The second half changes
    // the field after one encoding, so getConfig must read the current value each time.
    void lcdConfigBothWays()
    {
        auto device = decodedDevice(CorvaneDeviceConfigType::Config416, 3, CorvaneFixtures::layout416(), 684);
        auto* lcd = device->getRawConfig()->getField("LCD_Config");
        QCOMPARE(lcd->getValueInt(), 4660);
        QCOMPARE(device->getConfig(CorvaneDeviceConfigType::Config416).mid(80, 4), hex("34 12 00 00"));
        lcd->setData(300);
        QCOMPARE(device->getConfig(CorvaneDeviceConfigType::Config416).mid(80, 4), hex("2C 01 00 00"));
    }

    // Comparing the printed records covers every field they print at once. "LCD_Config", which the
    // 416 has, must be missing from both.
    void sameBytes44DRAndMicro()
    {
        const QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout44DR(), 684);
        CorvaneDevice a(CorvaneDeviceType::Corvane44, 4, true);
        CorvaneDevice b(CorvaneDeviceType::CorvaneMicro, 4, true);
        decodeInto(a, CorvaneDeviceConfigType::Config44DR, block);
        decodeInto(b, CorvaneDeviceConfigType::ConfigMicro, block);
        QCOMPARE(a.getRawConfig()->toString(), b.getRawConfig()->toString());
        QVERIFY(!a.getRawConfig()->fieldExists("LCD_Config"));
        QVERIFY(!b.getRawConfig()->fieldExists("LCD_Config"));
    }

    // The flag depends on the whole default name, compared with case, and on the layout: longer,
    // shorter and lower-case forms of a listed name do not count, nor does the exact name in a 416
    // block.
    void miniNode_data()
    {
        QTest::addColumn<CorvaneDeviceConfigType>("layout");
        QTest::addColumn<QByteArray>("defaultName");
        QTest::addColumn<bool>("flagged");

        const auto L1616 = CorvaneDeviceConfigType::Config1616;
        QTest::newRow("1616 Kestin One+ Mini") << L1616 << QByteArray("Kestin One+ Mini") << true;
        QTest::newRow("1616 Stavik Node 1x6") << L1616 << QByteArray("Stavik Node 1x6") << true;
        QTest::newRow("1616 name runs on") << L1616 << QByteArray("Kestin One+ Mini 2") << false;
        QTest::newRow("1616 other case") << L1616 << QByteArray("kestin one+ mini") << false;
        QTest::newRow("1616 name cut short") << L1616 << QByteArray("Kestin One+ Min") << false;
        QTest::newRow("1616 other model") << L1616 << QByteArray("Corvane 1616") << false;
        QTest::newRow("416 Kestin One+ Mini") << CorvaneDeviceConfigType::Config416 << QByteArray("Kestin One+ Mini") << false;
    }
    void miniNode()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(QByteArray, defaultName);
        QFETCH(bool, flagged);

        const bool is1616 = layout == CorvaneDeviceConfigType::Config1616;
        QVector<Row> rows = is1616 ? CorvaneFixtures::layout1616(defaultName) : CorvaneFixtures::layout416();
        QByteArray block = CorvaneFixtures::blockOf(rows, 684);
        // The default name covers 32 bytes from offset 524 in both layouts. It is written here for
        // the 416 too, since layout416() is called without a name.
        block.replace(524, 32, defaultName + QByteArray(32 - defaultName.size(), '\0'));
        CorvaneDevice device(is1616 ? CorvaneDeviceType::Corvane1616 : CorvaneDeviceType::Corvane416, 4, true);
        decodeInto(device, layout, block);
        QCOMPARE(device.getRawConfig()->fieldExists("KestinOMini"), flagged);
        // Index 7 is the first place after the constructor's fields, so the flag must come before
        // "DMX_Source" and the slots.
        if (flagged) // made before anything else of the block
            QCOMPARE(fieldNames(device.getRawConfig()).indexOf("KestinOMini"), kConstructorFields.size());
    }

    void flagsMadeOnce_data()
    {
        QTest::addColumn<CorvaneDeviceConfigType>("layout");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("Brisel") << CorvaneDeviceConfigType::ConfigBrisel << QStringList { "LED_NODE", "BRISEL" }
                                << QStringList { "CVN" };
        QTest::newRow("RGBX6") << CorvaneDeviceConfigType::ConfigRGBX6 << QStringList { "LED_NODE" }
                               << QStringList { "BRISEL", "CVN" };
        QTest::newRow("New") << CorvaneDeviceConfigType::ConfigNew << QStringList { "CVN" }
                             << QStringList { "LED_NODE", "BRISEL" };
        QTest::newRow("416") << CorvaneDeviceConfigType::Config416 << QStringList {}
                             << QStringList { "LED_NODE", "BRISEL", "CVN", "KestinOMini" };
    }
    // Decodes the same block twice into one device. The list of names must not change, so a node
    // that sends its configuration again gains no duplicate fields.
    void flagsMadeOnce()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        for (const LayoutCase& c : layoutCases()) {
            if (c.layout != layout)
                continue;
            auto device = decodedDevice(c.layout, int(c.type), c.rows, c.size);
            const QStringList once = fieldNames(device->getRawConfig());
            decodeInto(*device, c.layout, CorvaneFixtures::blockOf(c.rows, c.size));
            const QStringList twice = fieldNames(device->getRawConfig());
            QCOMPARE(twice, once);
            for (const QString& flag : present) {
                QCOMPARE(twice.count(flag), 1);
                // A flag says what it has to say by existing; its value stays empty.
                QVERIFY(device->getRawConfig()->getField(flag)->getValue().isEmpty());
            }
            for (const QString& flag : absent)
                QVERIFY2(!twice.contains(flag), qPrintable(flag));
        }
    }

    // The marker goes out whatever "config_ok" holds; the New layout carries
    // two bytes of it and its "Config_Name" starts right after them.
    void markerAlwaysWritten_data()
    {
        QTest::addColumn<CorvaneDeviceConfigType>("layout");
        QTest::addColumn<int>("width");
        for (const LayoutCase& c : layoutCases())
            QTest::newRow(c.name) << c.layout << (c.layout == CorvaneDeviceConfigType::ConfigNew ? 2 : 4);
    }
    // Sets "config_ok" to 0 on a record that was never decoded, then checks that the marker still
    // comes out, so the validity word is not taken from the field.
    void markerAlwaysWritten()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(int, width);

        // The type is Unknown on purpose of the check: the layout passed to getConfig has to be
        // enough to choose the encoding.
        CorvaneDevice device(CorvaneDeviceType::Unknown, 4, true);
        device.getRawConfig()->getField("config_ok")->setData(0);
        device.getRawConfig()->getField("Config_Name")->setData(QStringLiteral("X"));
        const QByteArray block = device.getConfig(layout);
        const quint32 marker = kConfigValidMarker;
        QCOMPARE(block.left(width), QByteArray(reinterpret_cast<const char*>(&marker), width));
        // In the New layout the "X" (58) follows the two marker bytes directly. In the others the
        // name must not turn up behind the four-byte marker, so bytes 4 to 7 stay zero.
        if (width == 2)
            QCOMPARE(block.mid(2, 2), hex("58 00"));
        else
            QCOMPARE(block.mid(4, 4), hex("00 00 00 00"));
    }

    void selectorOutsideLayouts_data()
    {
        QTest::addColumn<int>("selector");
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
        QTest::newRow("1000") << 1000;
    }
    // The device holds a decoded 416 record, yet a selector that matches no layout must give 1024
    // zero bytes, without even the marker.
    void selectorOutsideLayouts()
    {
        QFETCH(int, selector);
        auto device = decodedDevice(CorvaneDeviceConfigType::Config416, 3, CorvaneFixtures::layout416(), 684);
        QCOMPARE(device->getConfig(CorvaneDeviceConfigType(selector)), QByteArray(1024, '\0'));
    }

    // The Brisel encoder leaves out some fields that hold values. 258 (0x0102) and 2400 (0x0960)
    // have two non-zero bytes each, so a stray write at 524 or 592 would show, while "Test_Mode"
    // at 518 must still go out.
    void briselLeavesNodeInformation()
    {
        CorvaneDevice device(CorvaneDeviceType::Brisel, 4, true);
        device.getRawConfig()->getField("FirmwareVersion")->setData(258);
        device.getRawConfig()->getField("PSU_Volts")->setData(2400);
        device.getRawConfig()->getField("Test_Mode")->setData(hex("01 02 03 04"));
        const QByteArray block = device.getConfig(CorvaneDeviceConfigType::ConfigBrisel);
        QCOMPARE(block.mid(524, 2), hex("00 00"));
        QCOMPARE(block.mid(592, 2), hex("00 00"));
        QCOMPARE(block.mid(518, 4), hex("01 02 03 04"));
    }

    // The reading side of the same field: "PSU_Volts" is decoded from the block although the
    // encoder leaves its bytes zero.
    void psuVolts()
    {
        auto device = decodedDevice(CorvaneDeviceConfigType::ConfigBrisel, 9, CorvaneFixtures::layoutBrisel(), 698);
        QCOMPARE(device->getRawConfig()->getField("PSU_Volts")->getValueInt(), 2400);
    }

    // The table decoder on a buffer shorter than its layout reads only the
    // slots that lie wholly inside it; the buffer is exactly its size, so
    // the address sanitizer sees any byte read past it.
    void decodeReadsOnlyWhatIsThere_data() { layoutColumns(); }
    void decodeReadsOnlyWhatIsThere()
    {
        QFETCH(CorvaneDeviceConfigType, layout);
        QFETCH(QVector<Row>, rows);
        QFETCH(int, size);

        // Calls the layout table directly, because decodeInto accepts only blocks of full size.
        const ConfigLayout* table = configLayout(layout);
        QVERIFY(table);
        QCOMPARE(table->blockSize, size);
        const QByteArray full = CorvaneFixtures::blockOf(rows, size);
        // 35, 36 and 37 lie around the end of the 416 name slot (4 + 32 = 36): at 35 the name is
        // one byte short and must be missing, at 36 it is complete.
        for (int n : { 0, 1, 3, 4, 35, 36, 37, size / 2, size - 1, size }) {
            // For a length of 0 one byte is still allocated, so the decoder gets an ordinary
            // pointer and has only the length to tell it that nothing may be read.
            std::unique_ptr<uchar[]> exact(new uchar[size_t(qMax(n, 1))]);
            std::memcpy(exact.get(), full.constData(), size_t(n));
            // A new record for each length, so fields from an earlier pass cannot hide a missing
            // one. It is not a device's record, so the constructor's fields, "IPAddress" among
            // them, are not there beforehand.
            Ostrel::Config::DynamicConfig record;
            table->decode(exact.get(), n, record);
            for (const Row& row : rows) {
                // A slot cut off by the end of the buffer makes no field at all, not a shortened
                // one. With 37 bytes of a 416 block, the address at 36 to 39 is left out although
                // its first byte is present.
                const bool inside = row.offset + row.slot.size() <= n;
                if (inside)
                    QCOMPARE(record.getField(row.field)->getValue(), row.value);
                else
                    QVERIFY2(!record.fieldExists(row.field), qPrintable(row.field));
            }
        }
    }
};

// Runs without a GUI application, as nothing here needs a display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CorvaneConfig)
#include "tst_CorvaneConfig.moc"
