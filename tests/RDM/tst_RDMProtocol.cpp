// The parameter catalogue: its size, every table link, the layouts' sizes,
// option lists, table values, rebuilding, and links that survive copies.
#include "RDM/RDMProtocol.h"

#include <QtTest>

using namespace Ostrel::RDM;

namespace {

// Adds the field widths in bytes. For a list layout the sum is the size of one record. No fields
// give 0, so callers must rule that out before using the sum as a divisor.
int widthSum(const QVector<RDMProtocolPacketField>& fields)
{
    int sum = 0;
    for (const auto& f : fields)
        sum += f.width;
    return sum;
}

// Every layout of every descriptor, with a name for messages.
QVector<QPair<QString, const RDMProtocolPayload*>> allResponses()
{
    // The pointers lead into RDMProtocol::fields itself and hold only until that map is rebuilt or
    // detaches, so the result is for immediate use. The const iterators avoid causing a detach
    // here.
    QVector<QPair<QString, const RDMProtocolPayload*>> out;
    for (auto it = RDMProtocol::fields.constBegin(); it != RDMProtocol::fields.constEnd(); ++it) {
        out.append({ it.key() + " GET response", &it.value().get.response });
        out.append({ it.key() + " SET response", &it.value().set.response });
    }
    return out;
}

} // namespace

// Init fills two process-wide maps: descriptors by key, and value tables that the layouts' fields
// refer to through links. Most tests only read them and check sizes, links and values against
// expected numbers. rebuildingKeepsLinks and linksSurviveCopies write to them again, so lookups,
// which runs after both, works on the rebuilt catalogue.
class tst_RDMProtocol : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RDMProtocol::Init(); }

    void countsAndTitles()
    {
        // Exact counts, so an entry added to or lost from the catalogue shows up here. Whoever
        // changes the catalogue must change these numbers too, also in rebuildingKeepsLinks.
        QCOMPARE(RDMProtocol::fields.size(), 62);
        QCOMPARE(RDMProtocol::tables.size(), 14);
        const QMap<QString, QString> titles {
            { "Table A-4", "Status Type Defines" },
            { "Table A-5", "Product Category Defines" },
            { "Table A-6", "Product Detail Defines" },
            { "Table A-8", "Lamp State Defines" },
            { "Table A-9", "Lamp On Mode Defines" },
            { "Table A-10", "Self Test Defines" },
            { "Table A-11", "Power State Defines" },
            { "Table A-12", "Sensor Type Defines" },
            { "Table A-13", "Sensor Unit Defines" },
            { "Table A-14", "Sensor Unit Prefix Defines" },
            { "Table A-15", "Data Type Defines" },
            { "Table A-16", "Command Class Defines" },
            { "Table A-17", "Response NACK Reason Code Defines" },
            { "Table ResetType", "Reset Types" },
        };
        // value() returns a default table for a missing key; its empty description then fails the
        // comparison, so no separate check for the key is needed.
        for (auto it = titles.constBegin(); it != titles.constEnd(); ++it)
            QCOMPARE(RDMProtocol::tables.value(it.key()).description, it.value());
        const QMap<QString, int> sizes { { "Table A-4", 8 }, { "Table A-5", 61 }, { "Table A-6", 80 }, { "Table A-8", 6 },
            { "Table A-9", 4 }, { "Table A-10", 2 }, { "Table A-11", 4 }, { "Table A-12", 31 }, { "Table A-13", 29 },
            { "Table A-14", 21 }, { "Table A-15", 9 }, { "Table A-16", 3 }, { "Table A-17", 12 }, { "Table ResetType", 2 } };
        // QVERIFY2 is used because its message can name the table, which a bare comparison of two
        // sizes would not.
        for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it)
            QVERIFY2(RDMProtocol::tables.value(it.key()).values.size() == it.value(), qPrintable(it.key()));
    }

    // The map's keys are texts, so nothing in the map itself keeps two descriptors from carrying
    // the same PID. A lookup by number, as in GetProtocolField, could then find only one of them.
    void everyPidOnce()
    {
        QSet<quint16> pids;
        for (const RDMProtocolField& d : RDMProtocol::fields) {
            QVERIFY2(!pids.contains(d.pid), qPrintable(d.name));
            pids.insert(d.pid);
            QVERIFY(!d.name.isEmpty());
        }
    }

    void linksPointAtTheirTables()
    {
        QSet<QString> linked;
        for (const RDMProtocolField& d : RDMProtocol::fields) {
            // The four places a layout can stand: GET request, GET response, SET request and SET
            // response.
            for (const auto* layout : { &d.get.fields, &d.get.response.fields, &d.set.fields, &d.set.response.fields }) {
                for (const RDMProtocolPacketField& f : *layout) {
                    // A field without a table has an empty key, and its link must then test as
                    // false, so code can check the link alone before following it.
                    if (f.kind.link.key().isEmpty()) {
                        QVERIFY(!f.kind.link);
                        continue;
                    }
                    linked.insert(f.kind.link.key());
                    // Compares addresses: the link must lead to the entry in the map, not to an
                    // equal copy. constFind is used because a non-const access could detach the
                    // map and move its entries.
                    QVERIFY2(f.kind.link.get() == &RDMProtocol::tables.constFind(f.kind.link.key()).value(),
                        qPrintable(d.name + " " + f.name));
                    QVERIFY(!f.kind.link->values.isEmpty());
                }
            }
        }
        // Eleven of the fourteen tables. Tables A-4, A-6 and A-17 are in the catalogue, but no
        // layout links to them. A new link to one of those, or the loss of the last link to
        // another, changes this set.
        QCOMPARE(linked,
            (QSet<QString> { "Table A-5", "Table A-8", "Table A-9", "Table A-10", "Table A-11", "Table A-12", "Table A-13",
                "Table A-14", "Table A-15", "Table A-16", "Table ResetType" }));
    }

    void layoutSizes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("recordSize"); // the whole layout when not a list
        QTest::addColumn<bool>("isList");
        QTest::newRow("DEVICE_INFO") << "DEVICE_INFO" << 19 << 19 << false;
        // RDM carries at most 231 bytes of parameter data, so a list's maximum is the largest
        // multiple of its record size that fits: 115 records of 2 bytes make 230, 46 of 5 make
        // 230, and 77 of 3 make 231.
        QTest::newRow("SUPPORTED_PARAMETERS") << "SUPPORTED_PARAMETERS" << 230 << 2 << true;
        QTest::newRow("SLOT_INFO") << "SLOT_INFO" << 230 << 5 << true;
        QTest::newRow("DEFAULT_SLOT_VALUE") << "DEFAULT_SLOT_VALUE" << 231 << 3 << true;
        QTest::newRow("LANGUGAGE_CAPABILITIES") << "LANGUGAGE_CAPABILITIES" << 230 << 2 << true;
        QTest::newRow("PARAMETER_DESCRIPTION") << "PARAMETER_DESCRIPTION" << 52 << 52 << false;
        QTest::newRow("SENSOR_DEFINITION") << "SENSOR_DEFINITION" << 45 << 45 << false;
        QTest::newRow("DMX_PERSONALITY_DESCRIPTION") << "DMX_PERSONALITY_DESCRIPTION" << 35 << 35 << false;
        QTest::newRow("MODULATION_FREQUENCY_DESCRIPTION") << "MODULATION_FREQUENCY_DESCRIPTION" << 37 << 37 << false;
        QTest::newRow("DIMMER_INFO") << "DIMMER_INFO" << 11 << 11 << false;
    }
    void layoutSizes()
    {
        QFETCH(QString, key);
        QFETCH(int, maxLength);
        QFETCH(int, recordSize);
        QFETCH(bool, isList);
        // value() returns a copy of the descriptor. Binding a const reference to a part of it
        // keeps the whole copy alive until the end of the test. An unknown key would give an empty
        // descriptor, which fails the length check.
        const RDMProtocolPayload& r = RDMProtocol::fields.value(key).get.response;
        QCOMPARE(int(r.maxLength), maxLength);
        QCOMPARE(r.isList, isList);
        // Compares the sum of the widths with the size written in the row, so two wrong numbers in
        // the catalogue that agree with each other are still noticed.
        QCOMPARE(widthSum(r.fields), recordSize);
        QCOMPARE(r.maxLength % recordSize, 0);
    }

    // Every layout that is not a list is exactly its fields; every list's
    // maximum is whole records.
    void everyLayoutAddsUp()
    {
        for (const auto& entry : allResponses()) {
            const RDMProtocolPayload& p = *entry.second;
            // Some commands have no layout, CAPTURE_PRESET for one. They must be skipped, as their
            // width sum of 0 would be a divisor below.
            if (p.fields.isEmpty())
                continue;
            // For a list the fields describe one record, so only divisibility can be asked for;
            // for anything else the sum must match exactly, and a layout that is a byte short
            // fails.
            if (p.isList)
                QVERIFY2(p.maxLength % widthSum(p.fields) == 0, qPrintable(entry.first));
            else
                QVERIFY2(widthSum(p.fields) == p.maxLength, qPrintable(entry.first));
            QVERIFY2(p.minLength <= p.maxLength, qPrintable(entry.first));
        }
        // Requests are checked apart from the responses, and without a list case: their widths
        // must add up to maxLength exactly. Commands without fields are passed over.
        for (const RDMProtocolField& d : RDMProtocol::fields) {
            for (const RDMProtocolCommand* c : { &d.get, &d.set }) {
                if (!c->fields.isEmpty())
                    QVERIFY2(widthSum(c->fields) == c->maxLength, qPrintable(d.name));
            }
        }
    }

    void commandsAndEmptyParts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("get");
        QTest::addColumn<bool>("set");
        // Compared with the SET request's minLength. It is 0 both where there is no SET and where
        // a SET exists without a layout.
        QTest::addColumn<int>("setRequestLength");
        QTest::newRow("RECORD_SENSORS: SET only") << "RECORD_SENSORS" << false << true << 1;
        QTest::newRow("RESET_DEVICE: SET only") << "RESET_DEVICE" << false << true << 1;
        QTest::newRow("DMX_START_ADDRESS") << "DMX_START_ADDRESS" << true << true << 2;
        QTest::newRow("DMX_PERSONALITY") << "DMX_PERSONALITY" << true << true << 1;
        QTest::newRow("LOCK_STATE") << "LOCK_STATE" << true << true << 3;
        QTest::newRow("DEVICE_INFO: GET only") << "DEVICE_INFO" << true << false << 0;
        QTest::newRow("CAPTURE_PRESET: no layout") << "CAPTURE_PRESET" << false << true << 0;
        // Both commands are supported although nothing describes their data, so the supported
        // flags can't be derived from whether a layout is present.
        QTest::newRow("PRESET_PLAYBACK: no layout") << "PRESET_PLAYBACK" << true << true << 0;
    }
    void commandsAndEmptyParts()
    {
        QFETCH(QString, key);
        QFETCH(bool, get);
        QFETCH(bool, set);
        QFETCH(int, setRequestLength);
        const RDMProtocolField& d = RDMProtocol::fields.value(key);
        QCOMPARE(d.getSupported, get);
        QCOMPARE(d.setSupported, set);
        QCOMPARE(int(d.set.minLength), setRequestLength);
        // A parameter that can't be read must not carry a leftover GET layout, neither for the
        // request nor for the response.
        if (!get) {
            QCOMPARE(d.get.fields.size(), 0);
            QCOMPARE(d.get.response.fields.size(), 0);
        }
    }

    void optionNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("DISPLAY_INVERT") << "DISPLAY_INVERT" << QStringList { "Off", "On", "Auto" };
        QTest::newRow("PAN_INVERT") << "PAN_INVERT" << QStringList { "Off", "On" };
        QTest::newRow("TILT_INVERT") << "TILT_INVERT" << QStringList { "Off", "On" };
        QTest::newRow("PAN_TILT_SWAP") << "PAN_TILT_SWAP" << QStringList { "Off", "On" };
        QTest::newRow("IDENTIFY_DEVICE") << "IDENTIFY_DEVICE" << QStringList { "Off", "On" };
        QTest::newRow("POWER_ON_SELF_TEST") << "POWER_ON_SELF_TEST" << QStringList { "Disabled", "Enabled" };
    }
    // A field marked enumList holds its options in its own name, separated by commas:
    // "Off,On,Auto" splits into three. Order and spelling both count, and nothing is trimmed, so a
    // blank after a comma would fail.
    void optionNames()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, names);
        const auto& fields = RDMProtocol::fields.value(key).get.response.fields;
        // Also protects at(0) below, which must not be called on an empty list.
        QCOMPARE(fields.size(), 1);
        QVERIFY(fields.at(0).kind.enumList);
        QCOMPARE(fields.at(0).name.split(','), names);
    }

    void tableValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("entry");
        // The values need the u suffix: Qt Test checks each cell against the type of its column,
        // and a plain int doesn't match quint32.
        QTest::addColumn<quint32>("value");
        QTest::newRow("FIXTURE_FIXED") << "Table A-5" << "FIXTURE_FIXED" << 0x0101u;
        QTest::newRow("category OTHER") << "Table A-5" << "OTHER" << 0x7FFFu;
        QTest::newRow("detail C02") << "Table A-6" << "C02" << 0x0303u;
        QTest::newRow("Timeout") << "Table A-17" << "Timeout" << 0xFFFFu;
        QTest::newRow("PROXY_BUFFER_FULL") << "Table A-17" << "PROXY_BUFFER_FULL" << 0x000Au;
        QTest::newRow("WARM") << "Table ResetType" << "WARM" << 0x01u;
        QTest::newRow("COLD") << "Table ResetType" << "COLD" << 0xFFu;
        QTest::newRow("NOT_PRESENT") << "Table A-8" << "NOT_PRESENT" << 0x04u;
        QTest::newRow("NORMAL") << "Table A-11" << "NORMAL" << 0xFFu;
        QTest::newRow("COUNTER_16BIT") << "Table A-12" << "COUNTER_16BIT" << 0x20u;
        QTest::newRow("BYTE") << "Table A-13" << "BYTE" << 0x1Cu;
        QTest::newRow("YOTTA") << "Table A-14" << "YOTTA" << 0x1Au;
        QTest::newRow("SIGNED_DWORD") << "Table A-15" << "SIGNED_DWORD" << 0x08u;
        QTest::newRow("ERROR_CLEARED") << "Table A-4" << "ERROR_CLEARED" << 0x14u;
    }
    void tableValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, entry);
        QFETCH(quint32, value);
        // value() gives 0 for an entry that isn't there; checking first separates a missing or
        // differently spelled name from a wrong number.
        QVERIFY(RDMProtocol::tables.value(table).values.contains(entry));
        QCOMPARE(RDMProtocol::tables.value(table).values.value(entry), value);
    }

    // Building again stores the same contents; links taken before still
    // lead to filled tables.
    void rebuildingKeepsLinks()
    {
        // Taken as a copy, not a reference: the descriptor passed in is a temporary that is gone
        // after this line, and the copy also has to outlast the rebuild.
        const RDMProtocolPacketField before = RDMProtocol::GetResponseField(RDMProtocol::fields.value("POWER_STATE"), "Power State");
        QVERIFY(before.kind.link);
        RDMProtocol::InitializeTables();
        RDMProtocol::InitializeFields();
        // The same counts as in countsAndTitles: rebuilding writes to the existing keys and leaves
        // no additional ones behind.
        QCOMPARE(RDMProtocol::fields.size(), 62);
        QCOMPARE(RDMProtocol::tables.size(), 14);
        QVERIFY(before.kind.link);
        // Read through the link taken before the rebuild, so this fails if the link is left with
        // an emptied table.
        QCOMPARE(before.kind.link->description, QStringLiteral("Power State Defines"));
        QCOMPARE(before.kind.link->values.value("NORMAL"), 0xFFu);
    }

    // A copy of the catalogue, and a copy of the tables that makes the
    // process-wide map detach on its next change, leave every link usable.
    void linksSurviveCopies()
    {
        // Declared outside the block so that it outlives both copies made inside.
        RDMProtocolPacketField field;
        {
            const QMap<QString, RDMProtocolField> copy = RDMProtocol::fields;
            field = copy.value("LAMP_STATE").get.response.fields.at(0);
            // Qt maps share their data until one of them is written to. With this copy alive, the
            // write on the next line makes RDMProtocol::tables move to new storage, while the old
            // storage belongs to the copy alone.
            QMap<QString, RDMProtocolTable> tablesCopy = RDMProtocol::tables;
            RDMProtocol::InitializeTables(); // writes while shared: the map detaches
            // Releases the old storage. A link that had kept a plain address into it would now
            // dangle.
            tablesCopy.clear();
        } // both copies gone
        QVERIFY(field.kind.link);
        // The link must lead to the entry in the new storage, at its present address; an equal
        // table elsewhere isn't enough.
        QCOMPARE(field.kind.link.get(), &RDMProtocol::tables.constFind("Table A-8").value());
        QCOMPARE(field.kind.link->values.value("STRIKE"), 0x02u);
    }

    void lookups()
    {
        QCOMPARE(RDMProtocol::GetProtocolField(0x0060).name, QStringLiteral("Device Info"));
        // The argument's type picks the overload: quint16 searches by PID, a string by catalogue
        // key.
        QCOMPARE(RDMProtocol::GetResponseFields(quint16(0x00F0)).size(), 1);
        QCOMPARE(RDMProtocol::GetResponseFields(QStringLiteral("DEVICE_INFO")).size(), 10);
        // Nothing matching gives the empty sentinels.
        const RDMProtocolField& none = RDMProtocol::GetProtocolField(0x7FF0);
        // Compared by address: a failed lookup returns this one shared object, so callers can
        // recognise it without looking at its contents.
        QVERIFY(&none == &RDMProtocol::s_InvalidProtocolField);
        QVERIFY(none.name.isEmpty());
        QCOMPARE(none.pid, quint16(0));
        QVERIFY(RDMProtocol::GetResponseFields(quint16(0x7FF0)).isEmpty());
        QVERIFY(RDMProtocol::GetResponseFields(QStringLiteral("NO_SUCH_PID")).isEmpty());
        // Keeps a copy of the descriptor alive for the lookups below, which are made on it.
        const RDMProtocolField& info = RDMProtocol::fields.value("DEVICE_INFO");
        QCOMPARE(RDMProtocol::GetResponseField(info, "DMX Footprint").width, quint8(2));
        // Field names are matched with regard to case. The result is the sentinel with width 0,
        // not a near match, so a misspelled name reads as a field without bytes.
        const RDMProtocolPacketField& wrongCase = RDMProtocol::GetResponseField(info, "dmx footprint");
        QVERIFY(&wrongCase == &RDMProtocol::s_InvalidPacketField);
        QCOMPARE(wrongCase.width, quint8(0));
    }
};

QTEST_GUILESS_MAIN(tst_RDMProtocol)
#include "tst_RDMProtocol.moc"
