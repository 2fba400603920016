// The script object: arguments of every kind, calls that fail, loading text,
// and calls that re-enter the same state from a host function.

#include "Log/Log.h"
#include "LogCapture.h"
#include "Lua/LuaScript.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"

#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <lua.hpp>

using namespace Ostrel;
using Ostrel::Lua::I_LuaScript;
using Ostrel::Lua::LuaScript;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// A script object as the host would set it up, without the core module.
std::unique_ptr<LuaScript> makeScript(const QString& name = QStringLiteral("unit.lua"))
{
    // No destroy callback is given, so these scripts live and die without the host.
    auto script = std::make_unique<LuaScript>(nullptr, Resource::ResourceManager::getInstance());
    lua_State* L = script->getLuaState();
    // The test chunks call select, error, table.concat and collectgarbage, all of which belong to
    // the standard libraries.
    luaL_openlibs(L);
    script->setScriptName(name);
    // The bytes need a variable of their own, since constData() points into the array and must
    // stay valid until lua_pushstring() has copied the text.
    const QByteArray bytes = name.toUtf8();
    lua_pushstring(L, bytes.constData());
    lua_setglobal(L, "__scriptname");
    return script;
}

// One argument kind: how to push it, and what the Lua function must see.
struct PushCase {
    const char* name;
    // Each row passes a value of a definite C++ type through the interface, so the compiler picks
    // the push() overload that a caller with that type would get.
    std::function<void(I_LuaScript*)> push;
    // The int is a stack index and may be negative, so a check that pushes values must first make
    // it absolute.
    std::function<bool(lua_State*, int)> check;
};

// Only the address counts. It gives the pointer rows a real location to compare, and none of them
// reads it through the type it is cast to.
int g_marker = 0;

// The list is built on the first call and then stays, so references into it remain valid. Test
// rows carry only an index, because a QFETCH column needs a type known to Qt's meta-type system
// and PushCase is not registered as one.
const std::vector<PushCase>& pushCases()
{
    static const std::vector<PushCase> cases = {
        { "int positive", [](I_LuaScript* s) { s->push(123); },
            [](lua_State* L, int i) { return lua_isinteger(L, i) && lua_tointeger(L, i) == 123; } },
        { "int negative is sign-extended", [](I_LuaScript* s) { s->push(-1); },
            [](lua_State* L, int i) { return lua_isinteger(L, i) && lua_tointeger(L, i) == -1; } },
        { "float widened", [](I_LuaScript* s) { s->push(1.5f); },
            [](lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER && !lua_isinteger(L, i) && lua_tonumber(L, i) == 1.5; } },
        { "double", [](I_LuaScript* s) { s->push(0.25); },
            [](lua_State* L, int i) { return !lua_isinteger(L, i) && lua_tonumber(L, i) == 0.25; } },
        { "const char*", [](I_LuaScript* s) { s->push("load_profiles:dmx_nodes"); },
            [](lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING && qstrcmp(lua_tostring(L, i), "load_profiles:dmx_nodes") == 0; } },
        { "QString as UTF-8", [](I_LuaScript* s) { s->push(QStringLiteral("Bühne ✓")); },
            [](lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING && QString::fromUtf8(lua_tostring(L, i)) == QStringLiteral("Bühne ✓"); } },
        { "QString ends at NUL", [](I_LuaScript* s) { s->push(QString::fromUtf8("ab\0cd", 5)); },
            [](lua_State* L, int i) { size_t n = 0; const char* t = lua_tolstring(L, i, &n); return n == 2 && qstrcmp(t, "ab") == 0; } },
        { "empty QString", [](I_LuaScript* s) { s->push(QString()); },
            [](lua_State* L, int i) { size_t n = 9; lua_tolstring(L, i, &n); return lua_type(L, i) == LUA_TSTRING && n == 0; } },
        { "true", [](I_LuaScript* s) { s->push(true); },
            [](lua_State* L, int i) { return lua_isboolean(L, i) && lua_toboolean(L, i) == 1; } },
        { "false", [](I_LuaScript* s) { s->push(false); },
            [](lua_State* L, int i) { return lua_isboolean(L, i) && lua_toboolean(L, i) == 0; } },
        { "nullptr is nil", [](I_LuaScript* s) { s->push(nullptr); },
            [](lua_State* L, int i) { return lua_isnil(L, i); } },
        { "bytes FF 01 are {255, 1}", [](I_LuaScript* s) { s->push(QByteArray("\xFF\x01", 2)); },
            [](lua_State* L, int i) {
                // The caller passes -1. Once the two elements are pushed, -1 would mean the second
                // element and no longer the table, so the index is fixed first.
                i = lua_absindex(L, i);
                if (!lua_istable(L, i) || lua_rawlen(L, i) != 2)
                    return false;
                lua_rawgeti(L, i, 1);
                lua_rawgeti(L, i, 2);
                // After both reads the first byte is at -2 and the second at -1. FF must arrive as
                // 255; widening it as a signed char would give -1.
                const bool ok = lua_tointeger(L, -2) == 255 && lua_tointeger(L, -1) == 1;
                lua_pop(L, 2);
                return ok;
            } },
        { "empty bytes are an empty table", [](I_LuaScript* s) { s->push(QByteArray()); },
            [](lua_State* L, int i) { return lua_istable(L, i) && lua_rawlen(L, i) == 0; } },
        { "void* is light userdata", [](I_LuaScript* s) { s->push(static_cast<void*>(&g_marker)); },
            [](lua_State* L, int i) { return lua_islightuserdata(L, i) && lua_touserdata(L, i) == &g_marker; } },
        { "device pointer is light userdata", [](I_LuaScript* s) { s->push(reinterpret_cast<Corvane::I_CorvaneDevice*>(&g_marker)); },
            [](lua_State* L, int i) { return lua_islightuserdata(L, i) && lua_touserdata(L, i) == &g_marker; } },
        { "row pointer is light userdata", [](I_LuaScript* s) { s->push(reinterpret_cast<QTreeWidgetItem*>(&g_marker)); },
            [](lua_State* L, int i) { return lua_islightuserdata(L, i) && lua_touserdata(L, i) == &g_marker; } },
    };
    return cases;
}

// Host function used by the re-entry tests: it keeps a value of its own on
// its stack, calls back into the same script (as a configuration write
// raising an event does), and returns its value if it survived.
int reenter(lua_State* L)
{
    // Lua hands a C function nothing but the state, so the script object has to be found from it.
    LuaScript* script = LuaScript::fromState(L);
    const QString nested = QString::fromUtf8(luaL_checkstring(L, 1));
    lua_pushinteger(L, 4242);
    const int before = lua_gettop(L);
    // The nested call runs on the same stack, directly above the 4242. It asks for no results, so
    // whether it succeeds, raises or finds no function, the depth must come back unchanged.
    script->executeFunction(nested, [script] { script->push("nested"); }, 0);
    // Both halves are needed: the depth alone would miss a value swapped for another, and the
    // value alone would miss extra entries underneath.
    const bool intact = lua_gettop(L) == before && lua_tointeger(L, -1) == 4242;
    lua_pushboolean(L, intact);
    return 1;
}

} // namespace

// The tests build their own scripts, so no Lua state passes from one to the next. Only the
// logging, the notice reporter and the resource bundle set up in initTestCase() are shared.
class tst_LuaScript : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
    }

    void pushesEveryKind_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(pushCases().size()); ++i)
            QTest::newRow(pushCases()[size_t(i)].name) << i;
    }
    void pushesEveryKind()
    {
        QFETCH(int, index);
        const PushCase& c = pushCases()[size_t(index)];
        auto script = makeScript();
        // select('#', ...) also counts nil arguments, so a pushed nil can be told from no argument
        // at all.
        QVERIFY(script->loadString(QStringLiteral("function echo(...) return select('#', ...), ... end")));
        lua_State* L = script->getLuaState();
        const int depth = lua_gettop(L);

        // On success the script's own state comes back and the two results stay on its stack;
        // removing them is the caller's job.
        lua_State* result = script->executeFunction(QStringLiteral("echo"), [&](I_LuaScript* s) { c.push(s); }, 2);
        QVERIFY(result == L);
        QCOMPARE(lua_gettop(L), depth + 2);
        // The count lies below the value. It must be 1 for every kind, which also proves that a
        // byte array arrives as one table and not as one argument per byte.
        QCOMPARE(lua_tointeger(L, -2), lua_Integer(1));
        QVERIFY2(c.check(L, -1), c.name);
        lua_pop(L, 2);
    }

    void argumentsArriveInPushOrder_data()
    {
        QTest::addColumn<int>("count");
        // -1 stands for a null pusher and 0 for one that pushes nothing. Both must lead to a call
        // without arguments.
        QTest::newRow("no pusher") << -1;
        QTest::newRow("empty pusher") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        // Lua promises a C caller only 20 free stack slots (LUA_MINSTACK), so 40 arguments work
        // only if the stack is grown on the way.
        QTest::newRow("forty, more than the guaranteed stack") << 40;
    }
    void argumentsArriveInPushOrder()
    {
        QFETCH(int, count);
        auto script = makeScript();
        QVERIFY(script->loadString(QStringLiteral(
            "function EventHandler(...) got = { n = select('#', ...), ... } end")));
        lua_State* L = script->getLuaState();
        const int depth = lua_gettop(L);

        lua_State* result = nullptr;
        if (count < 0) {
            result = script->executeFunction(QStringLiteral("EventHandler"), nullptr, 0);
        } else {
            // This pusher takes no parameter and uses the captured script, a second accepted form
            // beside the one that is handed the script.
            result = script->executeFunction(QStringLiteral("EventHandler"), [&] {
                for (int i = 1; i <= count; ++i)
                    script->push(i * 10);
            },
                0);
        }
        QVERIFY(result == L);
        QCOMPARE(lua_gettop(L), depth);

        QVERIFY(script->loadString(QStringLiteral("n = got.n")));
        lua_getglobal(L, "got");
        lua_getfield(L, -1, "n");
        // qMax() maps the -1 of the "no pusher" row to the 0 arguments the function must have
        // seen.
        QCOMPARE(lua_tointeger(L, -1), lua_Integer(qMax(count, 0)));
        lua_pop(L, 1);
        // Lua tables count from 1, as does the pushing loop above. With a count of 3 the slots 1,
        // 2 and 3 must hold 10, 20 and 30, so swapped arguments would show up.
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            QCOMPARE(lua_tointeger(L, -1), lua_Integer(i * 10));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }

    void failedCallsReportAndKeepTheStack_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<bool>("logged");

        // A missing function is told to the user in a box but does not reach the "RESOURCE" log,
        // unlike an error raised inside a function.
        QTest::newRow("missing function") << QString() << "EventHandler"
                                          << "Function not found: EventHandler\nunit.lua" << false;
        // A global of the right name is not enough; anything but a function is reported in the
        // same words as a missing one.
        QTest::newRow("global holds a table") << "EventHandler = {}" << "EventHandler"
                                              << "Function not found: EventHandler\nunit.lua" << false;
        QTest::newRow("global holds a number") << "init = 5" << "init"
                                               << "Function not found: init\nunit.lua" << false;
        // The chunk is named after its own source text, so Lua's message quotes the code and the
        // line before "bad". The script name goes in front and the called function at the end.
        QTest::newRow("run-time error") << "function EventHandler() error('bad') end" << "EventHandler"
                                        << "unit.lua: execute error\n[string \"function EventHandler() error('bad') end\"]:1: bad\nF EventHandler"
                                        << true;
        // A table has no message text, so the report names the type of the error value instead.
        QTest::newRow("error value is a table") << "function main() error({}) end" << "main"
                                                << "unit.lua: execute error\n(error object is a table value)\nF main" << true;
        // The table is garbage as soon as it is made. The 200 collector steps get its finalizer to
        // run while main is still active, so the error surfaces from this very call, under a
        // heading of its own.
        QTest::newRow("failing __gc during the call") << "function main() setmetatable({}, {__gc = function() error('gc boom') end}) for i = 1, 200 do collectgarbage('step') end end" << "main"
                                                      << "unit.lua: execute garbage collector error\n" << true;
    }
    void failedCallsReportAndKeepTheStack()
    {
        QFETCH(QString, setup);
        QFETCH(QString, function);
        QFETCH(QString, boxText);
        QFETCH(bool, logged);

        auto script = makeScript();
        if (!setup.isEmpty())
            QVERIFY(script->loadString(setup));
        lua_State* L = script->getLuaState();
        lua_pushinteger(L, 7); // a value of the caller's that must survive
        const int depth = lua_gettop(L);

        LogCapture log;
        log.attach(Log::getLogger("RESOURCE"));
        MessageBoxCloser closer;
        // One result is requested, yet a failed call must leave none, and the pushed argument must
        // not stay behind either.
        lua_State* result = script->executeFunction(function, [&] { script->push("arg"); }, 1);

        QVERIFY(result == nullptr);
        QCOMPARE(lua_gettop(L), depth);
        // An equal depth could still hide one value too many popped and another pushed, so the 7
        // itself is checked as well.
        QCOMPARE(lua_tointeger(L, -1), lua_Integer(7));
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.boxes().at(0).title, QStringLiteral("Ostrel V2"));
        QCOMPARE(closer.boxes().at(0).icon, int(QMessageBox::Critical));
        // Only the start is compared, because in the garbage collector row Lua's own message
        // follows the heading.
        QVERIFY2(closer.boxes().at(0).text.startsWith(boxText), qPrintable(closer.boxes().at(0).text));
        if (logged) {
            // The log holds the box text once and word for word, at critical level.
            QCOMPARE(log.texts(QStringLiteral("RESOURCE")), QStringList { closer.boxes().at(0).text });
            QCOMPARE(log.lines().at(0).level, spdlog::level::critical);
        } else {
            QVERIFY(log.texts().isEmpty());
        }
    }

    void manyFailuresLeaveTheStackAsDeep()
    {
        auto script = makeScript();
        QVERIFY(script->loadString(QStringLiteral("function EventHandler(e) error(e) end")));
        lua_State* L = script->getLuaState();
        const int depth = lua_gettop(L);
        MessageBoxCloser closer;
        for (int i = 0; i < 50; ++i) {
            // Three results are requested on purpose: padding left behind for them would add up
            // over the rounds.
            QVERIFY(!script->executeFunction(QStringLiteral("EventHandler"), [&] { script->push(i); }, 3));
            QVERIFY(!script->executeFunction(QStringLiteral("missing"), nullptr, 0));
        }
        QCOMPARE(lua_gettop(L), depth);
        // 50 rounds with two failures each make 100 boxes. Failures that follow one another each
        // get a box, since the one before has been closed by then.
        QCOMPARE(closer.count(), 100);
    }

    void reentrantCallsStaySound_data()
    {
        QTest::addColumn<QString>("nested");
        QTest::addColumn<int>("boxes");
        // The nested run receives "nested" and not "outer", so it records the event and returns
        // without calling reenter() again.
        QTest::newRow("nested call succeeds") << "EventHandler" << 0;
        QTest::newRow("nested call raises") << "failing" << 1;
        QTest::newRow("nested function missing") << "missing" << 1;
    }
    void reentrantCallsStaySound()
    {
        QFETCH(QString, nested);
        QFETCH(int, boxes);
        auto script = makeScript();
        lua_State* L = script->getLuaState();
        lua_register(L, "reenter", &reenter);
        QVERIFY(script->loadString(QStringLiteral(
            "events = {}\n"
            "function failing(e) error('nested failure') end\n"
            "function EventHandler(e, a, b)\n"
            "  events[#events + 1] = e\n"
            "  if e == 'outer' then\n"
            "    local intact = reenter(a)\n"
            "    events[#events + 1] = tostring(intact) .. ':' .. tostring(b)\n"
            "  end\n"
            "  return 'done'\n"
            "end")));
        const int depth = lua_gettop(L);
        MessageBoxCloser closer;

        // The handler sees e = "outer", a = the name of the function to call from inside, and b =
        // 99.
        lua_State* result = script->executeFunction(QStringLiteral("EventHandler"), [&] {
            script->push("outer");
            script->push(nested);
            script->push(99);
        },
            1);
        QVERIFY(result == L);
        // Just the one requested result may be left, even though another call used the same stack
        // in between.
        QCOMPARE(lua_gettop(L), depth + 1);
        QCOMPARE(QString::fromUtf8(lua_tostring(L, -1)), QStringLiteral("done"));
        lua_pop(L, 1);
        QCOMPARE(closer.count(), boxes);

        // What the outer call saw after the nested one returned.
        QVERIFY(script->loadString(QStringLiteral("joined = table.concat(events, ',')")));
        lua_getglobal(L, "joined");
        // b is read only after reenter() has returned, so "true:99" shows that the outer call kept
        // its locals. The "nested" entry appears only where the inner call reached EventHandler;
        // the failing and the missing function record nothing.
        const QString expected = nested == QLatin1String("EventHandler")
            ? QStringLiteral("outer,nested,true:99")
            : QStringLiteral("outer,true:99");
        QCOMPARE(QString::fromUtf8(lua_tostring(L, -1)), expected);
        lua_pop(L, 1);
        QCOMPARE(lua_gettop(L), depth);
    }

    void oneBoxPerScriptWhileFailuresRepeat()
    {
        // A failing handler driven by several periodic sources (the 66 ms
        // script timer, the 1500 ms refresh, ...): a timer never re-enters its
        // own slot, but the others keep firing inside an open box's event
        // loop. While one box of the script stands, further failures are
        // only logged, never stacked as more modal loops.
        auto script = makeScript(QStringLiteral("ticking.lua"));
        QVERIFY(script->loadString(QStringLiteral("function EventHandler(e) error('tick failed') end")));

        LogCapture log;
        log.attach(Log::getLogger("RESOURCE"));
        int calls = 0;
        int mostBoxesAtOnce = 0;
        std::vector<std::unique_ptr<QTimer>> sources;
        // Four different intervals let some timers come due while the slot of another is held up
        // inside an open box.
        for (int interval : { 3, 5, 7, 11 }) {
            auto timer = std::make_unique<QTimer>();
            timer->setInterval(interval);
            connect(timer.get(), &QTimer::timeout, this, [&] {
                // Counted before this tick's own call, so a tick that fires inside an open box
                // sees that box. The maximum must be exactly 1: 0 would mean that no ticks
                // overlapped, and 2 that boxes were stacked.
                int open = 0;
                for (QWidget* w : QApplication::topLevelWidgets())
                    open += (qobject_cast<QMessageBox*>(w) && w->isVisible()) ? 1 : 0;
                mostBoxesAtOnce = qMax(mostBoxesAtOnce, open);
                // Raised before the call, because that call may not return until its box is
                // closed, and ticks arriving meanwhile have to be counted as well.
                ++calls;
                script->executeFunction(QStringLiteral("EventHandler"), [&] { script->push("TIMER_60"); }, 0);
            });
            sources.push_back(std::move(timer));
        }

        MessageBoxCloser closer(200);
        for (auto& timer : sources)
            timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 80, 20000);
        for (auto& timer : sources)
            timer->stop();
        // The checks below compare final numbers, so no box may still be standing when they are
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);

        QCOMPARE(mostBoxesAtOnce, 1);
        // If each failure had opened a box, the two numbers would be equal.
        QVERIFY2(closer.count() < calls, qPrintable(QStringLiteral("%1 boxes for %2 calls").arg(closer.count()).arg(calls)));
        // Every failure reaches the log, shown or not.
        QCOMPARE(log.texts(QStringLiteral("RESOURCE")).size(), calls);
    }

    void eachScriptHasItsOwnBox()
    {
        auto first = makeScript(QStringLiteral("first.lua"));
        auto second = makeScript(QStringLiteral("second.lua"));
        for (auto* s : { first.get(), second.get() })
            QVERIFY(s->loadString(QStringLiteral("function EventHandler(e) error('failed') end")));
        QStringList shown;
        QTimer other;
        // One shot is enough: it has to fire just once, while the box of the first script is open.
        other.setSingleShot(true);
        other.setInterval(20);
        connect(&other, &QTimer::timeout, this, [&] {
            // Inside the first script's box: the second script still reports.
            second->executeFunction(QStringLiteral("EventHandler"), nullptr, 0);
            // ... and the first one only logs.
            first->executeFunction(QStringLiteral("EventHandler"), nullptr, 0);
        });
        MessageBoxCloser closer(150);
        other.start();
        // The failure opens the box for first.lua, and its event loop lets the 20 ms timer fire.
        // There second.lua gets a box of its own and the repeated failure of first.lua gets none,
        // which makes two in all.
        first->executeFunction(QStringLiteral("EventHandler"), nullptr, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);
        for (const auto& box : closer.boxes())
            shown << box.text.section(QLatin1Char(':'), 0, 0);
        // Which box closes first does not matter here, so the names are sorted before the
        // comparison.
        shown.sort();
        QCOMPARE(shown, (QStringList { "first.lua", "second.lua" }));
    }

    void loadFileReports_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("boxStart");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");

        QTest::newRow("syntax error runs nothing") << ":/scripts/__test__/syntax_error.lua" << false
                                                   << "unit.lua: loadFile error:\n[string \"definedBeforeError = true...\"]:3:" << false << false;
        QTest::newRow("run-time error keeps what ran") << ":/scripts/__test__/runtime_error.lua" << false
                                                       << "unit.lua: loadFile error:\n[string \"definedBeforeError = true...\"]:2: stopped while loading" << true << false;
        // A path that does not exist counts as success: nothing runs, no box appears and neither
        // global is set.
        QTest::newRow("missing file is an empty chunk") << ":/scripts/__test__/no_such_file.lua" << true << QString() << false << false;
    }
    void loadFileReports()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QString, boxStart);
        QFETCH(bool, before);
        QFETCH(bool, after);

        auto script = makeScript();
        lua_State* L = script->getLuaState();
        const int depth = lua_gettop(L);
        MessageBoxCloser closer;
        QCOMPARE(script->loadFile(path), ok);
        QCOMPARE(lua_gettop(L), depth);
        if (boxStart.isEmpty()) {
            QCOMPARE(closer.count(), 0);
        } else {
            QCOMPARE(closer.count(), 1);
            QVERIFY2(closer.boxes().at(0).text.startsWith(boxStart), qPrintable(closer.boxes().at(0).text));
        }
        lua_getglobal(L, "definedBeforeError");
        // A global that was never set is nil, which lua_toboolean() turns into 0, so "not run" and
        // false need no separate check.
        QCOMPARE(bool(lua_toboolean(L, -1)), before);
        lua_getglobal(L, "definedAfterError");
        QCOMPARE(bool(lua_toboolean(L, -1)), after);
        lua_pop(L, 2);
    }

    void loadStringOnlyLogs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("logStart");
        // The log line has a blank before the colon, unlike the box text of loadFile().
        QTest::newRow("syntax") << "x = = 1" << "unit.lua : loadString error [string \"x = = 1\"]:1:";
        QTest::newRow("run-time") << "error('no')" << "unit.lua : loadString error [string \"error('no')\"]:1: no";
    }
    void loadStringOnlyLogs()
    {
        QFETCH(QString, code);
        QFETCH(QString, logStart);
        auto script = makeScript();
        LogCapture log;
        log.attach(Log::getLogger("RESOURCE"));
        MessageBoxCloser closer;
        QVERIFY(!script->loadString(code));
        // Bad code passed as a string is reported through the return value and one log line,
        // without stopping the user with a box.
        QCOMPARE(closer.count(), 0);
        QCOMPARE(log.texts().size(), 1);
        QVERIFY2(log.texts().at(0).startsWith(logStart), qPrintable(log.texts().at(0)));
    }

    void loadModulePassesTheNameAsData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "ostrel/kestincore";
        // Pasted unescaped between quotes, this name would close the string and run os.exit(3),
        // which would end the test program itself.
        QTest::newRow("quote and call") << "x\") os.exit(3) --";
        // The name is a\"b. Escaping the quote but not the backslash would give a\\"b, where the
        // string already ends after the backslash.
        QTest::newRow("backslash") << "a\\\"b";
        QTest::newRow("line break") << "a\nos.exit(4)";
        // A control byte is escaped; the digit after it must stay a digit.
        QTest::newRow("control byte, digit") << QString::fromLatin1("\x01" "2");
        // Lua reads up to three digits after a backslash. Byte 1F written as \31 would take in the
        // first 9 and become \319, which is above 255 and an error; \031 followed by 999 is read
        // correctly.
        QTest::newRow("control byte, three digits") << QString::fromLatin1("\x1f" "999");
        // Written as \10, the line break would join with the next digit to \101, the letter A,
        // leaving "A2" where a line break and "12" belong.
        QTest::newRow("line break, digits") << "a\n12";
        // In the same way \9 followed by 9 would be read as \99, the letter c.
        QTest::newRow("tab, digit") << "\t9";
        QTest::newRow("delete, digit") << QString::fromLatin1("\x7f" "0");
        // The length 4 is given because the conversion would otherwise stop at the zero byte. It
        // counts x, the zero, 1 and y.
        QTest::newRow("zero byte, digit") << QString::fromLatin1("x\0" "1y", 4);
        QTest::newRow("control byte last") << QString::fromLatin1("name\x02");
    }
    void loadModulePassesTheNameAsData()
    {
        QFETCH(QString, name);
        auto script = makeScript();
        lua_State* L = script->getLuaState();
        QVERIFY(script->loadString(QStringLiteral("function include(n) included = n return true end")));
        QVERIFY(script->loadModule(name));
        lua_getglobal(L, "included");
        size_t size = 0;
        // The size is taken from Lua, since a name holding a zero byte would look shorter if it
        // were read as a C string.
        const char* included = lua_tolstring(L, -1, &size);
        QCOMPARE(QString::fromUtf8(included, int(size)), name);
        lua_pop(L, 1);
    }

    void destructorCallsTheDestroyCallback()
    {
        // Static storage lets the lambda write to it without a capture.
        static I_LuaScript* destroyed = nullptr;
        auto* script = new LuaScript([](I_LuaScript* s) { destroyed = s; }, nullptr);
        // Nothing but the delete is done here, so the callback has to come from the destructor
        // itself and must be given this same object.
        delete script;
        QCOMPARE(destroyed, static_cast<I_LuaScript*>(script));
    }
};

QTEST_MAIN(tst_LuaScript)
#include "tst_LuaScript.moc"
