#pragma once

#include "Lua/I_Lua.h"

#include <QMap>
#include <QStringList>

struct lua_State;
class QTimer;

namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel::Lua {

// The process-wide script host. Every new script gets a fresh Lua 5.3 state
// with all standard libraries, the host functions below and the core module
// "ostrel/kestincore"; a 66 ms timer sends "TIMER_60" to every script but
// "regex". GUI thread only.
//
// Host functions
// --------------
// Every function a script can call is a static member here, with the shape
// Lua wants of a native function (int f(lua_State*)). The member name is the
// Lua name, except GetSystemTime (_getSystemTime) and include (_include).
// createScript() sets all of them as globals in the fixed order of the table
// kHostFunctions (HostFunctions/HostFunctionTable.cpp): the core family
// (kCoreHostFunctions, below), then the others.
//
// Each family lives in a file of its own:
//   core, resources, messages        Lua/CoreHostFunctions.cpp (this library)
//   _ml_ list functions              HostFunctions/ListFunctions.cpp
//   _dlgl_ port-view functions       HostFunctions/PortViewFunctions.cpp
//   _cv_, _an_, _rdm_, _net_, _inc_  HostFunctions/DeviceFunctions.cpp
// The families that reach the list widgets and the engines build into the
// host-function library above this one and above the widgets
// (ostrel_hostfunctions, src/HostFunctions/);
// HostFunctions::install() hands their table to the host. Until it runs,
// new scripts receive the core family only. To add a function, declare it
// here, define it in its family's file and add it to kCoreHostFunctions (core
// family) or to the families' table in HostFunctionTable.cpp.
class Lua : public I_Lua {
    Q_OBJECT
public:
    static Lua* getInstance(Resource::I_ResourceManager* rm);

    explicit Lua(Resource::I_ResourceManager* rm);
    ~Lua() override;

    I_LuaScript* createScript(const QString& name) override;
    QList<I_LuaScript*>* getScripts() override;
    I_LuaScript* getScriptByName(const QString& name) override;
    void setModularList(QString name, Ostrel::UI::UIModularList* list) override;
    void uiEvent(const QString& event) override;

    // Every "TIMER_60": uiEvent("TIMER_60").
    void scriptTimerEvent();
    QTimer* scriptTimer() const { return m_scriptTimer; }

    // Results of the "regex" script's match(text, pattern): its captures, or
    // the whole match for a pattern without captures; empty when nothing
    // matches or the script fails.
    static QList<QString> match(const QString& text, const QString& pattern);
    // The "regex" script's englishify(text): "DEVICE_LABEL" -> "Device Label".
    // A null string when the script fails.
    static QString englishify(const QString& text);
    // Destroy callback of every script: the registry forgets it.
    static void destroyScript(class I_LuaScript* script);

    static QList<I_LuaScript*> scripts;
    static QList<QString> scriptNames;
    static QMap<QString, Ostrel::UI::UIModularList*> modularLists;

    // ---- core, resources and messages (CoreHostFunctions.cpp) ----
    static int _getSystemTime(lua_State* L);
    static int _include(lua_State* L);
    static int _print(lua_State* L);
    static int _error(lua_State* L);
    static int _msgbox(lua_State* L);
    static int _readString(lua_State* L);
    static int _getFiles(lua_State* L);
    static int _fileExists(lua_State* L);
    static int _folderExists(lua_State* L);

    // ---- devices, RDM, network and counter (HostFunctions/DeviceFunctions.cpp) ----
    static int _cv_getDeviceCount(lua_State* L);
    static int _cv_getDeviceByID(lua_State* L);
    static int _cv_getDeviceByPointer(lua_State* L);
    static int _cv_getDeviceByPointer_prop(lua_State* L);
    static int _cv_setPorts(lua_State* L);
    static int _cv_sendIdentify(lua_State* L);
    static int _cv_getUpdateField(lua_State* L);
    static int _an_getDeviceCount(lua_State* L);
    static int _an_getDeviceByPointer(lua_State* L);
    static int _net_isInterfaceUp(lua_State* L);
    static int _rdm_get(lua_State* L);
    static int _rdm_set(lua_State* L);
    static int _rdm_getDeviceByPointer(lua_State* L);
    static int _rdm_clear_queue(lua_State* L);
    static int _inc_u16(lua_State* L);

    // ---- list functions (HostFunctions/ListFunctions.cpp) ----
    static int _ml_setColumnCount(lua_State* L);
    static int _ml_getColumnCount(lua_State* L);
    static int _ml_setColumnSize(lua_State* L);
    static int _ml_getItemCount(lua_State* L);
    static int _ml_setItemHeight(lua_State* L);
    static int _ml_createItem(lua_State* L);
    static int _ml_createItem_cv(lua_State* L);
    static int _ml_deleteItem(lua_State* L);
    static int _ml_setItemColumnText(lua_State* L);
    static int _ml_getItemColumnText(lua_State* L);
    static int _ml_setItemColumnTextColor(lua_State* L);
    static int _ml_setItemColumnTextBackgroundColor(lua_State* L);
    static int _ml_setItemColumnTextStyle(lua_State* L);
    static int _ml_setItemIcon(lua_State* L);
    static int _ml_setItemIconSize(lua_State* L);
    static int _ml_setItemData(lua_State* L);
    static int _ml_setItemTextAlignment(lua_State* L);
    static int _ml_isExpanded(lua_State* L);
    static int _ml_setItemSelected(lua_State* L);
    static int _ml_expand(lua_State* L);
    static int _ml_setHidden(lua_State* L);
    static int _ml_setColumnImage(lua_State* L);
    static int _ml_setColumnImageColor(lua_State* L);

    // ---- port-view functions (HostFunctions/PortViewFunctions.cpp) ----
    static int _dlgl_createPortView(lua_State* L);
    static int _dlgl_setPortViewSize(lua_State* L);
    static int _dlgl_setPortBoxColor(lua_State* L);
    static int _dlgl_setPortUni(lua_State* L);
    static int _dlgl_setPortDevCount(lua_State* L);
    static int _dlgl_setDir(lua_State* L);
    static int _dlgl_setDirHighlight(lua_State* L);
    static int _dlgl_setAddress(lua_State* L);

    struct HostFunction {
        const char* name;
        int (*function)(lua_State*);
    };
    // The globals every new state receives, in registration order: the core
    // family (kCoreHostFunctions) first, then the families above this
    // library (HostFunctionTable.cpp).
    static const HostFunction* const kHostFunctions;
    static const int kHostFunctionCount;
    // The table createScript() registers from now on (GUI thread, before
    // scripts are made); the core family alone until it is called.
    static void useHostFunctions(const HostFunction* table, int count);

private:
    Resource::I_ResourceManager* m_resourceManager = nullptr;
    QTimer* m_scriptTimer = nullptr;
    bool m_missingScriptBoxOpen = false;
};

// The functions of this library, which every state receives even when the
// full table (HostFunctions::install) is not installed: a script host
// without lists or engines, as the script tests use it.
inline constexpr Lua::HostFunction kCoreHostFunctions[] = {
    { "GetSystemTime", &Lua::_getSystemTime },
    { "include", &Lua::_include },
    { "_print", &Lua::_print },
    { "_error", &Lua::_error },
    { "_msgbox", &Lua::_msgbox },
    { "_readString", &Lua::_readString },
    { "_getFiles", &Lua::_getFiles },
    { "_fileExists", &Lua::_fileExists },
    { "_folderExists", &Lua::_folderExists },
};

} // namespace Ostrel::Lua
