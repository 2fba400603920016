// The _dlgl_ host functions: a script puts a port view into a row of a
// registered list and drives its port boxes. A view is addressed by the
// handle _dlgl_createPortView returned, a port by its number from 1. None
// raises a Lua error or logs; a handle that is not a live port view, or a
// port number outside the view, changes nothing.

#include "Lua/HostArguments.h"
#include "HostFunctions/ListArguments.h"
#include "Lua/Lua.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QSize>

namespace Ostrel::Lua {

namespace Args = HostArguments;
namespace Lists = HostFunctions::ListArguments;

namespace {

// A count of 10000 from the scripts means RDM is off on the port.
constexpr int kRdmOff = 10000;

// Arguments: list name, view, port number. The name is not needed: the
// view's handle alone says which list it is in.
struct PortArguments {
    UI::DMXPortView* view = nullptr;
    // Null also when the number is not one of the view's ports.
    UI::DMXPort* port = nullptr;
};

PortArguments portArguments(lua_State* L)
{
    PortArguments arguments;
    arguments.view = Lists::portViewOfAnyList(L, 2);
    if (!arguments.view)
        return arguments;
    const int number = Args::integer(L, 3);
    const QList<UI::DMXPort*> ports = arguments.view->getDMXPorts();
    if (number >= 1 && number <= ports.size())
        arguments.port = ports.at(number - 1);
    return arguments;
}

// The port setters that answer: true once the view is live, whether or not
// the number names a port of it; nothing when the view has gone.
template <typename Change>
int changePort(lua_State* L, Change change)
{
    const PortArguments arguments = portArguments(L);
    if (!arguments.view)
        return 0;
    if (arguments.port)
        change(arguments.port);
    lua_pushboolean(L, true);
    return 1;
}

} // namespace

int Lua::_dlgl_createPortView(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    QTreeWidgetItem* row = Lists::row(L, 2, list);
    UI::DMXPortView* view = row ? list->addGLWidget(row, 0, Args::integer(L, 3)) : nullptr;
    lua_pushlightuserdata(L, view);
    return 1;
}

int Lua::_dlgl_setPortViewSize(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    if (UI::DMXPortView* view = Lists::portView(L, 2, list))
        list->setGLWidgetSize(view, QSize(Args::integer(L, 3), Args::integer(L, 4)), Args::integer(L, 5));
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_dlgl_setPortBoxColor(lua_State* L)
{
    return changePort(L, [L](UI::DMXPort* port) { port->setBgColor(Args::colour(L, 4)); });
}

int Lua::_dlgl_setPortUni(lua_State* L)
{
    return changePort(L, [L](UI::DMXPort* port) { port->setPortUniText(Args::text(L, 4)); });
}

int Lua::_dlgl_setPortDevCount(lua_State* L)
{
    return changePort(L, [L](UI::DMXPort* port) {
        const int count = Args::integer(L, 4);
        port->setRDMStatus(count != kRdmOff);
        port->setDevCountText(count == kRdmOff || count == 0 ? QStringLiteral("-") : QString::number(count));
    });
}

int Lua::_dlgl_setDir(lua_State* L)
{
    if (UI::DMXPort* port = portArguments(L).port)
        port->setDir(Args::flag(L, 4));
    return 0;
}

int Lua::_dlgl_setDirHighlight(lua_State* L)
{
    if (UI::DMXPort* port = portArguments(L).port)
        port->setDirHighLight(Args::flag(L, 4));
    return 0;
}

int Lua::_dlgl_setAddress(lua_State* L)
{
    if (UI::DMXPort* port = portArguments(L).port)
        port->setDMXAddr(Args::integer(L, 4));
    return 0;
}

} // namespace Ostrel::Lua
