#include "Lua/RunTimeLimit.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QThread>

#include <lua.hpp>

#include <cstdlib>

namespace Ostrel::Lua {

namespace {

using Hook = void (*)(lua_State*, lua_Debug*);

// The limit in force on each state, by the state's main thread. Kept outside
// the state, so ending a limit needs no room on the state's stack.
QHash<lua_State*, RunTimeLimit*>& limits()
{
    static QHash<lua_State*, RunTimeLimit*> byState;
    return byState;
}

// The main thread of the state `L` belongs to. Needs one free slot.
lua_State* mainThreadOf(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

// The registry slot of the coroutines made during bounded runs: a table with
// weak keys, so it keeps none of them alive.
const char kRunCoroutinesKey = 0;

// Pushes that table, made on first use. Needs three free slots.
void pushRunCoroutines(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRunCoroutinesKey) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRunCoroutinesKey);
}

// Gives every coroutine made during a bounded run the hook. Needs three free
// slots.
void setRunCoroutineHooks(lua_State* L, Hook hook, int mask, int count)
{
    pushRunCoroutines(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        if (lua_State* coroutine = lua_tothread(L, -1))
            lua_sethook(coroutine, hook, mask, count);
    }
    lua_pop(L, 1);
}

void* probeAlloc(void* lastThreadBlock, void* block, std::size_t oldSize, std::size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (!block && oldSize == LUA_TTHREAD)
        *static_cast<void**>(lastThreadBlock) = grown;
    return grown;
}

// Whether a coroutine lies in the block its allocation returned, right after
// its extra space (where lua_getextraspace finds that), so the blocks the
// tracking allocator notes can be turned back into coroutines. Tried once on
// a throwaway state; where it does not hold, a coroutine made during a run
// drops the hook the first time it runs after the run instead.
bool coroutineBlocksKnown()
{
    static const bool known = [] {
        void* lastThreadBlock = nullptr;
        lua_State* L = lua_newstate(&probeAlloc, &lastThreadBlock);
        if (!L)
            return false;
        lua_State* coroutine = lua_newthread(L);
        const bool same = lastThreadBlock && lua_getextraspace(coroutine) == lastThreadBlock;
        lua_close(L);
        return same;
    }();
    return known;
}

} // namespace

RunTimeLimit::RunTimeLimit(lua_State* L, std::chrono::milliseconds limit)
    : m_state(L)
    , m_limitMs(limit.count())
{
    // Room for the registry look-ups; without it the run goes unbounded
    // rather than overflow the stack of a state that is deep in a call.
    if (!m_state || !lua_checkstack(m_state, 3)) {
        m_ended = true;
        return;
    }
    m_loopLevel = QThread::currentThread()->loopLevel();
    // The bounded code runs inside one event handler: the dispatcher waits
    // for events only when that code opened a nested loop (a box) and the
    // user is looking at it.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        m_waitWatch = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { m_waited = true; });
    m_clock.start();
    m_savedHook = lua_gethook(m_state);
    m_savedMask = lua_gethookmask(m_state);
    m_savedCount = lua_gethookcount(m_state);
    m_outer = limits().value(m_state, nullptr);
    limits().insert(m_state, this);
    lua_sethook(m_state, &RunTimeLimit::hook, LUA_MASKCOUNT, kInstructionsPerCheck);
    // A coroutine an earlier run made and kept is bounded like the run's own.
    setRunCoroutineHooks(m_state, &RunTimeLimit::hook, LUA_MASKCOUNT, kInstructionsPerCheck);
    m_savedAlloc = lua_getallocf(m_state, &m_savedAllocData);
    if (coroutineBlocksKnown())
        lua_setallocf(m_state, &RunTimeLimit::trackingAlloc, this);
}

RunTimeLimit::~RunTimeLimit()
{
    end();
}

void RunTimeLimit::end()
{
    if (m_ended)
        return;
    m_ended = true;
    QObject::disconnect(m_waitWatch);
    lua_setallocf(m_state, m_savedAlloc, m_savedAllocData);
    if (m_outer)
        limits().insert(m_state, m_outer);
    else
        limits().remove(m_state);
    lua_sethook(m_state, m_savedHook, m_savedMask, m_savedCount);
    forgetMadeCoroutines();
}

void RunTimeLimit::forgetMadeCoroutines()
{
    if (!lua_checkstack(m_state, 3)) {
        m_madeCoroutines.clear();
        return;
    }
    // The run's coroutines join the table of run coroutines, which all get
    // the state's own hook back. No collection meanwhile: a noted block must
    // not be freed before it is a coroutine value in the table.
    const bool collecting = lua_gc(m_state, LUA_GCISRUNNING, 0);
    lua_gc(m_state, LUA_GCSTOP, 0);
    pushRunCoroutines(m_state);
    for (void* block : qAsConst(m_madeCoroutines)) {
        auto* coroutine = reinterpret_cast<lua_State*>(static_cast<char*>(block) + LUA_EXTRASPACE);
        if (!lua_checkstack(coroutine, 1)) {
            lua_sethook(coroutine, m_savedHook, m_savedMask, m_savedCount);
            continue;
        }
        lua_pushthread(coroutine);
        lua_xmove(coroutine, m_state, 1);
        lua_pushboolean(m_state, 1);
        lua_rawset(m_state, -3);
    }
    m_madeCoroutines.clear();
    lua_pop(m_state, 1);
    setRunCoroutineHooks(m_state, m_savedHook, m_savedMask, m_savedCount);
    if (collecting)
        lua_gc(m_state, LUA_GCRESTART, 0);
}

RunTimeLimit* RunTimeLimit::boundedCallStarting(lua_State* L)
{
    if (limits().isEmpty())
        return nullptr;
    RunTimeLimit* limit = limits().value(L, nullptr);
    if (!limit || limit->m_callStarted || QThread::currentThread()->loopLevel() != limit->m_loopLevel)
        return nullptr;
    limit->m_callStarted = true;
    return limit;
}

void* RunTimeLimit::trackingAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto* limit = static_cast<RunTimeLimit*>(ud);
    void* result = limit->m_savedAlloc(limit->m_savedAllocData, block, oldSize, newSize);
    // Without a block, the old size says what kind of object is being made.
    if (!block) {
        if (result && oldSize == LUA_TTHREAD)
            limit->m_madeCoroutines.insert(result);
    } else if (newSize == 0 && !limit->m_madeCoroutines.isEmpty()) {
        limit->m_madeCoroutines.remove(block);
    }
    return result;
}

void RunTimeLimit::hook(lua_State* L, lua_Debug*)
{
    RunTimeLimit* limit = limits().value(mainThreadOf(L), nullptr);
    // A coroutine made during a run that was not seen when the run ended:
    // its first check after the run drops the hook.
    if (!limit) {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    // Code run from a nested event loop (a box the bounded code opened) is a
    // script's own event handler, not the bounded run: it is never stopped.
    // The bounded code itself waits meanwhile, and gets its whole time again
    // once the loop has returned.
    if (QThread::currentThread()->loopLevel() != limit->m_loopLevel)
        return;
    if (limit->m_waited && !limit->m_stopped) {
        limit->m_waited = false;
        limit->m_clock.restart();
    }
    if (!limit->m_stopped && !limit->m_clock.hasExpired(limit->m_limitMs))
        return;
    // From now on every instruction raises the error: code that catches it
    // (pcall in a loop, a coroutine resumed for ever) meets it again at the
    // first instruction outside the catch, until nothing is left to run.
    if (!limit->m_stopped) {
        limit->m_stopped = true;
        lua_sethook(limit->m_state, &RunTimeLimit::hook, LUA_MASKCOUNT, 1);
    }
    if (L != limit->m_state)
        lua_sethook(L, &RunTimeLimit::hook, LUA_MASKCOUNT, 1);
    // Level 0 is the function the hook interrupted: the message names the
    // line of the user's code that was running, not its caller's.
    luaL_where(L, 0);
    lua_pushfstring(L, "still running after %d ms, stopped", int(limit->m_limitMs));
    lua_concat(L, 2);
    lua_error(L);
}

} // namespace Ostrel::Lua
