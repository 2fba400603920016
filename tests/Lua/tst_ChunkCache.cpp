// Script texts compiled once per process: a state that gets the compiled
// chunk of an earlier one must behave exactly as if it had compiled the text
// itself (results, chunk names, error messages with their line numbers,
// load()'s environment and mode rules). The compiled-in scripts come
// compiled by the build: loading them compiles nothing, and gives exactly
// what compiling their text gives.

#include "Lua/ChunkCache.h"
#include "Lua/Prebuilt/PrebuiltChunks.h"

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

// One chunk of the build: the text and the name it was compiled under (a
// chunk the host loads is named by its text).
struct BuiltText {
    QByteArray name;
    QByteArray text;
    bool namedByScript = false;
};

BuiltText builtText(const Prebuilt::Chunk& chunk)
{
    const QByteArray key(chunk.key, static_cast<int>(chunk.keySize));
    const int nul = key.indexOf('\0');
    if (nul < 0)
        return { key, key, false };
    return { key.left(nul), key.mid(nul + 1), true };
}

QList<BuiltText> builtTexts()
{
    std::size_t count = 0;
    const Prebuilt::Chunk* chunks = Prebuilt::chunks(count);
    QList<BuiltText> texts;
    for (std::size_t i = 0; i < count; ++i)
        texts << builtText(chunks[i]);
    return texts;
}

int appendDump(lua_State*, const void* bytes, size_t size, void* out)
{
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(bytes), static_cast<int>(size));
    return 0;
}

// The function on top of the stack as lua_dump writes it, debug information
// included: two functions with the same dump have the same code, constants,
// line numbers, local names and chunk name.
QByteArray dumpOf(lua_State* L)
{
    QByteArray out;
    lua_dump(L, &appendDump, &out, 0);
    return out;
}

// What compiling the text itself gives.
QByteArray compiledFromText(const QByteArray& text, const QByteArray& name)
{
    State state(luaL_newstate(), &lua_close);
    if (luaL_loadbufferx(state.get(), text.constData(), static_cast<size_t>(text.size()), name.constData(), "t") != LUA_OK)
        return QByteArray("error: ") + lua_tostring(state.get(), -1);
    return dumpOf(state.get());
}

// Loads the text the way the program does: the host's own loads, or a
// script's load(text, name, "t"). The function is left on the stack.
bool loadAsTheProgram(lua_State* L, const BuiltText& built)
{
    if (!built.namedByScript)
        return loadSourceChunk(L, built.text) == LUA_OK;
    lua_getglobal(L, "load");
    lua_pushlstring(L, built.text.constData(), static_cast<size_t>(built.text.size()));
    lua_pushlstring(L, built.name.constData(), static_cast<size_t>(built.name.size()));
    lua_pushstring(L, "t");
    lua_call(L, 3, 1);
    return lua_isfunction(L, -1);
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

    // The build compiled the core modules, the list scripts and the device
    // profiles; each chunk is what compiling its text under its name gives.
    void builtChunksAreWhatTheirTextsCompileTo()
    {
        std::size_t count = 0;
        const Prebuilt::Chunk* chunks = Prebuilt::chunks(count);
        QVERIFY(count > 0);
        int named = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const BuiltText built = builtText(chunks[i]);
            named += built.namedByScript ? 1 : 0;
            const QByteArray chunk(chunks[i].bytes, static_cast<int>(chunks[i].size));
            QVERIFY2(compiledFromText(built.text, built.name) == chunk, built.name.left(60).constData());
        }
        QVERIFY(named > 0);
    }

    // Loading a built text, as the host or a script does, compiles nothing;
    // the function carries the text's own chunk name.
    void builtTextsLoadWithoutCompiling()
    {
        for (const BuiltText& built : builtTexts()) {
            State state = freshState();
            lua_State* L = state.get();
            const quint64 before = textsCompiled();
            QVERIFY2(loadAsTheProgram(L, built), built.name.left(60).constData());
            QCOMPARE(textsCompiled(), before);
            QCOMPARE(dumpOf(L), compiledFromText(built.text, built.name));
        }
    }

    // A text the build does not hold (one byte changed, other line ends, or
    // the same profile under another chunk name) is compiled from its source,
    // once, and is exactly what that source compiles to.
    void aTextOutsideTheBuildIsCompiled_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("namedByScript");
        BuiltText host, profile;
        // A script file (several lines) and a device profile of the build.
        for (const BuiltText& built : builtTexts()) {
            BuiltText& pick = built.namedByScript ? profile : host;
            if (pick.text.isEmpty() && built.text.count('\n') > 3)
                pick = built;
        }
        QVERIFY(!host.text.isEmpty() && !profile.text.isEmpty());
        const QByteArray longer = host.text + "\n";
        const QByteArray crlf = QByteArray(host.text).replace("\n", "\r\n");
        QTest::newRow("host text with one more byte") << longer << longer << false;
        QTest::newRow("host text with Windows line ends") << crlf << crlf << false;
        QTest::newRow("profile under another name") << QByteArray("=device/elsewhere.lua") << profile.text << true;
        QTest::newRow("profile text changed") << profile.name << QByteArray(profile.text + " ") << true;
    }
    void aTextOutsideTheBuildIsCompiled()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, text);
        QFETCH(bool, namedByScript);
        const BuiltText built { name, text, namedByScript };
        for (int round = 0; round < 2; ++round) {
            State state = freshState();
            lua_State* L = state.get();
            const quint64 before = textsCompiled();
            QVERIFY(loadAsTheProgram(L, built));
            // Compiled the first time, from the process's cache afterwards.
            QCOMPARE(textsCompiled(), before + (round == 0 ? 1 : 0));
            QCOMPARE(dumpOf(L), compiledFromText(text, name));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ChunkCache)
#include "tst_ChunkCache.moc"
