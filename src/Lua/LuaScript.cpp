#include "Lua/LuaScript.h"

#include "Log/Log.h"
#include "Lua/ChunkCache.h"
#include "Lua/ErrorBox.h"
#include "Lua/RunTimeLimit.h"
#include "Resource/I_ResourceManager.h"
#include "Resource/ScriptText.h"

#include <lua.hpp>

#include <cstring>

namespace Ostrel::Lua {

namespace {

// The state's extra space holds its script, so host functions that only get
// the state can report through the script that runs them.
LuaScript*& owner(lua_State* L)
{
    static_assert(LUA_EXTRASPACE >= sizeof(LuaScript*), "Lua extra space too small for the owner pointer");
    return *static_cast<LuaScript**>(lua_getextraspace(L));
}

// The error value on top of the stack as text. Only strings and numbers are
// converted; anything else would need a __tostring call outside protection.
QString errorMessage(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return QString();
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        return QString::fromUtf8(lua_tostring(L, -1));
    return QStringLiteral("(error object is a %1 value)").arg(QString::fromUtf8(luaL_typename(L, -1)));
}

// Text up to its first NUL, as UTF-8.
QByteArray utf8UpToNul(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.truncate(Resource::lengthUpToNul(bytes));
    return bytes;
}

// A Lua string literal for `text`: double-quoted with every character that
// could end the literal or the line escaped. A control byte is written as a
// decimal escape of exactly three digits: Lua reads up to three, so a
// shorter one would take a digit that follows into the escape ("\1" then "2"
// would read as "\12").
QByteArray quotedLiteral(const QByteArray& text)
{
    QByteArray out("\"");
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (u < 0x20 || u == 0x7F)
            out += '\\' + QByteArray::number(u).rightJustified(3, '0');
        else
            out += c;
    }
    out += '"';
    return out;
}

} // namespace

LuaScript::LuaScript(DestroyCallback destroyCallback, Resource::I_ResourceManager* rm)
    : m_destroyCallback(destroyCallback)
    , m_resourceManager(rm)
    , m_boxOpen(std::make_shared<bool>(false))
{
    m_state = luaL_newstate();
    if (m_state)
        owner(m_state) = this;
    else
        LOG_CRITICAL("LUA", "Could not create a Lua state");
}

LuaScript::~LuaScript()
{
    if (m_destroyCallback)
        m_destroyCallback(this);
    if (m_state) {
        lua_close(m_state);
        m_state = nullptr;
    }
}

LuaScript* LuaScript::fromState(lua_State* L)
{
    if (!L)
        return nullptr;
    // Coroutines share their main thread's extra space contents at creation.
    return owner(L);
}

const QString& LuaScript::getScriptName() const
{
    return m_name;
}

void LuaScript::setScriptName(const QString& name)
{
    m_name = name;
}

lua_State* LuaScript::getLuaState()
{
    return m_state;
}

void LuaScript::pushGlobalRaw(lua_State* L, const QByteArray& name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.constData(), static_cast<size_t>(name.size()));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

QString LuaScript::scriptNameGlobal() const
{
    if (!m_state || !lua_checkstack(m_state, 2))
        return QString();
    pushGlobalRaw(m_state, QByteArrayLiteral("__scriptname"));
    QString name;
    if (lua_type(m_state, -1) == LUA_TSTRING || lua_type(m_state, -1) == LUA_TNUMBER)
        name = QString::fromUtf8(lua_tostring(m_state, -1));
    lua_pop(m_state, 1);
    return name;
}

void LuaScript::reportFailure(const QString& text, const char* logger)
{
    // A local owner of the flag: the script may be destroyed while its box is open.
    const std::shared_ptr<bool> boxOpen = m_boxOpen;
    if (!showErrorBoxOnce(text, *boxOpen))
        LOG_CRITICAL(logger ? logger : "LUA", "{0}", text);
    else if (logger)
        LOG_CRITICAL(logger, "{0}", text);
}

// Compiles and runs one chunk; on failure the stack is back where it was and
// `status`/`message` say why.
bool LuaScript::runChunk(const QByteArray& code, int& status, QString& message)
{
    lua_State* L = m_state;
    const int base = lua_gettop(L);
    status = loadSourceChunk(L, code);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) {
        lua_settop(L, base);
        return true;
    }
    message = errorMessage(L);
    lua_settop(L, base);
    return false;
}

bool LuaScript::loadFile(const QString& path)
{
    if (!m_state)
        return false;
    QString text;
    if (m_resourceManager) {
        const QString full = m_resourceManager->fullPath(path);
        text = m_resourceManager->loadString(full);
    }
    int status = LUA_OK;
    QString message;
    if (runChunk(utf8UpToNul(text), status, message))
        return true;

    QString form;
    switch (status) {
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
        form = QStringLiteral("%1: loadFile error:\n%2");
        break;
    case LUA_ERRMEM:
        form = QStringLiteral("%1: loadFile memory allocation error\n%2");
        break;
    case LUA_ERRERR:
        form = QStringLiteral("%1: loadFile error inception\n%2");
        break;
    default:
        // A __gc metamethod that failed: the chunk did not complete cleanly.
        form = QStringLiteral("%1: loadFile garbage collector error\n%2");
        break;
    }
    reportFailure(form.arg(scriptNameGlobal(), message), "RESOURCE");
    return false;
}

bool LuaScript::loadString(const QString& code)
{
    if (!m_state)
        return false;
    int status = LUA_OK;
    QString message;
    if (runChunk(utf8UpToNul(code), status, message))
        return true;

    const QString name = scriptNameGlobal();
    switch (status) {
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
        LOG_CRITICAL("RESOURCE", "{0} : loadString error {1}", name, message);
        break;
    case LUA_ERRMEM:
        LOG_CRITICAL("RESOURCE", "{0} : loadString memory allocation error {1}", name, message);
        break;
    case LUA_ERRERR:
        LOG_CRITICAL("RESOURCE", "{0} : loadString error error {1}", name, message);
        break;
    default:
        LOG_CRITICAL("RESOURCE", "{0} : loadString garbage collector error {1}", name, message);
        break;
    }
    return false;
}

bool LuaScript::loadModule(const QString& name)
{
    return loadString(QString::fromUtf8("include(" + quotedLiteral(name.toUtf8()) + ")"));
}

lua_State* LuaScript::executeFunction(const QString& name, const std::function<void()>& pusher, int nresults)
{
    return callFunction(name, [&pusher] {
        if (pusher)
            pusher();
    },
        nresults);
}

lua_State* LuaScript::executeFunction(const QString& name, const std::function<void(I_LuaScript*)>& pusher, int nresults)
{
    return callFunction(name, [this, &pusher] {
        if (pusher)
            pusher(this);
    },
        nresults);
}

lua_State* LuaScript::callFunction(const QString& name, const std::function<void()>& pushArguments, int nresults)
{
    lua_State* L = m_state;
    if (!L)
        return nullptr;
    // Everything below is relative to where this call found the stack: a
    // host function may call back into this same state from inside a running
    // call (a configuration write raises an event before it returns), and
    // that inner call must leave the outer one's values untouched.
    const int base = lua_gettop(L);
    if (!lua_checkstack(L, 2)) {
        LOG_CRITICAL("LUA", "{0}: no stack space to call {1}", m_name, name);
        return nullptr;
    }

    // A time limit on this call (the console's) ends the moment the call is
    // over, before any failure is shown: the box runs a nested event loop in
    // which the list scripts' calls must not pay for the limit's hook.
    RunTimeLimit* const limit = RunTimeLimit::boundedCallStarting(L);
    const auto endLimit = [limit] {
        if (limit)
            limit->end();
    };

    pushGlobalRaw(L, name.toUtf8());

    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        endLimit();
        const QString text = QStringLiteral("Function not found: %1\n%2").arg(name, m_name);
        // Not logged when the user sees it; logged when another box of this
        // script already stands and this one is held back.
        reportFailure(text, nullptr);
        return nullptr;
    }

    pushArguments();
    // The arguments are what the pusher left above the function.
    const int nargs = lua_gettop(L) - base - 1;
    if (nargs < 0) {
        lua_settop(L, base);
        endLimit();
        LOG_CRITICAL("LUA", "{0}: the arguments for {1} removed values below the call", m_name, name);
        return nullptr;
    }

    const int status = lua_pcall(L, nargs, nresults, 0);
    endLimit();
    if (status == LUA_OK)
        return L;

    const QString message = errorMessage(L);
    lua_settop(L, base);

    QString text;
    switch (status) {
    case LUA_ERRRUN:
        text = QStringLiteral("%1: execute error\n%2\nF %3").arg(scriptNameGlobal(), message, name);
        break;
    case LUA_ERRMEM:
        // No line is known on this path.
        text = QStringLiteral("%1: execute memory alloc error\n%2\nLine %3").arg(scriptNameGlobal(), message).arg(0);
        break;
    case LUA_ERRERR:
        text = QStringLiteral("%1: execute error inception\n%2\nLine %3").arg(scriptNameGlobal(), message).arg(0);
        break;
    default:
        // A __gc metamethod failed during the call: still a failed call.
        text = QStringLiteral("%1: execute garbage collector error\n%2\nF %3").arg(scriptNameGlobal(), message, name);
        break;
    }
    reportFailure(text, "RESOURCE");
    return nullptr;
}

bool LuaScript::reserveSlot()
{
    if (m_state && lua_checkstack(m_state, 1))
        return true;
    LOG_CRITICAL("LUA", "{0}: no stack space for another argument", m_name);
    return false;
}

void LuaScript::push(int value)
{
    if (!reserveSlot())
        return;
    lua_pushinteger(m_state, static_cast<lua_Integer>(value));
}

void LuaScript::push(float value)
{
    push(static_cast<double>(value));
}

void LuaScript::push(double value)
{
    if (!reserveSlot())
        return;
    lua_pushnumber(m_state, static_cast<lua_Number>(value));
}

void LuaScript::push(const char* text)
{
    if (!reserveSlot())
        return;
    if (text)
        lua_pushstring(m_state, text);
    else
        lua_pushnil(m_state);
}

void LuaScript::push(const QString& text)
{
    const QByteArray bytes = utf8UpToNul(text);
    if (!reserveSlot())
        return;
    lua_pushlstring(m_state, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void LuaScript::push(bool value)
{
    if (!reserveSlot())
        return;
    lua_pushboolean(m_state, value ? 1 : 0);
}

void LuaScript::push(const QByteArray& bytes)
{
    if (!m_state || !lua_checkstack(m_state, 2)) {
        reserveSlot();
        return;
    }
    lua_createtable(m_state, bytes.size(), 0);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int i = 0; i < bytes.size(); ++i) {
        lua_pushinteger(m_state, data[i]);
        lua_rawseti(m_state, -2, i + 1);
    }
}

void LuaScript::push(std::nullptr_t)
{
    if (!reserveSlot())
        return;
    lua_pushnil(m_state);
}

void LuaScript::push(Ostrel::Corvane::I_CorvaneDevice* device)
{
    push(static_cast<void*>(device));
}

void LuaScript::push(QTreeWidgetItem* item)
{
    push(static_cast<void*>(item));
}

void LuaScript::push(void* handle)
{
    if (!reserveSlot())
        return;
    lua_pushlightuserdata(m_state, handle);
}

} // namespace Ostrel::Lua
