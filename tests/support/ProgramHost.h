#pragma once
// Hands a list widget the program's own script host and resources, the way
// the main window does for its lists, for tests that drive the real scripts
// or record the events a list sends.

#include "Lua/Lua.h"
#include "Resource/ResourceManager.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPortView.h"

namespace Ostrel::Test {

inline void useProgramHost(UI::UIModularList& list)
{
    Resource::ResourceManager* resources = Resource::ResourceManager::getInstance();
    list.setScriptHost(Lua::Lua::getInstance(resources), resources);
}

inline void useProgramHost(UI::UIModularList* list)
{
    useProgramHost(*list);
}

// The same for a port view that sits in no list.
inline void useProgramHost(UI::DMXPortView& view)
{
    view.setScriptHost(Lua::Lua::getInstance(Resource::ResourceManager::getInstance()));
}

} // namespace Ostrel::Test
