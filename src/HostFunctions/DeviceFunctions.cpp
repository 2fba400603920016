// The device host functions: read access for the scripts to the nodes and
// responders the engines found, the configuration write of the node list,
// an interface test, the shared counter and the RDM entry points that do
// nothing. None raises a Lua error.
//
// A device handle is an address a script got with an event. It is only used
// once the engine's own list holds that address: a number, a stale handle or
// a handle of another kind gives the empty result and is never read through.

#include "ArtNet/I_ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Config/GlobalConfig.h"
#include "Corvane/Device/I_CorvaneDevice.h"
#include "Corvane/I_Corvane.h"
#include "Lua/HostArguments.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Lua/LuaScript.h"
#include "Log/RateLimiter.h"
#include "Network/InterfaceController.h"

#include <cmath>

namespace Ostrel::Lua {

namespace Args = HostArguments;

namespace {

// The nodes the node-family engine lists right now; none without an engine.
const QList<Corvane::I_CorvaneDevice*>& listedNodes()
{
    static const QList<Corvane::I_CorvaneDevice*> none;
    Corvane::I_Corvane* engine = HostFunctions::engines().nodes;
    return engine ? engine->getDevices() : none;
}

Corvane::I_CorvaneDevice* corvaneNode(lua_State* L, int index)
{
    const void* address = Args::handle(L, index);
    if (!address)
        return nullptr;
    // The scripts read one node's fields many at a time (every header cell
    // of every node on each list refresh): the node found last is checked
    // first, then the whole list. Either way the address is only trusted
    // once the engine lists it right now.
    static int lastFound = 0;
    const QList<Corvane::I_CorvaneDevice*>& nodes = listedNodes();
    if (lastFound < nodes.size() && nodes.at(lastFound) == address)
        return nodes.at(lastFound);
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i) == address) {
            lastFound = i;
            return nodes.at(i);
        }
    }
    return nullptr;
}

// The field of that name, or null; a read never adds a field to the record.
const Config::DynamicConfigField* findField(Config::I_DynamicConfig* config, const QString& name)
{
    if (!config)
        return nullptr;
    for (const Config::DynamicConfigField& field : qAsConst(config->getAllFields())) {
        if (field.getName() == name)
            return &field;
    }
    return nullptr;
}

// Pushes one field's value: text up to its first NUL, an integer as its four
// bytes in host order, bytes as a table of 0 to 255.
void pushFieldValue(lua_State* L, const Config::DynamicConfigField& field)
{
    switch (field.getType()) {
    case Config::DynamicConfigField::Text:
        Args::pushText(L, field.getValueString());
        break;
    case Config::DynamicConfigField::Integer:
        lua_pushinteger(L, field.getValueInt());
        break;
    default: {
        const QByteArray bytes = field.getValue();
        lua_createtable(L, bytes.size(), 0);
        for (int i = 0; i < bytes.size(); ++i) {
            lua_pushinteger(L, uchar(bytes.at(i)));
            lua_rawseti(L, -2, i + 1);
        }
        break;
    }
    }
}

// Pushes a record as a table keyed by field name. Takes a copy of the
// fields, so no lock is held while Lua allocates (an allocation failure
// unwinds without running destructors).
void pushConfigTable(lua_State* L, const QList<Config::DynamicConfigField>& fields)
{
    lua_createtable(L, 0, fields.size());
    for (const Config::DynamicConfigField& field : fields) {
        Args::pushText(L, field.getName());
        pushFieldValue(L, field);
        lua_rawset(L, -3);
    }
}

QList<Config::DynamicConfigField> fieldsOf(Config::I_DynamicConfig* config)
{
    return config ? config->getAllFields() : QList<Config::DynamicConfigField>();
}

// Pushes the properties of the record whose address the handle at index 1
// holds, or nil when the engine's list (read under the responder lock) has
// no such record. The fields are copied out before the lock is let go.
template <typename ListFn>
int pushRecordByHandle(lua_State* L, ListFn currentList)
{
    bool found = false;
    QList<Config::DynamicConfigField> fields;
    {
        ArtNet::ResponderLocker lock;
        if (auto* record = Args::known(L, 1, currentList())) {
            found = true;
            fields = fieldsOf(record->properties);
        }
    }
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    pushConfigTable(L, fields);
    return 1;
}

// Read-only mode promises that nothing changes a node, and the scripts (the
// Lua console's included) reach a node only through these functions: a write
// is refused before it touches the record, so the program's copy never
// differs from the node either. A script in a loop must not flood the log:
// one line per script and field, then a count of the held-back ones.
bool refusedInReadOnly(lua_State* L, const char* function, const QString& field)
{
    if (!GlobalConfig::READ_ONLY)
        return false;
    static Log::RateLimiter limiter;
    const LuaScript* script = LuaScript::fromState(L);
    const QString sender = (script ? script->getScriptName() : QStringLiteral("?")) + QLatin1Char(' ') + field;
    OSTREL_LOG_LIMITED(limiter, sender, function, "LUA", spdlog::level::warn,
        "Read-only mode: {0} of \"{1}\" refused, nothing is written or sent to the node", function, field);
    return true;
}

// The process-wide counter of _inc_u16: eight bits, 0 at start.
quint8 g_counter = 0;

} // namespace

int Lua::_cv_getDeviceCount(lua_State* L)
{
    lua_pushinteger(L, listedNodes().size());
    return 1;
}

int Lua::_cv_getDeviceByID(lua_State* L)
{
    // The position is the last argument, read as a float and truncated
    // toward zero; anything that is not a number counts as 0.
    const int last = lua_gettop(L);
    const double position = last > 0 ? std::trunc(lua_tonumberx(L, last, nullptr)) : 0.0;
    const QList<Corvane::I_CorvaneDevice*>& nodes = listedNodes();
    if (!(position >= 0.0 && position < double(nodes.size()))) {
        lua_pushnil(L);
        return 1;
    }
    pushConfigTable(L, fieldsOf(nodes.at(int(position))->getRawConfig()));
    return 1;
}

int Lua::_cv_getDeviceByPointer(lua_State* L)
{
    Corvane::I_CorvaneDevice* node = corvaneNode(L, 1);
    if (!node) {
        lua_pushnil(L);
        return 1;
    }
    pushConfigTable(L, fieldsOf(node->getRawConfig()));
    return 1;
}

int Lua::_cv_getDeviceByPointer_prop(lua_State* L)
{
    Corvane::I_CorvaneDevice* node = corvaneNode(L, 1);
    const QString name = Args::text(L, 2);
    const Config::DynamicConfigField* field = findField(node ? node->getRawConfig() : nullptr, name);
    if (!field) {
        lua_pushnil(L);
        return 1;
    }
    pushFieldValue(L, *field);
    return 1;
}

int Lua::_cv_setPorts(lua_State* L)
{
    Corvane::I_CorvaneDevice* node = corvaneNode(L, 1);
    if (!node)
        return 0;
    const QString name = QStringLiteral("PORT_COUNT");
    const int count = Args::integer(L, 2);
    Config::I_DynamicConfig* config = node->getRawConfig();
    // The port count is the program's own note (it is never sent): the list
    // records it when it builds the node's row, also in read-only mode, and
    // the Art-Net engine asks the node's ports for their RDM responders by
    // it. Read-only mode only refuses a script's change of a count already
    // recorded.
    if (config->fieldExists(name) && config->getField(name)->getValueInt() != count
        && refusedInReadOnly(L, "_cv_setPorts", name))
        return 0;
    config->getField(name)->setData(count);
    return 0;
}

int Lua::_cv_sendIdentify(lua_State* L)
{
    if (Corvane::I_CorvaneDevice* node = corvaneNode(L, 1))
        HostFunctions::engines().nodes->sendIdentifyPacket(node->getMACAddress());
    return 0;
}

int Lua::_cv_getUpdateField(lua_State* L)
{
    Corvane::I_CorvaneDevice* node = corvaneNode(L, 1);
    const QString name = Args::text(L, 2);
    if (!node || name.isEmpty())
        return 0;
    // A field write always ends in sending the whole configuration.
    if (refusedInReadOnly(L, "_cv_getUpdateField", name))
        return 0;

    Config::I_DynamicConfig* config = node->getRawConfig();
    switch (lua_type(L, 3)) {
    case LUA_TTABLE: {
        const lua_Unsigned count = lua_rawlen(L, 3);
        QByteArray bytes;
        bytes.reserve(int(qMin<lua_Unsigned>(count, 1u << 20)));
        for (lua_Unsigned i = 1; i <= count; ++i) {
            lua_rawgeti(L, 3, lua_Integer(i));
            bytes.append(char(Args::integer(L, -1) & 0xFF));
            lua_pop(L, 1);
        }
        config->getField(name)->setData(bytes);
        break;
    }
    case LUA_TNUMBER:
        if (lua_isinteger(L, 3)) {
            config->getField(name)->setData(int(quint32(quint64(lua_tointeger(L, 3)) & 0xFFFFFFFFu)));
            break;
        }
        config->getField(name)->setData(Args::text(L, 3));
        break;
    case LUA_TSTRING:
        config->getField(name)->setData(Args::text(L, 3));
        break;
    default:
        // nil, a boolean, a handle or a function writes nothing; the
        // configuration still goes out.
        break;
    }
    HostFunctions::engines().nodes->sendCorvaneConfig(node);
    return 0;
}

int Lua::_an_getDeviceCount(lua_State* L)
{
    int count = 0;
    {
        ArtNet::ResponderLocker lock;
        if (ArtNet::I_ArtNet* engine = HostFunctions::engines().artNet)
            count = engine->getDevices().size();
    }
    lua_pushinteger(L, count);
    return 1;
}

int Lua::_an_getDeviceByPointer(lua_State* L)
{
    static const QList<ArtNet::I_ArtNetDevice*> none;
    return pushRecordByHandle(L, []() -> const QList<ArtNet::I_ArtNetDevice*>& {
        ArtNet::I_ArtNet* engine = HostFunctions::engines().artNet;
        return engine ? engine->getDevices() : none;
    });
}

int Lua::_rdm_getDeviceByPointer(lua_State* L)
{
    static const QList<ArtNet::ArtRdmDevice*> none;
    return pushRecordByHandle(L, []() -> const QList<ArtNet::ArtRdmDevice*>& {
        ArtNet::I_ArtNet* engine = HostFunctions::engines().artNet;
        return engine ? engine->GetRDMDevices() : none;
    });
}

namespace {

// No RDM request is made from scripts; the call hands its last argument back.
int rdmEntryPoint(lua_State* L)
{
    if (!Args::handle(L, 1) || lua_type(L, 3) != LUA_TTABLE)
        return 0;
    lua_pushvalue(L, lua_gettop(L));
    return 1;
}

} // namespace

int Lua::_rdm_get(lua_State* L)
{
    return rdmEntryPoint(L);
}

int Lua::_rdm_set(lua_State* L)
{
    return rdmEntryPoint(L);
}

int Lua::_rdm_clear_queue(lua_State*)
{
    return 0;
}

int Lua::_net_isInterfaceUp(lua_State* L)
{
    const QString name = Args::text(L, 1);
    bool up = false;
    for (const Network::NetworkInterfaceEntry& entry : Network::InterfaceController::interfaces) {
        if (entry.enabled && entry.networkInterface.humanReadableName() == name) {
            up = true;
            break;
        }
    }
    lua_pushboolean(L, up);
    return 1;
}

int Lua::_inc_u16(lua_State* L)
{
    // Eight bits despite the name; after 255 it starts again at 1, never 0.
    g_counter = g_counter == 255 ? 1 : quint8(g_counter + 1);
    lua_pushnumber(L, lua_Number(g_counter));
    return 1;
}

} // namespace Ostrel::Lua
