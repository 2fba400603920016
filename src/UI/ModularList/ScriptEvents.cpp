/*
 * Delivers list events to scripts: each call finds the script by name afresh and runs its
 * EventHandler, and does nothing more when host or script is null.
 */
#include "UI/ModularList/ScriptEvents.h"

#include "Lua/I_Lua.h"

namespace Ostrel::UI::Private {

const char* const kDeviceListScript = "main_deviceList";
const char* const kArtNetListScript = "main_artnetDeviceList";

void sendScriptEvent(Lua::I_Lua* host, const char* scriptName, const std::function<void(Lua::I_LuaScript*)>& pushArguments)
{
    Lua::I_LuaScript* script = host ? host->getScriptByName(QString::fromLatin1(scriptName)) : nullptr;
    if (!script)
        return;
    script->executeFunction(QStringLiteral("EventHandler"), pushArguments, 0);
}

} // namespace Ostrel::UI::Private
