#include "UI/ModularList/ScriptEvents.h"

#include "Lua/Lua.h"
#include "Resource/ResourceManager.h"

namespace Ostrel::UI::Private {

const char* const kDeviceListScript = "main_deviceList";
const char* const kArtNetListScript = "main_artnetDeviceList";

void sendScriptEvent(const char* scriptName, const std::function<void(Lua::I_LuaScript*)>& pushArguments)
{
    Lua::I_Lua* host = Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
    Lua::I_LuaScript* script = host ? host->getScriptByName(QString::fromLatin1(scriptName)) : nullptr;
    if (!script)
        return;
    script->executeFunction(QStringLiteral("EventHandler"), pushArguments, 0);
}

} // namespace Ostrel::UI::Private
