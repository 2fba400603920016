#include "Lua/Lua.h"

#include "Log/Log.h"
#include "Lua/ErrorBox.h"
#include "Lua/LuaScript.h"
#include "Resource/ResourceManager.h"

#include <QTimer>
#include <lua.hpp>

namespace Ostrel::Lua {

QList<I_LuaScript*> Lua::scripts;
QList<QString> Lua::scriptNames;
QMap<QString, Ostrel::UI::UIModularList*> Lua::modularLists;

namespace {
const char* const kRegexScript = "regex.lua";
const char* const kProduct = "Varnick Kestin";
const char* const kCoreModule = "ostrel/kestincore";
constexpr int kScriptTimerMs = 66;
} // namespace

// The order in which a new state receives its host functions.
const Lua::HostFunction Lua::kHostFunctions[] = {
    { "GetSystemTime", &Lua::_getSystemTime },
    { "include", &Lua::_include },
    { "_print", &Lua::_print },
    { "_error", &Lua::_error },
    { "_msgbox", &Lua::_msgbox },
    { "_readString", &Lua::_readString },
    { "_getFiles", &Lua::_getFiles },
    { "_fileExists", &Lua::_fileExists },
    { "_folderExists", &Lua::_folderExists },
    { "_cv_getDeviceCount", &Lua::_cv_getDeviceCount },
    { "_cv_getDeviceByID", &Lua::_cv_getDeviceByID },
    { "_cv_getDeviceByPointer", &Lua::_cv_getDeviceByPointer },
    { "_cv_getDeviceByPointer_prop", &Lua::_cv_getDeviceByPointer_prop },
    { "_cv_setPorts", &Lua::_cv_setPorts },
    { "_cv_sendIdentify", &Lua::_cv_sendIdentify },
    { "_cv_getUpdateField", &Lua::_cv_getUpdateField },
    { "_an_getDeviceCount", &Lua::_an_getDeviceCount },
    { "_an_getDeviceByPointer", &Lua::_an_getDeviceByPointer },
    { "_ml_setColumnCount", &Lua::_ml_setColumnCount },
    { "_ml_getColumnCount", &Lua::_ml_getColumnCount },
    { "_ml_setColumnSize", &Lua::_ml_setColumnSize },
    { "_ml_getItemCount", &Lua::_ml_getItemCount },
    { "_ml_setItemHeight", &Lua::_ml_setItemHeight },
    { "_ml_createItem", &Lua::_ml_createItem },
    { "_ml_createItem_cv", &Lua::_ml_createItem_cv },
    { "_ml_deleteItem", &Lua::_ml_deleteItem },
    { "_ml_setItemColumnText", &Lua::_ml_setItemColumnText },
    { "_ml_getItemColumnText", &Lua::_ml_getItemColumnText },
    { "_ml_setItemColumnTextColor", &Lua::_ml_setItemColumnTextColor },
    { "_ml_setItemColumnTextBackgroundColor", &Lua::_ml_setItemColumnTextBackgroundColor },
    { "_ml_setItemColumnTextStyle", &Lua::_ml_setItemColumnTextStyle },
    { "_ml_setItemIcon", &Lua::_ml_setItemIcon },
    { "_ml_setItemIconSize", &Lua::_ml_setItemIconSize },
    { "_ml_setItemData", &Lua::_ml_setItemData },
    { "_ml_setItemTextAlignment", &Lua::_ml_setItemTextAlignment },
    { "_ml_isExpanded", &Lua::_ml_isExpanded },
    { "_ml_setItemSelected", &Lua::_ml_setItemSelected },
    { "_ml_expand", &Lua::_ml_expand },
    { "_ml_setHidden", &Lua::_ml_setHidden },
    { "_ml_setColumnImage", &Lua::_ml_setColumnImage },
    { "_ml_setColumnImageColor", &Lua::_ml_setColumnImageColor },
    { "_net_isInterfaceUp", &Lua::_net_isInterfaceUp },
    { "_dlgl_createPortView", &Lua::_dlgl_createPortView },
    { "_dlgl_setPortViewSize", &Lua::_dlgl_setPortViewSize },
    { "_dlgl_setPortBoxColor", &Lua::_dlgl_setPortBoxColor },
    { "_dlgl_setPortUni", &Lua::_dlgl_setPortUni },
    { "_dlgl_setPortDevCount", &Lua::_dlgl_setPortDevCount },
    { "_dlgl_setDir", &Lua::_dlgl_setDir },
    { "_dlgl_setDirHighlight", &Lua::_dlgl_setDirHighlight },
    { "_dlgl_setAddress", &Lua::_dlgl_setAddress },
    { "_rdm_get", &Lua::_rdm_get },
    { "_rdm_set", &Lua::_rdm_set },
    { "_rdm_getDeviceByPointer", &Lua::_rdm_getDeviceByPointer },
    { "_rdm_clear_queue", &Lua::_rdm_clear_queue },
    { "_inc_u16", &Lua::_inc_u16 },
};
const int Lua::kHostFunctionCount = static_cast<int>(sizeof(kHostFunctions) / sizeof(kHostFunctions[0]));

Lua* Lua::getInstance(Resource::I_ResourceManager* rm)
{
    static Lua instance(rm);
    return &instance;
}

Lua::Lua(Resource::I_ResourceManager* rm)
    : m_resourceManager(rm)
{
    CORE_LOG_INFO("Initializing Lua");
    // Lives as long as the process; deliberately without parent.
    m_scriptTimer = new QTimer;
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
    scriptNames.clear();
}

void Lua::scriptTimerEvent()
{
    uiEvent(QStringLiteral("TIMER_60"));
}

I_LuaScript* Lua::createScript(const QString& name)
{
    if (scriptNames.contains(name)) {
        LOG_ERROR("LUA", "Script {0} already exists", name);
        return nullptr;
    }

    auto* script = new LuaScript(&Lua::destroyScript, m_resourceManager);
    lua_State* L = script->getLuaState();
    if (!L) {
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

    luaL_openlibs(L);
    // The core module brings its own print.
    lua_pushnil(L);
    lua_setglobal(L, "print");

    for (int i = 0; i < kHostFunctionCount; ++i) {
        lua_pushcfunction(L, kHostFunctions[i].function);
        lua_setglobal(L, kHostFunctions[i].name);
    }

    // A failing core module still leaves a usable, registered script.
    script->loadModule(QString::fromLatin1(kCoreModule));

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
    const QString scriptName = name + QStringLiteral(".lua");
    for (I_LuaScript* script : qAsConst(scripts)) {
        if (script->getScriptName() == scriptName)
            return script;
    }
    const QString text = QStringLiteral("KestinLua::getScriptByName returning nullptr for script %1").arg(name);
    if (!showErrorBoxOnce(text, m_missingScriptBoxOpen))
        LOG_CRITICAL("LUA", "{0}", text);
    return nullptr;
}

void Lua::setModularList(QString name, Ostrel::UI::UIModularList* list)
{
    modularLists.insert(name, list);
    LOG_DEBUG("LUA", "Added ModularList to ML vector [{1}:(0x{0:x})]", reinterpret_cast<quintptr>(list), name);
}

void Lua::uiEvent(const QString& event)
{
    // A copy: a script may be created or destroyed from inside a call (the
    // Lua console, a modal box's event loop); the walk must not trip on it.
    const QList<I_LuaScript*> walk = scripts;
    for (I_LuaScript* script : walk) {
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
    if (!L)
        return {};

    QList<QString> results;
    const lua_Unsigned count = lua_rawlen(L, -1);
    const bool isTable = lua_type(L, -1) == LUA_TTABLE;
    if (isTable && lua_checkstack(L, 1)) {
        for (lua_Unsigned i = 1; i <= count; ++i) {
            // Raw reads: the table came from a script, its metatable must not run here.
            lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
            const int type = lua_type(L, -1);
            if (type == LUA_TSTRING || type == LUA_TNUMBER)
                results.append(QString::fromUtf8(lua_tostring(L, -1)));
            else
                results.append(QString());
            lua_pop(L, 1);
        }
    }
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
    lua_pop(L, 1);
    return result;
}

void Lua::destroyScript(I_LuaScript* script)
{
    const int index = scripts.indexOf(script);
    if (index < 0)
        return;
    QString bareName = script->getScriptName();
    if (bareName.endsWith(QLatin1String(".lua")))
        bareName.chop(4);
    scriptNames.removeOne(bareName);
    scripts.removeAt(index);
}

} // namespace Ostrel::Lua
