#include "Lua/ChunkCache.h"

#include "Lua/Prebuilt/PrebuiltChunks.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <lua.hpp>

#include <atomic>
#include <cstring>

namespace Ostrel::Lua {

namespace {

// Compiled chunks by their source text. Only texts that compiled are kept:
// a failing one is compiled again on each load and reports its error the
// same way every time. The few dozen script files of the resources bound it.
//
// It starts with the chunks the build compiled from the compiled-in scripts
// (Lua/Prebuilt), filed under the exact text a state would compile: a text
// that differs by one byte (a test's own script, a file changed since the
// build) is simply not found and is compiled from source. Those chunks lie in
// the program image and are not counted against the limit below.
struct CompiledChunks {
    QMutex mutex;
    QHash<QByteArray, QByteArray> byText;
    qsizetype bytes = 0;

    CompiledChunks()
    {
        std::size_t count = 0;
        const Prebuilt::Chunk* prebuilt = Prebuilt::chunks(count);
        byText.reserve(static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const Prebuilt::Chunk& chunk = prebuilt[i];
            byText.insert(QByteArray::fromRawData(chunk.key, static_cast<int>(chunk.keySize)),
                QByteArray::fromRawData(chunk.bytes, static_cast<int>(chunk.size)));
        }
    }
};

std::atomic<quint64> g_textsCompiled { 0 };

// What the console compiles (each line the user types) must not grow the
// cache without end: past this many bytes, texts are compiled every time.
constexpr qsizetype kCacheLimitBytes = 8 * 1024 * 1024;

CompiledChunks& compiledChunks()
{
    static CompiledChunks chunks;
    return chunks;
}

int appendDump(lua_State*, const void* bytes, size_t size, void* out)
{
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(bytes), static_cast<int>(size));
    return 0;
}

// The compiled form of `key`, or an empty array.
QByteArray cachedChunk(const QByteArray& key)
{
    CompiledChunks& chunks = compiledChunks();
    QMutexLocker lock(&chunks.mutex);
    return chunks.byText.value(key);
}

// Keeps the compiled form of the function on top of the stack under `key`.
void keepChunk(lua_State* L, const QByteArray& key)
{
    QByteArray dump;
    if (lua_dump(L, &appendDump, &dump, 0) != 0 || dump.isEmpty())
        return;
    CompiledChunks& chunks = compiledChunks();
    QMutexLocker lock(&chunks.mutex);
    const qsizetype added = key.size() + dump.size();
    if (chunks.bytes + added > kCacheLimitBytes || chunks.byText.contains(key))
        return;
    chunks.byText.insert(key, dump);
    chunks.bytes += added;
}

bool isCompiledChunk(const char* text, size_t length)
{
    return length > 0 && text[0] == LUA_SIGNATURE[0];
}

// The base library's load(chunk [, chunkname [, mode [, env]]]), with text
// chunks compiled once per process. A reader function, a compiled chunk or
// a mode without "t" goes to the library's own load (upvalue 1).
int cachedLoad(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    const char* mode = luaL_optstring(L, 3, "bt");
    if (!text || isCompiledChunk(text, length) || !std::strchr(mode, 't')) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const int env = lua_isnone(L, 4) ? 0 : 4;
    const char* chunkname = luaL_optstring(L, 2, text);
    // The name is part of what was compiled: it is kept in the chunk.
    QByteArray key(chunkname);
    key.append('\0');
    key.append(text, static_cast<int>(length));

    int status = LUA_ERRSYNTAX;
    const QByteArray compiled = cachedChunk(key);
    if (!compiled.isEmpty()) {
        status = luaL_loadbufferx(L, compiled.constData(), static_cast<size_t>(compiled.size()), chunkname, "b");
        if (status != LUA_OK)
            lua_pop(L, 1); // never expected: compile the text instead
    }
    if (status != LUA_OK) {
        ++g_textsCompiled;
        status = luaL_loadbufferx(L, text, length, chunkname, mode);
        if (status == LUA_OK)
            keepChunk(L, key);
    }
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

} // namespace

int loadSourceChunk(lua_State* L, const QByteArray& code)
{
    // The chunk is named by its own text, as luaL_loadstring names it.
    const char* name = code.constData();
    const QByteArray compiled = cachedChunk(code);
    if (!compiled.isEmpty()) {
        const int status = luaL_loadbufferx(L, compiled.constData(), static_cast<size_t>(compiled.size()), name, "b");
        if (status == LUA_OK)
            return status;
        lua_pop(L, 1); // never expected: fall back to the source
    }

    ++g_textsCompiled;
    const int status = luaL_loadbuffer(L, code.constData(), static_cast<size_t>(code.size()), name);
    if (status != LUA_OK)
        return status;
    // A text that is itself a compiled chunk is loaded as it is, not kept.
    if (!isCompiledChunk(code.constData(), static_cast<size_t>(code.size())))
        keepChunk(L, code);
    return status;
}

quint64 textsCompiled()
{
    return g_textsCompiled.load();
}

void installCachedLoad(lua_State* L)
{
    lua_getglobal(L, "load");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, &cachedLoad, 1);
    lua_setglobal(L, "load");
}

} // namespace Ostrel::Lua
