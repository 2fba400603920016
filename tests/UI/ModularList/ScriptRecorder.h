#pragma once
// Test scripts for the list widgets: "main_deviceList" and
// "main_artnetDeviceList" whose EventHandler writes every event (except the
// host's timer) into one log shared by both, in arrival order, as
// "script|event|arg|arg...". Strings and numbers appear as Lua's tostring
// writes them, handles as "%p" of their address.

#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"

#include <QString>
#include <QStringList>
#include <lua.hpp>

namespace Ostrel::Test {

class ScriptRecorder {
public:
    static Lua::Lua* host()
    {
        Resource::registerBundle();
        return Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
    }

    // Creates the scripts once per process; later calls only clear the log.
    static void install()
    {
        static bool done = false;
        log().clear();
        if (done)
            return;
        done = true;
        Lua::Lua* lua = host();
        if (Lua::I_LuaScript* regex = lua->createScript(QStringLiteral("regex")))
            regex->loadFile(QStringLiteral(":/scripts/regex.lua"));
        for (const char* name : { "main_deviceList", "main_artnetDeviceList" }) {
            Lua::I_LuaScript* script = lua->createScript(QString::fromLatin1(name));
            lua_State* L = script->getLuaState();
            lua_pushstring(L, name);
            lua_pushcclosure(L, &ScriptRecorder::record, 1);
            lua_setglobal(L, "_test_record");
            script->loadString(QStringLiteral(
                "function EventHandler(event, ...)\n"
                "  if event == 'TIMER_60' then return end\n"
                "  local parts = { tostring(event) }\n"
                "  for i = 1, select('#', ...) do\n"
                "    local v = select(i, ...)\n"
                "    if type(v) == 'userdata' then parts[#parts + 1] = (tostring(v):gsub('^userdata: ', ''))\n"
                "    else parts[#parts + 1] = tostring(v) end\n"
                "  end\n"
                "  _test_record(table.concat(parts, '|'))\n"
                "end\n"));
        }
    }

    static QStringList& log()
    {
        static QStringList lines;
        return lines;
    }

    // Takes the log, leaving it empty.
    static QStringList take()
    {
        QStringList lines = log();
        log().clear();
        return lines;
    }

    static QString handle(const void* address)
    {
        return QString::asprintf("%p", address);
    }

private:
    static int record(lua_State* L)
    {
        log().append(QString::fromUtf8(lua_tostring(L, lua_upvalueindex(1))) + QLatin1Char('|')
            + QString::fromUtf8(luaL_checkstring(L, 1)));
        return 0;
    }
};

} // namespace Ostrel::Test
