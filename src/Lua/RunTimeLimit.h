#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>

#include <chrono>
#include <cstddef>

struct lua_State;
struct lua_Debug;

namespace Ostrel::Lua {

// Bounds how long one call may run in a state: every 1000 instructions a
// count hook looks at the clock, and once the limit has passed it raises an
// error in the running code ("... still running after N ms, stopped"), and
// from then on at every instruction, so a loop that catches the error with
// pcall is stopped all the same. The error unwinds through the caller's
// protected call like any other; the state stays usable.
//
// The limit ends with its call: the script layer (LuaScript) ends it as
// soon as the bounded call has unwound, before the failure is shown, so the
// list scripts' calls made while the box is open run without any hook. The
// state then has the hook it had before, and so has every coroutine made
// during the run: a new coroutine takes its creator's hook, so one made
// during the run is bounded too, and would otherwise keep the hook for good
// (the one running when the stop hit with a hook on every instruction). Such
// coroutines are bounded again by later limits on the state; coroutines the
// list scripts made outside a run are not.
//
// Only what the console runs is bounded: the list scripts' own calls run
// without it, also those made from a box the bounded code opened (they run
// in a nested event loop; the time spent there does not count). Code running
// inside a C function (one long string.rep) is not interrupted until the
// function returns. GUI thread, like the state.
class RunTimeLimit {
public:
    // Arms the limit for the next call started on `L`.
    RunTimeLimit(lua_State* L, std::chrono::milliseconds limit);
    // Ends the limit when its call did not.
    ~RunTimeLimit();
    RunTimeLimit(const RunTimeLimit&) = delete;
    RunTimeLimit& operator=(const RunTimeLimit&) = delete;

    // Whether the limit was reached and the running code was stopped.
    bool stopped() const { return m_stopped; }

    // Puts back the state's hook and takes it off the coroutines the run
    // made. Once; later calls do nothing.
    void end();

    // For the script layer, right before it starts a call on `L`: the limit
    // this call is bounded by, which it ends once the call has returned; null
    // when none is armed. A limit bounds the first call started at the event
    // loop level it was armed at; calls from inside that call, or from a box
    // it opened, are not its own.
    static RunTimeLimit* boundedCallStarting(lua_State* L);

    static constexpr int kInstructionsPerCheck = 1000;

private:
    static void hook(lua_State* L, lua_Debug* ar);
    // The state's allocator while the limit is armed: notes every coroutine
    // made (and freed) meanwhile.
    static void* trackingAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize);
    void forgetMadeCoroutines();

    lua_State* m_state = nullptr;
    qint64 m_limitMs = 0;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    bool m_callStarted = false;
    bool m_ended = false;
    // The event loop level the run started at, and whether a nested loop
    // waited for the user since the last check.
    int m_loopLevel = 0;
    bool m_waited = false;
    QMetaObject::Connection m_waitWatch;
    // What the state had before: put back by end().
    void (*m_savedHook)(lua_State*, lua_Debug*) = nullptr;
    int m_savedMask = 0;
    int m_savedCount = 0;
    RunTimeLimit* m_outer = nullptr;
    void* (*m_savedAlloc)(void*, void*, std::size_t, std::size_t) = nullptr;
    void* m_savedAllocData = nullptr;
    // Blocks the allocator gave for coroutines made during the run and not
    // freed yet.
    QSet<void*> m_madeCoroutines;
};

} // namespace Ostrel::Lua
