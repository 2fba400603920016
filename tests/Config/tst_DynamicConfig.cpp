/*
 * Checks a record of named, typed fields and the text it is saved as, one "name#type:value" line
 * per field, where type 0 is text, 1 an integer and 2 a byte list. The first tests cover single
 * fields and operations on the record. The later ones run text through reading and writing in both
 * directions and compare names, types, raw bytes and order. Most of them are table driven: a slot
 * ending in _data fills rows, and the slot of the same name runs once for each row on records it
 * builds itself, so the tests share no state.
 */
#include "Config/DynamicConfig.h"
#include "Log/Log.h"

#include <QtTest>

using Ostrel::Config::DynamicConfig;
using Ostrel::Config::DynamicConfigField;

// Lets a whole list of fields be one column of a test table; addColumn and QFETCH in the textForm
// pair need the type registered.
Q_DECLARE_METATYPE(QList<DynamicConfigField>)

namespace {

// The overload of setData picks the type, here 0, so the argument has to be a QString.
// textField("Alpha", "Stage Left") is written as Alpha#0:Stage Left.
DynamicConfigField textField(const QString& name, const QString& value)
{
    DynamicConfigField f(name);
    f.setData(value);
    return f;
}
DynamicConfigField intField(const QString& name, int value)
{
    DynamicConfigField f(name);
    f.setData(value);
    return f;
}
// A QByteArray gives type 2, written as decimal numbers: the bytes 02 00 00 01 become 2,0,0,1.
DynamicConfigField bytesField(const QString& name, const QByteArray& value)
{
    DynamicConfigField f(name);
    f.setData(value);
    return f;
}

struct Expect {
    QString name;
    int type;
    QByteArray data;
};

} // namespace

class tst_DynamicConfig : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    void fieldEncodings()
    {
        // A new field counts as an integer although it holds no bytes yet.
        DynamicConfigField f(QStringLiteral("X"));
        QCOMPARE(f.getType(), 1);
        QVERIFY(f.getValue().isEmpty());

        // Text is kept as UTF-8 with a closing zero byte. The ü takes two bytes, so five
        // characters give 6 + 1 = 7 bytes, and getValueString leaves the zero out again.
        f.setData(QStringLiteral("Bühne"));
        QCOMPARE(f.getType(), 0);
        QCOMPARE(f.getValue(), QByteArray("B\xc3\xbchne\0", 7));
        QCOMPARE(f.getValueString(), QStringLiteral("Bühne"));

        // Setting new data replaces the type along with the bytes: the same field turns from text
        // into a four-byte integer.
        f.setData(-2);
        QCOMPARE(f.getType(), 1);
        QCOMPARE(f.getValue().size(), 4);
        QCOMPARE(f.getValueInt(), -2);

        // On a byte list, getValueChar gives the first byte and getValueString ends at the first
        // zero byte, so only 02 is left of the four.
        f.setData(QByteArray("\x02\x00\x00\x01", 4));
        QCOMPARE(f.getType(), 2);
        QCOMPARE(f.getValueChar(), '\x02');
        QCOMPARE(f.getValueString(), QStringLiteral("\x02"));
    }

    // Reading an integer never reaches past the data: missing bytes are zero.
    void shortIntegerData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray("\x05", 1) << 5;
        // The lowest byte comes first: 01 02 03 reads as 0x030201, with the absent fourth byte
        // taken as zero.
        QTest::newRow("three bytes") << QByteArray("\x01\x02\x03", 3) << 0x030201;
        // Only the first four bytes count, so the trailing 09 has no effect.
        QTest::newRow("five bytes") << QByteArray("\x01\x00\x00\x00\x09", 5) << 1;
    }
    void shortIntegerData()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, expected);
        DynamicConfigField f(QStringLiteral("n"));
        // This stores a byte list, not an integer, so getValueInt is tested on data of any length.
        f.setData(data);
        QCOMPARE(f.getValueInt(), expected);
    }

    void recordOperations()
    {
        DynamicConfig c;
        DynamicConfigField* a = c.createField(QStringLiteral("A"));
        a->setData(1);
        // Creating a name that exists hands back the field already there: the value 1 survives and
        // no second A appears.
        QCOMPARE(c.createField(QStringLiteral("A"))->getValueInt(), 1);
        QCOMPARE(c.getAllFields().size(), 1);

        QVERIFY(!c.fieldExists(QStringLiteral("B")));
        // Looking up an absent name adds it as an empty field, so a plain read can change the
        // record and its saved text. Use fieldExists to ask without adding.
        DynamicConfigField* b = c.getField(QStringLiteral("B"));
        QVERIFY(c.fieldExists(QStringLiteral("B")));
        QCOMPARE(b->getType(), 1);
        QVERIFY(b->getValue().isEmpty());
        // An integer field without bytes is written as 0, the same text as a field that really
        // holds 0.
        QCOMPARE(c.toString(), QStringLiteral("A#1:1\nB#1:0"));

        c.removeField(QStringLiteral("A"));
        // Removing an unknown name leaves the record as it was.
        c.removeField(QStringLiteral("missing"));
        QCOMPARE(c.getAllFields().size(), 1);
        QCOMPARE(c.getAllFields().first().getName(), QStringLiteral("B"));
    }

    void mergeAndCopy()
    {
        DynamicConfig mine(QStringLiteral("A#1:1\nB#0:keep\nC#2:1,2"));
        DynamicConfig other(QStringLiteral("C#0:text\nZ#1:9\nA#1:7"));
        // Merging only updates names the record already has, so Z is dropped. A takes 7, C changes
        // from byte list to text, B keeps its value, and the order stays that of the receiving
        // record.
        mine.merge(&other);
        QCOMPARE(mine.toString(), QStringLiteral("A#1:7\nB#0:keep\nC#0:text"));

        DynamicConfig unrelated(QStringLiteral("Q#1:1"));
        const QString before = mine.toString();
        mine.merge(&unrelated);
        QCOMPARE(mine.toString(), before);

        DynamicConfig copy;
        // Plants a field that the source lacks; it has to vanish, which shows that fromOther
        // replaces the contents and does not add to them.
        copy.getField(QStringLiteral("gone"));
        copy.fromOther(&mine);
        QCOMPARE(copy.toString(), before);
        // Copying a record onto itself must keep its fields; clearing the target before reading
        // the source would empty it.
        copy.fromOther(&copy);
        QCOMPARE(copy.toString(), before);
    }

    void textForm_data()
    {
        QTest::addColumn<QList<DynamicConfigField>>("fields");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty") << QList<DynamicConfigField> {} << QString();
        QTest::newRow("three types")
            << QList<DynamicConfigField> { textField("Alpha", "Stage Left"), intField("Beta", 40),
                   bytesField("Gamma", QByteArray("\x02\x00\x00\x01", 4)) }
            << QStringLiteral("Alpha#0:Stage Left\nBeta#1:40\nGamma#2:2,0,0,1");
        // Integers keep their sign, while list bytes are written unsigned, so FF becomes 255 and
        // not -1.
        QTest::newRow("negative and bytes 255")
            << QList<DynamicConfigField> { intField("n", -1), bytesField("b", QByteArray("\xff\x00", 2)) }
            << QStringLiteral("n#1:-1\nb#2:255,0");
        QTest::newRow("non-ASCII")
            << QList<DynamicConfigField> { textField("Node_Name", QStringLiteral("Bühne Ü 舞台 ✓")) }
            << QStringLiteral("Node_Name#0:Bühne Ü 舞台 ✓");
        // An empty text still holds its closing zero byte and an empty list holds nothing; the
        // type digit keeps the two apart when read back.
        QTest::newRow("empty values")
            << QList<DynamicConfigField> { textField("t", ""), bytesField("b", QByteArray()) }
            << QStringLiteral("t#0:\nb#2:");
        // Names a node announces or a user types: a type mark inside or at
        // the end of the value stays part of the value.
        QTest::newRow("name ends in a type mark")
            << QList<DynamicConfigField> { textField("Node_Name", "Rack#1:"), intField("DMX_Source", 1) }
            << QStringLiteral("Node_Name#0:Rack#1:\nDMX_Source#1:1");
        QTest::newRow("name is a type mark")
            << QList<DynamicConfigField> { textField("Node_Name", "#1:") } << QStringLiteral("Node_Name#0:#1:");
        QTest::newRow("type mark inside the name")
            << QList<DynamicConfigField> { textField("Node_Name", "A#2:B") } << QStringLiteral("Node_Name#0:A#2:B");
        QTest::newRow("type marks of every kind")
            << QList<DynamicConfigField> { textField("Node_Name", "x#0:y#9:#1:1,2") }
            << QStringLiteral("Node_Name#0:x#0:y#9:#1:1,2");
        QTest::newRow("placeholders in the name")
            << QList<DynamicConfigField> { textField("Node_Name", "prop:[1]"), textField("Default_Name", "loadstring:[9") }
            << QStringLiteral("Node_Name#0:prop:[1]\nDefault_Name#0:loadstring:[9");
        // Only a line feed ends a line. These Unicode separators stay in the value, and U+0085 is
        // not turned into a blank as the ASCII control characters are.
        QTest::newRow("line and paragraph separators")
            << QList<DynamicConfigField> { textField("Node_Name", QString::fromUtf8("a\u2028b\u2029c\u0085d")) }
            << QString::fromUtf8("Node_Name#0:a\u2028b\u2029c\u0085d");
        QTest::newRow("name of a hash and digits")
            << QList<DynamicConfigField> { textField("Node_Name", "#12:#3") } << QStringLiteral("Node_Name#0:#12:#3");
    }
    // toString writes the expected text, and reading it into an empty record
    // restores every field with its type and data, in order.
    void textForm()
    {
        QFETCH(QList<DynamicConfigField>, fields);
        QFETCH(QString, text);
        DynamicConfig c;
        // Assigning through the returned reference sets the list directly, so the order is exactly
        // the table's.
        c.getAllFields() = fields;
        QCOMPARE(c.toString(), text);

        DynamicConfig back(text);
        QCOMPARE(back.getAllFields().size(), fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QCOMPARE(back.getAllFields().at(i).getName(), fields.at(i).getName());
            // Comparing the text alone would not do, since different data can print alike: an
            // integer field with no bytes and one holding zero both give 0.
            QCOMPARE(back.getAllFields().at(i).getType(), fields.at(i).getType());
            QCOMPARE(back.getAllFields().at(i).getValue(), fields.at(i).getValue());
        }
        QCOMPARE(back.toString(), text);
    }

    void reading_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty text changes nothing") << "A#1:1" << "" << "A#1:1";
        // In turn: no mark, a bare hash, a letter for the type, two digits without a colon, a
        // blank line, and at the end a mark with no name before it. Only the ok line yields a
        // field.
        QTest::newRow("malformed lines skipped")
            << "" << "garbage\n#\nname#x:1\nname#12\n\nok#1:3\n#0:nameless" << "ok#1:3";
        QTest::newRow("name ends at the first type mark") << "" << "a#0:x#1:5" << "a#0:x#1:5";
        QTest::newRow("types 3 to 9 ignored") << "" << "a#3:1\nb#9:x" << "";
        // The whole value must be a number that fits an int. 12abc has letters left over and
        // 99999999999 is too large, so both give 0.
        QTest::newRow("bad integer is 0") << "" << "a#1:12abc\nb#1:99999999999" << "a#1:0\nb#1:0";
        // Each part keeps its low eight bits: 256 becomes 0 and -1 becomes 255. An empty or
        // non-numeric part becomes 0 and still takes its place, so later bytes do not shift.
        QTest::newRow("byte parts wrap and default")
            << "" << "b#2:256,-1,,x,7" << "b#2:0,255,0,0,7";
        // A is updated in place and turns into text, B is not mentioned and stays, and the unknown
        // C goes to the end although its line comes first.
        QTest::newRow("known field keeps position, takes type")
            << "A#1:1\nB#1:2" << "C#0:new\nA#0:text" << "A#0:text\nB#1:2\nC#0:new";
        QTest::newRow("last line wins") << "" << "A#1:1\nA#1:2" << "A#1:2";
        // The part after the line feed is a line without a type mark, so it is skipped.
        QTest::newRow("line feed in a text cuts it") << "" << "A#0:first\nsecond" << "A#0:first";
        // A file edited on Windows: the line ends are "\r\n", and the
        // carriage return belongs to the line end, whatever the type.
        QTest::newRow("Windows line ends") << ""
            << "Node_Name#0:Stage Left\r\nRefresh_Rate#1:30\r\nPort_Universe#2:1,2\r\nEmpty#0:\r\n"
            << "Node_Name#0:Stage Left\nRefresh_Rate#1:30\nPort_Universe#2:1,2\nEmpty#0:";
        // One carriage return is dropped as part of the line end. The second one before it, and
        // the one between y and z, belong to the value and become blanks.
        QTest::newRow("only the line end's carriage return") << "" << "A#0:x\r\r\nB#0:y\rz" << "A#0:x \nB#0:y z";
        // Position comes from the first appearance, starting with the initial B and A, while type
        // and value come from the last line for that name.
        QTest::newRow("many lines, names repeated")
            << "B#1:0\nA#1:0" << "A#1:1\nC#1:1\nB#1:2\nC#1:3\nD#0:d\nA#0:a" << "B#1:2\nA#0:a\nC#1:3\nD#0:d";
    }
    void reading()
    {
        QFETCH(QString, initial);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The record is filled first, so fromString works on top of existing fields instead of an
        // empty list.
        DynamicConfig c(initial);
        c.fromString(input);
        QCOMPARE(c.toString(), expected);
    }

    // Which field a line names, its type and its data: the name ends at the
    // first "#", digit, ":" and the rest of the line is the value.
    void readingSplitsAtTheFirstTypeMark_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");

        // Expected text data includes the closing zero: five characters and one zero make 6 bytes.
        QTest::newRow("text after a text mark") << "a#0:x#1:5" << "a" << 0 << QByteArray("x#1:5\0", 6);
        QTest::newRow("text ending in a mark") << "Node_Name#0:Rack#1:" << "Node_Name" << 0 << QByteArray("Rack#1:\0", 8);
        QTest::newRow("text holding a mark") << "Node_Name#0:A#2:B" << "Node_Name" << 0 << QByteArray("A#2:B\0", 6);
        QTest::newRow("empty text") << "Node_Name#0:" << "Node_Name" << 0 << QByteArray("\0", 1);
        QTest::newRow("empty bytes") << "b#2:" << "b" << 2 << QByteArray();
        // The value is everything after the first mark, "5#1:6", which is not a number as a whole,
        // so four zero bytes are stored.
        QTest::newRow("integer with a mark after it is 0") << "n#1:5#1:6" << "n" << 1 << QByteArray(4, '\0');
        QTest::newRow("hash and letters stay in the name")
            << "Port#A#0:x" << "Port#A" << 0 << QByteArray("x\0", 2);
        // A mark is one digit directly followed by a colon. In #12: the 1 is followed by a 2, so
        // the search goes on to #0:.
        QTest::newRow("hash and two digits stay in the name")
            << "Port#12:x#0:3" << "Port#12:x" << 0 << QByteArray("3\0", 2);
        // A file edited by hand: read as the blanks a saved file holds.
        QTest::newRow("control characters in a text are blanks")
            << "Node_Name#0:a\tb\x1b[1m\x07\x7f" << "Node_Name" << 0 << QByteArray("a b [1m  \0", 10);
    }
    void readingSplitsAtTheFirstTypeMark()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        DynamicConfig c(line);
        QCOMPARE(c.getAllFields().size(), 1);
        QCOMPARE(c.getAllFields().at(0).getName(), name);
        QCOMPARE(c.getAllFields().at(0).getType(), type);
        QCOMPARE(c.getAllFields().at(0).getValue(), data);
    }

    // A text value may hold any byte a node sent. What is saved reads back as
    // the same fields, and saving that again gives the same text: a control
    // character is written as a blank, so no value can end its line early
    // or add a line of its own.
    void savedTextReadsBackAsTheSameRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");

        QTest::newRow("line feed") << "Stage\nLeft" << "Stage Left";
        QTest::newRow("carriage return at the end") << "Stage\r" << "Stage ";
        // The literal is split because a hex escape would otherwise swallow the digit after it.
        // Each of the four control characters becomes one blank.
        QTest::newRow("control bytes, then a digit") << QString::fromLatin1("\x01" "2\x1f" "9\t\x7f") << " 2 9  ";
        // 27 bytes: a second MACAddress line that would re-target the file.
        QTest::newRow("a line of its own") << "x\nMACAddress#2:0,26,43,60,77,95" << "x MACAddress#2:0,26,43,60,77,95";
        // Inside a value the carriage return and line feed are two characters and leave two
        // blanks; they are not treated as a line end.
        QTest::newRow("a line of each type")
            << "\nA#1:5\nB#2:1\nC#0:c\r\n" << " A#1:5 B#2:1 C#0:c  ";
    }
    void savedTextReadsBackAsTheSameRecord()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        DynamicConfig node;
        // The name sits between two other fields, so a line break escaping from it would show as
        // an extra field or a changed MACAddress.
        node.getAllFields() = { bytesField("MACAddress", QByteArray::fromHex("001A2B3C4D5E")), textField("Node_Name", name),
            intField("Refresh_Rate", 30) };
        const QString text = node.toString();
        // Three fields are joined by two line feeds with none at the end; a third would have come
        // from the name.
        QCOMPARE(text.count(QLatin1Char('\n')), 2);

        DynamicConfig back(text);
        // The count has to be checked before the getField calls, which would add an absent field
        // themselves.
        QCOMPARE(back.getAllFields().size(), 3);
        QCOMPARE(back.getField(QStringLiteral("MACAddress"))->getValue(), QByteArray::fromHex("001A2B3C4D5E"));
        QCOMPARE(back.getField(QStringLiteral("Node_Name"))->getValueString(), saved);
        QCOMPARE(back.getField(QStringLiteral("Refresh_Rate"))->getValueInt(), 30);
        QCOMPARE(back.toString(), text);
    }

    void printAllFieldsDoesNotReadPastShortData()
    {
        // All three fields are shorter than a four-byte integer: the text has two bytes with its
        // closing zero, the list one, and the field added next none.
        DynamicConfig c(QStringLiteral("t#0:x\nb#2:1"));
        c.getField(QStringLiteral("empty"));
        // Nothing is compared here; the test passes when the call returns without crashing.
        c.printAllFields();
    }
};

// Runs the test without a GUI application, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DynamicConfig)
#include "tst_DynamicConfig.moc"
