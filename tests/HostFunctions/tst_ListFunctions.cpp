// The _ml_ and _dlgl_ host functions, called from a script of the real host
// on registered list widgets: what each returns for unknown lists, nil rows
// and stale handles, how arguments convert, and what the widget then holds.

#include "../UI/ModularList/ScriptRecorder.h"
#include "../UI/PortView/FakeHub.h"
#include "Log/Log.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "ProgramHost.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Ostrel;
using Ostrel::Test::ScriptRecorder;
using UI::UIModularList;

Q_DECLARE_METATYPE(QVariantMap)

namespace {

// A value of the script's global `result`, for comparing in tables:
// "nil", "true"/"false", "int:5", "float:1.5", "str:text", "handle:0x..."
// or "handle:null". `results` holds the count of values the call returned.
QString describe(lua_State* L, int index)
{
    // nil, false, a null handle and no value at all are different answers here, so each gets its
    // own text. A type without a case falls back to Lua's name for it, such as "table".
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        return QStringLiteral("nil");
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? QStringLiteral("true") : QStringLiteral("false");
    case LUA_TNUMBER:
        // Lua keeps integers and floats apart, so 5 becomes "int:5" and 1.5 becomes "float:1.5"; a
        // function that returned the wrong kind of number would fail the comparison.
        if (lua_isinteger(L, index))
            return QStringLiteral("int:%1").arg(lua_tointeger(L, index));
        return QStringLiteral("float:%1").arg(lua_tonumber(L, index));
    case LUA_TSTRING:
        return QStringLiteral("str:") + QString::fromUtf8(lua_tostring(L, index));
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, index) ? QStringLiteral("handle:") + ScriptRecorder::handle(lua_touserdata(L, index))
                                        : QStringLiteral("handle:null");
    default:
        return QString::fromLatin1(lua_typename(L, lua_type(L, index)));
    }
}

} // namespace

// Each test starts from two fresh lists, known to the script as 'L' and 'other', and three rows in
// the globals top, child and foreign. The tests drive the lists through script calls and then
// inspect the widgets directly.
class tst_ListFunctions : public QObject {
    Q_OBJECT

private:
    // Handed to DMXPort by address for all ports, so it is a member that lives as long as the test
    // object and outlasts the lists made in init().
    Test::FakeHub m_hub;
    Lua::I_LuaScript* m_script = nullptr;
    // Both lists are created in init() and deleted in cleanup(), so a data row does not see what
    // an earlier row changed.
    UIModularList* m_list = nullptr;
    UIModularList* m_other = nullptr;

    // Runs `code` in the test script; its globals stay for later calls.
    void run(const QString& code)
    {
        QVERIFY2(m_script->loadString(code), qPrintable(code));
    }

    // Every value `expression` (a call) returns, described and joined by ",";
    // "" for none.
    QString call(const QString& expression)
    {
        lua_State* L = m_script->getLuaState();
        // Results are counted from this mark, so whatever was already on the stack is left out,
        // and both ways out return the stack to it.
        const int top = lua_gettop(L);
        // Wrapping the expression in a function and calling it from here gives access to the raw
        // return values, with their count and types, instead of text made by the script.
        run(QStringLiteral("function __probe() return ") + expression + QStringLiteral(" end"));
        lua_getglobal(L, "__probe");
        // LUA_MULTRET keeps however many values come back. The protected call turns a Lua error
        // into "error:..." text, so the comparison fails with the message instead of ending the
        // program.
        if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            const QString error = QString::fromUtf8(lua_tostring(L, -1));
            lua_settop(L, top);
            return QStringLiteral("error:") + error;
        }
        QStringList values;
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            values << describe(L, i);
        lua_settop(L, top);
        return values.join(QLatin1Char(','));
    }

    QTreeWidgetItem* rowOf(const QString& global)
    {
        lua_State* L = m_script->getLuaState();
        lua_getglobal(L, qPrintable(global));
        // Gives a null pointer when the global is not userdata. The address is not checked: for a
        // row that may be gone it can be handed to isLiveRow(), but not followed.
        void* row = lua_touserdata(L, -1);
        lua_pop(L, 1);
        return static_cast<QTreeWidgetItem*>(row);
    }

    // A cell without data gives an empty map, so a test can ask for a key without first checking
    // that anything was stored.
    QVariantMap mapOf(QTreeWidgetItem* row, int column) { return row->data(column, Qt::UserRole).toMap(); }

private slots:
    void initTestCase()
    {
        Log::init(false);
        // No engines are installed, since these tests work on list widgets and need neither
        // protocol.
        Ostrel::HostFunctions::install({});
        Ostrel::Test::showNoticesAsBoxes();
        ScriptRecorder::install();
        UI::DMXPort::setHub(&m_hub);
        m_script = ScriptRecorder::host()->createScript(QStringLiteral("listFunctionTest"));
        QVERIFY(m_script);
        // The host's timer sends every script its events.
        QVERIFY(m_script->loadString(QStringLiteral("function EventHandler() end")));
    }

    void init()
    {
        // Registering the new widgets under the same two names replaces the ones the previous
        // cleanup() deleted.
        m_list = new UIModularList;
        Ostrel::Test::useProgramHost(m_list);
        m_other = new UIModularList;
        Ostrel::Test::useProgramHost(m_other);
        ScriptRecorder::host()->setModularList(QStringLiteral("L"), m_list);
        ScriptRecorder::host()->setModularList(QStringLiteral("other"), m_other);
        // This leaves one top row with one child in 'L' and one row in 'other', which is where the
        // counts of 1 in emptyResults_data() come from.
        run(QStringLiteral("top = _ml_createItem('L', nil); child = _ml_createItem('L', top);"
                           "foreign = _ml_createItem('other', nil)"));
    }

    void cleanup()
    {
        // Deleting null does nothing, so a test may delete a list itself as long as it clears the
        // member.
        delete m_list;
        delete m_other;
    }

    // What each function gives when the list is unknown, the row is nil, or
    // the handle is not a live row of that list.
    void emptyResults_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        // Plain C strings keep the table short; the loop below converts them, because the columns
        // are declared as QString.
        struct Case { const char* name; const char* expression; const char* result; };
        // Read the results closely: an unknown list gives nil, false, 0 or nothing depending on
        // the function, and some calls report true for a nil row. "handle:null" is a null light
        // userdata, which unlike nil counts as true in a Lua condition.
        const Case cases[] = {
            { "getColumnCount, unknown list", "_ml_getColumnCount('nope')", "nil" },
            { "getColumnCount", "_ml_getColumnCount('L')", "int:6" },
            { "getItemCount, unknown list", "_ml_getItemCount('nope', nil)", "int:0" },
            { "getItemCount, top level", "_ml_getItemCount('L', nil)", "int:1" },
            { "getItemCount, row", "_ml_getItemCount('L', top)", "int:1" },
            { "getItemCount, row of another list", "_ml_getItemCount('L', foreign)", "int:0" },
            { "createItem, unknown list", "_ml_createItem('nope', nil)", "nil" },
            { "createItem, parent of another list", "_ml_createItem('L', foreign)", "nil" },
            { "createItem, parent a number", "_ml_createItem('L', 12345)", "nil" },
            { "createItem_cv, unknown list", "_ml_createItem_cv('nope', nil, top)", "nil" },
            { "deleteItem, unknown list", "_ml_deleteItem('nope', top)", "false" },
            { "deleteItem, nil row", "_ml_deleteItem('L', nil)", "false" },
            { "deleteItem, row of another list", "_ml_deleteItem('L', foreign)", "false" },
            { "setItemColumnText, unknown list", "_ml_setItemColumnText('nope', top, 0, 'x')", "false" },
            { "setItemColumnText, nil row", "_ml_setItemColumnText('L', nil, 0, 'x')", "false" },
            { "setItemColumnText, table as row", "_ml_setItemColumnText('L', {}, 0, 'x')", "false" },
            { "setItemColumnText", "_ml_setItemColumnText('L', top, 0, 'x')", "true" },
            { "getItemColumnText, unknown list", "_ml_getItemColumnText('nope', top, 0)", "nil" },
            { "getItemColumnText, nil row", "_ml_getItemColumnText('L', nil, 0)", "str:" },
            { "setItemColumnTextColor, unknown list", "_ml_setItemColumnTextColor('nope', top, 0, 1, 2, 3)", "false" },
            { "setItemColumnTextColor, nil row", "_ml_setItemColumnTextColor('L', nil, 0, 1, 2, 3)", "false" },
            { "background, unknown list", "_ml_setItemColumnTextBackgroundColor('nope', top, 0, 1, 2, 3)", "false" },
            { "background, nil row", "_ml_setItemColumnTextBackgroundColor('L', nil, 0, 1, 2, 3)", "false" },
            { "style, unknown list", "_ml_setItemColumnTextStyle('nope', top, 0, 1)", "false" },
            { "style, nil row", "_ml_setItemColumnTextStyle('L', nil, 0, 1)", "false" },
            { "isExpanded, unknown list", "_ml_isExpanded('nope', top)", "nil" },
            { "isExpanded, nil row", "_ml_isExpanded('L', nil)", "false" },
            { "setColumnImage, unknown list", "_ml_setColumnImage('nope', top, 1, 'LAMPOFF')", "nil" },
            { "setColumnImage, nil row", "_ml_setColumnImage('L', nil, 1, 'LAMPOFF')", "true" },
            { "setColumnImageColor, unknown list", "_ml_setColumnImageColor('nope', top, 1, 'LAMPON', 1, 2, 3)", "nil" },
            { "setColumnImageColor, nil row", "_ml_setColumnImageColor('L', nil, 1, 'LAMPON', 1, 2, 3)", "true" },
            { "no result: setColumnCount", "_ml_setColumnCount('nope', 3)", "" },
            { "no result: setItemData", "_ml_setItemData('L', top, 0, 'k', 'v')", "" },
            { "no result: expand nil", "_ml_expand(nil)", "" },
            { "no result: setHidden nil", "_ml_setHidden(nil, true)", "" },
            { "createPortView, unknown list", "_dlgl_createPortView('nope', top, 4)", "nil" },
            { "createPortView, nil row", "_dlgl_createPortView('L', nil, 4)", "handle:null" },
            { "createPortView, row of another list", "_dlgl_createPortView('L', foreign, 4)", "handle:null" },
            { "setPortViewSize, unknown list", "_dlgl_setPortViewSize('nope', nil, 10, 10, 4)", "nil" },
            { "setPortViewSize, nil view", "_dlgl_setPortViewSize('L', nil, 10, 10, 4)", "true" },
            { "setPortBoxColor, nil view", "_dlgl_setPortBoxColor('L', nil, 1, 1, 2, 3)", "" },
            { "setPortUni, nil view", "_dlgl_setPortUni('L', nil, 1, '7')", "" },
            { "setPortDevCount, nil view", "_dlgl_setPortDevCount('L', nil, 1, 3)", "" },
            { "setPortDevCount, a row as view", "_dlgl_setPortDevCount('L', top, 1, 3)", "" },
            { "setDir, nil view", "_dlgl_setDir('L', nil, 1, true)", "" },
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << QString::fromLatin1(c.expression) << QString::fromLatin1(c.result);
    }

    void emptyResults()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        QCOMPARE(call(expression), result);
    }

    void unknownNameAddsNoEntry()
    {
        call(QStringLiteral("_dlgl_createPortView('never registered', nil, 4)"));
        call(QStringLiteral("_ml_getColumnCount('never registered')"));
        // contains() looks the name up without adding it, so the check itself cannot create the
        // entry it is looking for.
        QVERIFY(!Lua::Lua::modularLists.contains(QStringLiteral("never registered")));
    }

    // A handle of a row that has gone reaches nothing, also when it was a
    // child taken away with its parent.
    void staleHandles()
    {
        // Fetched while the row still exists. After the deletion the pointer serves as a bare
        // address for isLiveRow() and is not dereferenced here.
        QTreeWidgetItem* child = rowOf(QStringLiteral("child"));
        QVERIFY(m_list->isLiveRow(child));
        // Deleting the parent takes the child with it, so one call makes both handles stale.
        QCOMPARE(call(QStringLiteral("_ml_deleteItem('L', top)")), QStringLiteral("true"));
        QVERIFY(!m_list->isLiveRow(child));
        // The list includes deleting the same row a second time, and deleting a child that went
        // with its parent; each must report false.
        for (const char* expression : {
                 "_ml_deleteItem('L', top)", "_ml_deleteItem('L', child)",
                 "_ml_setItemColumnText('L', child, 0, 'x')", "_ml_setItemColumnTextStyle('L', child, 0, 1)",
                 "_ml_isExpanded('L', child)" }) {
            QCOMPARE(call(QString::fromLatin1(expression)), QStringLiteral("false"));
        }
        // The next four functions have no false to give, so each returns the same empty result as
        // for a nil row or a row of another list.
        QCOMPARE(call(QStringLiteral("_ml_getItemColumnText('L', child, 0)")), QStringLiteral("str:"));
        QCOMPARE(call(QStringLiteral("_ml_createItem('L', child)")), QStringLiteral("nil"));
        QCOMPARE(call(QStringLiteral("_ml_getItemCount('L', child)")), QStringLiteral("int:0"));
        QCOMPARE(call(QStringLiteral("_dlgl_createPortView('L', child, 4)")), QStringLiteral("handle:null"));
        // _ml_expand and _ml_setHidden take no list name, so the row address alone must be enough
        // to recognise that the row is gone.
        call(QStringLiteral("_ml_expand(child)"));
        call(QStringLiteral("_ml_setHidden(top, true)"));
        call(QStringLiteral("_ml_setItemData('L', child, 1, 'edit_field', 'button')"));
        // None of the calls on dead handles brought a row back; the top level stays empty.
        QCOMPARE(m_list->getItemCount(nullptr), 0);
    }

    void listThatWentAway()
    {
        // The widget goes while its name is still registered. From then on the name must behave
        // like one that was never known.
        delete m_other;
        // Cleared so that cleanup() does not delete the widget a second time.
        m_other = nullptr;
        QCOMPARE(call(QStringLiteral("_ml_getColumnCount('other')")), QStringLiteral("nil"));
        QCOMPARE(call(QStringLiteral("_ml_setItemColumnText('other', foreign, 0, 'x')")), QStringLiteral("false"));
        call(QStringLiteral("_ml_expand(foreign)"));
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("column 1.0 is column 1") << "_ml_setItemColumnText('L', top, 1.0, 'a')" << 1 << "a";
        // A number with a fraction has no integer form and counts as 0, the way lua_tointeger
        // treats it. So 1.5 means column 0 here, not column 1.
        QTest::newRow("column 1.5 is column 0") << "_ml_setItemColumnText('L', top, 1.5, 'a')" << 0 << "a";
        QTest::newRow("column 'x' is column 0") << "_ml_setItemColumnText('L', top, 'x', 'a')" << 0 << "a";
        // Text that holds a whole number is converted, so '2' means column 2, while 'x' in the row
        // above falls back to column 0.
        QTest::newRow("column '2' is column 2") << "_ml_setItemColumnText('L', top, '2', 'a')" << 2 << "a";
        QTest::newRow("a number as text") << "_ml_setItemColumnText('L', top, 3, 42)" << 3 << "42";
        QTest::newRow("a float as text") << "_ml_setItemColumnText('L', top, 3, 1.5)" << 3 << "1.5";
        // The doubled backslashes leave the escapes to Lua, which builds the two UTF-8 bytes C3
        // BC. The widget must hold them as the single character U+00FC.
        QTest::newRow("UTF-8 text") << "_ml_setItemColumnText('L', top, 3, 'B\\xC3\\xBChne')" << 3 << "B\u00FChne";
        // Lua strings may contain zero bytes, but the text is taken as a C string: of 'ab\0cd'
        // only "ab" arrives.
        QTest::newRow("text cut at a zero byte") << "_ml_setItemColumnText('L', top, 3, 'ab\\0cd')" << 3 << "ab";
        // The first call puts a text into the column, so that the nil in the second has something
        // to clear.
        QTest::newRow("nil clears the text") << "_ml_setItemColumnText('L', top, 4, 'a'); _ml_setItemColumnText('L', top, 4, nil)" << 4 << "";
    }

    void arguments()
    {
        QFETCH(QString, code);
        QFETCH(int, column);
        QFETCH(QString, text);
        run(code);
        QTreeWidgetItem* top = rowOf(QStringLiteral("top"));
        QCOMPARE(top->text(column), text);
        // The text is checked twice, in the widget and through the script's own getter, and both
        // must give the same.
        QCOMPARE(call(QStringLiteral("_ml_getItemColumnText('L', top, %1)").arg(column)), "str:" + text);
    }

    void itemData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QVariantMap>("map");
        // Numbers go into the map as text, 0 as "0" and 1.5 as "1.5".
        QTest::newRow("integer stored as text") << "0" << QVariantMap { { "combo_index", "0" } };
        QTest::newRow("float stored as text") << "1.5" << QVariantMap { { "combo_index", "1.5" } };
        QTest::newRow("string") << "'2'" << QVariantMap { { "combo_index", "2" } };
        // A boolean, nil or table is ignored without an error, and not even an empty key is left
        // behind.
        QTest::newRow("boolean stores nothing") << "true" << QVariantMap {};
        QTest::newRow("nil stores nothing") << "nil" << QVariantMap {};
        QTest::newRow("table stores nothing") << "{}" << QVariantMap {};
    }

    void itemData()
    {
        QFETCH(QString, value);
        QFETCH(QVariantMap, map);
        run(QStringLiteral("_ml_setItemData('L', top, 2, 'combo_index', %1)").arg(value));
        QCOMPARE(mapOf(rowOf(QStringLiteral("top")), 2), map);
    }

    void textColour_data()
    {
        QTest::addColumn<QString>("components");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("255, 241, 186") << "255, 241, 186" << QColor(255, 241, 186);
        // Components run from 0 to 255; anything outside makes the whole colour invalid instead of
        // being clamped. The call still returns true, so the script is not told.
        QTest::newRow("256 is invalid") << "256, 0, 0" << QColor();
        QTest::newRow("-1 is invalid") << "0, -1, 0" << QColor();
    }

    void textColour()
    {
        QFETCH(QString, components);
        QFETCH(QColor, colour);
        QCOMPARE(call(QStringLiteral("_ml_setItemColumnTextColor('L', top, 1, %1)").arg(components)), QStringLiteral("true"));
        QCOMPARE(rowOf(QStringLiteral("top"))->foreground(1).color(), colour);
    }

    void backgroundColour()
    {
        QTreeWidgetItem* top = rowOf(QStringLiteral("top"));
        // A cell set up as an editor keeps its keys; only bgC2 changes.
        run(QStringLiteral("_ml_setItemData('L', top, 1, 'edit_field', 'string');"
                           "_ml_setItemData('L', top, 1, 'btn_state', 'enabled')"));
        QCOMPARE(call(QStringLiteral("_ml_setItemColumnTextBackgroundColor('L', top, 1, 10, 20, 30)")), QStringLiteral("true"));
        QVariantMap map = mapOf(top, 1);
        QCOMPARE(map.value("bgC2").value<QColor>(), QColor(10, 20, 30));
        // This grey comes from setting the cell up as an editor, not from the call, which asked
        // for 10, 20, 30. It shows that the border was left alone.
        QCOMPARE(map.value("borderC").value<QColor>(), QColor(110, 110, 110));
        QCOMPARE(map.value("edit_field").toString(), QStringLiteral("string"));

        // White hands the cell back to the standard look, keeping the rest.
        run(QStringLiteral("_ml_setItemColumnTextBackgroundColor('L', top, 1, 255, 255, 255)"));
        map = mapOf(top, 1);
        // Dropping customColor is what returns the cell to the standard look; bgC2 remains in the
        // map and the cell can still be edited.
        QVERIFY(!map.contains("customColor"));
        QVERIFY(map.contains("canEdit"));
        QVERIFY(map.contains("bgC2"));

        // A plain cell gets exactly the three colour keys; every other goes.
        run(QStringLiteral("_ml_setItemData('L', top, 2, 'btn_state', 'disabled');"
                           "_ml_setItemColumnTextBackgroundColor('L', top, 2, 1, 2, 3)"));
        // Comparing the whole map also proves that btn_state, set just before, is gone: a cell
        // that is not an editor has its map replaced, not extended.
        QCOMPARE(mapOf(top, 2), (QVariantMap { { "borderC", QColor(1, 2, 3) }, { "bgC2", QColor(1, 2, 3) }, { "customColor", true } }));
        // White on a cell without the key changes nothing.
        run(QStringLiteral("_ml_setItemColumnTextBackgroundColor('L', top, 3, 255, 255, 255)"));
        // An invalid value means that no map was stored at all, not even an empty one.
        QVERIFY(!top->data(3, Qt::UserRole).isValid());
    }

    void nodeRows()
    {
        // The third argument is stored as an address, so any handle will do and a row of the other
        // list stands in for a node. With nil the key is left out.
        run(QStringLiteral("node = _ml_createItem_cv('L', nil, _ml_createItem('other', nil));"
                           "plain = _ml_createItem_cv('L', nil, nil)"));
        QTreeWidgetItem* node = rowOf(QStringLiteral("node"));
        QVERIFY(m_list->isLiveRow(node));
        QVERIFY(mapOf(node, 0).value("corvane_device").toULongLong() != 0);
        QVERIFY(!mapOf(rowOf(QStringLiteral("plain")), 0).contains("corvane_device"));
        // Rows made by plain _ml_createItem are editable too.
        QVERIFY(rowOf(QStringLiteral("child"))->flags() & Qt::ItemIsEditable);
    }

    void rowState()
    {
        QTreeWidgetItem* top = rowOf(QStringLiteral("top"));
        QCOMPARE(call(QStringLiteral("_ml_isExpanded('L', top)")), QStringLiteral("false"));
        run(QStringLiteral("_ml_expand(top)"));
        QCOMPARE(call(QStringLiteral("_ml_isExpanded('L', top)")), QStringLiteral("true"));
        // The number 1 hides the row because Lua takes any value but nil and false as true.
        run(QStringLiteral("_ml_setHidden(child, 1)"));
        QVERIFY(rowOf(QStringLiteral("child"))->isHidden());
        run(QStringLiteral("_ml_setHidden(child, false)"));
        QVERIFY(!rowOf(QStringLiteral("child"))->isHidden());
        run(QStringLiteral("_ml_setItemSelected('L', top, true)"));
        QVERIFY(top->isSelected());
        // The order matters: a new list has 6 columns, so column 7 exists only after the count has
        // been raised to 8.
        run(QStringLiteral("_ml_setItemHeight('L', top, 26); _ml_setColumnCount('L', 8); _ml_setColumnSize('L', 7, 134)"));
        // Only the height is set. The width in the hint stays 0, since the columns have widths of
        // their own.
        QCOMPARE(top->sizeHint(0), QSize(0, 26));
        QCOMPARE(m_list->getColumnCount(), 8);
        QCOMPARE(m_list->getContent()->columnWidth(7), 134);
    }

    // A node row the way the device-list script builds one, from a script,
    // and what the widget then holds.
    void buildsANodeRow()
    {
        // `header`, `view` and `sized` are globals because the locals vanish when the chunk ends,
        // and the checks below need them. Raising the column count comes first, as the row uses
        // columns 6 and 7.
        run(QStringLiteral(R"(
            _ml_setColumnCount('L', 8)
            local row = _ml_createItem('L', nil)
            header = row
            _ml_setItemHeight('L', row, 26)
            _ml_setItemColumnText('L', row, 1, 'Stage Left')
            _ml_setItemColumnTextColor('L', row, 1, 255, 230, 210)
            _ml_setItemColumnTextStyle('L', row, 1, 0x0A01)
            _ml_setItemIcon('L', row, 1, 'IND_GREEN_LEFT')
            _ml_setItemTextAlignment('L', row, 2, 0x84)
            _ml_setColumnImage('L', row, 7, '4PORT')
            _ml_setColumnImageColor('L', row, 6, 'LAMPON', 255, 0, 0)
            _ml_setItemData('L', row, 5, 'button_data', 'identify_1')
            _ml_setItemData('L', row, 5, 'edit_field', 'button')
            _ml_setItemColumnText('L', row, 5, 'ID')
            local config = _ml_createItem('L', row)
            _ml_setItemData('L', config, 2, 'edit_field', 'combobox')
            _ml_setItemData('L', config, 2, 'combo_items', 'ArtNet,sACN')
            local ports = _ml_createItem('L', row)
            view = _dlgl_createPortView('L', ports, 0x84)
            sized = _dlgl_setPortViewSize('L', view, 160.0, 80, 0x84)
            _dlgl_setPortBoxColor('L', view, 1, 200, 200, 200)
            _dlgl_setPortUni('L', view, 1, 7)
            _dlgl_setPortDevCount('L', view, 1, 3)
            _dlgl_setPortDevCount('L', view, 2, 0)
            _dlgl_setPortDevCount('L', view, 3, 10000)
            _dlgl_setDir('L', view, 2, 0)
            _dlgl_setDirHighlight('L', view, 2, true)
            _dlgl_setAddress('L', view, 4, 101)
            _dlgl_setPortUni('L', view, 5, 'out of range')
            _dlgl_setPortUni('L', view, 0, 'out of range')
        )"));
        QTreeWidgetItem* header = rowOf(QStringLiteral("header"));
        QTreeWidget* tree = m_list->getContent();
        QCOMPARE(header->text(1), QStringLiteral("Stage Left"));
        QCOMPARE(header->foreground(1).color(), QColor(255, 230, 210));
        QVERIFY(header->font(1).bold());
        QCOMPARE(header->font(1).pointSize(), 10);
        QVERIFY(!header->icon(1).isNull());
        // 0x84 is Qt::AlignCenter, the horizontal centre 0x04 combined with the vertical centre
        // 0x80.
        QCOMPARE(header->data(2, Qt::TextAlignmentRole).toInt(), 0x84);
        // Images are labels laid over the cell as item widgets, not icons of the item, so they are
        // looked up with itemWidget().
        QVERIFY(qobject_cast<QLabel*>(tree->itemWidget(header, 7)));
        QVERIFY(qobject_cast<QLabel*>(tree->itemWidget(header, 6)));
        auto* button = qobject_cast<QPushButton*>(tree->itemWidget(header, 5));
        QVERIFY(button);
        // The script set the text 'ID' after the cell had become a button, and the button must
        // show it all the same.
        QCOMPARE(button->text(), QStringLiteral("ID"));
        QCOMPARE(button->property("button_data").toString(), QStringLiteral("identify_1"));
        QCOMPARE(mapOf(header->child(0), 2).value("combo_items").toString(), QStringLiteral("ArtNet,sACN"));

        // The script added the port row second, so it is child 1, and the view sits in its column
        // 1.
        auto* view = qobject_cast<UI::DMXPortView*>(tree->itemWidget(header->child(1), 1));
        QVERIFY(view);
        // The handle a script receives is the address of the view itself.
        QCOMPARE(call(QStringLiteral("view")), "handle:" + ScriptRecorder::handle(view));
        QCOMPARE(call(QStringLiteral("sized")), QStringLiteral("true"));
        QCOMPARE(view->maximumSize(), QSize(160, 80));
        const QList<UI::DMXPort*> ports = view->getDMXPorts();
        // Scripts number ports from 1 and this list from 0, so port 1 of the script is ports[0]
        // here.
        QCOMPARE(ports.size(), 4);
        QCOMPARE(ports[0]->bgColor(), QColor(200, 200, 200));
        QCOMPARE(ports[0]->portUniText(), QStringLiteral("7"));
        QCOMPARE(ports[0]->rdmColor(), QColor(0, 240, 0));
        QCOMPARE(ports[0]->devCountText(), QStringLiteral("3"));
        // Zero devices still shows green, but with a dash for the count.
        QCOMPARE(ports[1]->rdmColor(), QColor(0, 240, 0));
        QCOMPARE(ports[1]->devCountText(), QStringLiteral("-"));
        QVERIFY(ports[1]->isInput()); // 0 is true in Lua
        QCOMPARE(ports[1]->dirColor(), QColor(0, 180, 255));
        // The count 10000 given to port 3 is not accepted: the port stays grey and shows the dash.
        QCOMPARE(ports[2]->rdmColor(), QColor(128, 128, 128));
        QCOMPARE(ports[2]->devCountText(), QStringLiteral("-"));
        QVERIFY(ports[3]->isAddressShown());
        QCOMPARE(ports[3]->dmxAddress(), 101);
        // Port 4 was given an address but no universe. Its "0" shows that the text sent to port 5,
        // one past the end, did not land on the last port.
        QCOMPARE(ports[3]->portUniText(), QStringLiteral("0"));

        // Keep a picture of the row (list_node_row.png in the build folder).
        run(QStringLiteral("for c, w in ipairs({45, 250, 250, 175, 150, 50, 26, 134}) do _ml_setColumnSize('L', c - 1, w) end;"
                           "_ml_expand(header); _ml_setItemColumnText('L', _ml_getItemCount('L', header) > 0 and header or nil, 2, 'corvane416 v1.2')"));
        run(QStringLiteral("local config = _ml_createItem('L', header); _ml_setItemColumnText('L', config, 1, '  Node Name');"
                           "_ml_setItemColumnTextStyle('L', config, 1, 2); _ml_setItemColumnText('L', config, 2, 'Stage Left');"
                           "_ml_setItemData('L', config, 2, 'edit_field', 'string')"));
        m_list->resize(1100, 220);
        m_list->show();
        // The picture is taken once the window is really on screen; without the wait grab() could
        // run before the layout has settled.
        QVERIFY(QTest::qWaitForWindowExposed(m_list));
        // Without the environment variable the picture goes to the system's temporary folder.
        const QString path = QDir(qEnvironmentVariable("OSTREL_BINARY_DIR", QDir::tempPath())).filePath("list_node_row.png");
        QVERIFY(m_list->grab().save(path));
    }

    void portViewSizes_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("640.0") << "640.0" << 640;
        // As with columns, a fraction makes the number unusable and it reads as 0. The view then
        // gets a maximum width of 0, not 640.
        QTest::newRow("640.5 reads 0") << "640.5" << 0;
        QTest::newRow("'320'") << "'320'" << 320;
    }

    void portViewSizes()
    {
        QFETCH(QString, width);
        QFETCH(int, expected);
        run(QStringLiteral("view = _dlgl_createPortView('L', top, 0x04);"
                           "_dlgl_setPortViewSize('L', view, %1, 40, 0x04)").arg(width));
        auto* view = qobject_cast<UI::DMXPortView*>(m_list->getContent()->itemWidget(rowOf(QStringLiteral("top")), 1));
        QCOMPARE(view->maximumSize().width(), expected);
    }

    void sixteenPortsInTwoRows()
    {
        run(QStringLiteral("view = _dlgl_createPortView('L', top, 0x90);"
                           "_dlgl_setPortViewSize('L', view, 640, 160, 0x90);"
                           "_dlgl_setPortUni('L', view, 9, '99')"));
        // The port view is placed in column 1 of the row it was created for, whichever row that
        // is.
        auto* view = qobject_cast<UI::DMXPortView*>(m_list->getContent()->itemWidget(rowOf(QStringLiteral("top")), 1));
        const QList<UI::DMXPort*> ports = view->getDMXPorts();
        QCOMPARE(ports.size(), 16);
        // The ninth port has the ninth letter, I.
        QCOMPARE(ports[8]->portText(), QStringLiteral("I"));
        QCOMPARE(ports[8]->portUniText(), QStringLiteral("99"));
        // In a view 160 high, 85 lies in the lower half, so port 9 begins the second row at the
        // left edge, 5 in from the side.
        QCOMPARE(ports[8]->pos(), QPointF(5, 85));
    }

    // A view handle stays usable only while its view lives, and only the
    // named list may size it.
    void portViewHandles()
    {
        run(QStringLiteral("view = _dlgl_createPortView('L', child, 0x02)"));
        // The call reports true although the view belongs to the other list, so the return value
        // does not tell whether anything was resized; the maximum size below does.
        QCOMPARE(call(QStringLiteral("_dlgl_setPortViewSize('other', view, 80, 40, 0x02)")), QStringLiteral("true"));
        auto* view = qobject_cast<UI::DMXPortView*>(m_list->getContent()->itemWidget(rowOf(QStringLiteral("child")), 1));
        // QWIDGETSIZE_MAX is Qt's value for a widget without a maximum, so no size has been set.
        QCOMPARE(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // Unlike sizing, the port functions go by the view handle and accept any list name.
        QCOMPARE(call(QStringLiteral("_dlgl_setPortUni('any name', view, 1, '5')")), QStringLiteral("true"));

        // A QPointer turns null when its object is destroyed, which shows safely whether the view
        // is gone.
        QPointer<UI::DMXPortView> watched(view);
        // The view sits on `child`, so deleting `top` takes away the child row and the view with
        // it.
        run(QStringLiteral("_ml_deleteItem('L', top)"));
        // Qt may postpone deleting the cell's widget until the event loop runs. No loop runs here,
        // so the pending deletions are carried out by hand before the handle is tried.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
        // A dead view gives no value at all here, while sizing it in the next line still answers
        // true; both match what a nil view gets.
        QCOMPARE(call(QStringLiteral("_dlgl_setPortUni('L', view, 1, '5')")), QString());
        QCOMPARE(call(QStringLiteral("_dlgl_setPortViewSize('L', view, 80, 40, 0x02)")), QStringLiteral("true"));
        call(QStringLiteral("_dlgl_setAddress('L', view, 1, 5)"));
    }
};

QTEST_MAIN(tst_ListFunctions)
#include "tst_ListFunctions.moc"
