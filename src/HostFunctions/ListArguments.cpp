/*
 * Turns Lua arguments into list widgets, rows and port views. A list is looked up by name and then
 * checked for still existing. A row or view arrives as a bare address, which a list must confirm
 * as live before it is cast.
 */
#include "HostFunctions/ListArguments.h"

#include "Lua/HostArguments.h"
#include "Lua/Lua.h"
#include "UI/ModularList/UIModularList.h"

namespace Ostrel::HostFunctions::ListArguments {

using Lua::HostArguments::handle;
using Lua::HostArguments::text;

namespace {

// Whether any list that exists holds the address as a row or a view.
bool inAnyList(const void* address, bool (UI::UIModularList::*isLive)(const void*) const)
{
    for (const UI::UIModularList* list : UI::UIModularList::liveLists()) {
        if ((list->*isLive)(address))
            return true;
    }
    return false;
}

} // namespace

UI::UIModularList* list(lua_State* L, int index)
{
    // constFind leaves the registry unchanged, where operator[] would insert an entry for an
    // unknown name.
    const auto found = Lua::Lua::modularLists.constFind(text(L, index));
    if (found == Lua::Lua::modularLists.constEnd())
        return nullptr;
    // The registry keeps an entry after its widget is gone.
    if (!UI::UIModularList::isLiveList(found.value()))
        return nullptr;
    return found.value();
}

QTreeWidgetItem* row(lua_State* L, int index, const UI::UIModularList* list)
{
    void* address = handle(L, index);
    // The list test comes first because callers pass on the null that list() returns for an
    // unknown name.
    if (!list || !list->isLiveRow(address))
        return nullptr;
    return static_cast<QTreeWidgetItem*>(address);
}

QTreeWidgetItem* rowOfAnyList(lua_State* L, int index)
{
    void* address = handle(L, index);
    return inAnyList(address, &UI::UIModularList::isLiveRow) ? static_cast<QTreeWidgetItem*>(address) : nullptr;
}

UI::DMXPortView* portView(lua_State* L, int index, const UI::UIModularList* list)
{
    void* address = handle(L, index);
    if (!list || !list->isLivePortView(address))
        return nullptr;
    return static_cast<UI::DMXPortView*>(address);
}

UI::DMXPortView* portViewOfAnyList(lua_State* L, int index)
{
    void* address = handle(L, index);
    // The member pointer picks the port-view test; the first list that confirms the address ends
    // the search.
    return inAnyList(address, &UI::UIModularList::isLivePortView) ? static_cast<UI::DMXPortView*>(address) : nullptr;
}

} // namespace Ostrel::HostFunctions::ListArguments
