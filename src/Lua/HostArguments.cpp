/*
 * Converts between Lua stack slots and Qt values, testing types first so that a wrong one ends in
 * an empty result instead of a Lua error. Colours are built on the integer reader. The readers
 * leave the stack as they found it; only the push function adds a value.
 */
#include "Lua/HostArguments.h"

#include <QByteArray>

namespace Ostrel::Lua::HostArguments {

QString text(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return QString();
    // Convert a copy, so a number argument stays a number on the stack.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* data = lua_tolstring(L, -1, &length);
    // Copied before the pop, since Lua may free the text once it leaves the stack.
    QByteArray bytes(data, int(length));
    lua_pop(L, 1);
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

int integer(lua_State* L, int index)
{
    int isNumber = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isNumber);
    if (!isNumber)
        return 0;
    // Wraps instead of clamping: 4294967297 becomes 1 and 4294967295 becomes -1.
    return int(quint32(quint64(value) & 0xFFFFFFFFu));
}

bool flag(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

QColor colour(lua_State* L, int index)
{
    const int red = integer(L, index);
    const int green = integer(L, index + 1);
    const int blue = integer(L, index + 2);
    auto inRange = [](int c) { return c >= 0 && c <= 255; };
    // A missing component reads as 0, so 255 alone gives pure red, while 256, 0, 0 gives the
    // invalid colour.
    if (!inRange(red) || !inRange(green) || !inRange(blue))
        return QColor();
    return QColor(red, green, blue);
}

void* handle(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return lua_touserdata(L, index);
}

bool isNone(lua_State* L, int index)
{
    return lua_isnoneornil(L, index);
}

void pushText(lua_State* L, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
}

} // namespace Ostrel::Lua::HostArguments
