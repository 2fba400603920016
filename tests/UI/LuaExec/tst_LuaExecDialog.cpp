// The console's runs: one that never ends is stopped after the run limit
// with the usual execute-error box, and the script's state works for the
// next run; the list scripts' own calls have no limit.
#include "Log/Log.h"
#include "Log/Notice.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/LuaExec/LuaExecDialog.h"

#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <lua.hpp>

#include <memory>

using namespace Ostrel;
using Ostrel::Test::MessageBoxCloser;

namespace {

QString globalText(Lua::I_LuaScript* script, const char* name)
{
    lua_State* L = script->getLuaState();
    lua_getglobal(L, name);
    const QString text = QString::fromUtf8(lua_tostring(L, -1));
    lua_pop(L, 1);
    return text;
}

// The keys of the coroutines in the script's global table `made`, sorted,
// with " (hooked)" after each that carries a hook.
QStringList madeCoroutineHooks(Lua::I_LuaScript* script)
{
    QStringList hooks;
    lua_State* L = script->getLuaState();
    lua_getglobal(L, "made");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_isthread(L, -1))
                hooks << QString::fromUtf8(lua_tostring(L, -2))
                        + (lua_gethook(lua_tothread(L, -1)) ? QStringLiteral(" (hooked)") : QString());
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    hooks.sort();
    return hooks;
}

} // namespace

class tst_LuaExecDialog : public QObject {
    Q_OBJECT

    Lua::Lua* m_host = nullptr;
    Lua::I_LuaScript* m_script = nullptr;
    std::unique_ptr<UI::LuaExecDialog> m_console;

    void run(const QString& text)
    {
        m_console->editor()->setPlainText(text);
        m_console->execute();
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        Resource::registerBundle();
        Test::showNoticesAsBoxes();
    }

    void init()
    {
        // The process's host, as the program's console has it.
        m_host = Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
        m_host->scriptTimer()->stop();
        m_script = m_host->createScript(QStringLiteral("console"));
        QVERIFY(m_script);
        m_console = std::make_unique<UI::LuaExecDialog>(*m_host, nullptr);
        QCOMPARE(m_console->runLimit(), std::chrono::milliseconds(5000));
        m_console->setRunLimit(std::chrono::milliseconds(200));
    }
    void cleanup()
    {
        m_console.reset();
        while (!Lua::Lua::scripts.isEmpty())
            delete Lua::Lua::scripts.first();
    }

    // Each run never ends on its own: it is stopped with the execute-error
    // box naming the limit, and the next run in the same state works.
    void endlessRunsAreStopped_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("a loop") << "n = 0\nwhile true do\n  n = n + 1\nend";
        QTest::newRow("a loop calling a function") << "local function f() return 1 end while true do f() end";
        QTest::newRow("a loop that catches the error")
            << "while true do pcall(function() while true do end end) end";
        QTest::newRow("a loop in a coroutine") << "coroutine.wrap(function() while true do end end)()";
        QTest::newRow("resuming coroutines for ever")
            << "while true do coroutine.resume(coroutine.create(function() while true do end end)) end";
    }
    void endlessRunsAreStopped()
    {
        QFETCH(QString, code);
        MessageBoxCloser closer;
        run(code);
        QCOMPARE(closer.count(), 1);
        const QString text = closer.boxes().at(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("console.lua: execute error\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("still running after 200 ms, stopped")), qPrintable(text));
        // Where the user's text was when it was stopped.
        if (QTest::currentDataTag() == QByteArray("a loop"))
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\nconsole:[23]: still running"))), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\nF exec")), qPrintable(text));
        // The state's hook is its own again.
        QVERIFY(lua_gethook(m_script->getLuaState()) == nullptr);

        run(QStringLiteral("after = 'usable'"));
        QCOMPARE(closer.count(), 1);
        QCOMPARE(globalText(m_script, "after"), QStringLiteral("usable"));
    }

    // The limit ends with its run: while the failure is shown, a list-script
    // call in the same state runs without the limit's hook, and afterwards no
    // coroutine the run made (or stopped) carries it.
    void theLimitEndsWithItsRun_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QStringList>("coroutines");
        QTest::newRow("stopped in its own loop")
            << "made = { idle = coroutine.create(function() end) }\nwhile true do end" << true
            << QStringList { "idle" };
        QTest::newRow("stopped inside a coroutine")
            << "made = { spinning = coroutine.create(function() while true do end end) }\n"
               "coroutine.resume(made.spinning)"
            << true << QStringList { "spinning" };
        QTest::newRow("a suspended coroutine.wrap")
            << "local f = coroutine.wrap(function() for i = 1, 5000 do end coroutine.yield() end)\n"
               "f()\nmade = { wrapped = select(2, debug.getupvalue(f, 1)) }\nwhile true do end"
            << true << QStringList { "wrapped" };
        QTest::newRow("a run that completes")
            << "made = { kept = coroutine.create(function() for i = 1, 5000 do end coroutine.yield() end) }\n"
               "coroutine.resume(made.kept)"
            << false << QStringList { "kept" };
    }
    void theLimitEndsWithItsRun()
    {
        QFETCH(QString, code);
        QFETCH(bool, stopped);
        QFETCH(QStringList, coroutines);
        QVERIFY(m_script->loadString(QStringLiteral("function probe() probed = tostring(debug.gethook()) end")));
        // The user reads the failure: meanwhile a timer calls the list script.
        QStringList shown;
        QStringList hooksWhileShown;
        Log::setNoticeReporter([&](Log::NoticeKind, const QString&, const QString& text) {
            shown << text;
            m_script->executeFunction(QStringLiteral("probe"), nullptr, 0);
            hooksWhileShown = madeCoroutineHooks(m_script);
        });
        run(code);
        Test::showNoticesAsBoxes();

        QCOMPARE(shown.size(), stopped ? 1 : 0);
        if (stopped) {
            QVERIFY2(shown.at(0).contains(QStringLiteral("still running after 200 ms, stopped")), qPrintable(shown.at(0)));
            QCOMPARE(globalText(m_script, "probed"), QStringLiteral("nil"));
            QCOMPARE(hooksWhileShown, coroutines);
        }
        QVERIFY(lua_gethook(m_script->getLuaState()) == nullptr);
        QCOMPARE(madeCoroutineHooks(m_script), coroutines);
    }

    // A coroutine one run made and kept is bounded again when a later run
    // resumes it, as the run's own are.
    void aCoroutineKeptFromAnEarlierRunIsBounded()
    {
        MessageBoxCloser closer;
        run(QStringLiteral("spin = coroutine.wrap(function()\n"
                           "  local t = os.clock() while os.clock() - t < 3 do end finished = 'yes'\n"
                           "end)"));
        QCOMPARE(closer.count(), 0);
        run(QStringLiteral("spin()"));
        QCOMPARE(closer.count(), 1);
        QVERIFY2(closer.boxes().at(0).text.contains(QStringLiteral("still running after 200 ms, stopped")),
            qPrintable(closer.boxes().at(0).text));
        QCOMPARE(globalText(m_script, "finished"), QString());
    }

    // A box the run opens waits for the user as long as it takes: a list
    // call made from its event loop in the same state is not stopped, and
    // the run goes on afterwards with its time whole again.
    void aBoxTheRunOpensDoesNotCount()
    {
        MessageBoxCloser closer(600); // the user reads the box for 0.6 s
        QVERIFY(m_script->loadString(QStringLiteral(
            "function spin() local t = os.clock() while os.clock() - t < 0.3 do end spun = 'yes' end")));
        QTimer::singleShot(100, this, [this] { m_script->executeFunction(QStringLiteral("spin"), nullptr, 0); });
        run(QStringLiteral("msgbox('look')\nlocal t = os.clock() while os.clock() - t < 0.1 do end\ndone = 'yes'"));
        QCOMPARE(closer.count(), 1);
        QVERIFY2(closer.boxes().at(0).text.contains(QStringLiteral("look")), qPrintable(closer.boxes().at(0).text));
        QCOMPARE(globalText(m_script, "spun"), QStringLiteral("yes"));
        QCOMPARE(globalText(m_script, "done"), QStringLiteral("yes"));
    }

    void aRunWithinTheLimitCompletes()
    {
        MessageBoxCloser closer;
        run(QStringLiteral("local s = 0 for i = 1, 100000 do s = s + i end total = s"));
        QCOMPARE(closer.count(), 0);
        QCOMPARE(globalText(m_script, "total"), QStringLiteral("5000050000"));
    }

    // The list scripts' calls, before and after a stopped console run, run
    // as long as they take.
    void listScriptCallsHaveNoLimit()
    {
        MessageBoxCloser closer;
        QVERIFY(m_script->loadString(QStringLiteral(
            "function spin() local t = os.clock() while os.clock() - t < 0.4 do end spun = 'yes' end")));
        run(QStringLiteral("while true do end"));
        QCOMPARE(closer.count(), 1);
        QVERIFY(m_script->executeFunction(QStringLiteral("spin"), nullptr, 0));
        QCOMPARE(closer.count(), 1);
        QCOMPARE(globalText(m_script, "spun"), QStringLiteral("yes"));
    }
};

QTEST_MAIN(tst_LuaExecDialog)
#include "tst_LuaExecDialog.moc"
