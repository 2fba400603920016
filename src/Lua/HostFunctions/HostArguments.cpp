/*
 * Turns Lua arguments into Qt values, and names or handles into the widgets they stand for. A list
 * is found by name in the host's registry and then checked for being live; a row or view starts as
 * a bare address and is cast only after a live list has recognised it. Functions that take a list
 * ask that list alone, while the others search all live lists. An unrecognised argument gives
 * null, so callers must test the result before using it.
 */
#include "Lua/HostFunctions/HostArguments.h"

#include "Lua/Lua.h"
#include "UI/ModularList/UIModularList.h"

#include <QByteArray>

namespace Ostrel::Lua::HostArguments {

namespace {

// Whether any list that exists holds the address as a row or a view.
bool inAnyList(const void* address, bool (UI::UIModularList::*isLive)(const void*) const)
{
    // The member pointer lets rows and port views share one walk, which stops at the first list
    // that claims the address.
    for (const UI::UIModularList* list : UI::UIModularList::liveLists()) {
        if ((list->*isLive)(address))
            return true;
    }
    return false;
}

} // namespace

QString text(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return QString();
    // Convert a copy, so a number argument stays a number on the stack.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* data = lua_tolstring(L, -1, &length);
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
    // Keeps the low 32 bits: -1 stays -1, and 4294967296 becomes 0.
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

UI::UIModularList* list(lua_State* L, int index)
{
    // An argument that is neither text nor number is looked up as the empty name.
    const auto found = Lua::modularLists.constFind(text(L, index));
    if (found == Lua::modularLists.constEnd())
        return nullptr;
    // The registry keeps an entry after its widget is gone.
    if (!UI::UIModularList::isLiveList(found.value()))
        return nullptr;
    return found.value();
}

QTreeWidgetItem* row(lua_State* L, int index, const UI::UIModularList* list)
{
    void* address = handle(L, index);
    // The null test must come first, because the liveness check is a call on the list; a failed
    // list lookup can therefore be passed straight in.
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
    // Only this list is asked, so a view held by another list gives null; portViewOfAnyList drops
    // that restriction.
    if (!list || !list->isLivePortView(address))
        return nullptr;
    return static_cast<UI::DMXPortView*>(address);
}

UI::DMXPortView* portViewOfAnyList(lua_State* L, int index)
{
    void* address = handle(L, index);
    return inAnyList(address, &UI::UIModularList::isLivePortView) ? static_cast<UI::DMXPortView*>(address) : nullptr;
}

void pushText(lua_State* L, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
}

} // namespace Ostrel::Lua::HostArguments
