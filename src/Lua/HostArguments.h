#pragma once
// How the host functions read their Lua arguments (the readers of list
// rows and port views, above the widgets, are in HostFunctions/ListArguments.h).
// None of them raises a Lua error: a wrong type converts to an empty value
// (the empty text, 0, false, no handle).

#include <QColor>
#include <QString>
#include <lua.hpp>

namespace Ostrel::Lua::HostArguments {

// A string or a number (in Lua's own text form) as UTF-8, cut at a zero
// byte; anything else is the empty text.
QString text(lua_State* L, int index);

// lua_tointeger's reading (integers, integral floats, numeric strings),
// passed on as its low 32 bits; anything else 0.
int integer(lua_State* L, int index);

// Lua truth: nil and false are false.
bool flag(lua_State* L, int index);

// Three integer components from `index` on; a component outside 0 to 255
// gives the invalid colour.
QColor colour(lua_State* L, int index);

// The address a handle holds. Only a light userdata is a handle: a number,
// a string, a table or a full userdata never becomes an address.
void* handle(lua_State* L, int index);

// The entry of `candidates` whose address the handle holds; null when the
// argument is no handle or names none of them. The only way a handle
// becomes an object: the address is compared, never read through.
template <typename Candidates>
auto known(lua_State* L, int index, const Candidates& candidates) -> typename Candidates::value_type
{
    const void* address = handle(L, index);
    if (!address)
        return nullptr;
    for (const auto& candidate : candidates) {
        if (candidate == address)
            return candidate;
    }
    return nullptr;
}

// True when the argument is nil or absent.
bool isNone(lua_State* L, int index);

void pushText(lua_State* L, const QString& text);

} // namespace Ostrel::Lua::HostArguments
