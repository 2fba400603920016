/*
 * Runs a Lua script in a state of its own, with in-memory fakes behind the host functions, so a
 * test can read what the script did to lists, rows, cells and port views. The constructor binds
 * the entries of one table to a single dispatcher, which records the call and then runs its stub.
 * The script holds fakes as light userdata while the bench owns them and recycles freed rows and
 * views instead of deleting them. Failures in loadScript and call gather in boxes, beside the
 * script's own message boxes. Lists must be registered and the script loaded before its functions
 * are called; startDeviceList does both.
 */
#include "ScriptBench.h"

#include "Resource/ResourceBundle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <lua.hpp>

#include <cstring>

namespace Ostrel::Test {

namespace {

// Carriage returns are dropped so that a script stored with CRLF line ends reads the same as one
// with LF. An empty file and one that cannot be opened both give an empty result; include and
// readString check isFile first to tell them apart.
QByteArray resourceText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = f.readAll();
    text.replace("\r", "");
    return text;
}

// Makes a copy of a Lua value that outlives the call, for the call record. It leaves the stack as
// it found it, so dispatch can walk the arguments by index.
QVariant toVariant(lua_State* L, int index, int depth = 0)
{
    // The table branch pushes elements, which would shift a relative index; the recursion passes
    // -1, so the index is fixed first.
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return {};
    case LUA_TBOOLEAN:
        return bool(lua_toboolean(L, index));
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return qlonglong(lua_tointeger(L, index));
        return lua_tonumber(L, index);
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return QString::fromUtf8(s, int(n));
    }
    case LUA_TTABLE: {
        QVariantList list;
        // Stops a table that contains itself from recursing without end. The outermost table is
        // depth 0, so tables down to depth 4 are expanded and one at depth 5 is recorded as an
        // empty list.
        if (depth > 4)
            return list;
        // Only the sequence part is copied: { 7, 8, x = 9 } is recorded as the list 7, 8.
        const lua_Integer n = lua_Integer(lua_rawlen(L, index));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            list << toVariant(L, -1, depth + 1);
            lua_pop(L, 1);
        }
        return list;
    }
    case LUA_TLIGHTUSERDATA:
        // Handles are recorded as plain numbers, so a test compares them with quintptr of the
        // fake's pointer.
        return QVariant::fromValue(quintptr(lua_touserdata(L, index)));
    default:
        // A value of another type leaves only its type name, for example "<function>" for a
        // callback.
        return QStringLiteral("<%1>").arg(QString::fromUtf8(luaL_typename(L, index)));
    }
}

// Reads an argument as a C string: the text ends at the first zero byte even if the Lua string
// goes on. A number is accepted, and lua_tolstring then turns the stack slot itself into a string,
// so code that needs the original type must ask for it before calling this. Other types give an
// empty string.
QString textArg(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        return {};
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return QString::fromUtf8(s, int(strnlen(s, n)));
}

// Follows Lua's own conversion: 3.0 and "12" are taken as 3 and 12, while 1.5, nil or a missing
// argument gives 0.
int intArg(lua_State* L, int index)
{
    int ok = 0;
    const lua_Integer v = lua_tointegerx(L, index, &ok);
    return ok ? int(v) : 0;
}

// Only light userdata counts as a handle; nil or a missing argument becomes a null pointer. The
// type T is not checked, so a stub has to name the type that was pushed for that argument.
template <typename T>
T* handleArg(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return static_cast<T*>(lua_touserdata(L, index));
}

// Gives a script a configuration value: text as a string, bytes as a table of numbers counted from
// 1, and other types as an integer through toInt, which yields 0 where there is no conversion.
void pushValue(lua_State* L, const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::QString:
        lua_pushstring(L, v.toString().toUtf8().constData());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        lua_createtable(L, bytes.size(), 0);
        for (int i = 0; i < bytes.size(); ++i) {
            // char may be signed; without the cast a byte of 0xFF could reach the script as -1
            // instead of 255.
            lua_pushinteger(L, quint8(bytes.at(i)));
            lua_rawseti(L, -2, i + 1);
        }
        break;
    }
    default:
        lua_pushinteger(L, v.toInt());
        break;
    }
}

// Reads three arguments in a row from first; a missing component reads as 0.
QColor colourArgs(lua_State* L, int first)
{
    return QColor(intArg(L, first), intArg(L, first + 1), intArg(L, first + 2));
}

} // namespace

// The host functions as the script sees them. Each stub takes its arguments from the Lua stack and
// returns how many results it pushed. The state it changes lives in the bench or in the fakes, not
// here.
struct HostStubs {
    using Fn = int (*)(ScriptBench&, lua_State*);
    struct Entry {
        const char* name;
        Fn fn;
    };

    static ScriptBench& bench(lua_State* L)
    {
        return *static_cast<ScriptBench*>(lua_touserdata(L, lua_upvalueindex(1)));
    }

    // The one C function behind the registered names; upvalue 1 is the bench and upvalue 2 the
    // table entry. The arguments are recorded before the stub runs, because a stub may push onto
    // the stack, convert an argument in place or call back into the script. A nested call is
    // therefore listed after the call that caused it.
    static int dispatch(lua_State* L)
    {
        ScriptBench& b = bench(L);
        const auto* entry = static_cast<const Entry*>(lua_touserdata(L, lua_upvalueindex(2)));
        HostCall call { QString::fromLatin1(entry->name), {} };
        for (int i = 1; i <= lua_gettop(L); ++i)
            call.args << toVariant(L, i);
        b.m_calls << call;
        return entry->fn(b, L);
    }

    // An unregistered name gives null. The stubs then mostly answer nil or leave the state alone,
    // and no error is raised in the script.
    static FakeList* listArg(ScriptBench& b, lua_State* L, int index)
    {
        const QString name = textArg(L, index);
        for (auto& l : b.m_lists) {
            if (l->name == name)
                return l.get();
        }
        return nullptr;
    }

    // Covers the shared argument order of list name, row handle and column. listOut lets a caller
    // tell an unknown list from a missing row, since both give a null cell.
    static FakeCell* cellArgs(ScriptBench& b, lua_State* L, FakeList** listOut = nullptr)
    {
        FakeList* list = listArg(b, L, 1);
        FakeRow* row = handleArg<FakeRow>(L, 2);
        if (listOut)
            *listOut = list;
        if (!list || !row)
            return nullptr;
        return &row->cells[intArg(L, 3)];
    }

    // ---- core ----
    static int getSystemTime(ScriptBench&, lua_State* L)
    {
        lua_pushstring(L, QDateTime::currentDateTime().toString(Qt::TextDate).toUtf8().constData());
        return 1;
    }
    // Loads a module at most once per state, with a global named after the module as the mark. The
    // name is the last argument on the stack. A missing file returns false and leaves no mark, so
    // a later include tries again.
    static int include(ScriptBench& b, lua_State* L)
    {
        const QString name = textArg(L, lua_gettop(L));
        const QByteArray guard = "__MODULE_LOADED_" + name.toUtf8();
        lua_getglobal(L, guard.constData());
        const bool loaded = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (loaded) {
            lua_pushboolean(L, 1);
            return 1;
        }
        const QString path = QStringLiteral(":/scripts/") + name + QStringLiteral(".lua");
        if (!QFileInfo(path).isFile()) {
            b.boxes << QStringLiteral("Failed to load module %1").arg(name);
            lua_pushboolean(L, 0);
            return 1;
        }
        const QByteArray text = resourceText(path);
        int status = luaL_loadbuffer(L, text.constData(), size_t(text.size()), ("=" + name).toUtf8().constData());
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 0, 0);
        // A module that fails to compile or run is reported in boxes, yet it is still marked as
        // loaded and true is returned. The script carries on, and a second include does not run
        // the module again.
        if (status != LUA_OK) {
            b.boxes << QStringLiteral("Lua error in %1 - \n%2").arg(name, textArg(L, -1));
            lua_pop(L, 1);
        }
        lua_pushboolean(L, 1);
        lua_setglobal(L, guard.constData());
        lua_pushboolean(L, 1);
        return 1;
    }
    static int print(ScriptBench& b, lua_State* L)
    {
        b.printed << textArg(L, lua_gettop(L));
        return 0;
    }
    static int error(ScriptBench& b, lua_State* L)
    {
        b.errors << textArg(L, lua_gettop(L));
        return 0;
    }
    // Only the second argument goes to boxes; the others can still be read from the recorded call.
    static int msgbox(ScriptBench& b, lua_State* L)
    {
        b.boxes << textArg(L, 2);
        return 0;
    }
    static int readString(ScriptBench&, lua_State* L)
    {
        const QString path = QStringLiteral(":/scripts/") + textArg(L, lua_gettop(L));
        if (!QFileInfo(path).isFile()) {
            lua_pushnil(L);
            return 1;
        }
        const QByteArray text = resourceText(path);
        // Pushed with its length, so zero bytes inside the file survive, unlike text that passes
        // through textArg.
        lua_pushlstring(L, text.constData(), size_t(text.size()));
        return 1;
    }
    // The names come sorted and counted from 1. A folder that does not exist gives an empty table,
    // not nil, so the script can loop over the result without a check.
    static int getFiles(ScriptBench&, lua_State* L)
    {
        const QDir dir(QStringLiteral(":/scripts/") + textArg(L, lua_gettop(L)));
        const QStringList files = dir.exists() ? dir.entryList(QDir::Files, QDir::Name) : QStringList();
        lua_createtable(L, files.size(), 0);
        for (int i = 0; i < files.size(); ++i) {
            lua_pushstring(L, files.at(i).toUtf8().constData());
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }
    static int fileExists(ScriptBench&, lua_State* L)
    {
        lua_pushboolean(L, QFileInfo(QStringLiteral(":/scripts/") + textArg(L, lua_gettop(L))).isFile());
        return 1;
    }
    static int folderExists(ScriptBench&, lua_State* L)
    {
        lua_pushboolean(L, QFileInfo(QStringLiteral(":/scripts/") + textArg(L, lua_gettop(L))).isDir());
        return 1;
    }

    // ---- node-family engine ----
    static void pushConfig(lua_State* L, FakeNode* node)
    {
        // The script gets a fresh table on each call. Writing to it does not change the node;
        // changes go through cvGetUpdateField or cvSetPorts.
        lua_createtable(L, 0, node->config.size());
        for (auto it = node->config.cbegin(); it != node->config.cend(); ++it) {
            pushValue(L, it.value());
            lua_setfield(L, -2, it.key().toUtf8().constData());
        }
    }
    static int cvGetDeviceCount(ScriptBench& b, lua_State* L)
    {
        lua_pushinteger(L, lua_Integer(b.m_nodes.size()));
        return 1;
    }
    static int cvGetDeviceByID(ScriptBench& b, lua_State* L)
    {
        // The ID is the node's position in the order of addNode, counted from 0. With two nodes, 0
        // and 1 are valid and 2 gives nil.
        const auto i = lua_Integer(lua_tonumber(L, lua_gettop(L)));
        if (i < 0 || i >= lua_Integer(b.m_nodes.size())) {
            lua_pushnil(L);
            return 1;
        }
        pushConfig(L, b.m_nodes[size_t(i)].get());
        return 1;
    }
    static int cvGetDeviceByPointer(ScriptBench&, lua_State* L)
    {
        FakeNode* node = handleArg<FakeNode>(L, 1);
        if (!node) {
            lua_pushnil(L);
            return 1;
        }
        pushConfig(L, node);
        return 1;
    }
    // nil stands both for a null handle and for a field the configuration lacks, so a script can
    // probe for a field.
    static int cvGetDeviceByPointerProp(ScriptBench&, lua_State* L)
    {
        FakeNode* node = handleArg<FakeNode>(L, 1);
        const QString name = textArg(L, 2);
        if (!node || !node->config.contains(name)) {
            lua_pushnil(L);
            return 1;
        }
        pushValue(L, node->config.value(name));
        return 1;
    }
    static int cvSetPorts(ScriptBench&, lua_State* L)
    {
        // Changes the stored value quietly: unlike cvGetUpdateField, it counts no configuration
        // write and sends no event.
        if (FakeNode* node = handleArg<FakeNode>(L, 1))
            node->config.insert(QStringLiteral("PORT_COUNT"), intArg(L, 2));
        return 0;
    }
    // The call can still be checked through calls(), since dispatch records it before it gets
    // here.
    static int nothing(ScriptBench&, lua_State*) { return 0; }
    // Stores the field, sends the configuration and, like the engine,
    // announces the change before returning.
    static int cvGetUpdateField(ScriptBench& b, lua_State* L)
    {
        FakeNode* node = handleArg<FakeNode>(L, 1);
        const QString name = textArg(L, 2);
        if (!node || name.isEmpty())
            return 0;
        // The Lua type decides how the value is kept: a table becomes bytes and an integer stays
        // an int. A value of another type, such as a boolean, leaves the field as it was, but the
        // write is still counted and announced.
        switch (lua_type(L, 3)) {
        case LUA_TTABLE: {
            QByteArray bytes;
            const lua_Integer n = lua_Integer(lua_rawlen(L, 3));
            for (lua_Integer i = 1; i <= n; ++i) {
                lua_rawgeti(L, 3, i);
                // The mask keeps the low eight bits: 256 is stored as 0 and -1 as 255.
                bytes.append(char(intArg(L, -1) & 0xFF));
                lua_pop(L, 1);
            }
            node->config.insert(name, bytes);
            break;
        }
        case LUA_TNUMBER:
            // A float is kept as its text, so 1.5 is stored as "1.5" and the script reads back a
            // string, not a number.
            if (lua_isinteger(L, 3))
                node->config.insert(name, int(lua_tointeger(L, 3)));
            else
                node->config.insert(name, textArg(L, 3));
            break;
        case LUA_TSTRING:
            node->config.insert(name, textArg(L, 3));
            break;
        default:
            break;
        }
        ++b.configWrites;
        // The handler runs nested inside the script's own call, with the new value already stored,
        // so it can read the field back. A script that changes a field must therefore expect its
        // EventHandler to run before the call returns.
        lua_getglobal(L, "EventHandler");
        lua_pushstring(L, "_cv_deviceConfigChanged");
        lua_pushlightuserdata(L, node);
        // An error in the handler ends here as a box; the script that made the change carries on
        // as if the event had gone well.
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
            b.boxes << QStringLiteral("execute error\n%1").arg(textArg(L, -1));
            lua_pop(L, 1);
        }
        return 0;
    }
    static int anGetDeviceCount(ScriptBench&, lua_State* L)
    {
        lua_pushinteger(L, 0);
        return 1;
    }
    static int emptyTable(ScriptBench&, lua_State* L)
    {
        lua_newtable(L);
        return 1;
    }
    static int netIsInterfaceUp(ScriptBench& b, lua_State* L)
    {
        lua_pushboolean(L, b.upInterfaces.contains(textArg(L, 1)));
        return 1;
    }
    // Gives nothing back unless the first argument is a handle and the third a table. Otherwise
    // the last argument is returned unchanged, which with exactly three arguments is that same
    // table.
    static int rdmGetSet(ScriptBench&, lua_State* L)
    {
        if (!handleArg<void>(L, 1) || lua_type(L, 3) != LUA_TTABLE)
            return 0;
        lua_pushvalue(L, lua_gettop(L));
        return 1;
    }
    // After 255 the counter goes on with 1, not 0. It is pushed as a Lua float, so math.type of
    // the result is "float".
    static int incU16(ScriptBench& b, lua_State* L)
    {
        b.m_counter = b.m_counter == 255 ? 1 : b.m_counter + 1;
        lua_pushnumber(L, b.m_counter);
        return 1;
    }

    // ---- lists ----
    static int mlSetColumnCount(ScriptBench& b, lua_State* L)
    {
        if (FakeList* l = listArg(b, L, 1))
            l->columnCount = intArg(L, 2);
        return 0;
    }
    static int mlGetColumnCount(ScriptBench& b, lua_State* L)
    {
        FakeList* l = listArg(b, L, 1);
        if (!l) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, l->columnCount);
        return 1;
    }
    // Since a size for a column beyond the count is dropped, a script has to set the column count
    // first. With a count of 3, columns 0 to 2 keep their sizes.
    static int mlSetColumnSize(ScriptBench& b, lua_State* L)
    {
        FakeList* l = listArg(b, L, 1);
        // A header section exists only for columns the list has.
        if (l && intArg(L, 2) < l->columnCount)
            l->columnSizes.insert(intArg(L, 2), intArg(L, 3));
        return 0;
    }
    static int mlGetItemCount(ScriptBench& b, lua_State* L)
    {
        FakeList* l = listArg(b, L, 1);
        FakeRow* row = handleArg<FakeRow>(L, 2);
        // Without a row the top-level rows are counted, with one its direct children; rows further
        // down are not included.
        lua_pushinteger(L, !l ? 0 : row ? row->children.size() : l->topLevel.size());
        return 1;
    }
    static int mlSetItemHeight(ScriptBench& b, lua_State* L)
    {
        FakeRow* row = handleArg<FakeRow>(L, 2);
        if (listArg(b, L, 1) && row)
            row->height = intArg(L, 3);
        return 0;
    }
    // A missing or nil parent makes a top-level row. The returned handle is the row's address,
    // which the other list stubs take as their second argument.
    static int mlCreateItem(ScriptBench& b, lua_State* L)
    {
        FakeList* l = listArg(b, L, 1);
        if (!l) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlightuserdata(L, b.newRow(l, handleArg<FakeRow>(L, 2)));
        return 1;
    }
    static int mlCreateItemCv(ScriptBench& b, lua_State* L)
    {
        FakeList* l = listArg(b, L, 1);
        if (!l) {
            lua_pushnil(L);
            return 1;
        }
        FakeRow* row = b.newRow(l, handleArg<FakeRow>(L, 2));
        row->node = handleArg<FakeNode>(L, 3);
        // The node is kept twice: in row->node, which headerRowOf compares, and in the data of
        // column 0 under this key.
        row->cells[0].data.insert(QStringLiteral("corvane_device"), quintptr(row->node));
        lua_pushlightuserdata(L, row);
        return 1;
    }
    static int mlDeleteItem(ScriptBench& b, lua_State* L)
    {
        FakeRow* row = handleArg<FakeRow>(L, 2);
        if (!listArg(b, L, 1) || !row) {
            lua_pushboolean(L, 0);
            return 1;
        }
        // The row and its children go back to the pool, and a later create call may hand out the
        // same address. A handle the script kept can then name a different row.
        b.freeRow(row);
        lua_pushboolean(L, 1);
        return 1;
    }
    static int mlSetItemColumnText(ScriptBench& b, lua_State* L)
    {
        FakeCell* cell = cellArgs(b, L);
        if (cell)
            cell->text = textArg(L, 4);
        lua_pushboolean(L, cell != nullptr);
        return 1;
    }
    // An unknown list gives nil, while a known list without a row gives an empty string; that is
    // why the list is fetched through listOut.
    static int mlGetItemColumnText(ScriptBench& b, lua_State* L)
    {
        FakeList* l = nullptr;
        FakeCell* cell = cellArgs(b, L, &l);
        if (!l) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushstring(L, cell ? cell->text.toUtf8().constData() : "");
        return 1;
    }
    static int mlSetItemColumnTextColor(ScriptBench& b, lua_State* L)
    {
        FakeCell* cell = cellArgs(b, L);
        if (cell)
            cell->textColor = colourArgs(L, 4);
        lua_pushboolean(L, cell != nullptr);
        return 1;
    }
    // The colour is not stored in the cell; a test finds it in the arguments of the recorded call.
    static int mlSetItemColumnTextBackgroundColor(ScriptBench& b, lua_State* L)
    {
        FakeCell* cell = cellArgs(b, L);
        lua_pushboolean(L, cell != nullptr);
        return 1;
    }
    static int mlSetItemColumnTextStyle(ScriptBench& b, lua_State* L)
    {
        FakeCell* cell = cellArgs(b, L);
        if (cell)
            cell->style = intArg(L, 4);
        lua_pushboolean(L, cell != nullptr);
        return 1;
    }
    static int mlSetItemIcon(ScriptBench& b, lua_State* L)
    {
        // The text "null" is how a script takes an icon away; it is stored as an empty name.
        if (FakeCell* cell = cellArgs(b, L))
            cell->icon = textArg(L, 4) == QLatin1String("null") ? QString() : textArg(L, 4);
        return 0;
    }
    // Values are kept as text, so a number 7 is stored as "7"; types other than string and number
    // are ignored. The key "edit_field" is special: with the value "button" only is_button is set
    // and the key itself is not stored, while another value is stored and also marks the cell as
    // editable through canEdit.
    static int mlSetItemData(ScriptBench& b, lua_State* L)
    {
        FakeCell* cell = cellArgs(b, L);
        const int t = lua_type(L, 5);
        if (!cell || (t != LUA_TSTRING && t != LUA_TNUMBER))
            return 0;
        const QString key = textArg(L, 4);
        const QString value = textArg(L, 5);
        if (key == QLatin1String("edit_field") && value == QLatin1String("button")) {
            cell->data.insert(QStringLiteral("is_button"), true);
        } else {
            if (key == QLatin1String("edit_field"))
                cell->data.insert(QStringLiteral("canEdit"), true);
            cell->data.insert(key, value);
        }
        return 0;
    }
    static int mlSetItemTextAlignment(ScriptBench& b, lua_State* L)
    {
        if (FakeCell* cell = cellArgs(b, L))
            cell->alignment = intArg(L, 4);
        return 0;
    }
    // nil means the list is unknown; false means the row is collapsed or no row was given.
    static int mlIsExpanded(ScriptBench& b, lua_State* L)
    {
        if (!listArg(b, L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        FakeRow* row = handleArg<FakeRow>(L, 2);
        lua_pushboolean(L, row && row->expanded);
        return 1;
    }
    // The row is the first argument here and in mlSetHidden, where the other list calls have the
    // list name.
    static int mlExpand(ScriptBench&, lua_State* L)
    {
        if (FakeRow* row = handleArg<FakeRow>(L, 1))
            row->expanded = true;
        return 0;
    }
    static int mlSetHidden(ScriptBench&, lua_State* L)
    {
        if (FakeRow* row = handleArg<FakeRow>(L, 1))
            row->hidden = lua_toboolean(L, 2);
        return 0;
    }
    // Setting a plain image resets the tint to an invalid colour, so a cell tinted earlier by
    // mlSetColumnImageColor reads as untinted again. The result is true for a known list even if
    // there was no row to change.
    static int mlSetColumnImage(ScriptBench& b, lua_State* L)
    {
        if (!listArg(b, L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        if (FakeCell* cell = cellArgs(b, L)) {
            cell->image = textArg(L, 4);
            cell->imageTint = QColor();
        }
        lua_pushboolean(L, 1);
        return 1;
    }
    static int mlSetColumnImageColor(ScriptBench& b, lua_State* L)
    {
        if (!listArg(b, L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        if (FakeCell* cell = cellArgs(b, L)) {
            cell->image = textArg(L, 4);
            cell->imageTint = colourArgs(L, 5);
        }
        lua_pushboolean(L, 1);
        return 1;
    }

    // ---- port views ----
    static FakePort* portArgs(lua_State* L)
    {
        // Ports count from 1 in the script and from 0 in the vector: on a view with 4 ports, port
        // 1 is ports[0], and 0 or 5 gives null. The setters below then change nothing.
        auto* view = handleArg<FakePortView>(L, 2);
        const int port = intArg(L, 3);
        if (!view || port < 1 || port > view->ports.size())
            return nullptr;
        return &view->ports[port - 1];
    }
    static int dlglCreatePortView(ScriptBench& b, lua_State* L)
    {
        if (!listArg(b, L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        FakeRow* row = handleArg<FakeRow>(L, 2);
        // Without a row the script gets a null light userdata, which is not nil and counts as true
        // in a Lua condition. Handed back to the stubs, it reads as a null handle.
        lua_pushlightuserdata(L, row ? b.newPortView(row, intArg(L, 3)) : nullptr);
        return 1;
    }
    static int dlglSetPortViewSize(ScriptBench& b, lua_State* L)
    {
        if (!listArg(b, L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        if (auto* view = handleArg<FakePortView>(L, 2)) {
            view->width = intArg(L, 3);
            view->height = intArg(L, 4);
        }
        lua_pushboolean(L, 1);
        return 1;
    }
    static int dlglSetPortBoxColor(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L))
            p->colour = colourArgs(L, 4);
        lua_pushboolean(L, 1);
        return 1;
    }
    static int dlglSetPortUni(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L))
            p->universe = textArg(L, 4);
        lua_pushboolean(L, 1);
        return 1;
    }
    // A count of 10000 is stored like the others but clears the port's rdm flag; other counts, 0
    // included, set it.
    static int dlglSetPortDevCount(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L)) {
            p->devCount = intArg(L, 4);
            p->rdm = p->devCount != 10000;
        }
        lua_pushboolean(L, 1);
        return 1;
    }
    // Lua's truth rules apply: false, nil and a missing argument give false, while the number 0
    // gives true. The same goes for the highlight below.
    static int dlglSetDir(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L))
            p->input = lua_toboolean(L, 4);
        return 0;
    }
    static int dlglSetDirHighlight(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L))
            p->highlight = lua_toboolean(L, 4);
        return 0;
    }
    static int dlglSetAddress(ScriptBench&, lua_State* L)
    {
        if (FakePort* p = portArgs(L))
            p->address = intArg(L, 4);
        return 0;
    }

    // The host's registration order.
    static const Entry kEntries[];
    static const int kEntryCount;
};

// Maps the names the script calls to their stubs. The closures hold pointers to these entries, so
// the table must stay in static storage. A new host function needs its line here, or the script
// finds nil under that name.
const HostStubs::Entry HostStubs::kEntries[] = {
    { "GetSystemTime", &HostStubs::getSystemTime },
    { "include", &HostStubs::include },
    { "_print", &HostStubs::print },
    { "_error", &HostStubs::error },
    { "_msgbox", &HostStubs::msgbox },
    { "_readString", &HostStubs::readString },
    { "_getFiles", &HostStubs::getFiles },
    { "_fileExists", &HostStubs::fileExists },
    { "_folderExists", &HostStubs::folderExists },
    { "_cv_getDeviceCount", &HostStubs::cvGetDeviceCount },
    { "_cv_getDeviceByID", &HostStubs::cvGetDeviceByID },
    { "_cv_getDeviceByPointer", &HostStubs::cvGetDeviceByPointer },
    { "_cv_getDeviceByPointer_prop", &HostStubs::cvGetDeviceByPointerProp },
    { "_cv_setPorts", &HostStubs::cvSetPorts },
    { "_cv_sendIdentify", &HostStubs::nothing },
    { "_cv_getUpdateField", &HostStubs::cvGetUpdateField },
    { "_an_getDeviceCount", &HostStubs::anGetDeviceCount },
    { "_an_getDeviceByPointer", &HostStubs::emptyTable },
    { "_ml_setColumnCount", &HostStubs::mlSetColumnCount },
    { "_ml_getColumnCount", &HostStubs::mlGetColumnCount },
    { "_ml_setColumnSize", &HostStubs::mlSetColumnSize },
    { "_ml_getItemCount", &HostStubs::mlGetItemCount },
    { "_ml_setItemHeight", &HostStubs::mlSetItemHeight },
    { "_ml_createItem", &HostStubs::mlCreateItem },
    { "_ml_createItem_cv", &HostStubs::mlCreateItemCv },
    { "_ml_deleteItem", &HostStubs::mlDeleteItem },
    { "_ml_setItemColumnText", &HostStubs::mlSetItemColumnText },
    { "_ml_getItemColumnText", &HostStubs::mlGetItemColumnText },
    { "_ml_setItemColumnTextColor", &HostStubs::mlSetItemColumnTextColor },
    { "_ml_setItemColumnTextBackgroundColor", &HostStubs::mlSetItemColumnTextBackgroundColor },
    { "_ml_setItemColumnTextStyle", &HostStubs::mlSetItemColumnTextStyle },
    { "_ml_setItemIcon", &HostStubs::mlSetItemIcon },
    { "_ml_setItemIconSize", &HostStubs::nothing },
    { "_ml_setItemData", &HostStubs::mlSetItemData },
    { "_ml_setItemTextAlignment", &HostStubs::mlSetItemTextAlignment },
    { "_ml_isExpanded", &HostStubs::mlIsExpanded },
    { "_ml_setItemSelected", &HostStubs::nothing },
    { "_ml_expand", &HostStubs::mlExpand },
    { "_ml_setHidden", &HostStubs::mlSetHidden },
    { "_ml_setColumnImage", &HostStubs::mlSetColumnImage },
    { "_ml_setColumnImageColor", &HostStubs::mlSetColumnImageColor },
    { "_net_isInterfaceUp", &HostStubs::netIsInterfaceUp },
    { "_dlgl_createPortView", &HostStubs::dlglCreatePortView },
    { "_dlgl_setPortViewSize", &HostStubs::dlglSetPortViewSize },
    { "_dlgl_setPortBoxColor", &HostStubs::dlglSetPortBoxColor },
    { "_dlgl_setPortUni", &HostStubs::dlglSetPortUni },
    { "_dlgl_setPortDevCount", &HostStubs::dlglSetPortDevCount },
    { "_dlgl_setDir", &HostStubs::dlglSetDir },
    { "_dlgl_setDirHighlight", &HostStubs::dlglSetDirHighlight },
    { "_dlgl_setAddress", &HostStubs::dlglSetAddress },
    { "_rdm_get", &HostStubs::rdmGetSet },
    { "_rdm_set", &HostStubs::rdmGetSet },
    { "_rdm_getDeviceByPointer", &HostStubs::emptyTable },
    { "_rdm_clear_queue", &HostStubs::nothing },
    { "_inc_u16", &HostStubs::incU16 },
};
// Computed after the definition, because the class declares the array without a size and sizeof
// cannot be used on it there.
const int HostStubs::kEntryCount = int(sizeof(kEntries) / sizeof(kEntries[0]));

// Builds a state that is ready to load the script. scriptName comes without its extension:
// "main_deviceList" sets __scriptname to "main_deviceList.lua". The closures keep this pointer, so
// the bench must stay at the same address while the state lives.
ScriptBench::ScriptBench(const QString& scriptName)
    : m_scriptName(scriptName)
{
    Resource::registerBundle();
    m_L = luaL_newstate();
    const QByteArray fullName = (scriptName + QStringLiteral(".lua")).toUtf8();
    lua_pushstring(m_L, fullName.constData());
    lua_setglobal(m_L, "__scriptname");
    lua_pushstring(m_L, "Varnick Kestin");
    lua_setglobal(m_L, "__product");
    luaL_openlibs(m_L);
    // Has to follow luaL_openlibs, which would bring the standard print back. Scripts are left
    // with the host's _print.
    lua_pushnil(m_L);
    lua_setglobal(m_L, "print");
    for (int i = 0; i < HostStubs::kEntryCount; ++i) {
        lua_pushlightuserdata(m_L, this);
        lua_pushlightuserdata(m_L, const_cast<HostStubs::Entry*>(&HostStubs::kEntries[i]));
        lua_pushcclosure(m_L, &HostStubs::dispatch, 2);
        lua_setglobal(m_L, HostStubs::kEntries[i].name);
    }
    // Comes last because include is itself one of the host functions bound above, and the module
    // may call others while it loads. Its calls are recorded as well, so calls() can list entries
    // from before the script was loaded.
    run(QStringLiteral("include(\"ostrel/kestincore\")"));
}

// The state is closed while the members still exist, so a finalizer that calls a host function
// during lua_close still finds the lists and rows.
ScriptBench::~ScriptBench()
{
    lua_close(m_L);
}

// Expects the function and its nargs arguments on top of the stack. lua_pcall removes them, and
// popping the error message leaves the stack balanced on failure too. what is put in front of the
// message.
bool ScriptBench::pcallReport(int nargs, const QString& what)
{
    if (lua_pcall(m_L, nargs, 0, 0) == LUA_OK)
        return true;
    boxes << QStringLiteral("%1: %2").arg(what, textArg(m_L, -1));
    lua_pop(m_L, 1);
    return false;
}

// Loads a file below the script folder and runs its top level, which defines the script's
// functions. An empty file is reported as missing. The "=" before the chunk name makes Lua print
// the path as it stands in error messages.
bool ScriptBench::loadScript(const QString& relativePath)
{
    const QByteArray text = resourceText(QStringLiteral(":/scripts/") + relativePath);
    if (text.isEmpty()) {
        boxes << QStringLiteral("missing %1").arg(relativePath);
        return false;
    }
    if (luaL_loadbuffer(m_L, text.constData(), size_t(text.size()), ("=" + relativePath).toUtf8().constData()) != LUA_OK) {
        boxes << QStringLiteral("loadFile error:\n%1").arg(textArg(m_L, -1));
        lua_pop(m_L, 1);
        return false;
    }
    return pcallReport(0, QStringLiteral("loadFile error"));
}

// Calls a global function and drops its results. A name that is not a function is reported in
// boxes rather than raised, so a test can read the reason after a false.
bool ScriptBench::call(const char* function, std::initializer_list<LuaArg> args)
{
    lua_getglobal(m_L, function);
    if (!lua_isfunction(m_L, -1)) {
        lua_pop(m_L, 1);
        boxes << QStringLiteral("Function not found: %1").arg(QString::fromLatin1(function));
        return false;
    }
    for (const LuaArg& a : args) {
        switch (a.kind) {
        case LuaArg::Nil:
            lua_pushnil(m_L);
            break;
        case LuaArg::Integer:
            lua_pushinteger(m_L, a.integer);
            break;
        case LuaArg::Text:
            lua_pushstring(m_L, a.text.toUtf8().constData());
            break;
        case LuaArg::Handle:
            // A null pointer goes in as null light userdata, which the script does not see as nil;
            // LuaArg::Nil is there for that.
            lua_pushlightuserdata(m_L, a.handle);
            break;
        }
    }
    return pcallReport(int(args.size()), QStringLiteral("execute error %1").arg(QString::fromLatin1(function)));
}

// Gives the first result as text by Lua's tostring rules: "1 + 1" yields "2" and an unset global
// yields "nil". Failures come back as text starting with "ERROR: " and are not added to boxes.
QString ScriptBench::eval(const QString& expression)
{
    const QByteArray code = ("return " + expression).toUtf8();
    if (luaL_loadbuffer(m_L, code.constData(), size_t(code.size()), "=eval") != LUA_OK
        || lua_pcall(m_L, 0, 1, 0) != LUA_OK) {
        const QString message = QStringLiteral("ERROR: ") + textArg(m_L, -1);
        lua_pop(m_L, 1);
        return message;
    }
    const QString result = QString::fromUtf8(luaL_tolstring(m_L, -1, nullptr));
    // luaL_tolstring pushes its string above the result, so there are two values to take off.
    lua_pop(m_L, 2);
    return result;
}

// An empty return means success. An error value without text would look the same, so it is
// replaced by the word "error".
QString ScriptBench::run(const QString& code)
{
    const QByteArray text = code.toUtf8();
    if (luaL_loadbuffer(m_L, text.constData(), size_t(text.size()), "=run") != LUA_OK
        || lua_pcall(m_L, 0, 0, 0) != LUA_OK) {
        const QString message = textArg(m_L, -1);
        lua_pop(m_L, 1);
        return message.isEmpty() ? QStringLiteral("error") : message;
    }
    return {};
}

// The lists come first, because stubs that meet an unknown list change nothing and the script's
// setup would be lost. The chain stops at the first failure: main runs only if the file loaded,
// and init only if main succeeded.
bool ScriptBench::startDeviceList()
{
    for (const char* name : { "corvaneModularList", "corvaneModularListSidePanel", "artnetDeviceList",
             "corvaneErrorPanel", "rdmConfigPanel" })
        registerList(QString::fromLatin1(name));
    return loadScript(m_scriptName + QStringLiteral(".lua"))
        && call("main", { "load_profiles:dmx_nodes|!led_nodes|!eth_switches" })
        && call("init");
}

// The script is not told about the node; a test has to send the event or call that makes it look.
// The pointer stays valid when more nodes are added, since the vector holds owning pointers and
// not the nodes themselves.
FakeNode* ScriptBench::addNode(const QMap<QString, QVariant>& config)
{
    m_nodes.push_back(std::make_unique<FakeNode>());
    m_nodes.back()->config = config;
    return m_nodes.back().get();
}

FakeList* ScriptBench::list(const QString& name)
{
    for (auto& l : m_lists) {
        if (l->name == name)
            return l.get();
    }
    return nullptr;
}

// Registering a name again does nothing, so the existing list keeps its rows and the pointers to
// it stay good.
void ScriptBench::registerList(const QString& name)
{
    if (list(name))
        return;
    m_lists.push_back(std::make_unique<FakeList>());
    m_lists.back()->name = name;
}

// Takes the row freed last, if there is one, and clears it; otherwise it allocates a new one. The
// row is appended after its siblings, so the order of creation is the order in the list.
FakeRow* ScriptBench::newRow(FakeList* list, FakeRow* parent)
{
    FakeRow* row = nullptr;
    if (!m_freeRows.empty()) {
        row = m_freeRows.back();
        m_freeRows.pop_back();
        *row = FakeRow();
    } else {
        m_rows.push_back(std::make_unique<FakeRow>());
        row = m_rows.back().get();
    }
    row->alive = true;
    row->list = list;
    row->parent = parent;
    if (parent)
        parent->children << row;
    else
        list->topLevel << row;
    return row;
}

// Detaches the row, frees its children, then returns it to the pool. m_rows keeps the memory, so a
// handle the script still holds points at a blank or reused row, not at freed memory. Children
// enter the pool before their parent: after freeing a row with children A and B, newRow hands out
// the row itself first, then B, then A.
void ScriptBench::freeRow(FakeRow* row)
{
    if (row->parent)
        row->parent->children.removeOne(row);
    else if (row->list)
        row->list->topLevel.removeOne(row);
    // Each child removes itself from row->children as it is freed, so the loop needs a list of its
    // own that does not shrink under it.
    const QList<FakeRow*> children = row->children;
    for (FakeRow* child : children)
        freeRow(child);
    if (row->portView) {
        row->portView->alive = false;
        m_freeViews.push_back(row->portView);
    }
    *row = FakeRow();
    m_freeRows.push_back(row);
}

// Works like newRow: the view freed last is used again, cleared. The row then points to the new
// view, which portViewOf reads.
FakePortView* ScriptBench::newPortView(FakeRow* row, int code)
{
    FakePortView* view = nullptr;
    if (!m_freeViews.empty()) {
        view = m_freeViews.back();
        m_freeViews.pop_back();
        *view = FakePortView();
    } else {
        m_views.push_back(std::make_unique<FakePortView>());
        view = m_views.back().get();
    }
    view->alive = true;
    view->row = row;
    view->code = code;
    // The low seven bits of the code are the number of ports: 0x04 and 0x84 both give 4. The full
    // code stays in view->code.
    view->ports.resize(code & 0x7F);
    row->portView = view;
    return view;
}

// Lists the rows depth first, parents before their children: with A holding B and C, followed by
// D, the result is A, B, C, D. Hidden rows and those under a collapsed parent are included.
QList<FakeRow*> ScriptBench::rowsOf(const QString& listName) const
{
    QList<FakeRow*> out;
    std::function<void(FakeRow*)> walk = [&](FakeRow* r) {
        out << r;
        for (FakeRow* c : r->children)
            walk(c);
    };
    for (auto& l : m_lists) {
        if (l->name == listName) {
            for (FakeRow* r : l->topLevel)
                walk(r);
        }
    }
    return out;
}

// Only rows made by mlCreateItemCv carry a node, and of these only one without a parent counts as
// the header. The result is null if the script has not made a row for the node.
FakeRow* ScriptBench::headerRowOf(FakeNode* node) const
{
    for (FakeRow* r : rowsOf(QStringLiteral("corvaneModularList"))) {
        if (!r->parent && r->node == node)
            return r;
    }
    return nullptr;
}

// Looks at the text of column 1 in direct children only and returns the first match. A null row is
// accepted, so callers can pass on the result of headerRowOf without a check.
FakeRow* ScriptBench::childWithText(FakeRow* row, const QString& text)
{
    if (!row)
        return nullptr;
    for (FakeRow* c : row->children) {
        if (c->cells.value(1).text == text)
            return c;
    }
    return nullptr;
}

// row counts from 1 in the order the script made the rows: 1 is the first child of the group. The
// group is found by its caption, so the caption here must match the script's text exactly.
FakeRow* ScriptBench::configRow(FakeNode* node, int row) const
{
    FakeRow* group = childWithText(headerRowOf(node), QStringLiteral("Node Configuration"));
    if (!group || row < 1 || row > group->children.size())
        return nullptr;
    return group->children.at(row - 1);
}

// The view is taken from the first row of the group; null also comes back if that row has no view
// yet.
FakePortView* ScriptBench::portViewOf(FakeNode* node) const
{
    FakeRow* group = childWithText(headerRowOf(node), QStringLiteral("Node Ports"));
    if (!group || group->children.isEmpty())
        return nullptr;
    return group->children.first()->portView;
}

// The calls come in the order they were made, since the bench was built. The name is the one the
// script uses, such as "_ml_createItem", not that of the stub.
QList<HostCall> ScriptBench::calls(const QString& function) const
{
    QList<HostCall> out;
    for (const HostCall& c : m_calls) {
        if (c.function == function)
            out << c;
    }
    return out;
}

} // namespace Ostrel::Test
