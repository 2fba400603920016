#pragma once
// A resource manager that hands out recorder scripts in place of the list
// scripts, so a test sees every call the program makes into them; every
// other path reads the compiled-in resources.

#include "Resource/ResourceManager.h"

#include <QMap>
#include <lua.hpp>

namespace Ostrel::Test {

// Every call of main, init and EventHandler, as text:
//   EventHandler(string:_cv_deviceAdded, userdata: 0x...)
inline const char* const kRecorderScript = R"lua(
calls = {}
local function describe(v)
    if type(v) == "userdata" then return tostring(v) end
    return type(v) .. ":" .. tostring(v)
end
local function record(name, ...)
    local parts = {}
    for i = 1, select("#", ...) do parts[#parts + 1] = describe((select(i, ...))) end
    calls[#calls + 1] = name .. "(" .. table.concat(parts, ", ") .. ")"
end
function main(...) record("main", ...) end
function init(...) record("init", ...) end
function EventHandler(...) record("EventHandler", ...) end
)lua";

class ScriptResources : public Resource::ResourceManager {
public:
    // Paths served from `overrides` instead of the resources.
    QMap<QString, QString> overrides;

    ScriptResources()
    {
        for (const char* name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" })
            overrides.insert(QStringLiteral(":/scripts/%1.lua").arg(QLatin1String(name)), QString::fromUtf8(kRecorderScript));
    }

    QString loadString(const QString& path) override
    {
        if (overrides.contains(path))
            return overrides.value(path);
        return Resource::ResourceManager::loadString(path);
    }
    using Resource::ResourceManager::loadString;
};

// What a recorder script has seen so far.
inline QStringList recordedCalls(lua_State* L)
{
    QStringList out;
    lua_getglobal(L, "calls");
    if (lua_istable(L, -1)) {
        const lua_Integer n = luaL_len(L, -1);
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            out << QString::fromUtf8(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return out;
}

// How a handle appears in the recorder's text.
inline QString handleText(const void* p)
{
    return QStringLiteral("userdata: %1").arg(QString::asprintf("%p", p));
}

} // namespace Ostrel::Test
