#pragma once

#include <QtGlobal>

namespace Ostrel::USB {

// The time the worker's line timing runs on: the break, the gaps after it
// and the ACK_TIMER deadlines. The system clock in use; tests and the
// benchmark step a simulated line's clock instead of sleeping.
class LineClock {
public:
    virtual ~LineClock() = default;
    // Monotonic milliseconds.
    virtual qint64 nowMs() = 0;
    // The same clock in microseconds: a gap of whole milliseconds measured
    // in whole milliseconds can be almost one shorter.
    virtual qint64 nowUs() = 0;
    virtual void sleepMs(int ms) = 0;

    // The steady clock with real sleeps; shared by every worker.
    static LineClock* system();
};

} // namespace Ostrel::USB
