// The general host functions: include, the log outputs, the message box,
// the clock and read access to the compiled-in scripts.

#include "Log/Log.h"
#include "LogCapture.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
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
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// The tests share this one host. Its first call is in initTestCase(), after the log, the host
// functions and the bundle are set up.
Lua::Lua* host()
{
    return Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
}

// Runs `expression` in the script and returns its value as Lua would print
// it: strings as they are, tables as "{a,b,c}", nil as "nil".
QString evaluate(I_LuaScript* script, const QString& expression)
{
    // The expression is wrapped in a global function because loadString() reports only success,
    // while executeFunction() can leave a value on the stack. Each call replaces the previous
    // __eval. A table is read from 1 to #v, so keys outside the sequence do not show: { 'a', 'b',
    // x = 1 } gives "{a,b}".
    const QString code = QStringLiteral(
                             "function __eval()\n"
                             "  local v = %1\n"
                             "  if type(v) == 'table' then\n"
                             "    local parts = {}\n"
                             "    for i = 1, #v do parts[i] = tostring(v[i]) end\n"
                             "    return '{' .. table.concat(parts, ',') .. '}'\n"
                             "  end\n"
                             "  return tostring(v)\n"
                             "end")
                             .arg(expression);
    // loadString() also runs the chunk, and that run is what defines __eval in the script's
    // globals.
    if (!script->loadString(code))
        return QStringLiteral("<did not compile>");
    lua_State* L = script->getLuaState();
    // No callback, so no arguments are pushed. The 1 asks for one result, which stays on the stack
    // for the lines below.
    if (!script->executeFunction(QStringLiteral("__eval"), nullptr, 1))
        return QStringLiteral("<failed>");
    // The text is copied before the pop, since Lua may free the string once it is off the stack.
    // Popping the one result keeps the stack level, which callers check with lua_gettop().
    const QString result = QString::fromUtf8(lua_tostring(L, -1));
    lua_pop(L, 1);
    return result;
}

} // namespace

// Each test function and data row gets a script of its own from init(), so globals and include
// guards set by one do not reach the next.
class tst_CoreHostFunctions : public QObject {
    Q_OBJECT

    I_LuaScript* m_script = nullptr;

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({});
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        // Takes care of boxes that come up while the host is first built on the next line. The
        // host's timer is then stopped, so that the timer events in these tests are the ones a
        // test sends itself.
        MessageBoxCloser closer;
        host()->scriptTimer()->stop();
    }

    void init()
    {
        // This closer ends with init(), so a box shown while the script is created is not in the
        // count of the test's own closer.
        MessageBoxCloser closer;
        // The name given here comes back in the expected messages as "inc.lua".
        m_script = host()->createScript(QStringLiteral("inc"));
        QVERIFY(m_script);
    }

    void cleanup()
    {
        delete m_script;
        m_script = nullptr;
    }

    void include_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("result");
        // An empty boxStart means that neither a box nor a log line may appear. guardSet says
        // whether the module's global guard must exist after the first include.
        QTest::addColumn<QString>("boxStart");
        QTest::addColumn<bool>("guardSet");

        QTest::newRow("module runs") << "__test__/mod_ok" << "true" << QString() << true;
        QTest::newRow("module returning a table") << "__test__/mod_returns_table" << "true" << QString() << true;
        // The one row that yields false and leaves no guard, so the next include looks for the
        // file again. In the failing rows below, true means that the file was found, not that it
        // ran well.
        QTest::newRow("missing file") << "__test__/missing" << "false"
                                      << "Failed to load module __test__/missing for script inc.lua" << false;
        // Lua names a chunk loaded from text by its first line, cut short with dots when it is
        // long or when more lines follow. The number after the bracket is the line of the error,
        // here 3.
        QTest::newRow("syntax error names its line") << "__test__/mod_syntax" << "true"
                                                     << "Lua error in inc.lua - \n[string \"-- A module with a syntax error on its third ...\"]:3:" << true;
        QTest::newRow("run-time error") << "__test__/mod_runtime" << "true"
                                        << "Lua error in inc.lua - \n[string \"beforeFailure = true...\"]:2: module failed on purpose" << true;
        // A table has no text to show, so the message names the type of the error value instead.
        QTest::newRow("error value that is not text") << "__test__/mod_error_table" << "true"
                                                      << "Lua error in inc.lua - \n(error object is a table value)" << true;
        // A returned string is reported as an error message, unlike the returned table above. It
        // carries no chunk name or line, since no Lua error was raised.
        QTest::newRow("module returning text counts as failed") << "__test__/mod_returns_string" << "true"
                                                                << "Lua error in inc.lua - \na module returning text" << true;
    }
    void include()
    {
        QFETCH(QString, module);
        QFETCH(QString, result);
        QFETCH(QString, boxStart);
        QFETCH(bool, guardSet);

        LogCapture log;
        log.attach(Log::getLogger("LUA"));
        MessageBoxCloser closer;
        lua_State* L = m_script->getLuaState();
        // evaluate() pops its own result, so an equal depth afterwards shows that include() left
        // nothing behind, on its error paths as well.
        const int depth = lua_gettop(L);
        QCOMPARE(evaluate(m_script, QStringLiteral("include('%1')").arg(module)), result);
        QCOMPARE(lua_gettop(L), depth);

        if (boxStart.isEmpty()) {
            QCOMPARE(closer.count(), 0);
            QVERIFY(log.texts().isEmpty());
        } else {
            QCOMPARE(closer.count(), 1);
            QCOMPARE(closer.boxes().at(0).title, QStringLiteral("Ostrel V2"));
            QCOMPARE(closer.boxes().at(0).icon, int(QMessageBox::Critical));
            // Just the start is compared, so a row need not spell out the rest of a message, such
            // as the parser's own words after ":3:".
            QVERIFY2(closer.boxes().at(0).text.startsWith(boxStart), qPrintable(closer.boxes().at(0).text));
            // Comparing the whole list also proves that exactly one line was logged, which the
            // at(0) on the next line relies on.
            QCOMPARE(log.texts(), QStringList { closer.boxes().at(0).text });
            QCOMPARE(log.lines().at(0).level, spdlog::level::critical);
        }
        // The guard's key is the prefix followed by the module path as the script gave it, without
        // ".lua". It is read with _G[...] because the slash rules out a plain variable name.
        QCOMPARE(evaluate(m_script, QStringLiteral("_G['__MODULE_LOADED_%1']").arg(module)), guardSet ? QStringLiteral("true") : QStringLiteral("nil"));

        // A second include runs nothing and reports only a missing file again.
        closer.clear();
        // A guarded module answers true again without a box, even when its first run failed. The
        // missing file answers false and shows its box a second time.
        QCOMPARE(evaluate(m_script, QStringLiteral("include('%1')").arg(module)), result);
        QCOMPARE(closer.count(), guardSet ? 0 : 1);
    }

    void includeRunsAModuleOncePerScript()
    {
        MessageBoxCloser closer;
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/mod_ok')")), QStringLiteral("true"));
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/mod_ok')")), QStringLiteral("true"));
        // The module's own run counter shows what the return value cannot: both includes gave
        // true, but the body ran once.
        QCOMPARE(evaluate(m_script, QStringLiteral("okRuns")), QStringLiteral("1"));

        // The guard is per state: another script runs the module again.
        I_LuaScript* other = host()->createScript(QStringLiteral("inc_other"));
        QCOMPARE(evaluate(other, QStringLiteral("include('__test__/mod_ok')")), QStringLiteral("true"));
        QCOMPARE(evaluate(other, QStringLiteral("okRuns")), QStringLiteral("1"));
        // cleanup() deletes m_script alone, so the second script is deleted here.
        delete other;
    }

    void includeOfAGuardedNameRunsNothing()
    {
        MessageBoxCloser closer;
        QCOMPARE(evaluate(m_script, QStringLiteral("include('ostrel/kestincore')")), QStringLiteral("true"));
        // The prefix ends in one underscore and the path begins with two, hence three in a row.
        // The value is 1 rather than true, so the guard has to work with a value other than true.
        m_script->loadString(QStringLiteral("_G['__MODULE_LOADED___test__/mod_ok'] = 1"));
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/mod_ok')")), QStringLiteral("true"));
        // nil, not 0: the module's body never ran in this state, so its counter was never created.
        QCOMPARE(evaluate(m_script, QStringLiteral("okRuns")), QStringLiteral("nil"));
        QCOMPARE(closer.count(), 0);
    }

    void includeCycleReportsRecursionOnce()
    {
        MessageBoxCloser closer;
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/cycle_a')")), QStringLiteral("true"));
        QCOMPARE(closer.count(), 1);
        // The text is compared up to "cycle_", which leaves open which of the two modules is named
        // as the one that recursed.
        QVERIFY2(closer.boxes().at(0).text.startsWith(QStringLiteral("Lua error in inc.lua - include recursion\n__test__/cycle_")),
            qPrintable(closer.boxes().at(0).text));
        QCOMPARE(evaluate(m_script, QStringLiteral("_G['__MODULE_LOADED___test__/cycle_a']")), QStringLiteral("true"));
        // Only cycle_a was included by the test, so this guard shows that cycle_a reached cycle_b.
        // Both stay marked as loaded despite the recursion, and so the include of cycle_b below is
        // silent.
        QCOMPARE(evaluate(m_script, QStringLiteral("_G['__MODULE_LOADED___test__/cycle_b']")), QStringLiteral("true"));
        closer.clear();
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/cycle_b')")), QStringLiteral("true"));
        QCOMPARE(closer.count(), 0);
    }

    void includeUsesTheLastArgument()
    {
        MessageBoxCloser closer;
        // Had the first argument been used, the result would be false with one box, as in the
        // missing file row of include_data().
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/missing', '__test__/mod_ok')")), QStringLiteral("true"));
        QCOMPARE(closer.count(), 0);
    }

    void resourceFunctions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // The names come without their folder, with their extension and in this order, since
        // evaluate() joins them as they stand in the table.
        QTest::newRow("folder with three files") << "_getFiles('__test__/three')" << "{a.lua,b.lua,c.lua}";
        QTest::newRow("missing folder") << "_getFiles('__test__/nothing')" << "{}";
        QTest::newRow("a file is no folder") << "_getFiles('__test__/mod_ok.lua')" << "{}";
        QTest::newRow("last argument is used") << "_getFiles('__test__/nothing', '__test__/three')" << "{a.lua,b.lua,c.lua}";
        // The line end belongs to the expected value: the file's text is returned whole, not
        // trimmed.
        QTest::newRow("read a file") << "_readString('__test__/mod_returns_string.lua')" << "return \"a module returning text\"\n";
        // nil keeps a missing file apart from an empty one, which evaluate() would return as an
        // empty text.
        QTest::newRow("read a missing file") << "_readString('__test__/none.lua')" << "nil";
        QTest::newRow("file exists") << "_fileExists('__test__/mod_ok.lua')" << "true";
        QTest::newRow("file missing") << "_fileExists('__test__/none.lua')" << "false";
        QTest::newRow("folder exists") << "_folderExists('__test__/three')" << "true";
        QTest::newRow("folder missing") << "_folderExists('__test__/none')" << "false";
        // The path lacks the slash after "__test__" and must fail as written. The same folder with
        // its slash is found two rows above.
        QTest::newRow("no separator is added") << "_fileExists('__test__three/a.lua')" << "false";
        // Lua turns the number 3 into the text "3", so the call looks for a folder of that name
        // and answers false instead of raising an error.
        QTest::newRow("a number reads as its text") << "_folderExists(3)" << "false";
        QTest::newRow("the regex script is there") << "_fileExists('regex.lua')" << "true";
    }
    void resourceFunctions()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        MessageBoxCloser closer;
        QCOMPARE(evaluate(m_script, expression), expected);
        QCOMPARE(closer.count(), 0);
    }

    void printAndErrorLogTheLastArgument_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("print one") << "_print('hello')" << "hello" << int(spdlog::level::trace);
        QTest::newRow("print several logs the last") << "_print('a', 'b', 'c')" << "c" << int(spdlog::level::trace);
        QTest::newRow("print a number") << "_print(42)" << "42" << int(spdlog::level::trace);
        // Lua does not convert a table to text, so the line is empty, but one line is still
        // logged.
        QTest::newRow("print a table is empty") << "_print({})" << "" << int(spdlog::level::trace);
        QTest::newRow("error") << "_error('[x.lua]: broken')" << "[x.lua]: broken" << int(spdlog::level::critical);
        // The script's text must reach the logger as an argument, not as the format string. As a
        // format, "{0} {}" would mix numbered and automatic fields, which fmt rejects.
        QTest::newRow("format braces are text") << "_print('{0} {}')" << "{0} {}" << int(spdlog::level::trace);
    }
    void printAndErrorLogTheLastArgument()
    {
        QFETCH(QString, call);
        QFETCH(QString, text);
        QFETCH(int, level);
        LogCapture log;
        // Script output has a logger of its own, apart from the "LUA" logger that the include and
        // message box tests listen to.
        log.attach(Log::getLuaPrintLogger("LUAPRINT"));
        // Loading the text also runs it, so the line is already logged when this returns.
        QVERIFY(m_script->loadString(call));
        QCOMPARE(log.texts(), QStringList { text });
        QCOMPARE(int(log.lines().at(0).level), level);
    }

    void msgboxShowsTitleAndText_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("title and text") << "_msgbox('inc.lua', 'Node saved')" << "inc.lua" << "Node saved";
        // With one argument the title is filled and the text stays empty, unlike include() and
        // _print(), where the last argument counts.
        QTest::newRow("one argument is the title") << "_msgbox('only')" << "only" << "";
    }
    void msgboxShowsTitleAndText()
    {
        QFETCH(QString, call);
        QFETCH(QString, title);
        QFETCH(QString, text);
        LogCapture log;
        log.attach(Log::getLogger("LUA"));
        MessageBoxCloser closer;
        QVERIFY(m_script->loadString(call));
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.boxes().at(0).title, title);
        QCOMPARE(closer.boxes().at(0).text, text);
        QCOMPARE(closer.boxes().at(0).icon, int(QMessageBox::Information));
        // The title is not logged. For the row with one argument this still expects one line, an
        // empty one.
        QCOMPARE(log.texts(), QStringList { text });
        // The log level is critical although the box has the information icon, so neither can be
        // derived from the other.
        QCOMPARE(log.lines().at(0).level, spdlog::level::critical);
    }

    void systemTimeIsLocalTextDate()
    {
        const QString text = evaluate(m_script, QStringLiteral("GetSystemTime('ignored')"));
        // Qt's text date names no time zone and is read back as local time. A UTC text would
        // therefore be off by the zone's offset and fail the check below, except where that offset
        // is zero.
        const QDateTime parsed = QDateTime::fromString(text, Qt::TextDate);
        QVERIFY2(parsed.isValid(), qPrintable(text));
        // The text holds whole seconds and some time passes before the clock is read again, so the
        // two are compared within a minute rather than for equality.
        QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void eventsArriveWhileAModuleBoxStands()
    {
        // The include box runs a nested loop while the script is inside its
        // call; other calls into the same state must come and go cleanly.
        MessageBoxCloser closer(100);
        // The counter lives in the script's globals, so evaluate() can read it after the box has
        // closed.
        QVERIFY(m_script->loadString(QStringLiteral("ticks = 0 function EventHandler(e) ticks = ticks + 1 end")));
        lua_State* L = m_script->getLuaState();
        const int depth = lua_gettop(L);
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [this] {
            // This enters the same lua_State while include() is still on its call stack. The
            // callback pushes the one argument, and 0 results are asked for, so a tick should
            // leave the stack as it found it.
            m_script->executeFunction(QStringLiteral("EventHandler"), [this] { m_script->push("TIMER_60"); }, 0);
        });
        tick.start(5);
        // The module with the syntax error is used because it brings up a box, whose nested event
        // loop is what lets the timer fire during the call.
        QCOMPARE(evaluate(m_script, QStringLiteral("include('__test__/mod_syntax')")), QStringLiteral("true"));
        tick.stop();
        QCOMPARE(closer.count(), 1);
        // The number of ticks depends on timing, so any number above zero will do. Zero would mean
        // that no event reached the script while the box stood.
        QVERIFY(evaluate(m_script, QStringLiteral("ticks")).toInt() > 0);
        // Checks that the nested calls and the interrupted include() together left the stack as it
        // was.
        QCOMPARE(lua_gettop(L), depth);
    }
};

// Message boxes are widgets and need a QApplication, so the variant without a GUI will not do
// here.
QTEST_MAIN(tst_CoreHostFunctions)
#include "tst_CoreHostFunctions.moc"
