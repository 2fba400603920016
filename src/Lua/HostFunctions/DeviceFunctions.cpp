// Placeholder device, RDM, network and counter functions: each answers nothing (nil) until the family's
// real code replaces this file. Declared and registered in Lua/Lua.h.

#include "Lua/Lua.h"

namespace Ostrel::Lua {

int Lua::_cv_getDeviceCount(lua_State*) { return 0; }
int Lua::_cv_getDeviceByID(lua_State*) { return 0; }
int Lua::_cv_getDeviceByPointer(lua_State*) { return 0; }
int Lua::_cv_getDeviceByPointer_prop(lua_State*) { return 0; }
int Lua::_cv_setPorts(lua_State*) { return 0; }
int Lua::_cv_sendIdentify(lua_State*) { return 0; }
int Lua::_cv_getUpdateField(lua_State*) { return 0; }
int Lua::_an_getDeviceCount(lua_State*) { return 0; }
int Lua::_an_getDeviceByPointer(lua_State*) { return 0; }
int Lua::_net_isInterfaceUp(lua_State*) { return 0; }
int Lua::_rdm_get(lua_State*) { return 0; }
int Lua::_rdm_set(lua_State*) { return 0; }
int Lua::_rdm_getDeviceByPointer(lua_State*) { return 0; }
int Lua::_rdm_clear_queue(lua_State*) { return 0; }
int Lua::_inc_u16(lua_State*) { return 0; }

} // namespace Ostrel::Lua
