// The compiled-in list scripts, core modules and device profiles, driven
// through a Lua state with stand-in host functions: events in, host calls
// and list contents out.

#include "Log/Log.h"
#include "ScriptBench.h"

#include <QtTest>

using namespace Ostrel::Test;

using Config = QMap<QString, QVariant>;
using Bytes = QByteArray;

namespace {

// The bench keeps the rows of both lists apart by these names, which rowsOf() takes. Rows of
// kNodeList are headers with configuration rows below them; rows of kPanel are one header with the
// port settings below it.
const QString kNodeList = QStringLiteral("corvaneModularList");
const QString kPanel = QStringLiteral("corvaneModularListSidePanel");
// Groups are divided by "|", and a "!" in front of a group leaves its profiles unloaded, as
// profileGroupsLoadOnce() checks with "!dmx_nodes". Here only dmx_nodes is asked for.
const QString kProfileSelection = QStringLiteral("load_profiles:dmx_nodes|!led_nodes|!eth_switches");

// Takes int values so that bytes above 127 can be written as plain numbers. Each value is cut to
// one byte, so callers must stay within 0 to 255; a 16-bit field has to be given as two entries,
// low byte first.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A node as the engine reports it: identity fields, the settings the base
// profile shows, and per-port fields sized for `ports`.
Config nodeConfig(const QString& cls, const QString& type, int ports)
{
    // The defaults are chosen so that nothing stands out: ArtNet as protocol, automatic settings
    // off, all ports inputs. A test then changes just the fields it is about, and it must do so
    // before the node is added or raise a configuration event afterwards.
    Config c;
    c["DEVICE_CLASS"] = cls;
    c["DEVICE_TYPE"] = type;
    c["Node_Name"] = QStringLiteral("Stage Left");
    c["Default_Name"] = QStringLiteral("Node");
    // Byte fields are kept in the order in which they are displayed, highest part first: these six
    // bytes are shown as 00:1A:2B:3C:4D:5E, and the address below as 10.0.0.7.
    c["MACAddress"] = bytes({ 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E });
    c["IPAddress"] = bytes({ 10, 0, 0, 7 });
    c["Network_Mask"] = bytes({ 255, 255, 255, 0 });
    c["NetworkInterfaceName"] = QStringLiteral("veth1");
    c["FirmwareVersion"] = 0x0203; // v2.3
    c["DMX_Source"] = 0;
    c["Easy_Priority"] = 0;
    // Counted in tenths of a second, so 10 stands for one second. The model cell rows rely on the
    // same unit: 5 is shown as 0.5s, 15 as 1.5s and 40 as 4s.
    c["ArtNet_Resend_Time"] = 10;
    c["Action_On_Source_Loss"] = 0;
    c["Source_Loss_Drop_Time"] = 0;
    c["DMX_Rate"] = 0;
    c["Easy_IP"] = 0;
    // For four ports this gives 01 00 02 00 03 00 04 00. Every port has a different universe on
    // purpose: a selection of several ports then has no common value, and a wrong port index shows
    // up as a wrong number.
    QByteArray universes;
    for (int p = 1; p <= ports; ++p)
        universes.append(char(p)).append(char(0)); // universe p, 16 bits little-endian
    // A state byte of 0 means input with RDM off in both port layouts, because neither the
    // direction bit nor the RDM bit is set at any position.
    c["Port_State"] = QByteArray(ports, 0);
    c["Port_Universe"] = universes;
    // The same priority on every port, the opposite of the universes: a selection of several ports
    // shows 100 and not the mark for mixed values.
    c["sACN_Priority"] = QByteArray(ports, char(100));
    // Four bytes for each port, since responder counts are 32-bit numbers;
    // Corvane.portRdmDeviceCount() finds port 2 at entries 5 to 8.
    c["RDM_Device_Count"] = QByteArray(4 * ports, 0);
    // One byte per port, but always sixteen of them whatever the port count is, so the highest
    // port of the largest node still has an entry.
    c["DMX_FPS"] = QByteArray(16, 0);
    return c;
}

// Works on a copy, so one base configuration can serve several nodes. With "CVN" the universe list
// is built anew, which discards what the caller stored there; a test that wants its own universes
// in that layout has to set them after this call, as priorityIsClamped() does.
Config withFlags(Config c, const QStringList& flags)
{
    for (const QString& f : flags)
        c[f] = 1;
    if (flags.contains("CVN")) {
        // The New layout keeps one byte per port.
        QByteArray universes;
        // The port count is read from the length of Port_State, because the configuration has no
        // count field at this point. Four ports change from 01 00 02 00 03 00 04 00 to 01 02 03
        // 04.
        for (int p = 1; p <= c["Port_State"].toByteArray().size(); ++p)
            universes.append(char(p));
        c["Port_Universe"] = universes;
    }
    return c;
}

// The node has to be in the bench before the event is raised, since the event carries only its
// handle and the script asks the host for the fields. The returned pointer is also the handle that
// recorded host calls name as their first argument.
FakeNode* addShown(ScriptBench& b, const Config& c)
{
    FakeNode* node = b.addNode(c);
    b.event({ "_cv_deviceAdded", node });
    return node;
}

// Only rows with a parent are looked at, because the header shows the node's name in the same
// column: a node called "Universe" must not be taken for the Universe row. The label has to match
// in full; nullptr is returned when no row bears it.
FakeRow* panelRow(ScriptBench& b, const QString& label)
{
    const QList<FakeRow*> rows = b.rowsOf(kPanel);
    for (FakeRow* r : rows) {
        if (r->parent && r->cells.value(0).text == label)
            return r;
    }
    return nullptr;
}

// Relies on the panel's header being the first row that rowsOf() returns. Gives nullptr as long as
// the script has created no panel rows.
FakeRow* panelHeader(ScriptBench& b)
{
    const QList<FakeRow*> rows = b.rowsOf(kPanel);
    return rows.isEmpty() ? nullptr : rows.first();
}

// Goes through the recorded writes from the newest back, so a field written twice yields its last
// value. Argument 0 of such a call is the node, 1 the field's name and 2 the value. Without a
// matching write the result is an invalid QVariant, whose text is empty.
QVariant lastWrite(ScriptBench& b, const QString& field)
{
    const QList<HostCall> writes = b.calls(QStringLiteral("_cv_getUpdateField"));
    for (int i = writes.size() - 1; i >= 0; --i) {
        if (writes.at(i).args.value(1).toString() == field)
            return writes.at(i).args.value(2);
    }
    return {};
}

// The shape in which cellEdit() expects a byte table written by the script: a list of qlonglong,
// the type it also expects for single numbers. A QByteArray would not compare equal to it.
QVariantList byteList(std::initializer_list<int> values)
{
    QVariantList out;
    for (int v : values)
        out << qlonglong(v);
    return out;
}

// The step through quint8 matters where char is signed: a stored priority of 200 would otherwise
// come out as -56. It also turns the bytes into numbers that a failed QCOMPARE can be read by.
QList<int> bytesOf(const QVariant& v)
{
    QList<int> out;
    for (char c : v.toByteArray())
        out << quint8(c);
    return out;
}

// Presses and drags over a one-row port view from the first port to `count`.
void selectPorts(ScriptBench& b, FakeNode* node, int count)
{
    // Cells are 80 pixels wide and 80 high, so x = (p - 1) * 80 + 10 lies inside port p and y = 40
    // halfway down: port 1 is at 10, port 2 at 90, port 3 at 170.
    void* view = b.portViewOf(node);
    b.event({ "GLMousePress", view, 10, 40, 1 });
    // The pointer enters the ports one after the other, which fixes the order of the selection.
    // With a count of 1 there is no move at all, and press and release both fall on x = 10.
    for (int p = 2; p <= count; ++p)
        b.event({ "GLMouseMove", view, (p - 1) * 80 + 10, 40, 0 });
    // The release ends the drag. Left out, later moves over the view would still add ports to the
    // selection.
    b.event({ "GLMouseRelease", view, (count - 1) * 80 + 10, 40, 1 });
}

// Column 1 holds the values of the panel. "StartEdit" tells the script which cell is meant, and
// "EndEdit" brings only the text, so the two events must come in this order with no other
// "StartEdit" between them.
void editPanel(ScriptBench& b, const QString& label, const QString& text)
{
    b.event({ "StartEdit", panelRow(b, label), 1 });
    b.event({ "EndEdit", text });
}

} // namespace

// Each test builds its own ScriptBench and with it a new Lua state, so device tables, selections
// and recorded calls never pass from one test to the next. The usual course is to start the
// script, add a node, send events, and then read list cells, port views, the node's fields or the
// recorded host calls. Error boxes the script raises are collected in the bench's boxes, which is
// why many tests end by requiring that list to be empty.
class tst_DeviceListScripts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    void coreFunctions_data();
    void coreFunctions();
    void portGettersAndSetters_data();
    void portGettersAndSetters();
    void taskQueueRunsDueTasks();
    void profilesLoadAndMergeOverBase();
    void profileGroupsLoadOnce();
    void propPlaceholders_data();
    void propPlaceholders();
    void profileCodeSeesNoSystemAccess_data();
    void profileCodeSeesNoSystemAccess();
    void hostileNodeTextStaysText_data();
    void hostileNodeTextStaysText();
    void nodeRows_data();
    void nodeRows();
    void headerFollowsOnlineState();
    void modelCells_data();
    void modelCells();
    void sacnUniverseWarnings();
    void identifyBlinksAndStops();
    void activePortsAreHighlighted();
    void cellEdit_data();
    void cellEdit();
    void endEditWithoutTextUsesCellText();
    void clickWithoutEditorLeavesNoPendingEdit_data();
    void clickWithoutEditorLeavesNoPendingEdit();
    void nodeWithoutProfileIsSkipped_data();
    void nodeWithoutProfileIsSkipped();
    void listClearRemovesOfflineNodes();
    void listClearKeepsOnlineNodes();
    void pressSelectsPort_data();
    void pressSelectsPort();
    void dragSelectsPortsInOrder();
    void universeCounting_data();
    void universeCounting();
    void priorityIsClamped_data();
    void priorityIsClamped();
    void directionAndRdmBits_data();
    void directionAndRdmBits();
    void briselModes();
    void clearPortSelectionEvent();
    void panelFollowsConfigChange();
    void sidePanelScriptLoadsProfiles();
};

void tst_DeviceListScripts::coreFunctions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Englishify DEVICE_ID") << "Englishify('DEVICE_ID')" << "Device ID";
    // The expected text shows that ID is capitalised wherever a word begins with it, not just
    // where it is the whole word: IDLE becomes IDle.
    QTest::newRow("Englishify LAMP_IDLE") << "Englishify('LAMP_IDLE')" << "Lamp IDle";
    QTest::newRow("Englishify DMX_START_ADDRESS") << "Englishify('DMX_START_ADDRESS')" << "DMX Start Address";
    QTest::newRow("Englishify of, PID") << "Englishify('LIST_OF_PIDS')" << "List of PIDs";
    QTest::newRow("Englishify nil") << "Englishify(nil)" << "str error";
    // The second argument counts squarings and is no exponent: 2 becomes 4, then 16, then 256. A
    // caller that expects 2 to the power of 3 would get 256 and not 8.
    QTest::newRow("pow squares b times") << "pow(2, 3)" << "256";
    QTest::newRow("IP nil") << "Utils.IPToString(nil)" << "0.0.0.0";
    // The bytes of 0x0A00A8C0 from the lowest up are C0, A8, 00 and 0A, that is 192, 168, 0 and
    // 10. With true as second argument they are read from the highest down.
    QTest::newRow("IP number, lowest byte first") << "Utils.IPToString(0x0A00A8C0)" << "192.168.0.10";
    QTest::newRow("IP number reversed") << "Utils.IPToString(0x0A00A8C0, true)" << "10.0.168.192";
    QTest::newRow("IP table") << "Utils.IPToString({10, 0, 0, 1})" << "10.0.0.1";
    QTest::newRow("MAC") << "Utils.MACToString({0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})" << "00:1A:2B:3C:4D:5E";
    QTest::newRow("short of missing field") << "Utils.access_short(nil, 1)" << "0";
    // Entry 1 takes two bytes and only the low one is there. The result is 0 and not 0x34, so a
    // list that ends in the middle of a number counts as having no such number.
    QTest::newRow("short of missing entry") << "Utils.access_short({0x34}, 1)" << "0";
    // Indexes count whole numbers from 1, not bytes: entry 2 is made of bytes 3 and 4, here 0x34 +
    // 0x12 * 256 = 52 + 4608 = 4660.
    QTest::newRow("short little-endian") << "Utils.access_short({0, 0, 0x34, 0x12}, 2)" << "4660";
    QTest::newRow("short big-endian") << "Utils.access_short_unaligned_hton({0x12, 0x34}, 1)" << "4660";
    // Entry 2 of a list of 32-bit numbers starts at byte 5. 78 56 34 12 read lowest byte first is
    // 0x12345678, or 305419896.
    QTest::newRow("int little-endian") << "Utils.access_int({1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, 2)" << "305419896";
    // 300 is 0x012C. The low entry keeps the whole 300 and the high one gets 300 / 256 = 1, so the
    // table may hold values above 255 until it is turned into bytes. Code that reads such a table
    // must not simply add both entries.
    QTest::newRow("write_short keeps low entry unmasked")
        << "(function() local t = {} Utils.write_short(t, 2, 300) return t[3] .. ',' .. t[4] end)()" << "300,1";
    QTest::newRow("StringToIP") << "table.concat(Utils.StringToIP('10.0.0.1'), ',')" << "10,0,0,1";
    // An address with fewer than four numbers yields nil and no partly filled table, so a caller
    // can tell unusable input by that alone.
    QTest::newRow("StringToIP short") << "Utils.StringToIP('10.0.0')" << "nil";
    // The digits of the type are joined behind the family name: 8u8o gives 88. The rows below show
    // what takes precedence over that: the class for the Micro, the default name for the Mini, and
    // the default name again when the last argument marks an LED node.
    QTest::newRow("decode 8u8o") << "Corvane.decodeDeviceType('8u8o', 'corvane1616', 'Node', 'n', false)" << "Corvane 88";
    QTest::newRow("decode micro") << "Corvane.decodeDeviceType('8u8o', 'corvaneMicro', 'Node', 'n', false)" << "Corvane Micro";
    QTest::newRow("decode Kestin One") << "Corvane.decodeDeviceType('44', 'corvane44', 'Kestin One 44', 'n', false)" << "Kestin One 44";
    QTest::newRow("decode mini") << "Corvane.decodeDeviceType('1616', 'KestinOMini', 'Kestin One+ Mini', 'n', false)" << "Kestin One+ Mini";
    QTest::newRow("decode LED node") << "Corvane.decodeDeviceType('6u6o', 'corvanergbx6', 'RGB Pixel', 'n', true)" << "RGB Pixel";
    // A type without digits is returned as it came, so an unfamiliar text remains visible in the
    // list.
    QTest::newRow("decode no digits") << "Corvane.decodeDeviceType('abc', 'x', 'Node', 'n', false)" << "abc";
    QTest::newRow("getProperty without handle") << "Corvane.getProperty(nil, 'Node_Name')" << "nil";
    // Position 1 of the second table is empty, so x = 1 stays; at position 2 only b is replaced,
    // from 2 to 3, while a = 1 stays. Joined, that is 1, 1 and 3. Profiles depend on this rule to
    // leave a base entry alone by writing an empty table in its place.
    QTest::newRow("merge keeps entry for empty table")
        << "(function() local t = merge_tables({ { x = 1 }, { a = 1, b = 2 } }, { {}, { b = 3 } }) return t[1].x .. t[2].a .. t[2].b end)()"
        << "113";
    // Counts named keys and list entries alike: a, b and the entry at index 1. The # operator
    // would see only the last of them.
    QTest::newRow("count_keys") << "count_keys({ a = 1, b = 2, 3 })" << "3";
    QTest::newRow("table.reverse")
        << "(function() local t = { 1, 2, 3, 4 } table.reverse(t) return table.concat(t, ',') end)()" << "4,3,2,1";
}

// The bench alone is enough here: the core modules are there without startDeviceList(). Results
// are compared as text, so numbers and strings can share one column.
void tst_DeviceListScripts::coreFunctions()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QCOMPARE(b.eval(expression), expected);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
}

// The one reading and writing of a node's port lists: New-layout nodes
// ("CVN") keep the direction in bit 0 and RDM in bit 1, one byte per
// universe; the others bits 1 and 2 and 16-bit little-endian universes.
void tst_DeviceListScripts::portGettersAndSetters_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new layout: output is bit 0") << "tostring(Corvane.portIsOutput({ 0x01 }, true, 1))" << "true";
    QTest::newRow("new layout: bit 1 is no output") << "tostring(Corvane.portIsOutput({ 0x02 }, true, 1))" << "false";
    // The list has two entries and port 2 is asked for, which shows that ports count from 1, as
    // Lua lists do.
    QTest::newRow("new layout: RDM is bit 1") << "tostring(Corvane.portRdmEnabled({ 0, 0x02 }, true, 2))" << "true";
    QTest::newRow("other layouts: output is bit 1") << "tostring(Corvane.portIsOutput({ 0x02 }, false, 1))" << "true";
    QTest::newRow("other layouts: bit 0 is no output") << "tostring(Corvane.portIsOutput({ 0x01 }, false, 1))" << "false";
    QTest::newRow("other layouts: RDM is bit 2") << "tostring(Corvane.portRdmEnabled({ 0x04 }, false, 1))" << "true";
    QTest::newRow("no list reads as 0") << "tostring(Corvane.portRdmEnabled(nil, false, 1))" << "false";
    QTest::newRow("missing entry reads as 0") << "tostring(Corvane.portIsOutput({ 0x03 }, true, 2))" << "false";
    QTest::newRow("new layout: universe byte") << "Corvane.portUniverse({ 5, 200 }, true, 2)" << "200";
    QTest::newRow("other layouts: universe 16 bits") << "Corvane.portUniverse({ 0, 0, 0x34, 0x12 }, false, 2)" << "4660";
    // Port 2 owns entries 5 to 8, and 7, 1, 0, 0 read lowest byte first is 7 + 256 = 263.
    QTest::newRow("responder count, 32 bits") << "Corvane.portRdmDeviceCount({ 0, 0, 0, 0, 7, 1, 0, 0 }, 2)" << "263";
    // The range comes back as two results, lowest and highest universe, so it is gathered into a
    // table before it is joined. These are the limits at which the panel's universe edit stops.
    QTest::newRow("universe ranges")
        << "table.concat({ Corvane.portUniverseRange(true) }, '-') .. ',' .. table.concat({ Corvane.portUniverseRange(false) }, '-')"
        << "0-255,0-32767";
    QTest::newRow("set output keeps the other bits")
        << "(function() local t = { 0x02 } Corvane.setPortOutput(t, true, 1, true) return t[1] end)()" << "3";
    // 0x06 has output and RDM set; taking away bit 1 leaves 0x04, so RDM stays on when a port
    // becomes an input.
    QTest::newRow("clear output keeps the other bits")
        << "(function() local t = { 0x06 } Corvane.setPortOutput(t, false, 1, false) return t[1] end)()" << "4";
    // An entry that is not there counts as 0 before the bit is set: 0 with bit 2 gives 4. A setter
    // can therefore be used on a list shorter than the port count.
    QTest::newRow("set RDM on a missing entry")
        << "(function() local t = {} Corvane.setPortRdmEnabled(t, false, 2, true) return t[2] end)()" << "4";
    QTest::newRow("clear RDM")
        << "(function() local t = { 0x03 } Corvane.setPortRdmEnabled(t, true, 1, false) return t[1] end)()" << "1";
    QTest::newRow("set universe byte")
        << "(function() local t = { 0, 0 } Corvane.setPortUniverse(t, true, 2, 9) return table.concat(t, ',') end)()" << "0,9";
    // 0x1234 is 4660 and stays whole in the low entry, while the high entry gets 0x12 = 18, the
    // same unmasked form that Utils.write_short produces.
    QTest::newRow("set universe 16 bits")
        << "(function() local t = {} Corvane.setPortUniverse(t, false, 2, 0x1234) return t[3] .. ',' .. t[4] end)()" << "4660,18";
    // Gives the length a universe list needs: one entry per port in the New layout, two in the
    // others, so 3 and 6 for three ports.
    QTest::newRow("entries for three ports")
        << "Corvane.portUniverseEntries(true, 3) .. ',' .. Corvane.portUniverseEntries(false, 3)" << "3,6";
    // Direction and RDM share one state entry, so this also shows that the second setter keeps
    // what the first one wrote. Universe 300 is stored as 300 and 1; it reads back as 300 only
    // because the reader does not add 1 * 256 to the unmasked low entry, which would give 556.
    QTest::newRow("written and read back")
        << "(function() local s, u = {}, {} Corvane.setPortOutput(s, false, 3, true) Corvane.setPortRdmEnabled(s, false, 3, true) "
           "Corvane.setPortUniverse(u, false, 3, 300) return tostring(Corvane.portIsOutput(s, false, 3)) .. ',' "
           ".. tostring(Corvane.portRdmEnabled(s, false, 3)) .. ',' .. Corvane.portUniverse(u, false, 3) end)()"
        << "true,true,300";
}

void tst_DeviceListScripts::portGettersAndSetters()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QCOMPARE(b.eval(expression), expected);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
}

// Times are plain numbers handed to process(), so the test needs no clock and no waiting. Every
// task notes its run in one list, and the order in that list is what is checked at the end.
void tst_DeviceListScripts::taskQueueRunsDueTasks()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    // run() returns the error text, empty when the code ran through. ran and result are globals so
    // that the later eval() still finds them; the task manager and the id are local to this piece
    // of code.
    QCOMPARE(b.run(QStringLiteral(R"(
        ran = {}
        local tm = TaskManager.new()
        tm:Queue(function(x) ran[#ran + 1] = x end, { "once" }, 10)
        local id = tm:RepQueue(function(x) ran[#ran + 1] = x end, { "rep" }, 5)
        tm:process(5)   -- nothing is due: due means strictly earlier
        tm:process(11)  -- the one-shot runs; the repeating task takes its place
                        -- and waits for the next pass
        tm:process(17)  -- the repeating one, next due at 22
        tm:RemoveTask(id)
        tm:process(40)
        result = table.concat(ran, ",")
    )")), QString());
    // A single "rep" checks two things at once. Had the repeating task also run in the pass at 11,
    // it would have been due again before 17 and appear twice; had RemoveTask() not taken it out,
    // the pass at 40 would have run it again.
    QCOMPARE(b.eval(QStringLiteral("result")), QStringLiteral("once,rep"));
}

void tst_DeviceListScripts::profilesLoadAndMergeOverBase()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));

    // The profile names are the values nodes report in DEVICE_CLASS, so a profile missing here
    // would mean that nodes of its class get no row.
    for (const char* name : { "corvane416", "corvane1616", "corvaneNew", "corvane44", "corvaneMicro", "brisel",
             "corvanergbx6", "KestinOMini", "corvane66" })
        QCOMPARE(b.eval(QStringLiteral("type(DevProfiles.dmx_nodes.%1)").arg(QLatin1String(name))), QStringLiteral("table"));
    QCOMPARE(b.eval("type(DevProfiles.dmx_nodes.base_profiles.corvane)"), QStringLiteral("table"));
    QCOMPARE(b.eval("type(DevProfiles.led_nodes.base_profiles)"), QStringLiteral("table"));
    // next() with the first key asks for a second one. The answer nil shows that led_nodes holds
    // nothing but the base_profiles entry checked on the line before.
    QCOMPARE(b.eval("next(DevProfiles.led_nodes, next(DevProfiles.led_nodes))"), QStringLiteral("nil"));

    // A partial field keeps the base's keys; an empty table keeps the
    // base's entry.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane44.dynamic_fields[5][1].Type"),
        QStringLiteral("combo:ArtNet,sACN,ArtNet and sACN"));
    // The 44's profile changes the choices of this field. That Display is still true shows the
    // merge goes down into the single field and does not put the profile's table in the base's
    // place.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane44.dynamic_fields[5][1].Display"), QStringLiteral("true"));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane44.fields[2].Field"), QStringLiteral("NodeName"));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvaneNew.dynamic_fields[3][4].Type"), QStringLiteral("string:ip"));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvanergbx6.dynamic_fields[5][5].Display"), QStringLiteral("false"));
    // The first index is the cell's column plus one and the second the configuration row: [5][5]
    // is column 4 of row 5, the cell in which modelCells() finds the supply voltage.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.brisel.dynamic_fields[5][5].Field"), QStringLiteral("PSU_Volts"));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane1616.SplitPortLayout"), QStringLiteral("true"));
    // The names are numbered from 0 because the index is the very value stored in the node's
    // Control_Mode bytes; briselModes() reads and writes them that way.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.brisel.ModeNames[0]"), QStringLiteral("RGB 1pix"));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.brisel.GetTestModeIndex('Show ID')"), QStringLiteral("16"));
    // A name that is not in the list gives nil and not some default index. The panel relies on
    // that to write nothing for an unknown mode.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.brisel.GetModeIndex('Nothing')"), QStringLiteral("nil"));
    // Every profile works on an unchanged base: the 44's protocol choice
    // does not leak into the 416.
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane416.dynamic_fields[5][1].Type"), QStringLiteral("combo:ArtNet,sACN"));
}

void tst_DeviceListScripts::profileGroupsLoadOnce()
{
    // Loads the script by hand and not through startDeviceList(), because main() has to be called
    // here with selections of the test's own, and twice in the same Lua state.
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.loadScript(QStringLiteral("main_deviceList.lua")));
    QVERIFY(b.call("main", { "load_profiles:!dmx_nodes" }));
    QCOMPARE(b.eval("DevProfiles.dmx_nodes.corvane416"), QStringLiteral("nil"));

    // A repeated group is reported and skipped, and an unknown one is logged as an error without
    // stopping the others or raising a box. That "already loaded" is printed once and not twice
    // also shows that the "!dmx_nodes" of the first call did not count as loading.
    QVERIFY(b.call("main", { "load_profiles:dmx_nodes|dmx_nodes|no_such_group" }));
    QCOMPARE(b.eval("type(DevProfiles.dmx_nodes.corvane416)"), QStringLiteral("table"));
    QCOMPARE(b.printed.filter(QStringLiteral("already loaded")).size(), 1);
    QCOMPARE(b.errors.filter(QStringLiteral("does not exist")).size(), 1);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
}

void tst_DeviceListScripts::propPlaceholders_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text, apostrophe and percent")
        << "x = prop:[Node_Name]" << "x = \"O`Neil 100%\"";
    QTest::newRow("byte list") << "t = prop:[Port_State]" << "t = {1,2,3}";
    // With raw: the bytes stand without braces, so they can serve as separate arguments of a call;
    // without it they form one table.
    QTest::newRow("byte list raw") << "f(prop:[raw:Port_State])" << "f(1,2,3)";
    QTest::newRow("number") << "n = prop:[FirmwareVersion]" << "n = 515";
    QTest::newRow("last placeholder decides")
        << "a(prop:[raw:NetworkInterfaceName]) b(prop:[NetworkInterfaceName])" << "a(\"veth1\") b(\"veth1\")";
    // The placeholder stays in the code as written when the node has no such field; it is not
    // replaced by nil or an empty text.
    QTest::newRow("missing property stays") << "y = prop:[No_Such_Field]" << "y = prop:[No_Such_Field]";
    QTest::newRow("no placeholder") << "return 1" << "return 1";
}

// Replaces the placeholders without running the outcome, so the text that profile code would
// consist of can be compared exactly. FirmwareVersion comes from nodeConfig() as 0x0203, which is
// 515.
void tst_DeviceListScripts::propPlaceholders()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("corvane416", "416", 4);
    c["Node_Name"] = QStringLiteral("O'Neil 100%");
    c["Port_State"] = bytes({ 1, 2, 3 });
    FakeNode* node = b.addNode(c);
    // A node's handle is a pointer and cannot be written into a piece of Lua text. The small
    // function takes it as an argument and builds the device table around it, with the property
    // table that looks fields up through the handle.
    QCOMPARE(b.run("function __setNode(h) local d = { ptr = h } "
                   "d.prop = setmetatable({ _device = d }, CorvaneDeviceProperties) testNode = d end"),
        QString());
    QVERIFY(b.call("__setNode", { node }));
    // The level-two long brackets let the code contain quotes and the "]" of a placeholder without
    // ending the Lua string early.
    QCOMPARE(b.run(QStringLiteral("__code = %1").arg(QStringLiteral("[==[") + code + QStringLiteral("]==]"))), QString());
    QCOMPARE(b.eval("DeviceProfile.processPropCommands(__code, testNode)"), expected);
}

void tst_DeviceListScripts::profileCodeSeesNoSystemAccess_data()
{
    QTest::addColumn<QString>("name");
    // Every name gets a row of its own, so a failure tells which one profile code can see.
    for (const char* n : { "os", "io", "load", "loadstring", "dofile", "loadfile", "require", "package", "debug",
             "_G", "exec", "include", "_loadString", "Resource", "_msgbox", "setmetatable", "collectgarbage" })
        QTest::newRow(n) << QString::fromLatin1(n);
}

void tst_DeviceListScripts::profileCodeSeesNoSystemAccess()
{
    QFETCH(QString, name);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    // The snippet fails on purpose, by adding to nil, if the name has a value; run() returning
    // true therefore means the name is not there. The outer parentheses keep only the first of
    // run()'s results. An empty environment would pass this as well, which is why the next check
    // runs code that needs Utils, string and Colors.
    QCOMPARE(b.eval(QStringLiteral("(DeviceProfile.run('if %1 ~= nil then local present = nil + 1 end', nil, {}))").arg(name)),
        QStringLiteral("true"));
    // What profile code needs is there.
    QCOMPARE(b.eval("(DeviceProfile.run('local x = Utils.IPToString(nil) .. string.format(\"%d\", 1) .. tostring(Colors.sACN[1])', nil, {}))"),
        QStringLiteral("true"));
}

void tst_DeviceListScripts::hostileNodeTextStaysText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    // Serves as a tell-tale: if a part of the name were run as code, this call would be recorded
    // by the bench, and the test requires that no write was. In the expected texts its apostrophes
    // appear as backticks, the replacement used for every value shown.
    const QString write = QStringLiteral("_cv_getUpdateField(args.device.ptr, 'Port_State', {255})");
    QTest::newRow("single quote breakout")
        << "x') " + write + " --" << "x`) _cv_getUpdateField(args.device.ptr, `Port_State`, {255}) --";
    QTest::newRow("double quote breakout")
        << "x\") " + write + " --" << "x\") _cv_getUpdateField(args.device.ptr, `Port_State`, {255}) --";
    // Tries the other way to end a Lua string, the long bracket, and opens a new one at the end so
    // that the rest of the surrounding code would still be valid.
    QTest::newRow("long bracket breakout") << "]] " + write + " --[[" << "]] _cv_getUpdateField(args.device.ptr, `Port_State`, {255}) --[[";
    // A backslash at the very end would take the closing quote with it if it were put between
    // quotes unescaped.
    QTest::newRow("trailing backslash") << "Node\\" << "Node\\";
    // A quoted Lua string may not run over a line end, so the break has to be escaped on the way
    // into the code and come back as a real one in the cell.
    QTest::newRow("line break") << "Line 1\nLine 2" << "Line 1\nLine 2";
    QTest::newRow("placeholder in name") << "prop:[Port_State] prop:[raw:DEVICE_CLASS]" << "prop:[Port_State] prop:[raw:DEVICE_CLASS]";
    QTest::newRow("expression placeholder in name")
        << "loadstring:[_cv_getUpdateField(nil, 'x', 1)]" << "loadstring:[_cv_getUpdateField(nil, `x`, 1)]";
    // In Lua's gsub a "%" in the replacement text is special and "%1" stands for a capture, so a
    // value inserted that way without care would be altered or raise an error.
    QTest::newRow("percent signs") << "100% %1 %%" << "100% %1 %%";
    // A digit after a placeholder's bracket must not join the escape that
    // stands for the bracket.
    QTest::newRow("prop placeholder and digit") << "prop:[1]" << "prop:[1]";
    QTest::newRow("ends in prop placeholder and digit") << "Rack prop:[1]" << "Rack prop:[1]";
    QTest::newRow("prop placeholder, three digits") << "prop:[255]x" << "prop:[255]x";
    QTest::newRow("expression placeholder and digit") << "loadstring:[9" << "loadstring:[9";
    QTest::newRow("ends in expression placeholder and digit") << "Truss loadstring:[9" << "Truss loadstring:[9";
    QTest::newRow("both placeholders and digits") << "prop:[0]loadstring:[12]" << "prop:[0]loadstring:[12]";
    // The C++ literals are split because a hexadecimal escape takes in every hex digit that
    // follows: "\x012" would be one character and not the control byte followed by "2". Lua's
    // decimal escapes raise the same question on the script's side, which is what the row is
    // about.
    QTest::newRow("control byte and digit")
        << QString::fromLatin1("a\x01" "2\x1f" "9") << QString::fromLatin1("a\x01" "2\x1f" "9");
    QTest::newRow("control byte, placeholder and digit")
        << QString::fromLatin1("\x01prop:[7]") << QString::fromLatin1("\x01prop:[7]");
    // Type marks of the saved file's lines.
    QTest::newRow("ends in a type mark") << "Rack#1:" << "Rack#1:";
    QTest::newRow("only a type mark") << "#1:" << "#1:";
    QTest::newRow("type mark inside") << "A#2:B" << "A#2:B";
    // Characters of several UTF-8 bytes, one of them invisible, must pass through unchanged and
    // uncounted.
    QTest::newRow("zero-width and accents") << QString::fromUtf8("Bühne\u200b Ost") << QString::fromUtf8("Bühne\u200b Ost");
}

// The same text goes into four fields, since name, default name, type and interface reach the
// header by different ways. The events then run every path that draws the rows anew: added,
// changed, offline, online and refresh.
void tst_DeviceListScripts::hostileNodeTextStaysText()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("corvane44", "4u4o", 4);
    c["Node_Name"] = name;
    c["Default_Name"] = name;
    c["DEVICE_TYPE"] = name;
    c["NetworkInterfaceName"] = name;
    FakeNode* node = addShown(b, c);
    b.event({ "_cv_deviceConfigChanged", node });
    b.event({ "_cv_deviceOffline", node });
    b.event({ "_cv_deviceOnline", node });
    b.event({ "CorvaneListRefresh" });

    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    // Checked before the test makes its own edit, as from then on one write is expected. Merely
    // showing a node must never write to it.
    QVERIFY(b.calls("_cv_getUpdateField").isEmpty());
    QCOMPARE(b.configWrites, 0);
    FakeRow* header = b.headerRowOf(node);
    QVERIFY(header);
    // Columns 1 and 4 of the header and column 2 of the first configuration row show the name and
    // the interface. All are compared with the shown form, in which an apostrophe has become a
    // backtick.
    QCOMPARE(header->cells.value(1).text, shown);
    QCOMPARE(header->cells.value(4).text, shown);
    QCOMPARE(b.configRow(node, 1)->cells.value(2).text, shown);

    // An edit writes the typed text as the value, whatever it holds.
    b.event({ "StartEdit", b.configRow(node, 1), 2 });
    // What is written is compared with the name as typed, not with its shown form: an apostrophe
    // has to reach the node as an apostrophe even though the list displays a backtick.
    b.event({ "EndEdit", name });
    QCOMPARE(lastWrite(b, "Node_Name").toString(), name);
    QCOMPARE(b.calls("_cv_getUpdateField").size(), 1);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
}

// The view is 80 pixels wide per port and 80 high per row, so six ports take 480 by 80. Sixteen
// ports are split into two rows of eight, 640 by 160, and are the one case where the expected code
// is not the port count. The version text ends in v2.3 throughout because nodeConfig() gives all
// nodes the same firmware number.
void tst_DeviceListScripts::nodeRows_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("code");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("identify");
    QTest::addColumn<QString>("version");

    QTest::newRow("416: four ports of sixteen universes")
        << "corvane416" << "416" << QStringList() << "Node" << 4 << 4 << QSize(320, 80) << "16PORT" << true << "Corvane 416 v2.3";
    QTest::newRow("1616: two rows")
        << "corvane1616" << "1616" << QStringList() << "Node" << 16 << 0x90 << QSize(640, 160) << "16PORT" << true << "Corvane 1616 v2.3";
    QTest::newRow("1616 of 8 ports: one row")
        << "corvane1616" << "8u8o" << QStringList() << "Node" << 8 << 8 << QSize(640, 80) << "8PORT" << true << "Corvane 88 v2.3";
    QTest::newRow("44")
        << "corvane44" << "4u4o" << QStringList() << "Kestin One" << 4 << 4 << QSize(320, 80) << "4SPORT" << true << "Kestin One 44 v2.3";
    QTest::newRow("micro")
        << "corvaneMicro" << "2u2o" << QStringList() << "Node" << 2 << 2 << QSize(160, 80) << "MICRO" << true << "Corvane Micro v2.3";
    QTest::newRow("New, 4 ports")
        << "corvaneNew" << "4u4o" << QStringList { "CVN" } << "Corvane Node" << 4 << 4 << QSize(320, 80) << "4PORT" << true << "Corvanework 4 v2.3";
    QTest::newRow("mini")
        << "KestinOMini" << "6u6o" << QStringList { "KestinOMini" } << "Stavik Node 1x6" << 6 << 6 << QSize(480, 80) << "STAVIK_1x6" << true << "Stavik Node 1x6 v2.3";
    QTest::newRow("RGBX6: no identify")
        << "corvanergbx6" << "6u6o" << QStringList { "LED_NODE" } << "RGBX6 Pixel" << 6 << 6 << QSize(480, 80) << "6PORT_LED" << false << "RGBX6 Pixel v2.3";
    QTest::newRow("brisel")
        << "brisel" << "4u4o" << QStringList { "LED_NODE", "BRISEL" } << "Brisel" << 4 << 4 << QSize(320, 80) << "BRISEL" << true << "Brisel v2.3";
}

void tst_DeviceListScripts::nodeRows()
{
    QFETCH(QString, cls);
    QFETCH(QString, type);
    QFETCH(QStringList, flags);
    QFETCH(QString, defaultName);
    QFETCH(int, ports);
    QFETCH(int, code);
    QFETCH(QSize, viewSize);
    QFETCH(QString, image);
    QFETCH(bool, identify);
    QFETCH(QString, version);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    // The interface has to be up before the node is added, or the indicator and the network icon
    // checked below would be the red ones.
    b.upInterfaces << "veth1";
    Config c = withFlags(nodeConfig(cls, type, ports), flags);
    c["Default_Name"] = defaultName;
    // Two bytes per port, low byte first, enough for six ports. Nodes with fewer ports use the
    // front part, and those that are no LED nodes are not checked for it.
    c["Port_Address"] = bytes({ 1, 0, 4, 0, 7, 0, 10, 0, 13, 0, 16, 0 }); // LED start addresses 1, 4, 7, ...
    FakeNode* node = addShown(b, c);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));

    FakeRow* header = b.headerRowOf(node);
    QVERIFY(header);
    QCOMPARE(header->height, 26);
    // nodeConfig() sets no PORT_COUNT. Once the row is there the node's own fields must hold the
    // count, which depends on the profile and the type.
    QCOMPARE(node->config.value("PORT_COUNT").toInt(), ports);
    QCOMPARE(header->cells.value(1).text, QStringLiteral("Stage Left"));
    QCOMPARE(header->cells.value(1).icon, QStringLiteral("IND_GREEN_LEFT"));
    QCOMPARE(header->cells.value(2).text, version);
    QCOMPARE(header->cells.value(3).text, QStringLiteral("00:1A:2B:3C:4D:5E"));
    QCOMPARE(header->cells.value(4).text, QStringLiteral("veth1"));
    QCOMPARE(header->cells.value(4).icon, QStringLiteral("ethIcon"));
    QCOMPARE(header->cells.value(7).image, image);
    QCOMPARE(header->cells.value(5).data.contains("is_button"), identify);
    // A node that cannot identify has neither the button nor a lamp, so its image is empty and not
    // a lamp that is off.
    QCOMPARE(header->cells.value(6).image, identify ? QStringLiteral("LAMPOFF") : QString());
    if (identify) {
        QCOMPARE(header->cells.value(5).text, QStringLiteral("ID"));
        // Only the start of the button's data is fixed. What follows tells the nodes apart, and
        // the other tests hand the text back unread in their "ButtonPress" events.
        QVERIFY(header->cells.value(5).data.value("button_data").toString().startsWith("identify_"));
    }

    FakeRow* group = ScriptBench::childWithText(header, "Node Configuration");
    QVERIFY(group);
    // Five rows for every profile; configRow() and the row numbers in the other tables count on
    // this, with row 1 being the node's name.
    QCOMPARE(group->children.size(), 5);
    QCOMPARE(group->children.first()->height, 24);
    QCOMPARE(group->children.first()->cells.value(1).text, QStringLiteral("  Node Name"));
    QCOMPARE(group->children.first()->cells.value(1).textColor, QColor(255, 241, 186));
    QCOMPARE(group->children.first()->cells.value(2).data.value("edit_field").toString(), QStringLiteral("string"));

    FakePortView* view = b.portViewOf(node);
    QVERIFY(view);
    QCOMPARE(view->code, code);
    QCOMPARE(QSize(view->width, view->height), viewSize);
    QCOMPARE(view->ports.size(), ports);
    for (int p = 1; p <= ports; ++p) {
        // Light grey is a port that is neither selected nor warned about. The other values checked
        // in this loop follow from nodeConfig(): universe p on port p, and a state byte of 0.
        QCOMPARE(view->ports.at(p - 1).colour, QColor(200, 200, 200));
        QCOMPARE(view->ports.at(p - 1).universe, QString::number(p));
        QCOMPARE(view->ports.at(p - 1).devCount, 10000); // RDM off
        QVERIFY(view->ports.at(p - 1).input);
    }
    // Port 2 is at index 1, and its bytes 4, 0 give address 4.
    if (flags.contains("LED_NODE"))
        QCOMPARE(view->ports.at(1).address, 4);
}

void tst_DeviceListScripts::headerFollowsOnlineState()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    b.upInterfaces << "veth1";
    FakeNode* node = addShown(b, nodeConfig("corvane416", "416", 4));
    FakeRow* header = b.headerRowOf(node);

    // The row pointer is fetched once and used after every event, so the test also relies on the
    // script changing the row in place and not making a new one.
    b.event({ "_cv_deviceOffline", node });
    QCOMPARE(header->cells.value(1).icon, QStringLiteral("IND_RED_LEFT"));
    QCOMPARE(header->cells.value(1).textColor, QColor(230, 0, 0));

    b.event({ "_cv_deviceOnline", node });
    QCOMPARE(header->cells.value(1).icon, QStringLiteral("IND_GREEN_LEFT"));
    QCOMPARE(header->cells.value(1).textColor, QColor(255, 230, 210));

    // The interface going away turns the indicators red while the node
    // itself still counts as online.
    b.upInterfaces.clear();
    b.event({ "NetworkInterfaceSelectionChanged" });
    QCOMPARE(header->cells.value(1).icon, QStringLiteral("IND_RED_LEFT"));
    QCOMPARE(header->cells.value(1).textColor, QColor(255, 230, 210));
    QCOMPARE(header->cells.value(4).icon, QStringLiteral("ethIcon_RED"));
    const QList<FakeRow*> rows = b.rowsOf(kNodeList);
    // Counts the rows without a parent, which are the node headers. Coming back online must use
    // the row that is there and not add a second one for the same node.
    QCOMPARE(std::count_if(rows.cbegin(), rows.cend(), [](FakeRow* r) { return !r->parent; }), 1);
}

// The row counts configuration rows from 1, and the column is the one in the list: 2 holds the
// values on the left and 4 those on the right, with 5 for the spin value that goes with a loss
// action. An empty btnState means the cell carries no such entry.
void tst_DeviceListScripts::modelCells_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<Config>("fields");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("btnState");

    const QStringList none;
    QTest::newRow("44: both protocols")
        << "corvane44" << "4u4o" << none << Config { { "DMX_Source", 2 } } << 1 << 4 << "ArtNet and sACN" << "";
    QTest::newRow("416: no third protocol")
        << "corvane416" << "416" << none << Config { { "DMX_Source", 2 } } << 1 << 4 << "" << "";
    QTest::newRow("sACN") << "corvane416" << "416" << none << Config { { "DMX_Source", 1 } } << 1 << 4 << "sACN" << "";
    QTest::newRow("resend 0.5s") << "corvane416" << "416" << none << Config { { "ArtNet_Resend_Time", 5 } } << 3 << 4 << "0.5s" << "";
    QTest::newRow("resend 4s") << "corvane416" << "416" << none << Config { { "ArtNet_Resend_Time", 40 } } << 3 << 4 << "4s" << "";
    QTest::newRow("resend 1.5s") << "corvane416" << "416" << none << Config { { "ArtNet_Resend_Time", 15 } } << 3 << 4 << "1.5s" << "";
    QTest::newRow("easy IP hides the mask")
        << "corvane416" << "416" << none << Config { { "Easy_IP", 1 } } << 4 << 2 << "[Easy IP]" << "disabled";
    QTest::newRow("mask") << "corvane416" << "416" << none << Config { { "Easy_IP", 0 } } << 4 << 2 << "255.255.255.0" << "enabled";
    QTest::newRow("loss time off")
        << "corvane416" << "416" << none << Config { { "Action_On_Source_Loss", 0 } } << 4 << 5 << "" << "disabled";
    QTest::newRow("loss time on")
        << "corvane416" << "416" << none << Config { { "Action_On_Source_Loss", 1 }, { "Source_Loss_Drop_Time", 12 } } << 4 << 5 << "12" << "enabled";
    QTest::newRow("unknown refresh rate") << "corvane416" << "416" << none << Config { { "DMX_Rate", 9 } } << 5 << 4 << "???" << "";
    // All nodes of this table have fields for eight ports, and this row differs from the next one
    // only in the type. It is therefore the type text, 4u4o or 8u8o, that decides whether the
    // second address is offered.
    QTest::newRow("New, 4 ports: no second address")
        << "corvaneNew" << "4u4o" << QStringList { "CVN" } << Config { { "IPAddress_Secondary", bytes({ 10, 0, 1, 7 }) } } << 3 << 2 << "  " << "disabled";
    QTest::newRow("New, 8 ports: second address")
        << "corvaneNew" << "8u8o" << QStringList { "CVN" } << Config { { "IPAddress_Secondary", bytes({ 10, 0, 1, 7 }) } } << 3 << 2 << "10.0.1.7" << "k";
    // This one field feeds two cells: any loss time that is set turns the action into "Blackout
    // After:", and the next row finds the same 5 as the time in column 5.
    QTest::newRow("New: loss blackout")
        << "corvaneNew" << "8u8o" << QStringList { "CVN" } << Config { { "ArtNet_Loss_Drop_time", 5 } } << 4 << 4 << "Blackout After:" << "";
    QTest::newRow("New: loss time")
        << "corvaneNew" << "8u8o" << QStringList { "CVN" } << Config { { "ArtNet_Loss_Drop_time", 5 } } << 4 << 5 << "5" << "enabled";
    QTest::newRow("New: timing")
        << "corvaneNew" << "8u8o" << QStringList { "CVN" } << Config { { "DMX_Timing_Index", 2 } } << 5 << 4 << "35 FPS" << "";
    QTest::newRow("RGBX6: Art-Net priority")
        << "corvanergbx6" << "6u6o" << QStringList { "LED_NODE" } << Config { { "ArtNet_Use_Priority", 1 } } << 2 << 4 << "On" << "";
    QTest::newRow("RGBX6: two-way loss action")
        << "corvanergbx6" << "6u6o" << QStringList { "LED_NODE" } << Config { { "Action_On_Source_Loss", 1 } } << 4 << 4 << "Blackout" << "";
    // The voltage is reported in hundredths: 2400 becomes 24.0V with one decimal.
    QTest::newRow("brisel: supply voltage")
        << "brisel" << "4u4o" << QStringList { "LED_NODE", "BRISEL" } << Config { { "PSU_Volts", 2400 } } << 5 << 4 << "24.0V" << "";
}

void tst_DeviceListScripts::modelCells()
{
    QFETCH(QString, cls);
    QFETCH(QString, type);
    QFETCH(QStringList, flags);
    QFETCH(Config, fields);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, btnState);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    // The row's own fields are put in after the flags, so they win over all that nodeConfig() and
    // withFlags() have set.
    Config c = withFlags(nodeConfig(cls, type, 8), flags);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        c[it.key()] = it.value();
    FakeNode* node = addShown(b, c);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    const FakeCell cell = b.configRow(node, row)->cells.value(column);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.data.value("btn_state").toString(), btnState);
}

void tst_DeviceListScripts::sacnUniverseWarnings()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("corvane44", "4u4o", 4);
    c["DMX_Source"] = 1;
    // Universe 0 cannot be used with sACN, so ports 2 and 3 must be warned about. Port 4 has 4 + 1
    // * 256 = 260, a number whose high byte counts, and must pass.
    c["Port_Universe"] = bytes({
        1, 0, // port 1: universe 1
        0, 0, // port 2: universe 0
        0, 0, // port 3: universe 0
        4, 1, // port 4: universe 260
    });
    FakeNode* node = addShown(b, c);
    FakeRow* header = b.headerRowOf(node);
    QCOMPARE(header->cells.value(0).icon, QStringLiteral("warning_orange"));
    // The first line gives the number of warnings, and each port concerned follows on a line of
    // its own, in port order.
    QCOMPARE(header->cells.value(0).text,
        QStringLiteral("2 sACN Universe Warnings\n- Port 2 Universe is 0!\n- Port 3 Universe is 0!"));
    FakePortView* view = b.portViewOf(node);
    QCOMPARE(view->ports.at(1).colour, QColor(255, 160, 0));
    QCOMPARE(view->ports.at(3).colour, QColor(200, 200, 200));
    QCOMPARE(view->ports.at(3).universe, QStringLiteral("260"));
    QCOMPARE(b.configRow(node, 1)->cells.value(4).textColor, QColor(228, 207, 0));
    QCOMPARE(header->cells.value(3).icon, QStringLiteral("IND_GOLD_RIGHT"));

    // Only the protocol changes while the universes stay 0. The warning, the port colour and the
    // indicator must all go back, which shows that the event makes the script work them out anew
    // and not just add to them.
    node->config["DMX_Source"] = 0;
    b.event({ "_cv_deviceConfigChanged", node });
    QCOMPARE(header->cells.value(0).icon, QString());
    QCOMPARE(header->cells.value(0).text, QString());
    QCOMPARE(view->ports.at(1).colour, QColor(200, 200, 200));
    QCOMPARE(header->cells.value(3).icon, QStringLiteral("IND_PURPLE_RIGHT"));
}

void tst_DeviceListScripts::identifyBlinksAndStops()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig("corvane416", "416", 4));
    FakeNode* other = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    FakeRow* header = b.headerRowOf(node);
    const QString data = header->cells.value(5).data.value("button_data").toString();

    b.event({ "ButtonPress", data });
    // Drops what was recorded while adding the nodes and pressing the button, so the number of
    // requests below belongs to the eight ticks alone.
    b.clearCalls();
    QList<QString> lamp;
    QList<QColor> tint;
    for (int tick = 1; tick <= 8; ++tick) {
        b.event({ "TIMER_60" });
        lamp << header->cells.value(6).image;
        tint << header->cells.value(6).imageTint;
    }
    // Every second tick: one identify request and the lamp toggles.
    const QList<HostCall> sends = b.calls("_cv_sendIdentify");
    QCOMPARE(sends.size(), 4);
    for (const HostCall& s : sends)
        QCOMPARE(s.args.value(0).value<quintptr>(), quintptr(node));
    // Ticks 2, 4, 6 and 8 each send one request and flip the lamp, and the ticks between leave it
    // alone: off, on, on, off, off, on, on, off. The first tick does nothing, so the lamp is still
    // off there.
    QCOMPARE(lamp, (QList<QString> { "LAMPOFF", "LAMPON", "LAMPON", "LAMPOFF", "LAMPOFF", "LAMPON", "LAMPON", "LAMPOFF" }));
    QCOMPARE(tint.at(1), QColor(255, 0, 0));
    // Identify belongs to one node; the second node is there to show that the timer leaves its
    // lamp alone.
    QCOMPARE(b.headerRowOf(other)->cells.value(6).image, QStringLiteral("LAMPOFF"));

    b.event({ "TIMER_60" });
    b.event({ "ButtonPress", data });
    QCOMPARE(header->cells.value(6).image, QStringLiteral("LAMPOFF"));
    b.clearCalls();
    // Four ticks would bring two requests if the node were still blinking, so none at all means
    // that the second press ended it.
    for (int tick = 0; tick < 4; ++tick)
        b.event({ "TIMER_60" });
    QVERIFY(b.calls("_cv_sendIdentify").isEmpty());
}

void tst_DeviceListScripts::activePortsAreHighlighted()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("corvane44", "4u4o", 4);
    FakeNode* node = addShown(b, c);
    // Changed in the node directly, with no configuration event. The highlight must therefore come
    // from the timer, which reads the frame rates by itself.
    node->config["DMX_FPS"] = bytes({ 0, 44, 0, 0 }); // port 2 receives 44 frames per second
    // The script does not look at the rates on every tick, or need not; eight ticks leave it room
    // for a slower pace.
    for (int tick = 0; tick < 8; ++tick)
        b.event({ "TIMER_60" });
    FakePortView* view = b.portViewOf(node);
    QCOMPARE(view->ports.at(0).highlight, false);
    QCOMPARE(view->ports.at(1).highlight, true);
    QCOMPARE(view->ports.at(2).highlight, false);
}

// An invalid value marks an edit that must write nothing. Choices are stored as numbers that
// belong to the shown text, and addresses as lists of four numbers.
void tst_DeviceListScripts::cellEdit_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    const QStringList none;
    const QVariant nothing;
    QTest::newRow("name") << "corvane416" << none << 1 << 2 << "FOH Rack" << "Node_Name" << QVariant("FOH Rack");
    QTest::newRow("empty name writes nothing") << "corvane416" << none << 1 << 2 << "" << "Node_Name" << nothing;
    QTest::newRow("address") << "corvane416" << none << 2 << 2 << "10.0.0.9" << "IPAddress" << QVariant(byteList({ 10, 0, 0, 9 }));
    QTest::newRow("three numbers write nothing") << "corvane416" << none << 2 << 2 << "10.0.0" << "IPAddress" << nothing;
    // An address with a part out of range is refused as a whole. It is not cut to 255, as that
    // would give the node an address nobody typed.
    QTest::newRow("number above 255 writes nothing") << "corvane416" << none << 2 << 2 << "10.0.0.300" << "IPAddress" << nothing;
    QTest::newRow("spin") << "corvane416" << none << 4 << 5 << "7" << "Source_Loss_Drop_Time" << QVariant(qlonglong(7));
    // Unlike an address, a spin value without a number is written as 0.
    QTest::newRow("spin of no number") << "corvane416" << none << 4 << 5 << "abc" << "Source_Loss_Drop_Time" << QVariant(qlonglong(0));
    QTest::newRow("protocol") << "corvane416" << none << 1 << 4 << "sACN" << "DMX_Source" << QVariant(qlonglong(1));
    QTest::newRow("unknown choice") << "corvane416" << none << 1 << 4 << "Bogus" << "DMX_Source" << nothing;
    // The shown text is turned back into the stored unit: "2s" is 20 tenths of a second.
    QTest::newRow("resend") << "corvane416" << none << 3 << 4 << "2s" << "ArtNet_Resend_Time" << QVariant(qlonglong(20));
    QTest::newRow("loss action") << "corvane416" << none << 4 << 4 << "Output Off After:" << "Action_On_Source_Loss" << QVariant(qlonglong(2));
    QTest::newRow("easy IP") << "corvane416" << none << 5 << 2 << "On" << "Easy_IP" << QVariant(qlonglong(1));
    QTest::newRow("44: both protocols") << "corvane44" << none << 1 << 4 << "ArtNet and sACN" << "DMX_Source" << QVariant(qlonglong(2));
    QTest::newRow("416: no third protocol") << "corvane416" << none << 1 << 4 << "ArtNet and sACN" << "DMX_Source" << nothing;
    // Choosing the action sets a time of 5, because this layout has no separate field for the
    // action; the time alone tells whether there is one.
    QTest::newRow("New: blackout after") << "corvaneNew" << QStringList { "CVN" } << 4 << 4 << "Blackout After:" << "ArtNet_Loss_Drop_time" << QVariant(qlonglong(5));
    QTest::newRow("New: timing") << "corvaneNew" << QStringList { "CVN" } << 5 << 4 << "40 FPS" << "DMX_Timing_Index" << QVariant(qlonglong(3));
    QTest::newRow("RGBX6: priority") << "corvanergbx6" << QStringList { "LED_NODE" } << 2 << 4 << "On" << "ArtNet_Use_Priority" << QVariant(qlonglong(1));
    // A label cell is no editor, so even a text that arrives for it must not be taken as the new
    // name.
    QTest::newRow("label") << "corvane416" << none << 1 << 1 << "x" << "Node_Name" << nothing;
}

void tst_DeviceListScripts::cellEdit()
{
    QFETCH(QString, cls);
    QFETCH(QStringList, flags);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, withFlags(nodeConfig(cls, "8u8o", 8), flags));
    // From here on every recorded write comes from the edit, so the test can ask for exactly one,
    // to this node, with this field and value.
    b.clearCalls();
    b.event({ "StartEdit", b.configRow(node, row), column });
    b.event({ "EndEdit", text });
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));

    if (!value.isValid()) {
        QVERIFY(b.calls("_cv_getUpdateField").isEmpty());
        return;
    }
    const QList<HostCall> writes = b.calls("_cv_getUpdateField");
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().args.value(0).value<quintptr>(), quintptr(node));
    QCOMPARE(writes.first().args.value(1).toString(), field);
    QCOMPARE(writes.first().args.value(2), value);
}

// Covers the form of "EndEdit" that brings no text. The cell is filled first, as a list would
// after typing, and the script has to read the new value from there; it knows the cell from
// "StartEdit".
void tst_DeviceListScripts::endEditWithoutTextUsesCellText()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig("corvane416", "416", 4));
    b.configRow(node, 1)->cells[2].text = QStringLiteral("Typed In");
    b.event({ "StartEdit", b.configRow(node, 1), 2 });
    b.event({ "EndEdit" });
    QCOMPARE(lastWrite(b, "Node_Name").toString(), QStringLiteral("Typed In"));
    // The nested configuration event redrew the cell from the node.
    QCOMPARE(b.configRow(node, 1)->cells.value(2).text, QStringLiteral("Typed In"));
    // The header shows the name too, although only the configuration cell was edited, so the
    // redraw has to reach both rows.
    QCOMPARE(b.headerRowOf(node)->cells.value(1).text, QStringLiteral("Typed In"));
}

void tst_DeviceListScripts::clickWithoutEditorLeavesNoPendingEdit_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    QTest::newRow("label") << "corvane416" << QStringList() << 1 << 1;
    QTest::newRow("first column") << "corvane416" << QStringList() << 2 << 0;
    QTest::newRow("cell not displayed") << "corvane416" << QStringList() << 3 << 1;
    // A cell that has a value but no editor: the supply voltage is measured and cannot be typed
    // in.
    QTest::newRow("shown, not edited") << "brisel" << QStringList { "LED_NODE", "BRISEL" } << 5 << 4;
    // Row 0 stands for the node's header row, which configRow() does not count.
    QTest::newRow("header row") << "corvane416" << QStringList() << 0 << 1;
}

// A click on a cell that opens no editor is never followed by "EndEdit":
// the next real edit must still be taken.
void tst_DeviceListScripts::clickWithoutEditorLeavesNoPendingEdit()
{
    QFETCH(QString, cls);
    QFETCH(QStringList, flags);
    QFETCH(int, row);
    QFETCH(int, column);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, withFlags(nodeConfig(cls, "4u4o", 4), flags));
    FakeRow* clicked = row == 0 ? b.headerRowOf(node) : b.configRow(node, row);
    // Deliberately left without an "EndEdit". If the script kept this cell as the one being
    // edited, the text of the following edit would go astray or be dropped.
    b.event({ "StartEdit", clicked, column });

    b.event({ "StartEdit", b.configRow(node, 1), 2 });
    b.event({ "EndEdit", "Rack 2" });
    QCOMPARE(lastWrite(b, "Node_Name").toString(), QStringLiteral("Rack 2"));
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
}

// The values are variants because the field may hold something other than text or be missing
// altogether, which the invalid variant in the last row stands for.
void tst_DeviceListScripts::nodeWithoutProfileIsSkipped_data()
{
    QTest::addColumn<QVariant>("cls");
    QTest::newRow("UNKNOWN") << QVariant("UNKNOWN");
    QTest::newRow("no profile for the class") << QVariant("corvaneFuture");
    QTest::newRow("empty class field") << QVariant(0);
    // This key really exists in the table of profiles and holds a table, so looking the class up
    // by name alone would find something that is no device profile.
    QTest::newRow("group table name") << QVariant("base_profiles");
    QTest::newRow("no class field") << QVariant();
}

void tst_DeviceListScripts::nodeWithoutProfileIsSkipped()
{
    QFETCH(QVariant, cls);
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("x", "416", 4);
    if (cls.isValid())
        c["DEVICE_CLASS"] = cls;
    else
        c.remove("DEVICE_CLASS");
    // Added without its event, unlike addShown(), so that the calls can be cleared first and
    // everything the events cause is recorded.
    FakeNode* node = b.addNode(c);
    b.clearCalls();
    // Every event that could create or redraw rows is sent, the first one twice, as the script
    // must recognise the skipped node each time.
    for (const char* e : { "_cv_deviceAdded", "_cv_deviceOnline", "_cv_deviceConfigChanged", "_cv_deviceOffline", "_cv_deviceAdded" })
        b.event({ e, node });
    b.event({ "CorvaneListRefresh" });
    b.event({ "list_clear" });

    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    QVERIFY(b.rowsOf(kNodeList).isEmpty());
    QVERIFY(b.calls("_cv_setPorts").isEmpty());
    QVERIFY(b.calls("_ml_createItem_cv").isEmpty());
    // One message for the node despite all these events: the script remembers that it has reported
    // it, so a node that keeps changing does not fill the log.
    QCOMPARE(b.errors.filter("unsupported device class").size(), 1);

    // A node that is shown is not affected by the skipped one.
    FakeNode* good = addShown(b, nodeConfig("corvane416", "416", 4));
    QVERIFY(b.headerRowOf(good));
}

// The removed node holds the port selection when it goes, the case with the most left to tidy:
// rows, port view, the tables that lead from rows to nodes, the selection and the panel.
void tst_DeviceListScripts::listClearRemovesOfflineNodes()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* gone = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    FakeNode* stays = addShown(b, nodeConfig("corvane416", "416", 4));

    selectPorts(b, gone, 2);
    QCOMPARE(b.eval("#globalPortSelection"), QStringLiteral("2"));
    b.event({ "_cv_deviceOffline", gone });
    b.event({ "list_clear" });
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));

    QVERIFY(!b.headerRowOf(gone));
    QVERIFY(b.headerRowOf(stays));
    // Only the remaining node's five configuration rows and port view are
    // still named by the script's tables; the selection is gone with it.
    QCOMPARE(b.eval("count_keys(DeviceUIMap)"), QStringLiteral("6"));
    // Five rows and no port view, one entry less than the table before, because only configuration
    // rows are looked up by index.
    QCOMPARE(b.eval("count_keys(DeviceUIIndexMap)"), QStringLiteral("5"));
    QCOMPARE(b.eval("#globalPortSelection"), QStringLiteral("0"));
    QCOMPARE(b.eval("portSelectionDevice"), QStringLiteral("nil"));
    QCOMPARE(b.eval("#deviceList.items"), QStringLiteral("1"));
    QCOMPARE(panelHeader(b)->cells.value(0).text, QStringLiteral("No Selection"));

    // A panel edit that was already under way writes to no removed node.
    b.clearCalls();
    // The panel's rows outlive the node, so the edit can still arrive. With the selection empty
    // there is nothing to write to.
    editPanel(b, "Universe", "5");
    QVERIFY(b.calls("_cv_getUpdateField").isEmpty());

    // A new node gets the freed row addresses; edits on its rows go to it.
    FakeNode* fresh = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    // An entry left in the script's tables under an old row's address would now be found for the
    // new row and send the edit to the removed node. The handle in the recorded write tells which
    // node was meant.
    b.clearCalls();
    b.event({ "StartEdit", b.configRow(fresh, 1), 2 });
    b.event({ "EndEdit", "New Rack" });
    const QList<HostCall> writes = b.calls("_cv_getUpdateField");
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().args.value(0).value<quintptr>(), quintptr(fresh));

    // The removed node comes back with fresh rows on its next event.
    b.event({ "_cv_deviceConfigChanged", gone });
    QVERIFY(b.headerRowOf(gone));
    // The node that stayed, the new one and the one that came back: three entries, so the
    // returning node is not entered twice.
    QCOMPARE(b.eval("count_keys(cvDevices)"), QStringLiteral("3"));
}

void tst_DeviceListScripts::listClearKeepsOnlineNodes()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* a = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    FakeNode* c = addShown(b, nodeConfig("corvane416", "416", 4));
    // The same row count would also result from deleting and creating rows again, which is why the
    // test further down requires that no delete call was made.
    const int rows = b.rowsOf(kNodeList).size();
    b.clearCalls();
    b.event({ "list_clear" });
    QCOMPARE(b.rowsOf(kNodeList).size(), rows);
    QVERIFY(b.calls("_ml_deleteItem").isEmpty());
    QVERIFY(b.headerRowOf(a) && b.headerRowOf(c));
}

// Ports are 80 by 80 pixels, eight in a row on the 1616. The point (100, 120) lies in the second
// column of the second row: 8 + 2 = port 10. An expected port of 0 means that nothing is selected,
// which holds for the outer edges: x = 0 and x = 640 are both outside, while 639 is still port 16.
void tst_DeviceListScripts::pressSelectsPort_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("port");

    QTest::newRow("16 ports, bottom row") << "corvane1616" << "1616" << 100 << 120 << 10;
    QTest::newRow("16 ports, first") << "corvane1616" << "1616" << 10 << 10 << 1;
    QTest::newRow("16 ports, last") << "corvane1616" << "1616" << 639 << 159 << 16;
    QTest::newRow("left edge") << "corvane1616" << "1616" << 0 << 10 << 0;
    QTest::newRow("right edge") << "corvane1616" << "1616" << 640 << 10 << 0;
    QTest::newRow("one row, fourth") << "corvane44" << "4u4o" << 250 << 40 << 4;
    QTest::newRow("one row, below") << "corvane44" << "4u4o" << 250 << 80 << 0;
}

void tst_DeviceListScripts::pressSelectsPort()
{
    QFETCH(QString, cls);
    QFETCH(QString, type);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, port);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig(cls, type, 16));
    b.event({ "GLMousePress", b.portViewOf(node), x, y, 1 });
    b.event({ "GLMouseRelease", b.portViewOf(node), x, y, 1 });
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    // next() gives a key of the table, and as the bench holds a single node it can only be that
    // node's. The list is joined to text, so an empty selection compares as an empty string.
    const QString selection = b.eval("table.concat(cvDevices[next(cvDevices)].portSelection, ',')");
    QCOMPARE(selection, port ? QString::number(port) : QString());
    if (port) {
        QCOMPARE(b.portViewOf(node)->ports.at(port - 1).colour, QColor(255, 0, 255));
        QCOMPARE(panelHeader(b)->cells.value(1).text, QStringLiteral("Sel: 1 Port"));
    } else {
        QCOMPARE(panelHeader(b)->cells.value(0).text, QStringLiteral("No Selection"));
        // Without a selection the panel's value cells are disabled as well, so no edit can start
        // with no port to apply it to.
        QCOMPARE(panelRow(b, "Universe")->cells.value(1).data.value("btn_state").toString(), QStringLiteral("disabled"));
    }
}

void tst_DeviceListScripts::dragSelectsPortsInOrder()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = nodeConfig("corvane44", "4u4o", 4);
    c["Node_Name"] = QStringLiteral("Truss 50%");
    FakeNode* node = addShown(b, c);
    selectPorts(b, node, 4);
    QCOMPARE(b.eval("table.concat(cvDevices[next(cvDevices)].portSelection, ',')"), QStringLiteral("1,2,3,4"));

    // The header pointer is kept to the end of the test: the panel changes the texts of its rows
    // and does not create new ones.
    FakeRow* header = panelHeader(b);
    QCOMPARE(header->cells.value(1).text, QStringLiteral("Sel: 4 Ports"));
    // The title reads the property directly: "%" shows doubled.
    QCOMPARE(header->cells.value(0).text, QStringLiteral("Truss 50%%"));
    // The four ports have universes 1 to 4, so the cell shows the mark for mixed values. The
    // priority below is 100 on all of them and is shown as a number.
    QCOMPARE(panelRow(b, "Universe")->cells.value(1).text, QStringLiteral("[...]"));
    QCOMPARE(panelRow(b, "Priority")->cells.value(1).text, QStringLiteral("100"));
    QCOMPARE(panelRow(b, "Direction")->cells.value(1).text, QStringLiteral("In"));
    QCOMPARE(panelRow(b, "RDM")->cells.value(1).text, QStringLiteral("Off"));
    QVERIFY(!panelRow(b, "Universe")->hidden);
    // Mode belongs to the brisel's panel; rows a profile has no use for are hidden and not
    // removed.
    QVERIFY(panelRow(b, "Mode")->hidden);
    for (int p = 0; p < 4; ++p)
        QCOMPARE(b.portViewOf(node)->ports.at(p).colour, QColor(255, 0, 255));

    // Moves after the release select nothing more.
    b.event({ "GLMouseMove", b.portViewOf(node), 10, 40, 0 });
    QCOMPARE(header->cells.value(1).text, QStringLiteral("Sel: 4 Ports"));
}

// The text is a first value, then optionally + or - with a step, then g with a group size. The
// universes listed are those of all four ports after the edit, so ports outside the selection must
// show their old number.
void tst_DeviceListScripts::universeCounting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("universes");

    // Four ports start on universes 1, 2, 3, 4.
    QTest::newRow("count up") << "10+1" << 4 << QList<int> { 10, 11, 12, 13 };
    // Two ports share each value before the step is added: ports 1 and 2 get 10, ports 3 and 4 get
    // 10 + 2 = 12.
    QTest::newRow("step 2 in groups of 2") << "10+2g2" << 4 << QList<int> { 10, 10, 12, 12 };
    QTest::newRow("count down") << "5-1" << 4 << QList<int> { 5, 4, 3, 2 };
    QTest::newRow("same for all") << "7" << 4 << QList<int> { 7, 7, 7, 7 };
    // The third port would come to -1 and is held at 0; port 4 is not selected and keeps universe
    // 4.
    QTest::newRow("held at 0") << "1-1" << 3 << QList<int> { 1, 0, 0, 4 };
    QTest::newRow("kept at the top") << "40000" << 2 << QList<int> { 32767, 32767, 3, 4 };
    // Without a number in front the count starts at 0, so the two ports get 0 and 1.
    QTest::newRow("no leading digits") << "+1" << 2 << QList<int> { 0, 1, 3, 4 };
    // This is what the cell itself shows for mixed values. Closing the editor without typing sends
    // it back, and that must not overwrite the different universes with one.
    QTest::newRow("mixed marker left unchanged") << "[...]" << 4 << QList<int> { 1, 2, 3, 4 };
}

void tst_DeviceListScripts::universeCounting()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(QList<int>, universes);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    selectPorts(b, node, selected);
    editPanel(b, "Universe", text);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));

    const QList<int> stored = bytesOf(node->config.value("Port_Universe"));
    QList<int> got;
    // Puts each universe together again from its two bytes, low byte first, out of what the node
    // holds after the write; 32767 is stored as FF 7F.
    for (int p = 0; p < 4; ++p)
        got << (stored.value(2 * p) | (stored.value(2 * p + 1) << 8));
    QCOMPARE(got, universes);
    QCOMPARE(b.portViewOf(node)->ports.at(0).universe, QString::number(universes.first()));
}

// The expected lists are the first four bytes of the field. That is four ports for priorities and
// for the New layout's universes, but only two for the LED start addresses, which take two bytes
// each.
void tst_DeviceListScripts::priorityIsClamped_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("stored");

    QTest::newRow("priority above 200") << "corvane44" << QStringList() << "250" << "sACN_Priority" << QList<int> { 200, 100, 100, 100 };
    QTest::newRow("priority counts") << "corvane44" << QStringList() << "198+1" << "sACN_Priority" << QList<int> { 198, 199, 100, 100 };
    // 0 is raised to 1, the lowest start address in a DMX universe, and stored as 1, 0.
    QTest::newRow("LED start address below 1")
        << "corvanergbx6" << QStringList { "LED_NODE" } << "0" << "Port_Address" << QList<int> { 1, 0, 0, 0 };
    // 600 is lowered to 512, the size of a DMX universe. 512 is 0x0200, so the bytes are 0 and 2.
    QTest::newRow("LED start address above 512")
        << "corvanergbx6" << QStringList { "LED_NODE" } << "600" << "Port_Address" << QList<int> { 0, 2, 0, 0 };
    QTest::newRow("New: one-byte universe")
        << "corvaneNew" << QStringList { "CVN" } << "300" << "Port_Universe" << QList<int> { 255, 2, 3, 4 };
}

void tst_DeviceListScripts::priorityIsClamped()
{
    QFETCH(QString, cls);
    QFETCH(QStringList, flags);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QList<int>, stored);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = withFlags(nodeConfig(cls, "4u4o", 4), flags);
    // Two bytes for each of the four ports, all 0, so that a changed byte can only come from the
    // edit.
    c["Port_Address"] = QByteArray(8, 0);
    if (flags.contains("CVN"))
        c["Port_Universe"] = bytes({ 1, 2, 3, 4 }); // one byte per port
    FakeNode* node = addShown(b, c);
    // Counting needs a second port to show its step; for the other texts one port is enough, and
    // the rest of the field proves that unselected ports are left alone.
    selectPorts(b, node, text.contains('+') ? 2 : 1);
    editPanel(b, field == "Port_Universe" ? "Universe" : flags.contains("LED_NODE") ? "DMX Address" : "Priority", text);
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    QCOMPARE(bytesOf(node->config.value(field)).mid(0, 4), stored);
}

// Each row starts from a state where the other bit matters. Setting "In" on 0x06 must leave 0x04,
// so RDM survives, and turning RDM off must leave 0x02, so the port remains an output.
void tst_DeviceListScripts::directionAndRdmBits_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("out") << QStringList() << "Direction" << "Out" << 0x00 << 0x02;
    QTest::newRow("New: out") << QStringList { "CVN" } << "Direction" << "Out" << 0x00 << 0x01;
    QTest::newRow("in") << QStringList() << "Direction" << "In" << 0x06 << 0x04;
    QTest::newRow("RDM on") << QStringList() << "RDM" << "On" << 0x02 << 0x06;
    QTest::newRow("New: RDM on") << QStringList { "CVN" } << "RDM" << "On" << 0x01 << 0x03;
    QTest::newRow("RDM off") << QStringList() << "RDM" << "Off" << 0x06 << 0x02;
}

void tst_DeviceListScripts::directionAndRdmBits()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, row);
    QFETCH(QString, text);
    QFETCH(int, before);
    QFETCH(int, after);

    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = withFlags(nodeConfig(flags.contains("CVN") ? "corvaneNew" : "corvane44", "4u4o", 4), flags);
    // Ports 3 and 4 are not selected and must still be 0 afterwards, whichever bit the edit
    // changes on ports 1 and 2.
    c["Port_State"] = bytes({ before, before, 0x00, 0x00 });
    FakeNode* node = addShown(b, c);
    selectPorts(b, node, 2);
    editPanel(b, row, text);
    QCOMPARE(bytesOf(node->config.value("Port_State")), (QList<int> { after, after, 0, 0 }));
    // The panel shows the new value without a further event from the test, so the write itself
    // must lead to a redraw.
    QCOMPARE(panelRow(b, row)->cells.value(1).text, text);
}

// On this device the panel offers modes in place of the direction. The combo index equals the
// stored byte, so "RGBW 1pix" is 3 in both, and both selected ports get the chosen mode while
// ports 3 and 4 keep 0.
void tst_DeviceListScripts::briselModes()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    Config c = withFlags(nodeConfig("brisel", "4u4o", 4), { "LED_NODE", "BRISEL" });
    c["Control_Mode"] = bytes({ 3, 3, 0, 0 }); // RGBW 1pix on ports 1 and 2
    c["Test_Mode"] = bytes({ 0, 0, 0, 0 });
    c["Port_Address"] = bytes({ 1, 0, 4, 0, 7, 0, 10, 0 });
    FakeNode* node = addShown(b, c);
    selectPorts(b, node, 2);
    QVERIFY(!panelRow(b, "Mode")->hidden);
    QVERIFY(panelRow(b, "Direction")->hidden);
    QCOMPARE(panelRow(b, "Mode")->cells.value(1).text, QStringLiteral("RGBW 1pix"));
    QCOMPARE(panelRow(b, "Mode")->cells.value(1).data.value("combo_index").toString(), QStringLiteral("3"));
    // The two ports start at addresses 1 and 4, which is why the cell shows the mark for mixed
    // values.
    QCOMPARE(panelRow(b, "DMX Address")->cells.value(1).text, QStringLiteral("[...]"));

    editPanel(b, "Mode", "White 4pix");
    QCOMPARE(bytesOf(node->config.value("Control_Mode")), (QList<int> { 7, 7, 0, 0 }));
    editPanel(b, "Test Mode", "Rainbow Strip");
    QCOMPARE(bytesOf(node->config.value("Test_Mode")), (QList<int> { 8, 8, 0, 0 }));
    b.clearCalls();
    // The name has no index, so the edit is dropped and the modes written before remain.
    editPanel(b, "Mode", "No Such Mode");
    QVERIFY(b.calls("_cv_getUpdateField").isEmpty());
}

void tst_DeviceListScripts::clearPortSelectionEvent()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    selectPorts(b, node, 3);
    // The event names no node: the script has to know by itself whose ports are selected and give
    // them their normal colour back.
    b.event({ "ClearPortSelection" });
    for (int p = 0; p < 4; ++p)
        QCOMPARE(b.portViewOf(node)->ports.at(p).colour, QColor(200, 200, 200));
    QCOMPARE(panelHeader(b)->cells.value(0).text, QStringLiteral("No Selection"));
    QCOMPARE(panelHeader(b)->cells.value(1).text, QString());
    // Looks for the row and finds it hidden, so clearing the selection keeps the panel's rows for
    // the next one.
    QVERIFY(panelRow(b, "Universe")->hidden);
    QCOMPARE(b.eval("#globalPortSelection"), QStringLiteral("0"));
}

// Two nodes are needed here, since the panel must follow the one whose port is selected and ignore
// the events of the other.
void tst_DeviceListScripts::panelFollowsConfigChange()
{
    ScriptBench b(QStringLiteral("main_deviceList"));
    QVERIFY(b.startDeviceList());
    FakeNode* node = addShown(b, nodeConfig("corvane44", "4u4o", 4));
    Config otherConfig = nodeConfig("corvane416", "416", 4);
    otherConfig["Node_Name"] = QStringLiteral("Stage Right");
    FakeNode* other = addShown(b, otherConfig);
    selectPorts(b, node, 1);
    FakeRow* header = panelHeader(b);
    QCOMPARE(header->cells.value(0).text, QStringLiteral("Stage Left"));

    // Renaming the selected node through its name cell: the write's nested
    // configuration event carries the new name into the panel title.
    b.event({ "StartEdit", b.configRow(node, 1), 2 });
    b.event({ "EndEdit", QStringLiteral("FOH Rack") });
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.boxes.join('\n')));
    QCOMPARE(header->cells.value(0).text, QStringLiteral("FOH Rack"));
    QCOMPARE(header->cells.value(1).text, QStringLiteral("Sel: 1 Port"));

    // A change the node reports by itself refreshes the port values too.
    node->config["Port_Universe"] = bytes({ 9, 0, 2, 0, 3, 0, 4, 0 }); // port 1 on universe 9
    // Changing the node's fields alone shows nothing; the panel reads them again when this event
    // arrives.
    b.event({ "_cv_deviceConfigChanged", node });
    QCOMPARE(panelRow(b, "Universe")->cells.value(1).text, QStringLiteral("9"));

    // Another node's change leaves the panel on the selected node.
    other->config["Node_Name"] = QStringLiteral("Balcony");
    b.event({ "_cv_deviceConfigChanged", other });
    QCOMPARE(header->cells.value(0).text, QStringLiteral("FOH Rack"));
    QCOMPARE(b.eval("#globalPortSelection"), QStringLiteral("1"));
}

// Only checks that the two smaller scripts load, start and take an event without an error box,
// each in a bench and Lua state of its own. The profiles are looked for in the side panel's state,
// as each script loads its own copy.
void tst_DeviceListScripts::sidePanelScriptLoadsProfiles()
{
    ScriptBench b(QStringLiteral("main_deviceListSidePanel"));
    QVERIFY(b.loadScript("main_deviceListSidePanel.lua"));
    QVERIFY(b.call("main", { kProfileSelection }));
    QVERIFY(b.call("init"));
    QVERIFY(b.event({ "TIMER_60" }));
    QCOMPARE(b.eval("type(DevProfiles.dmx_nodes.corvaneNew)"), QStringLiteral("table"));
    QVERIFY(b.printed.contains("[main_deviceListSidePanel.lua]: DeviceListSidePanel script loaded"));

    ScriptBench art(QStringLiteral("main_artnetDeviceList"));
    QVERIFY(art.loadScript("main_artnetDeviceList.lua"));
    QVERIFY(art.call("main", { kProfileSelection }));
    QVERIFY(art.call("init"));
    // The handle is null, so the script must get through this event without a usable device.
    QVERIFY(art.event({ "_an_deviceAdded", nullptr }));
    QVERIFY2(b.boxes.isEmpty() && art.boxes.isEmpty(), qPrintable(b.boxes.join('\n') + art.boxes.join('\n')));
}

// No GUI application is started. Rows, cells and port views are the bench's own plain objects, and
// the colours and sizes used here are mere values, so the test can run without a display.
QTEST_GUILESS_MAIN(tst_DeviceListScripts)
#include "tst_DeviceListScripts.moc"
