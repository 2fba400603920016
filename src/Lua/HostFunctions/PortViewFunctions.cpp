// The _dlgl_ host functions: a script puts a port view into a row of a
// registered list and drives its port boxes. A view is addressed by the
// handle _dlgl_createPortView returned, a port by its number from 1. None
// raises a Lua error or logs; a handle that is not a live port view, or a
// port number outside the view, changes nothing.

#include "Lua/HostFunctions/HostArguments.h"
#include "Lua/Lua.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QSize>

namespace Ostrel::Lua {

namespace Args = HostArguments;

namespace {

// A count of 10000 from the scripts means RDM is off on the port.
constexpr int kRdmOff = 10000;

// Arguments: list name (read and ignored), view, port number. Null when the
// view is not live or the number is not one of its ports.
UI::DMXPort* portArguments(lua_State* L, bool& viewFound)
{
    Args::text(L, 1);
    UI::DMXPortView* view = Args::portViewOfAnyList(L, 2);
    viewFound = view != nullptr;
    if (!view)
        return nullptr;
    const int number = Args::integer(L, 3);
    const QList<UI::DMXPort*> ports = view->getDMXPorts();
    if (number < 1 || number > ports.size())
        return nullptr;
    return ports.at(number - 1);
}

} // namespace

int Lua::_dlgl_createPortView(lua_State* L)
{
    UI::UIModularList* list = Args::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    QTreeWidgetItem* row = Args::row(L, 2, list);
    UI::DMXPortView* view = row ? list->addGLWidget(row, 0, Args::integer(L, 3)) : nullptr;
    lua_pushlightuserdata(L, view);
    return 1;
}

int Lua::_dlgl_setPortViewSize(lua_State* L)
{
    UI::UIModularList* list = Args::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    if (UI::DMXPortView* view = Args::portView(L, 2, list))
        list->setGLWidgetSize(view, QSize(Args::integer(L, 3), Args::integer(L, 4)), Args::integer(L, 5));
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_dlgl_setPortBoxColor(lua_State* L)
{
    bool viewFound = false;
    UI::DMXPort* port = portArguments(L, viewFound);
    if (!viewFound)
        return 0;
    if (port)
        port->setBgColor(Args::colour(L, 4));
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_dlgl_setPortUni(lua_State* L)
{
    bool viewFound = false;
    UI::DMXPort* port = portArguments(L, viewFound);
    if (!viewFound)
        return 0;
    if (port)
        port->setPortUniText(Args::text(L, 4));
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_dlgl_setPortDevCount(lua_State* L)
{
    bool viewFound = false;
    UI::DMXPort* port = portArguments(L, viewFound);
    if (!viewFound)
        return 0;
    if (port) {
        const int count = Args::integer(L, 4);
        if (count == kRdmOff) {
            port->setRDMStatus(false);
            port->setDevCountText(QStringLiteral("-"));
        } else {
            port->setRDMStatus(true);
            port->setDevCountText(count == 0 ? QStringLiteral("-") : QString::number(count));
        }
    }
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_dlgl_setDir(lua_State* L)
{
    bool viewFound = false;
    if (UI::DMXPort* port = portArguments(L, viewFound))
        port->setDir(Args::flag(L, 4));
    return 0;
}

int Lua::_dlgl_setDirHighlight(lua_State* L)
{
    bool viewFound = false;
    if (UI::DMXPort* port = portArguments(L, viewFound))
        port->setDirHighLight(Args::flag(L, 4));
    return 0;
}

int Lua::_dlgl_setAddress(lua_State* L)
{
    bool viewFound = false;
    if (UI::DMXPort* port = portArguments(L, viewFound))
        port->setDMXAddr(Args::integer(L, 4));
    return 0;
}

} // namespace Ostrel::Lua
