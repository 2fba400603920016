/*
 * Creates the Lua scripts, keeps the registry of them and delivers events to them. A new script
 * gets its globals, the standard libraries, the host functions and the core module, in that order,
 * and only then joins the registry. A repeating timer and outside callers both go through the
 * event walk, which calls EventHandler in the registered scripts. Text matching and conversion are
 * handed to the script named "regex", which must have been created beforehand. The registry lists
 * are static, so the destroy callback can reach them without an instance.
 */
#include "Lua/Lua.h"

#include "Log/Log.h"
#include "Lua/ErrorBox.h"
#include "Lua/LuaScript.h"
#include "Resource/ResourceManager.h"

#include <QTimer>
#include <lua.hpp>

#include <iterator>

namespace Ostrel::Lua {

QList<I_LuaScript*> Lua::scripts;
QList<QString> Lua::scriptNames;
QMap<QString, Ostrel::UI::UIModularList*> Lua::modularLists;

namespace {
const char* const kRegexScript = "regex.lua";
const char* const kProduct = "Varnick Kestin";
const char* const kCoreModule = "ostrel/kestincore";
constexpr int kScriptTimerMs = 66;

// The core family alone until HostFunctions::install() hands over the
// whole table.
const Lua::HostFunction* g_hostFunctions = kCoreHostFunctions;
// Must match the table above, as createScript indexes it up to this count.
int g_hostFunctionCount = static_cast<int>(std::size(kCoreHostFunctions));
} // namespace

void Lua::useHostFunctions(const HostFunction* table, int count)
{
    // Only the pointer is kept, so the table must outlive later createScript calls. Scripts made
    // earlier keep the functions they were given.
    g_hostFunctions = table;
    g_hostFunctionCount = count;
}

Lua* Lua::getInstance(Resource::I_ResourceManager* rm)
{
    // Built on the first call only; a resource manager passed to a later call is ignored.
    static Lua instance(rm);
    return &instance;
}

Lua::Lua(Resource::I_ResourceManager* rm)
    : m_resourceManager(rm)
{
    CORE_LOG_INFO("Initializing Lua");
    // Lives as long as the process; deliberately without parent.
    m_scriptTimer = new QTimer;
    // At 66 ms the event fires about 15 times a second.
    m_scriptTimer->setInterval(kScriptTimerMs);
    connect(m_scriptTimer, &QTimer::timeout, this, &Lua::scriptTimerEvent);
    m_scriptTimer->start();
}

Lua::~Lua()
{
    if (m_scriptTimer)
        m_scriptTimer->disconnect(this);
    // Scripts live until the process ends; closing their states here keeps
    // the exit free of leaked Lua memory. Each one leaves the registry itself.
    while (!scripts.isEmpty())
        delete scripts.takeLast();
    // takeLast removes a script before it is deleted, so destroyScript no longer finds it and
    // leaves its name behind; the names are cleared here instead.
    scriptNames.clear();
}

void Lua::scriptTimerEvent()
{
    uiEvent(QStringLiteral("TIMER_60"));
}

I_LuaScript* Lua::createScript(const QString& name)
{
    // Names are compared bare, without the ".lua" that the script itself carries.
    if (scriptNames.contains(name)) {
        LOG_ERROR("LUA", "Script {0} already exists", name);
        return nullptr;
    }

    auto* script = new LuaScript(&Lua::destroyScript, m_resourceManager);
    lua_State* L = script->getLuaState();
    if (!L) {
        // Nothing has been registered yet, so deleting the script is the whole clean-up.
        delete script;
        return nullptr;
    }
    const QString scriptName = name + QStringLiteral(".lua");
    script->setScriptName(scriptName);

    const QByteArray nameBytes = scriptName.toUtf8();
    lua_pushlstring(L, nameBytes.constData(), static_cast<size_t>(nameBytes.size()));
    lua_setglobal(L, "__scriptname");
    lua_pushstring(L, kProduct);
    lua_setglobal(L, "__product");

    // Opened before the next steps because it sets globals of its own: run later, it would bring
    // print back and could overwrite host functions of the same name.
    luaL_openlibs(L);
    // The core module brings its own print.
    lua_pushnil(L);
    lua_setglobal(L, "print");

    for (int i = 0; i < g_hostFunctionCount; ++i) {
        lua_pushcfunction(L, g_hostFunctions[i].function);
        lua_setglobal(L, g_hostFunctions[i].name);
    }

    // A failing core module still leaves a usable, registered script.
    script->loadModule(QString::fromLatin1(kCoreModule));

    // Until this point the script is invisible to getScriptByName and uiEvent, even while its core
    // module runs. Script and bare name are added together so that both lists describe the same
    // set.
    scripts.append(script);
    scriptNames.append(name);
    return script;
}

QList<I_LuaScript*>* Lua::getScripts()
{
    return &scripts;
}

I_LuaScript* Lua::getScriptByName(const QString& name)
{
    // "regex" is searched for as "regex.lua", the form createScript stored.
    const QString scriptName = name + QStringLiteral(".lua");
    for (I_LuaScript* script : qAsConst(scripts)) {
        if (script->getScriptName() == scriptName)
            return script;
    }
    const QString text = QStringLiteral("KestinLua::getScriptByName returning nullptr for script %1").arg(name);
    // The log line is written only when no box was shown, either because one is still open or
    // because no reporter is installed.
    if (!showErrorBoxOnce(text, m_missingScriptBoxOpen))
        LOG_CRITICAL("LUA", "{0}", text);
    return nullptr;
}

void Lua::setModularList(QString name, Ostrel::UI::UIModularList* list)
{
    // A second list under the same name replaces the first.
    modularLists.insert(name, list);
    LOG_DEBUG("LUA", "Added ModularList to ML vector [{1}:(0x{0:x})]", reinterpret_cast<quintptr>(list), name);
}

void Lua::uiEvent(const QString& event)
{
    // A copy: a script may be created or destroyed from inside a call (the
    // Lua console, a modal box's event loop); the walk must not trip on it.
    const QList<I_LuaScript*> walk = scripts;
    for (I_LuaScript* script : walk) {
        // Skips a script that an earlier handler in this walk removed, whose pointer in the copy
        // may dangle. A script added during the walk first hears the next event.
        if (!scripts.contains(script))
            continue;
        if (script->getScriptName() == QLatin1String(kRegexScript))
            continue;
        script->executeFunction(QStringLiteral("EventHandler"), [script, &event] { script->push(event); }, 0);
    }
}

QList<QString> Lua::match(const QString& text, const QString& pattern)
{
    Lua* host = getInstance(Resource::ResourceManager::getInstance());
    I_LuaScript* regex = host->getScriptByName(QStringLiteral("regex"));
    if (!regex)
        return {};
    lua_State* L = regex->executeFunction(QStringLiteral("match"), [regex, &text, &pattern] {
        regex->push(text);
        regex->push(pattern);
    },
        1);
    // A failed call leaves no result on the stack, so there is nothing to pop.
    if (!L)
        return {};

    QList<QString> results;
    const lua_Unsigned count = lua_rawlen(L, -1);
    const bool isTable = lua_type(L, -1) == LUA_TTABLE;
    // The extra slot holds the one element being read; without it the result stays empty.
    if (isTable && lua_checkstack(L, 1)) {
        for (lua_Unsigned i = 1; i <= count; ++i) {
            // Raw reads: the table came from a script, its metatable must not run here.
            lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
            const int type = lua_type(L, -1);
            // Other types still add an empty entry, which keeps positions aligned: {"a", false, 7}
            // gives "a", "", "7".
            if (type == LUA_TSTRING || type == LUA_TNUMBER)
                results.append(QString::fromUtf8(lua_tostring(L, -1)));
            else
                results.append(QString());
            lua_pop(L, 1);
        }
    }
    // Removes the single result requested above, whether or not it was a table; otherwise each
    // call would grow the script's stack.
    lua_pop(L, 1);
    return results;
}

QString Lua::englishify(const QString& text)
{
    Lua* host = getInstance(Resource::ResourceManager::getInstance());
    I_LuaScript* regex = host->getScriptByName(QStringLiteral("regex"));
    if (!regex)
        return QString();
    lua_State* L = regex->executeFunction(QStringLiteral("englishify"), [regex, &text] { regex->push(text); }, 1);
    if (!L)
        return QString();
    QString result;
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        result = QString::fromUtf8(lua_tostring(L, -1));
    // Popped only after the text has been copied into result, as Lua may free the string
    // afterwards.
    lua_pop(L, 1);
    return result;
}

void Lua::destroyScript(I_LuaScript* script)
{
    const int index = scripts.indexOf(script);
    if (index < 0)
        return;
    QString bareName = script->getScriptName();
    // Turns "regex.lua" back into "regex", since scriptNames holds bare names; the name then
    // becomes free for createScript again.
    if (bareName.endsWith(QLatin1String(".lua")))
        bareName.chop(4);
    scriptNames.removeOne(bareName);
    // Only takes the script out of the registry; deleting it is left to the caller.
    scripts.removeAt(index);
}

} // namespace Ostrel::Lua
