// Decoding acknowledged GET replies into a responder's configuration
// record: field by field, short and long replies, lists and their counts.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "Config/DynamicConfig.h"
#include "RDM/RDMProtocol.h"

#include <QtTest>

#include <initializer_list>
#include <memory>

using namespace Ostrel;
using namespace Ostrel::RDM;

namespace {

// Takes ints rather than chars so that a table can write 0xEE or 0xFF as it stands: in a braced
// list of signed chars those would be narrowing errors. Each value must fit one byte, as the cast
// keeps only the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A DEVICE_INFO reply's parameter data, one line per field (wire order).
const QByteArray kDeviceInfo = bytes({
    0x01, 0x00,             // RDM Protocol Version 1.0
    0x12, 0x34,             // Device Model ID
    0x01, 0x01,             // Product Category: FIXTURE_FIXED
    0x00, 0x00, 0x01, 0x02, // Software Version ID
    0x00, 0x08,             // DMX Footprint
    0x01,                   // DMX Personality
    0x03,                   // Number of Personalities
    0x00, 0x01,             // DMX Start Address
    0x00, 0x00,             // Sub-Device Count
    0x00,                   // Sensor Count
});

using Expected = QList<QPair<QString, QByteArray>>;

} // namespace

// Lets QVariant carry the type, which addColumn() and QFETCH need. The macro has to stand at
// global scope, outside the unnamed namespace, and the alias is needed because the comma inside
// QPair would split the macro's argument.
Q_DECLARE_METATYPE(Expected)

class tst_RDMDecoding : public QObject {
    Q_OBJECT

    std::unique_ptr<ArtNet::ArtRdmDevice> responder;
    // The field is dereferenced at once, so loadFields() checks fieldExists() first and a missing
    // field is reported by its name.
    QByteArray stored(const QString& name) { return responder->properties->getField(name)->getValue(); }
    int typeOf(const QString& name) { return responder->properties->getField(name)->getType(); }

private slots:
    // Runs once ahead of the tests, while init() below runs before each test function and each
    // data row.
    void initTestCase() { RDMProtocol::Init(); }
    // A new record for each row: a field written by one row cannot satisfy the next, and the
    // absence checks and the field totals start from a record no other test has touched. The six
    // bytes are the responder's UID.
    void init() { responder = std::make_unique<ArtNet::ArtRdmDevice>(bytes({ 0x7A, 0x70, 0, 0, 0, 1 })); }

    // Each row gives the layout's key, the reply's bytes and the fields to look at afterwards. A
    // row may list just some of the layout's fields; the others are not checked.
    void loadFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Expected>("expected");

        // The ten fields take 19 bytes, and each number is reversed within its own field: the
        // model ID 12 34 is stored as 34 12, the software version 00 00 01 02 as 02 01 00 00.
        // Product Category reads the same both ways, so it says nothing about the order.
        QTest::newRow("DEVICE_INFO, whole") << "DEVICE_INFO" << kDeviceInfo
                                            << Expected {
                                                   { "RDM Protocol Version", bytes({ 0x00, 0x01 }) },
                                                   { "Device Model ID", bytes({ 0x34, 0x12 }) },
                                                   { "Product Category", bytes({ 0x01, 0x01 }) },
                                                   { "Software Version ID", bytes({ 0x02, 0x01, 0x00, 0x00 }) },
                                                   { "DMX Footprint", bytes({ 0x08, 0x00 }) },
                                                   { "DMX Personality", bytes({ 0x01 }) },
                                                   { "Number of Personalities", bytes({ 0x03 }) },
                                                   { "DMX Start Address", bytes({ 0x01, 0x00 }) },
                                                   { "Sub-Device Count", bytes({ 0x00, 0x00 }) },
                                                   { "Sensor Count", bytes({ 0x00 }) },
                                               };
        // Cut inside "Software Version ID": the three bytes there, reversed;
        // everything after it empty.
        QTest::newRow("DEVICE_INFO, 9 bytes") << "DEVICE_INFO" << kDeviceInfo.left(9)
                                              << Expected {
                                                     { "RDM Protocol Version", bytes({ 0x00, 0x01 }) },
                                                     { "Device Model ID", bytes({ 0x34, 0x12 }) },
                                                     { "Product Category", bytes({ 0x01, 0x01 }) },
                                                     { "Software Version ID", bytes({ 0x01, 0x00, 0x00 }) },
                                                     { "DMX Footprint", QByteArray() },
                                                     { "DMX Personality", QByteArray() },
                                                     { "Number of Personalities", QByteArray() },
                                                     { "DMX Start Address", QByteArray() },
                                                     { "Sub-Device Count", QByteArray() },
                                                     { "Sensor Count", QByteArray() },
                                                 };
        // An empty reply still creates the fields, with empty values; the first and the last of
        // the layout stand for the rest.
        QTest::newRow("DEVICE_INFO, empty") << "DEVICE_INFO" << QByteArray()
                                            << Expected { { "RDM Protocol Version", QByteArray() }, { "Sensor Count", QByteArray() } };
        // Surplus bytes after the last field are ignored.
        QTest::newRow("DEVICE_INFO, 21 bytes") << "DEVICE_INFO" << kDeviceInfo + bytes({ 0xEE, 0xFF })
                                               << Expected { { "Sensor Count", bytes({ 0x00 }) } };
        // Texts stay in wire order.
        QTest::newRow("DEVICE_LABEL, 6 bytes") << "DEVICE_LABEL" << QByteArray("Stage1")
                                               << Expected { { "Device Label", QByteArray("Stage1") } };
        // A label holds at most 32 bytes, so the last 8 of the 40 are dropped.
        QTest::newRow("DEVICE_LABEL, 40 bytes") << "DEVICE_LABEL" << QByteArray(40, 'x')
                                                << Expected { { "Device Label", QByteArray(32, 'x') } };
        // Numbers and text in one reply: the footprint 00 10 is reversed to 10 00, while the text
        // takes the remaining 11 bytes as they came.
        QTest::newRow("DMX_PERSONALITY_DESCRIPTION")
            << "DMX_PERSONALITY_DESCRIPTION"
            << bytes({
                   0x02,       // Personality Requested
                   0x00, 0x10, // Footprint 16
               }) + QByteArray("RGBW 16 bit")
            << Expected { { "Personality Requested", bytes({ 0x02 }) }, { "Footprint", bytes({ 0x10, 0x00 }) },
                   { "Description", QByteArray("RGBW 16 bit") } };
        QTest::newRow("DMX_PERSONALITY_DESCRIPTION, no data")
            << "DMX_PERSONALITY_DESCRIPTION" << QByteArray()
            << Expected { { "Personality Requested", QByteArray() }, { "Footprint", QByteArray() },
                   { "Description", QByteArray() } };
    }
    // Decodes one reply into the new record and compares field by field. The empty section leaves
    // the keys as the plain field names.
    void loadFields()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, data);
        QFETCH(Expected, expected);
        RDMProtocol::LoadFields(responder.get(), QString(), RDMProtocol::GetResponseFields(key), data);
        for (const auto& field : expected) {
            // Must come before stored() and typeOf(), which use the field without a check.
            QVERIFY2(responder->properties->fieldExists(field.first), qPrintable(field.first));
            QCOMPARE(stored(field.first), field.second);
            // The type is Bytes for numbers, for texts and for fields left empty. The cast is
            // there because QCOMPARE wants the same type on both sides.
            QCOMPARE(typeOf(field.first), int(Config::DynamicConfigField::Bytes));
        }
    }

    // The section is put in front of the field's name exactly as given, so its trailing space is
    // what separates "Sub1" from "DMX Address".
    void sectionPrefixesTheKeys()
    {
        // The layout is looked up by PID here and by key text elsewhere; the cast makes the
        // argument a PID. Address 300 is 01 2C on the wire and 2C 01 in the record.
        RDMProtocol::LoadFields(responder.get(), QStringLiteral("Sub1 "), RDMProtocol::GetResponseFields(quint16(0x00F0)),
            bytes({ 0x01, 0x2C }));
        QCOMPARE(stored("Sub1 DMX Address"), bytes({ 0x2C, 0x01 }));
        // The value goes to the prefixed key alone, so a sub-device's address does not overwrite
        // the responder's own.
        QVERIFY(!responder->properties->fieldExists("DMX Address"));
    }

    // The count is the number of whole items, data size divided by item width: 5 / 2 = 2 with one
    // byte left over, 1 / 2 = 0.
    void loadListField_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QByteArray>>("items");
        QTest::newRow("two items, one byte over") << bytes({
            0x00, 0x82, // DEVICE_LABEL
            0x00, 0xE0, // DMX_PERSONALITY
            0x00,       // half an item: ignored
        }) << 2 << QList<QByteArray> { bytes({ 0x82, 0x00 }), bytes({ 0xE0, 0x00 }) };
        QTest::newRow("empty") << QByteArray() << 0 << QList<QByteArray>();
        QTest::newRow("one byte") << bytes({ 0x01 }) << 0 << QList<QByteArray>();
    }
    void loadListField()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, count);
        QFETCH(QList<QByteArray>, items);
        // The layout of this reply is one field, which describes a single item; LoadListField()
        // repeats it over the data.
        const auto& field = RDMProtocol::GetResponseFields(QStringLiteral("SUPPORTED_PARAMETERS")).first();
        RDMProtocol::LoadListField(responder.get(), QString(), field, data);
        // The count is an Integer field, unlike the items, which are Bytes. Its key does not
        // contain the item's name, so a second list loaded under the same section replaces the
        // first one's count.
        QCOMPARE(responder->properties->getField("FieldCount")->getType(), int(Config::DynamicConfigField::Integer));
        QCOMPARE(responder->properties->getField("FieldCount")->getValueInt(), count);
        // Item keys are the field's name and a zero-based index without a space: "Parameter ID0",
        // "Parameter ID1". Rows without items check the count alone.
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(stored("Parameter ID" + QString::number(i)), items.at(i));
    }

    // A shorter list later leaves the older items where they were; the
    // count tells how many are current. Indexes past 9 carry no leading zero.
    void shorterListKeepsOldItems()
    {
        const auto& field = RDMProtocol::GetResponseFields(QStringLiteral("SUPPORTED_PARAMETERS")).first();
        // Twelve items of two bytes, 01 00 to 01 0B, so that the last indexes have two digits.
        QByteArray twelve;
        for (int i = 0; i < 12; ++i)
            twelve += bytes({ 0x01, i });
        RDMProtocol::LoadListField(responder.get(), QString(), field, twelve);
        QCOMPARE(stored("Parameter ID11"), bytes({ 11, 0x01 }));
        // An empty reply sets the count to 0 and removes no item, so a reader has to stop at
        // FieldCount instead of probing for keys.
        RDMProtocol::LoadListField(responder.get(), QString(), field, QByteArray());
        QCOMPARE(responder->properties->getField("FieldCount")->getValueInt(), 0);
        QCOMPARE(stored("Parameter ID0"), bytes({ 0x00, 0x01 }));
        QCOMPARE(stored("Parameter ID2"), bytes({ 0x02, 0x01 }));
    }

    // Items of a text field are reversed like any other.
    void textListItemsAreReversed()
    {
        // A field built by hand: six bytes at width 3 make two items. It is marked as a string,
        // yet "abc" is stored as "cba", whereas a text read by LoadFields() stays in wire order.
        RDMProtocolPacketField text;
        text.width = 3;
        text.name = QStringLiteral("Code");
        text.kind.isString = true;
        RDMProtocol::LoadListField(responder.get(), QString(), text, QByteArray("abcdef"));
        QCOMPARE(stored("Code0"), QByteArray("cba"));
        QCOMPARE(stored("Code1"), QByteArray("fed"));
    }

    // The placeholder field and the empty layout must be harmless to decode with, even when there
    // is data.
    void widthZeroAndEmptyLayoutWriteNothingHarmful()
    {
        // Three bytes give a count of 0 here, and the count field is written all the same.
        RDMProtocol::LoadListField(responder.get(), QString(), RDMProtocol::s_InvalidPacketField, QByteArray("abc"));
        QCOMPARE(responder->properties->getField("FieldCount")->getValueInt(), 0);
        // Taken after the list call, because that call has added FieldCount; from here on the
        // total shows what LoadFields() alone adds.
        const int before = responder->properties->getAllFields().size();
        RDMProtocol::LoadFields(responder.get(), QString(), RDMProtocol::s_InvalidPacketFields, QByteArray("abc"));
        QCOMPARE(responder->properties->getAllFields().size(), before);
    }
};

// Supplies main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_RDMDecoding)
#include "tst_RDMDecoding.moc"
