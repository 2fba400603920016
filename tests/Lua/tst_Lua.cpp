// The script host: creating and finding scripts, events to every script,
// the list registry, and the text functions run in the "regex" script.

#include "Log/Log.h"
#include "Log/Notice.h"
#include "LogCapture.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Lua/LuaScript.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"

#include <QTimer>
#include <QtTest>
#include <lua.hpp>

using namespace Ostrel;
using Ostrel::Lua::I_LuaScript;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// note() appends in call order and init() empties the list before each test, so comparing the
// whole list proves both which scripts ran and in which order.
QStringList g_notes;

// note(event): records "<script name>:<event>".
int note(lua_State* L)
{
    // The name is read from the calling state's own global, so one C function registered in
    // several scripts can still tell them apart. After the push the name sits at index -1 while
    // the event stays at index 1. Lua drops both when the function returns with no results.
    lua_getglobal(L, "__scriptname");
    g_notes << QStringLiteral("%1:%2").arg(QString::fromUtf8(lua_tostring(L, -1)), QString::fromUtf8(luaL_checkstring(L, 1)));
    return 0;
}

// The script list and the name list are static members of the host class, so whatever one test
// leaves there is seen by the next one. That is why cleanup() empties them.
Lua::Lua* host()
{
    return Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
}

// Registers note() before running the code, so that top-level statements can already call it. The
// result of loadString() is not passed on; null means only that the host refused the name. Callers
// need not delete the script, because cleanup() does it.
I_LuaScript* scriptWith(const QString& name, const QString& code)
{
    I_LuaScript* script = host()->createScript(name);
    if (!script)
        return nullptr;
    lua_register(script->getLuaState(), "note", &note);
    script->loadString(code);
    return script;
}

QString globalText(I_LuaScript* script, const char* name)
{
    lua_State* L = script->getLuaState();
    lua_getglobal(L, name);
    // lua_type() is used because lua_isstring() also accepts numbers. The text is copied before
    // the pop, since Lua keeps the character pointer valid only while the value is still held. Any
    // other type gives a null QString.
    const QString text = lua_type(L, -1) == LUA_TSTRING ? QString::fromUtf8(lua_tostring(L, -1)) : QString();
    lua_pop(L, 1);
    return text;
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function, or
// around each row where a _data() function supplies rows.
class tst_Lua : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({});
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        // Created before the first host() call, so a box opened while the host starts up does not
        // leave the run waiting for a click.
        MessageBoxCloser closer;
        QTimer* timer = host()->scriptTimer();
        // The timer must already be running at this point, because the host is expected to start
        // it by itself. Stopping it first would hide a timer that was never started.
        QVERIFY(timer && timer->isActive());
        // Events reach scripts only when a test sends them.
        timer->stop();
    }

    void init()
    {
        g_notes.clear();
    }

    // The loop asks for first() again each round because the delete itself takes the entry off the
    // list. Iterating over the list instead would walk a container that shrinks underneath.
    void cleanup()
    {
        // Every test starts with an empty registry; a destroyed script leaves it.
        while (!Lua::Lua::scripts.isEmpty())
            delete Lua::Lua::scripts.first();
        // Both lists must shrink together. A name left behind here would make createScript()
        // refuse it in a later test.
        QVERIFY(Lua::Lua::scriptNames.isEmpty());
    }

    void createScriptSetsUpTheState()
    {
        MessageBoxCloser closer;
        I_LuaScript* script = host()->createScript(QStringLiteral("setup"));
        QVERIFY(script);
        // The host is given the bare name and keeps it in scriptNames, while the script object and
        // its __scriptname global carry the ".lua" suffix.
        QCOMPARE(script->getScriptName(), QStringLiteral("setup.lua"));
        QCOMPARE(*host()->getScripts(), (QList<I_LuaScript*> { script }));
        QCOMPARE(Lua::Lua::scriptNames, (QList<QString> { "setup" }));

        lua_State* L = script->getLuaState();
        // The depth is remembered rather than assumed to be zero, because creation may leave
        // values of its own on the stack. The last check of this test compares against it.
        const int depth = lua_gettop(L);
        QCOMPARE(globalText(script, "__scriptname"), QStringLiteral("setup.lua"));
        QCOMPARE(globalText(script, "__product"), QStringLiteral("Varnick Kestin"));

        QCOMPARE(Lua::Lua::kHostFunctionCount, 55);
        for (int i = 0; i < Lua::Lua::kHostFunctionCount; ++i) {
            lua_getglobal(L, Lua::Lua::kHostFunctions[i].name);
            // Comparing function pointers proves that the global is the very function of the table
            // and not merely something of that name. A missing global is nil, for which
            // lua_tocfunction() gives null.
            QVERIFY2(lua_tocfunction(L, -1) == Lua::Lua::kHostFunctions[i].function, Lua::Lua::kHostFunctions[i].name);
            lua_pop(L, 1);
        }
        for (const char* library : { "string", "table", "math", "io", "os", "coroutine", "utf8", "debug", "package" }) {
            lua_getglobal(L, library);
            QVERIFY2(lua_istable(L, -1), library);
            lua_pop(L, 1);
        }
        // The standard print is gone; only the core module may define one.
        lua_getglobal(L, "print");
        // Lua's built-in print is a C function, so nil or a print written in Lua passes and the
        // built-in one does not.
        QVERIFY(lua_isnil(L, -1) || !lua_iscfunction(L, -1));
        lua_pop(L, 1);
        QCOMPARE(lua_gettop(L), depth);
    }

    void hostFunctionNamesAreTheLuaNames()
    {
        QStringList names;
        for (int i = 0; i < Lua::Lua::kHostFunctionCount; ++i)
            names << QString::fromLatin1(Lua::Lua::kHostFunctions[i].name);
        // The fixed order: core first, then devices, lists, network, port views, RDM, counter.
        QCOMPARE(names.mid(0, 9), (QStringList { "GetSystemTime", "include", "_print", "_error", "_msgbox", "_readString", "_getFiles", "_fileExists", "_folderExists" }));
        // These checks tie positions to names. One more function among the first eighteen would
        // push _ml_setColumnCount from index 18 to 19 and fail here.
        QCOMPARE(names.at(9), QStringLiteral("_cv_getDeviceCount"));
        QCOMPARE(names.at(18), QStringLiteral("_ml_setColumnCount"));
        QCOMPARE(names.at(41), QStringLiteral("_net_isInterfaceUp"));
        QCOMPARE(names.at(42), QStringLiteral("_dlgl_createPortView"));
        QCOMPARE(names.at(50), QStringLiteral("_rdm_get"));
        QCOMPARE(names.at(54), QStringLiteral("_inc_u16"));
        // removeDuplicates() returns how many entries it took out, so 0 means that all names
        // differ. It also changes the list, which is why it comes after the checks by position.
        QCOMPARE(names.removeDuplicates(), 0);
    }

    void duplicateNameIsRefused()
    {
        MessageBoxCloser closer;
        LogCapture log;
        log.attach(Log::getLogger("LUA"));
        I_LuaScript* first = host()->createScript(QStringLiteral("regex"));
        QVERIFY(first);
        // Drops what creating the first script may have logged, so that texts() below holds the
        // refusal alone.
        log.clear();
        QVERIFY(host()->createScript(QStringLiteral("regex")) == nullptr);
        // The refusal must leave the script that already owns the name in place.
        QCOMPARE(*host()->getScripts(), (QList<I_LuaScript*> { first }));
        QCOMPARE(log.texts(), QStringList { "Script regex already exists" });
        QCOMPARE(log.lines().at(0).level, spdlog::level::err);
    }

    void destroyedNameCanBeCreatedAgain()
    {
        MessageBoxCloser closer;
        I_LuaScript* a = host()->createScript(QStringLiteral("gone"));
        I_LuaScript* b = host()->createScript(QStringLiteral("stays"));
        // A plain delete is enough: the script leaves both host lists, and its name is free again
        // a few lines further down.
        delete a;
        QCOMPARE(*host()->getScripts(), (QList<I_LuaScript*> { b }));
        QCOMPARE(Lua::Lua::scriptNames, (QList<QString> { "stays" }));
        QVERIFY(host()->createScript(QStringLiteral("gone")));
        // A script the host never registered is ignored.
        Lua::LuaScript stranger(nullptr, nullptr);
        // The stranger has the full name of a registered script. If the host matched by name,
        // "stays" would vanish from the list. It must look for the object itself.
        stranger.setScriptName(QStringLiteral("stays.lua"));
        Lua::Lua::destroyScript(&stranger);
        // "gone" now comes last, because the script created again is appended and does not get its
        // old place back.
        QCOMPARE(Lua::Lua::scriptNames, (QList<QString> { "stays", "gone" }));
    }

    void getScriptByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("bare name") << "main_deviceList" << true;
        QTest::newRow("with .lua is not the bare name") << "main_deviceList.lua" << false;
        QTest::newRow("case matters") << "Main_DeviceList" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "main_nothing" << false;
    }
    void getScriptByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        MessageBoxCloser closer;
        I_LuaScript* script = host()->createScript(QStringLiteral("main_deviceList"));
        // Forgets boxes raised while the script was created, so the counts below cover the lookup
        // alone.
        closer.clear();

        I_LuaScript* result = host()->getScriptByName(name);
        QCOMPARE(result, found ? script : nullptr);
        // A hit must be silent, while a miss returns null and also shows exactly one box.
        if (found) {
            QCOMPARE(closer.count(), 0);
        } else {
            QCOMPARE(closer.count(), 1);
            QCOMPARE(closer.boxes().at(0).title, QStringLiteral("Ostrel V2"));
            // In the "empty" row nothing replaces %1, so the expected text ends with the blank
            // after "script".
            QCOMPARE(closer.boxes().at(0).text, QStringLiteral("KestinLua::getScriptByName returning nullptr for script %1").arg(name));
        }
    }

    // The host shows its failures through the application's notice
    // reporter; without one (a headless process) the failure is logged
    // instead and no box appears.
    void failureWithoutReporterIsLogged()
    {
        MessageBoxCloser closer;
        QVector<QStringList> notices;
        // Takes the place of the box reporter set in initTestCase(), so the first lookup yields
        // one entry in notices and opens no box.
        Log::setNoticeReporter([&notices](Log::NoticeKind kind, const QString& title, const QString& text) {
            notices << QStringList { kind == Log::NoticeKind::Critical ? "critical" : "information", title, text };
        });
        host()->getScriptByName(QStringLiteral("main_reported"));
        QCOMPARE(notices, (QVector<QStringList> {
                              { "critical", "Ostrel V2", "KestinLua::getScriptByName returning nullptr for script main_reported" } }));

        // An empty function means there is no reporter, which sends the next failure to the "LUA"
        // logger.
        Log::setNoticeReporter({});
        LogCapture log;
        log.attach(Log::getLogger("LUA"));
        host()->getScriptByName(QStringLiteral("main_headless"));
        // Put back before the checks that follow, because a failing QCOMPARE leaves the function
        // at once and later tests count boxes.
        Ostrel::Test::showNoticesAsBoxes();
        // The closer has stood since the start, so zero covers both lookups.
        QCOMPARE(closer.count(), 0);
        QCOMPARE(log.texts(), QStringList { "KestinLua::getScriptByName returning nullptr for script main_headless" });
    }

    void uiEventReachesEveryScriptButRegex()
    {
        MessageBoxCloser closer;
        const QString recorder = QStringLiteral("function EventHandler(e) note(e) end");
        // This script has a working handler too. Its absence from g_notes therefore shows that the
        // host passed it over, not that it had nothing to call.
        scriptWith(QStringLiteral("regex"), recorder);
        scriptWith(QStringLiteral("main_deviceList"), recorder);
        // A failing script in the middle does not stop the walk.
        scriptWith(QStringLiteral("main_deviceListSidePanel"), QStringLiteral("function EventHandler(e) note(e) assert(false, 'side panel broke') end"));
        scriptWith(QStringLiteral("main_artnetDeviceList"), recorder);
        // A script whose name only starts like "regex" still gets events.
        scriptWith(QStringLiteral("regex2"), recorder);
        closer.clear();

        host()->uiEvent(QStringLiteral("NetworkInterfaceSelectionChanged"));
        // The order is that of creation. The side panel is listed because it calls note() before
        // its assert fails, and the entries after it prove that the walk went on.
        QCOMPARE(g_notes, (QStringList {
                              "main_deviceList.lua:NetworkInterfaceSelectionChanged",
                              "main_deviceListSidePanel.lua:NetworkInterfaceSelectionChanged",
                              "main_artnetDeviceList.lua:NetworkInterfaceSelectionChanged",
                              "regex2.lua:NetworkInterfaceSelectionChanged",
                          }));
        QCOMPARE(closer.count(), 1);
        QVERIFY(closer.boxes().at(0).text.startsWith("main_deviceListSidePanel.lua: execute error\n"));

        g_notes.clear();
        // The timer event takes the same walk, so the same four scripts record it, "regex" again
        // left out.
        host()->scriptTimerEvent();
        QCOMPARE(g_notes.size(), 4);
        QVERIFY(g_notes.first().endsWith(QLatin1String(":TIMER_60")));
    }

    void scriptTimerRunsEvery66ms()
    {
        QTimer* timer = host()->scriptTimer();
        QVERIFY(timer);
        // At 66 ms there are about 15 events a second (1000 / 66).
        QCOMPARE(timer->interval(), 66);
        QVERIFY(!timer->isSingleShot());

        MessageBoxCloser closer;
        scriptWith(QStringLiteral("ticked"), QStringLiteral("function EventHandler(e) note(e) end"));
        timer->start();
        // Three entries prove that the timer repeats. They need about 200 ms, so the 5 seconds are
        // only slack for a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(g_notes.size() >= 3, 5000);
        timer->stop();
        QCOMPARE(g_notes.first(), QStringLiteral("ticked.lua:TIMER_60"));
    }

    void setModularListStoresAndReplaces()
    {
        LogCapture log;
        log.attach(Log::getLogger("LUA"));
        // The addresses are made-up numbers, so the host may store and print them but must not
        // follow them.
        auto* first = reinterpret_cast<UI::UIModularList*>(quintptr(0x1000));
        auto* second = reinterpret_cast<UI::UIModularList*>(quintptr(0xBEEF0));
        host()->setModularList(QStringLiteral("corvaneModularList"), first);
        host()->setModularList(QStringLiteral("corvaneModularList"), second);
        QCOMPARE(Lua::Lua::modularLists.value(QStringLiteral("corvaneModularList")), second);
        // Replacing an entry logs the same line as adding one, and the address is printed in
        // lower-case hex: 0xBEEF0 becomes 0xbeef0.
        QCOMPARE(log.texts(), (QStringList { "Added ModularList to ML vector [corvaneModularList:(0x1000)]", "Added ModularList to ML vector [corvaneModularList:(0xbeef0)]" }));
        QCOMPARE(log.lines().at(0).level, spdlog::level::debug);
        // cleanup() does not touch this static map, so the made-up pointer has to be taken out
        // here.
        Lua::Lua::modularLists.remove(QStringLiteral("corvaneModularList"));
    }

    void match_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // In a Lua pattern %. is a literal dot. The first .+ is greedy and runs to the last dot
        // that still has a character after it, so "rig.2024.cfg" gives "rig.2024".
        QTest::newRow("file name loses its extension") << "stage_left.cfg" << "(.+)%..+" << QStringList { "stage_left" };
        QTest::newRow("only the last extension") << "rig.2024.cfg" << "(.+)%..+" << QStringList { "rig.2024" };
        QTest::newRow("no dot, no match") << "stageleft" << "(.+)%..+" << QStringList {};
        QTest::newRow("no captures gives the whole match") << "node 42 ok" << "%d+" << QStringList { "42" };
        // Only the first match counts: "10", a dot, then "0". The rest of the address is not
        // looked at.
        QTest::newRow("two captures") << "10.0.0.7" << "(%d+)%.(%d+)" << QStringList { "10", "0" };
        // An empty pair of parentheses captures a position, counted from 1. The b in "abc" is at
        // 2, and the number has to arrive as text.
        QTest::newRow("position capture is a number") << "abc" << "()b" << QStringList { "2" };
        QTest::newRow("UTF-8 text") << "Bühne.cfg" << "(.+)%..+" << QStringList { "Bühne" };
    }
    void match()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        MessageBoxCloser closer;
        // match() takes no script argument; it looks one up under the name "regex", so the script
        // must be created with exactly that name.
        I_LuaScript* regex = host()->createScript(QStringLiteral("regex"));
        QVERIFY(regex->loadFile(QStringLiteral(":/scripts/regex.lua")));
        closer.clear();
        const int depth = lua_gettop(regex->getLuaState());
        QCOMPARE(QStringList(Lua::Lua::match(text, pattern)), expected);
        // The number of captures differs from row to row, and all of them must be gone from the
        // stack whatever their number.
        QCOMPARE(lua_gettop(regex->getLuaState()), depth);
        QCOMPARE(closer.count(), 0);
    }

    void englishify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "DEVICE_LABEL" << "Device Label";
        QTest::newRow("Id at the end") << "DEVICE_ID" << "Device ID";
        // The capital D depends only on a later word starting with "Id", not on the word ending
        // there, so IDLE becomes "IDle".
        QTest::newRow("Id starts a later word") << "LAMP_IDLE" << "Lamp IDle";
        QTest::newRow("DMX") << "DMX_START_ADDRESS" << "DMX Start Address";
        QTest::newRow("RDM and PID") << "RDM_PID_LIST" << "RDM PID List";
        QTest::newRow("table value") << "NOT_PRESENT" << "Not Present";
        // At, Of and And turn to lower case and AC and DC stay in capitals, while On and Cs are
        // treated as ordinary words.
        QTest::newRow("short words") << "LAMP_ON_AT_POWER_OF_AND_AC_DC_CS" << "Lamp On at Power of and AC DC Cs";
        QTest::newRow("Id between words") << "SUB_ID_VALUE" << "Sub ID Value";
        QTest::newRow("one word") << "STRIKE" << "Strike";
        QTest::newRow("empty") << "" << "";
        // Every letter after a blank is upper-case, however many blanks.
        QTest::newRow("two underscores") << "A__B" << "A  B";
        QTest::newRow("two underscores before Id") << "SUB__ID" << "Sub  ID";
        QTest::newRow("three underscores") << "LAMP___HOURS" << "Lamp   Hours";
        QTest::newRow("leading underscores") << "__DMX_MODE" << "  DMX Mode";
        QTest::newRow("trailing underscores") << "LAMP__" << "Lamp  ";
        QTest::newRow("only underscores") << "___" << "   ";
        QTest::newRow("digits after blanks") << "PORT__1_2" << "Port  1 2";
    }
    void englishify()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        MessageBoxCloser closer;
        I_LuaScript* regex = host()->createScript(QStringLiteral("regex"));
        QVERIFY(regex->loadFile(QStringLiteral(":/scripts/regex.lua")));
        lua_State* L = regex->getLuaState();
        const int depth = lua_gettop(L);
        QCOMPARE(Lua::Lua::englishify(text), expected);
        QCOMPARE(lua_gettop(L), depth);

        // The core module's Englishify in the same script gives the same text.
        lua_getglobal(L, "Englishify");
        const QByteArray bytes = text.toUtf8();
        // The function is already on the stack and the text goes above it, which is the order
        // lua_pcall() needs for one argument and one result.
        lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
        QCOMPARE(lua_pcall(L, 1, 1, 0), LUA_OK);
        QCOMPARE(QString::fromUtf8(lua_tostring(L, -1)), expected);
        lua_settop(L, depth);
    }

    void textFunctionsWithoutRegexScript()
    {
        MessageBoxCloser closer;
        QVERIFY(Lua::Lua::match(QStringLiteral("a.cfg"), QStringLiteral("(.+)%..+")).isEmpty());
        // isNull() is stricter than isEmpty(): a null string marks the failure, which an ordinary
        // empty result could not do.
        QVERIFY(Lua::Lua::englishify(QStringLiteral("DEVICE_LABEL")).isNull());
        // Each function does its own lookup and reports its own miss, hence two boxes.
        QCOMPARE(closer.count(), 2);
        QCOMPARE(closer.boxes().at(1).text, QStringLiteral("KestinLua::getScriptByName returning nullptr for script regex"));
    }

    void textFunctionsWhenTheScriptFails_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("raises") << "function match() assert(false, 'x') end function englishify() assert(false, 'y') end";
        QTest::newRow("missing") << "";
        // A boolean and a table have no text form that lua_tostring() would return, so both must
        // be treated like a failed call.
        QTest::newRow("wrong result kinds") << "function match() return true end function englishify() return {} end";
    }
    void textFunctionsWhenTheScriptFails()
    {
        QFETCH(QString, code);
        MessageBoxCloser closer;
        I_LuaScript* regex = host()->createScript(QStringLiteral("regex"));
        regex->loadString(code);
        const int depth = lua_gettop(regex->getLuaState());
        QVERIFY(Lua::Lua::match(QStringLiteral("a.cfg"), QStringLiteral("(.+)%..+")).isEmpty());
        QVERIFY(Lua::Lua::englishify(QStringLiteral("DEVICE_LABEL")).isNull());
        // The stack must be level after a failure too, including results of the wrong kind that
        // nobody could use.
        QCOMPARE(lua_gettop(regex->getLuaState()), depth);
    }
};

QTEST_MAIN(tst_Lua)
#include "tst_Lua.moc"
