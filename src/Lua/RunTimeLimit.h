#pragma once

#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>

struct lua_State;
struct lua_Debug;

namespace Ostrel::Lua {

// Bounds how long Lua code may run in one state while it lives: every 1000
// instructions a count hook looks at the clock, and once the limit has passed
// it raises an error in the running code ("... still running after N ms,
// stopped"), and from then on at every instruction, so a loop that catches
// the error with pcall is stopped all the same. The error unwinds through the caller's
// protected call like any other; the state stays usable. The destructor puts
// back the hook the state had before.
//
// Only what the console runs is bounded: the list scripts' own calls run
// without it, also those made from a box the bounded code opened (they run
// in a nested event loop; the time spent there does not count). Code running inside a C function (one long string.rep) is not
// interrupted until the function returns. GUI thread, like the state.
class RunTimeLimit {
public:
    RunTimeLimit(lua_State* L, std::chrono::milliseconds limit);
    ~RunTimeLimit();
    RunTimeLimit(const RunTimeLimit&) = delete;
    RunTimeLimit& operator=(const RunTimeLimit&) = delete;

    // Whether the limit was reached and the running code was stopped.
    bool stopped() const { return m_stopped; }

    static constexpr int kInstructionsPerCheck = 1000;

private:
    static void hook(lua_State* L, lua_Debug* ar);

    lua_State* m_state = nullptr;
    qint64 m_limitMs = 0;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    // The event loop level the run started at, and whether a nested loop
    // waited for the user since the last check.
    int m_loopLevel = 0;
    bool m_waited = false;
    QMetaObject::Connection m_waitWatch;
    // What the state had before: put back by the destructor.
    void (*m_savedHook)(lua_State*, lua_Debug*) = nullptr;
    int m_savedMask = 0;
    int m_savedCount = 0;
    RunTimeLimit* m_outer = nullptr;
};

} // namespace Ostrel::Lua
