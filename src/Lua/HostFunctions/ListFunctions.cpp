// Placeholder list functions (_ml_): each answers nothing (nil) until the family's
// real code replaces this file. Declared and registered in Lua/Lua.h.

#include "Lua/Lua.h"

namespace Ostrel::Lua {

// The returned number counts the results left on the stack and is not itself a value for the
// script. With 0, an assignment from the call stores nil, and nil == 0 is false in Lua.
int Lua::_ml_setColumnCount(lua_State*) { return 0; }
int Lua::_ml_getColumnCount(lua_State*) { return 0; }
int Lua::_ml_setColumnSize(lua_State*) { return 0; }
int Lua::_ml_getItemCount(lua_State*) { return 0; }
int Lua::_ml_setItemHeight(lua_State*) { return 0; }
// A variable assigned from this call holds nil, which HostArguments::handle reads as a null
// address.
int Lua::_ml_createItem(lua_State*) { return 0; }
int Lua::_ml_createItem_cv(lua_State*) { return 0; }
int Lua::_ml_deleteItem(lua_State*) { return 0; }
int Lua::_ml_setItemColumnText(lua_State*) { return 0; }
int Lua::_ml_getItemColumnText(lua_State*) { return 0; }
int Lua::_ml_setItemColumnTextColor(lua_State*) { return 0; }
int Lua::_ml_setItemColumnTextBackgroundColor(lua_State*) { return 0; }
int Lua::_ml_setItemColumnTextStyle(lua_State*) { return 0; }
int Lua::_ml_setItemIcon(lua_State*) { return 0; }
int Lua::_ml_setItemIconSize(lua_State*) { return 0; }
int Lua::_ml_setItemData(lua_State*) { return 0; }
int Lua::_ml_setItemTextAlignment(lua_State*) { return 0; }
// In a condition nil counts as false, so a script's test takes the same branch as for a collapsed
// row.
int Lua::_ml_isExpanded(lua_State*) { return 0; }
int Lua::_ml_setItemSelected(lua_State*) { return 0; }
int Lua::_ml_expand(lua_State*) { return 0; }
int Lua::_ml_setHidden(lua_State*) { return 0; }
int Lua::_ml_setColumnImage(lua_State*) { return 0; }
int Lua::_ml_setColumnImageColor(lua_State*) { return 0; }

} // namespace Ostrel::Lua
