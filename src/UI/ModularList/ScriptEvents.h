#pragma once

#include "Lua/I_LuaScript.h"

#include <functional>

namespace Ostrel::Lua {
class I_Lua;
}

namespace Ostrel::UI::Private {

// The scripts the lists report to, by their bare names.
extern const char* const kDeviceListScript;    // "main_deviceList"
extern const char* const kArtNetListScript;    // "main_artnetDeviceList"

// Calls EventHandler in the named script of `host` with the values the pusher
// pushes (the event name first), expecting no results. The script is looked
// up at every event, so the lists work with whatever scripts the host holds
// now; a missing script is reported by the host's look-up and the event is
// dropped. A widget that was given no host has nobody to tell.
void sendScriptEvent(Lua::I_Lua* host, const char* scriptName, const std::function<void(Lua::I_LuaScript*)>& pushArguments);

} // namespace Ostrel::UI::Private
