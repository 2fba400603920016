#include "Lua/RunTimeLimit.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <lua.hpp>

namespace Ostrel::Lua {

namespace {

// The registry slot that holds the limit in force for a state. Coroutines
// share their state's registry, and one made during the run inherits the
// hook, so code in a coroutine is bounded too.
const char kLimitKey = 0;

RunTimeLimit* limitOf(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kLimitKey);
    auto* limit = static_cast<RunTimeLimit*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return limit;
}

void setLimitOf(lua_State* L, RunTimeLimit* limit)
{
    if (limit)
        lua_pushlightuserdata(L, limit);
    else
        lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLimitKey);
}

} // namespace

RunTimeLimit::RunTimeLimit(lua_State* L, std::chrono::milliseconds limit)
    : m_state(L)
    , m_limitMs(limit.count())
{
    // Two slots for the registry entry; without them the run goes unbounded
    // rather than overflow the stack of a state that is deep in a call.
    if (m_state && !lua_checkstack(m_state, 2))
        m_state = nullptr;
    if (!m_state)
        return;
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
    m_outer = limitOf(m_state);
    setLimitOf(m_state, this);
    lua_sethook(m_state, &RunTimeLimit::hook, LUA_MASKCOUNT, kInstructionsPerCheck);
}

RunTimeLimit::~RunTimeLimit()
{
    if (!m_state)
        return;
    QObject::disconnect(m_waitWatch);
    setLimitOf(m_state, m_outer);
    lua_sethook(m_state, m_savedHook, m_savedMask, m_savedCount);
}

void RunTimeLimit::hook(lua_State* L, lua_Debug*)
{
    // A coroutine made during a bounded run keeps the hook after it: with
    // no limit in force it costs a look-up and nothing more.
    RunTimeLimit* limit = limitOf(L);
    if (!limit)
        return;
    // Code run from a nested event loop (a box the bounded code opened, or
    // the box that reports the stop) is a script's own event handler, not
    // the bounded run: it is never stopped. The bounded code itself waits
    // meanwhile, and gets its whole time again once the loop has returned.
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
