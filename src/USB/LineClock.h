#pragma once

#include "Time/Clock.h"

#include <QtGlobal>

namespace Ostrel::USB {

// The time the worker's line runs on: the break, the gaps after it, and the
// reply decision's ACK_TIMER waits (a Time::Clock like every engine's). The
// system clock in use; tests and the benchmark step a simulated line's
// clock instead of sleeping.
class LineClock : public Time::Clock {
public:
    // Monotonic milliseconds (Time::Clock::nowMs).
    // The same clock in microseconds: a gap of whole milliseconds measured
    // in whole milliseconds can be almost one shorter.
    virtual qint64 nowUs() const = 0;
    virtual void sleepMs(int ms) = 0;

    // The steady clock with real sleeps; shared by every worker.
    static LineClock* system();
};

} // namespace Ostrel::USB
