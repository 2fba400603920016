// Script texts compiled once per process: a state that gets the compiled
// chunk of an earlier one must behave exactly as if it had compiled the text
// itself (results, chunk names, error messages with their line numbers,
// load()'s environment and mode rules).

#include "Lua/ChunkCache.h"

#include <QtTest>
#include <lua.hpp>

#include <memory>

using namespace Ostrel::Lua;

namespace {

using State = std::unique_ptr<lua_State, decltype(&lua_close)>;

State freshState()
{
    State state(luaL_newstate(), &lua_close);
    luaL_openlibs(state.get());
    installCachedLoad(state.get());
    return state;
}

// Loads `code` as the host loads a script, runs it and returns what it
// returned (as text), or the load or run error.
QString runHostChunk(lua_State* L, const QByteArray& code)
{
    int status = loadSourceChunk(L, code);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, 1, 0);
    const QString out = (status == LUA_OK ? QStringLiteral("ok: ") : QStringLiteral("error: "))
        + QString::fromUtf8(luaL_tolstring(L, -1, nullptr));
    lua_settop(L, 0);
    return out;
}

} // namespace

class tst_ChunkCache : public QObject {
    Q_OBJECT

private slots:
    void aSecondStateBehavesAsTheFirst_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("result") << QByteArray("local t = {}\nfor i = 1, 3 do t[i] = i * i end\nreturn table.concat(t, ',')")
                                << QStringLiteral("ok: 1,4,9");
        QTest::newRow("chunk named by its text")
            << QByteArray("return debug.getinfo(1, 'S').source")
            << QStringLiteral("ok: return debug.getinfo(1, 'S').source");
        QTest::newRow("run error keeps its line")
            << QByteArray("local a = 1\nlocal b = nil\nreturn a + b")
            << QStringLiteral("error: [string \"local a = 1...\"]:3: attempt to perform arithmetic on a nil value (local 'b')");
        QTest::newRow("syntax error every time")
            << QByteArray("return (")
            << QStringLiteral("error: [string \"return (\"]:1: unexpected symbol near <eof>");
        QTest::newRow("globals of this state")
            << QByteArray("counter = (counter or 0) + 1\nreturn counter")
            << QStringLiteral("ok: 1");
    }
    void aSecondStateBehavesAsTheFirst()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, expected);
        for (int round = 0; round < 3; ++round) {
            State state = freshState();
            QCOMPARE(runHostChunk(state.get(), code), expected);
        }
    }

    void scriptLoadBehavesAsTheLibrarys_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text with a name") << QByteArray("local f = load('return 6 * 7', '=profile.lua', 't') return f()")
                                          << QStringLiteral("42");
        QTest::newRow("environment") << QByteArray("local f = load('return x', '=p', 't', { x = 'env' }) return f()")
                                     << QStringLiteral("env");
        QTest::newRow("error line under the given name")
            << QByteArray("local f = load('local t\\nreturn t.x', '=profile.lua', 't') local ok, e = pcall(f) return e")
            << QStringLiteral("profile.lua:2: attempt to index a nil value (local 't')");
        QTest::newRow("syntax error as nil and message")
            << QByteArray("local f, e = load('return (', '=p', 't') return tostring(f) .. ' ' .. e")
            << QStringLiteral("nil p:1: unexpected symbol near <eof>");
        QTest::newRow("text refused in binary mode")
            << QByteArray("local f, e = load('return 1', '=p', 'b') return tostring(f) .. ' ' .. e")
            << QStringLiteral("nil attempt to load a text chunk (mode is 'b')");
        QTest::newRow("default name is the text")
            << QByteArray("return load('return debug.getinfo(1, \"S\").source')()")
            << QStringLiteral("return debug.getinfo(1, \"S\").source");
        QTest::newRow("reader function")
            << QByteArray("local parts = { 'return ', '5' } local i = 0 "
                          "return load(function() i = i + 1 return parts[i] end)()")
            << QStringLiteral("5");
        QTest::newRow("compiled chunk as text")
            << QByteArray("return load(string.dump(function() return 'dumped' end))()")
            << QStringLiteral("dumped");
    }
    void scriptLoadBehavesAsTheLibrarys()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        for (int round = 0; round < 3; ++round) {
            State state = freshState();
            lua_State* L = state.get();
            QCOMPARE(luaL_loadstring(L, script.constData()), LUA_OK);
            QCOMPARE(lua_pcall(L, 0, 1, 0), LUA_OK);
            QCOMPARE(QString::fromUtf8(lua_tostring(L, -1)), expected);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ChunkCache)
#include "tst_ChunkCache.moc"
