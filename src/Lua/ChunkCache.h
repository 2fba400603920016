#pragma once

#include <QByteArray>
#include <QtGlobal>

struct lua_State;

namespace Ostrel::Lua {

// Loads Lua source as a function on top of the stack, compiling each text
// only once per process. Every script has its own state, and all of them
// load the same core modules and device profiles at start-up; the second and
// later states get the compiled form of the first (lua_dump / lua_load, debug
// information kept), so messages, line numbers and chunk names stay exactly
// those of a compilation from source. The compiled-in scripts come already
// compiled by the build (Lua/Prebuilt), so even the first state compiles
// none of them. Same contract as luaL_loadbuffer with
// the text as the chunk's name: returns LUA_OK or a load status with the
// error message pushed.
int loadSourceChunk(lua_State* L, const QByteArray& code);

// How many texts loadSourceChunk and the cached load() have compiled from
// source in this process. The compiled-in scripts come compiled from the
// build, so starting the program compiles none of them.
quint64 textsCompiled();

// Gives the state a load() that behaves as the base library's and takes
// text chunks from the same cache (device profiles are compiled by the
// scripts themselves, once per state). Call after luaL_openlibs.
void installCachedLoad(lua_State* L);

} // namespace Ostrel::Lua
