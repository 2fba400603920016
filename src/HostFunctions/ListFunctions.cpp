// The _ml_ host functions: a script builds and dresses the rows of a list
// widget that the host knows by name. Each one converts its arguments, looks
// the list up and calls the list's item operation; none raises a Lua error
// or logs. A name that matches no list, or a row that is not a row of that
// list right now, gives the function's empty result and changes nothing.

#include "Lua/HostArguments.h"
#include "HostFunctions/ListArguments.h"
#include "Lua/Lua.h"
#include "UI/ModularList/UIModularList.h"

#include <QTreeWidgetItem>

namespace Ostrel::Lua {

namespace Args = HostArguments;
namespace Lists = HostFunctions::ListArguments;

namespace {

// Arguments: name, row, column, ... — the common head of the cell functions.
struct Cell {
    UI::UIModularList* list = nullptr;
    QTreeWidgetItem* row = nullptr;
    int column = 0;
};

Cell cellArguments(lua_State* L)
{
    Cell cell;
    cell.list = Lists::list(L, 1);
    cell.row = Lists::row(L, 2, cell.list);
    cell.column = Args::integer(L, 3);
    return cell;
}

// The cell setters that answer whether they changed anything: `change`
// runs only when the row is a row of the named list now.
template <typename Change>
int changeCell(lua_State* L, Change change)
{
    const Cell cell = cellArguments(L);
    if (cell.row)
        change(cell);
    lua_pushboolean(L, cell.row != nullptr);
    return 1;
}

// A parent row argument: nil stands for the top level; anything else must
// be a row of the list now. False when a parent was given but is no row, so
// a stale handle never turns into a top-level row by accident.
bool parentArgument(lua_State* L, int index, const UI::UIModularList* list, QTreeWidgetItem*& parent)
{
    parent = nullptr;
    if (Args::isNone(L, index))
        return true;
    parent = Lists::row(L, index, list);
    return parent != nullptr;
}

QVariantMap cellMap(const QTreeWidgetItem* row, int column)
{
    return row->data(column, Qt::UserRole).toMap();
}

} // namespace

int Lua::_ml_setColumnCount(lua_State* L)
{
    if (UI::UIModularList* list = Lists::list(L, 1))
        list->setColumnCount(Args::integer(L, 2));
    return 0;
}

int Lua::_ml_getColumnCount(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, list->getColumnCount());
    return 1;
}

int Lua::_ml_setColumnSize(lua_State* L)
{
    if (UI::UIModularList* list = Lists::list(L, 1))
        list->setColumnSize(Args::integer(L, 2), Args::integer(L, 3));
    return 0;
}

int Lua::_ml_getItemCount(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    QTreeWidgetItem* row = nullptr;
    if (!list || !parentArgument(L, 2, list, row)) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, list->getItemCount(row));
    return 1;
}

int Lua::_ml_setItemHeight(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (QTreeWidgetItem* row = Lists::row(L, 2, list))
        list->setItemHeight(row, Args::integer(L, 3));
    return 0;
}

int Lua::_ml_createItem(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    QTreeWidgetItem* parent = nullptr;
    if (!list || !parentArgument(L, 2, list, parent)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlightuserdata(L, list->createItem(parent));
    return 1;
}

int Lua::_ml_createItem_cv(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    QTreeWidgetItem* parent = nullptr;
    if (!list || !parentArgument(L, 2, list, parent)) {
        lua_pushnil(L);
        return 1;
    }
    QTreeWidgetItem* row = list->createItem(parent);
    // Without a node the row stays a plain row: a node row without a node
    // would offer node actions that have nothing to act on.
    if (void* node = Args::handle(L, 3)) {
        QVariantMap map = cellMap(row, 0);
        map.insert(QStringLiteral("corvane_device"), quint64(quintptr(node)));
        row->setData(0, Qt::UserRole, map);
    }
    lua_pushlightuserdata(L, row);
    return 1;
}

int Lua::_ml_deleteItem(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    QTreeWidgetItem* row = Lists::row(L, 2, list);
    lua_pushboolean(L, list && row && list->deleteItem(row));
    return 1;
}

int Lua::_ml_setItemColumnText(lua_State* L)
{
    return changeCell(L, [L](const Cell& cell) { cell.list->setItemColumnText(cell.row, cell.column, Args::text(L, 4)); });
}

int Lua::_ml_getItemColumnText(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (!cell.list) {
        lua_pushnil(L);
        return 1;
    }
    Args::pushText(L, cell.row ? cell.list->getItemColumnText(cell.row, cell.column) : QString());
    return 1;
}

int Lua::_ml_setItemColumnTextColor(lua_State* L)
{
    return changeCell(L, [L](const Cell& cell) { cell.list->setItemColumnTextColor(cell.row, cell.column, Args::colour(L, 4)); });
}

int Lua::_ml_setItemColumnTextBackgroundColor(lua_State* L)
{
    return changeCell(L, [L](const Cell& cell) {
        const int red = Args::integer(L, 4);
        const int green = Args::integer(L, 5);
        const int blue = Args::integer(L, 6);
        QVariantMap map = cellMap(cell.row, cell.column);

        if (red == 255 && green == 255 && blue == 255) {
            // White hands the cell back to the delegate's standard look.
            if (map.contains(QStringLiteral("customColor"))) {
                map.remove(QStringLiteral("customColor"));
                cell.row->setData(cell.column, Qt::UserRole, map);
            }
            return;
        }

        const QColor colour = Args::colour(L, 4);
        if (map.contains(QStringLiteral("customColor"))) {
            map.insert(QStringLiteral("bgC2"), colour);
        } else {
            // A cell that was not custom painted gets a map of its own that
            // holds only the colour; every earlier key goes.
            map = QVariantMap();
            map.insert(QStringLiteral("borderC"), colour);
            map.insert(QStringLiteral("bgC2"), colour);
            map.insert(QStringLiteral("customColor"), true);
        }
        cell.row->setData(cell.column, Qt::UserRole, map);
    });
}

int Lua::_ml_setItemColumnTextStyle(lua_State* L)
{
    return changeCell(L, [L](const Cell& cell) { cell.list->setItemColumnTextStyle(cell.row, cell.column, Args::integer(L, 4)); });
}

int Lua::_ml_setItemIcon(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (cell.row)
        cell.list->setItemIcon(cell.row, cell.column, Args::text(L, 4));
    return 0;
}

int Lua::_ml_setItemIconSize(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (cell.row)
        cell.list->setItemIconSize(cell.row, cell.column, Args::integer(L, 4), Args::integer(L, 5));
    return 0;
}

int Lua::_ml_setItemData(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (!cell.row)
        return 0;
    const int type = lua_type(L, 5);
    // Numbers arrive as text, so every key reaches the string form's special
    // handling; nil, booleans and tables store nothing.
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        cell.list->setItemData(cell.row, cell.column, Args::text(L, 4), Args::text(L, 5));
    return 0;
}

int Lua::_ml_setItemTextAlignment(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (cell.row)
        cell.list->setItemTextAlignment(cell.row, cell.column, Args::integer(L, 4));
    return 0;
}

int Lua::_ml_isExpanded(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (!list) {
        lua_pushnil(L);
        return 1;
    }
    QTreeWidgetItem* row = Lists::row(L, 2, list);
    lua_pushboolean(L, row && row->isExpanded());
    return 1;
}

int Lua::_ml_setItemSelected(lua_State* L)
{
    UI::UIModularList* list = Lists::list(L, 1);
    if (QTreeWidgetItem* row = Lists::row(L, 2, list))
        row->setSelected(Args::flag(L, 3));
    return 0;
}

int Lua::_ml_expand(lua_State* L)
{
    if (QTreeWidgetItem* row = Lists::rowOfAnyList(L, 1))
        row->setExpanded(true);
    return 0;
}

int Lua::_ml_setHidden(lua_State* L)
{
    if (QTreeWidgetItem* row = Lists::rowOfAnyList(L, 1))
        row->setHidden(Args::flag(L, 2));
    return 0;
}

int Lua::_ml_setColumnImage(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (!cell.list) {
        lua_pushnil(L);
        return 1;
    }
    if (cell.row)
        cell.list->setColumnImage(cell.row, cell.column, Args::text(L, 4));
    lua_pushboolean(L, true);
    return 1;
}

int Lua::_ml_setColumnImageColor(lua_State* L)
{
    const Cell cell = cellArguments(L);
    if (!cell.list) {
        lua_pushnil(L);
        return 1;
    }
    if (cell.row)
        cell.list->setColumnImage(cell.row, cell.column, Args::text(L, 4), Args::colour(L, 5));
    lua_pushboolean(L, true);
    return 1;
}

} // namespace Ostrel::Lua
