#pragma once
// How the list and port-view host functions find the widgets their Lua
// arguments name. As with every reader of HostArguments.h, none of them
// raises a Lua error.

#include <lua.hpp>

namespace Ostrel::UI {
class DMXPortView;
class UIModularList;
}
class QTreeWidgetItem;

namespace Ostrel::HostFunctions::ListArguments {

// The registered list of that name, when it still exists; null otherwise.
// A name that matches nothing adds no entry to the registry.
UI::UIModularList* list(lua_State* L, int index);

// The row a handle names when it is a row of `list` right now; null for
// nil, for anything that is not a handle, and for a row that has gone.
QTreeWidgetItem* row(lua_State* L, int index, const UI::UIModularList* list);

// The same for a row of any list, for the functions that take no list name.
QTreeWidgetItem* rowOfAnyList(lua_State* L, int index);

// The port view a handle names when it is in a row of `list` right now;
// null otherwise. And the same for a view in any list.
UI::DMXPortView* portView(lua_State* L, int index, const UI::UIModularList* list);
UI::DMXPortView* portViewOfAnyList(lua_State* L, int index);

} // namespace Ostrel::HostFunctions::ListArguments
