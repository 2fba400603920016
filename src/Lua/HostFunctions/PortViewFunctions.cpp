// Placeholder port-view functions (_dlgl_): each answers nothing (nil) until the family's
// real code replaces this file. Declared and registered in Lua/Lua.h.

#include "Lua/Lua.h"

namespace Ostrel::Lua {

int Lua::_dlgl_createPortView(lua_State*) { return 0; }
int Lua::_dlgl_setPortViewSize(lua_State*) { return 0; }
int Lua::_dlgl_setPortBoxColor(lua_State*) { return 0; }
int Lua::_dlgl_setPortUni(lua_State*) { return 0; }
int Lua::_dlgl_setPortDevCount(lua_State*) { return 0; }
int Lua::_dlgl_setDir(lua_State*) { return 0; }
int Lua::_dlgl_setDirHighlight(lua_State*) { return 0; }
int Lua::_dlgl_setAddress(lua_State*) { return 0; }

} // namespace Ostrel::Lua
