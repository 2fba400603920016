// The general host functions every script receives: clock, module loader,
// log outputs, message box and read access to the compiled-in scripts.

#include "Lua/Lua.h"

#include "Log/Log.h"
#include "Log/Notice.h"
#include "Lua/ChunkCache.h"
#include "Lua/HostArguments.h"
#include "Lua/LuaScript.h"
#include "Resource/I_ResourceManager.h"
#include "Resource/ScriptText.h"

#include <QDateTime>
#include <lua.hpp>

namespace Ostrel::Lua {

namespace {

const char* const kScriptFolder = ":/scripts/";
const char* const kModuleGuardPrefix = "__MODULE_LOADED_";
// Nesting of includes up to which a module may come from the compiled-chunk
// cache (the scripts' own modules nest three or four deep).
constexpr int kCompiledIncludeDepth = 16;

// A value from Lua as text: strings, and numbers in Lua's own text form;
// anything else (nil, boolean, table, handle) is empty. The value on the
// stack is left as it was.
QString textAt(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        return QString::fromUtf8(bytes, static_cast<int>(length));
    }
    case LUA_TNUMBER: {
        if (!lua_checkstack(L, 1))
            return QString();
        lua_pushvalue(L, index);
        const QString text = QString::fromUtf8(lua_tostring(L, -1));
        lua_pop(L, 1);
        return text;
    }
    default:
        return QString();
    }
}

// Most functions read their one argument from the top of the stack, so the
// last of several arguments is the one used.
QString lastArgument(lua_State* L)
{
    return lua_gettop(L) >= 1 ? textAt(L, -1) : QString();
}

// What a script made without resources reads: nothing exists.
class NoResources : public Resource::I_ResourceManager {
public:
    bool fileExists(const QString&) override { return false; }
    bool folderExists(const QString&) override { return false; }
    bool folderIsEmpty(const QString&) override { return true; }
    QStringList getFileNamesInFolder(const QString&) override { return {}; }
    QString loadString(const QString&) override { return {}; }
    bool loadString(const QString&, QString&) override { return false; }
    bool loadStrings(const QString&, const QString&, QString&) override { return false; }
    QString fullPath(const QString& path) override { return path; }
};

// The resources the calling script was made with (its host hands them down).
Resource::I_ResourceManager* resources(lua_State* L)
{
    static NoResources none;
    LuaScript* script = LuaScript::fromState(L);
    Resource::I_ResourceManager* rm = script ? script->resourceManager() : nullptr;
    return rm ? rm : &none;
}

QString scriptPath(lua_State* L, const QString& relative)
{
    return resources(L)->fullPath(QString::fromLatin1(kScriptFolder) + relative);
}

// Marks a global true without metamethods, as LuaScript::pushGlobalRaw reads.
void rawSetGlobalTrue(lua_State* L, const QByteArray& name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.constData(), static_cast<size_t>(name.size()));
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

QString scriptNameOf(lua_State* L)
{
    LuaScript* script = LuaScript::fromState(L);
    return script ? script->scriptNameGlobal() : QString();
}

// Box and critical log line on "LUA", through the owning script so one box
// per script stands at a time.
void reportModuleFailure(lua_State* L, const QString& text)
{
    if (LuaScript* script = LuaScript::fromState(L)) {
        script->reportFailure(text, "LUA");
        return;
    }
    LOG_CRITICAL("LUA", "{0}", text);
}

// A line of the script's own output on the "LUAPRINT" logger, written out at once.
void logScriptOutput(spdlog::level::level_enum level, const QString& text)
{
    const auto logger = Log::getLuaPrintLogger("LUAPRINT");
    if (!logger)
        return;
    logger->log(spdlog::source_loc {}, level, "{}", text.toStdString());
    logger->flush();
}

} // namespace

int Lua::_getSystemTime(lua_State* L)
{
    HostArguments::pushText(L, QDateTime::currentDateTime().toString(Qt::TextDate));
    return 1;
}

int Lua::_include(lua_State* L)
{
    const QString name = lastArgument(L);
    const QByteArray guard = QByteArray(kModuleGuardPrefix) + name.toUtf8();
    luaL_checkstack(L, 4, "include");

    LuaScript::pushGlobalRaw(L, guard);
    const bool loaded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (loaded) {
        lua_pushboolean(L, 1);
        return 1;
    }

    const QString path = scriptPath(L, name + QStringLiteral(".lua"));
    if (!resources(L)->fileExists(path)) {
        reportModuleFailure(L, QStringLiteral("Failed to load module %1 for script %2").arg(name, scriptNameOf(L)));
        lua_pushboolean(L, 0);
        return 1;
    }

    QByteArray code = resources(L)->loadString(path).toUtf8();
    code.truncate(Resource::lengthUpToNul(code));

    // Modules that include each other without end are caught by the
    // compiler's own nesting limit ("too many C levels"); below the first few
    // levels every module is therefore compiled from its text again, so the
    // cycle meets that limit exactly as before the compiled-chunk cache.
    static thread_local int includeDepth = 0;
    const int base = lua_gettop(L);
    int status = includeDepth < kCompiledIncludeDepth
        ? loadSourceChunk(L, code)
        : luaL_loadbuffer(L, code.constData(), static_cast<size_t>(code.size()), code.constData());
    if (status == LUA_OK) {
        ++includeDepth;
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
        --includeDepth;
    }

    QString message;
    if (status != LUA_OK) {
        // Every failed status counts, whatever the error value is.
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
            message = textAt(L, -1);
        if (message.isEmpty())
            message = QStringLiteral("(error object is a %1 value)").arg(QString::fromUtf8(luaL_typename(L, -1)));
    } else if (lua_gettop(L) >= 1) {
        // A module that ends by returning a text other than its own name is
        // taken as having failed with that text.
        const QString top = textAt(L, -1);
        if (!top.isEmpty() && top != name)
            message = top;
    }
    lua_settop(L, base);

    if (!message.isEmpty()) {
        const QString text = message.contains(QLatin1String("too many C levels"))
            ? QStringLiteral("Lua error in %1 - include recursion\n%2").arg(scriptNameOf(L), name)
            : QStringLiteral("Lua error in %1 - \n%2").arg(scriptNameOf(L), message);
        reportModuleFailure(L, text);
    }

    rawSetGlobalTrue(L, guard);
    lua_pushboolean(L, 1);
    return 1;
}

int Lua::_print(lua_State* L)
{
    logScriptOutput(spdlog::level::trace, lastArgument(L));
    return 0;
}

int Lua::_error(lua_State* L)
{
    logScriptOutput(spdlog::level::critical, lastArgument(L));
    return 0;
}

int Lua::_msgbox(lua_State* L)
{
    const QString title = lua_gettop(L) >= 1 ? textAt(L, 1) : QString();
    const QString text = lua_gettop(L) >= 2 ? textAt(L, 2) : QString();
    Log::reportNotice(Log::NoticeKind::Information, title, text);
    LOG_CRITICAL("LUA", "{0}", text);
    return 0;
}

int Lua::_readString(lua_State* L)
{
    const QString path = scriptPath(L, lastArgument(L));
    if (resources(L)->fileExists(path))
        HostArguments::pushText(L, resources(L)->loadString(path));
    else
        lua_pushnil(L);
    return 1;
}

int Lua::_getFiles(lua_State* L)
{
    const QString path = scriptPath(L, lastArgument(L));
    QStringList names;
    if (resources(L)->folderExists(path))
        names = resources(L)->getFileNamesInFolder(path);
    luaL_checkstack(L, 2, "_getFiles");
    lua_createtable(L, names.size(), 0);
    for (int i = 0; i < names.size(); ++i) {
        HostArguments::pushText(L, names.at(i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int Lua::_fileExists(lua_State* L)
{
    lua_pushboolean(L, resources(L)->fileExists(scriptPath(L, lastArgument(L))) ? 1 : 0);
    return 1;
}

int Lua::_folderExists(lua_State* L)
{
    lua_pushboolean(L, resources(L)->folderExists(scriptPath(L, lastArgument(L))) ? 1 : 0);
    return 1;
}

} // namespace Ostrel::Lua
