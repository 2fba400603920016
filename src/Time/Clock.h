#pragma once
// The one clock every engine reads for what depends on elapsed time: node
// and responder watchdogs, time-to-live, duplicate windows, settling and
// pacing. An engine is handed one at construction; getInstance() hands the
// process's steady clock, a test hands a ManualClock and steps it.
//
// Readings are milliseconds on a monotonic scale with an arbitrary origin:
// only the difference of two readings of the same clock means anything, and
// it never goes backwards. Reading is cheap and safe from any thread.

#include <QtGlobal>

namespace Ostrel::Time {

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since the clock's origin; never decreases.
    virtual qint64 nowMs() const = 0;

    // The process's steady clock (SteadyClock), the default every
    // getInstance() wires into its engine. Lives until the process ends.
    static Clock& steady();

protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

} // namespace Ostrel::Time

// Defines Clock::steady().
#include "Time/SteadyClock.h"
