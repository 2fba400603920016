#pragma once

#include "Time/Clock.h"

#include <atomic>

namespace Ostrel::Time {

// A clock that moves only when told: tests step an engine's watchdogs,
// windows and pacing to the millisecond instead of sleeping. Starts at
// `startMs`. Moving it backwards is refused (a monotonic clock cannot), so a
// test cannot build a situation the program never meets.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0)
        : m_now(startMs)
    {
    }

    qint64 nowMs() const override { return m_now.load(std::memory_order_relaxed); }

    // Moves the clock forward by `ms` (0 or more).
    void advance(qint64 ms)
    {
        if (ms > 0)
            m_now.fetch_add(ms, std::memory_order_relaxed);
    }

    // Moves the clock to `ms`, when that is not in its past.
    void set(qint64 ms)
    {
        qint64 now = m_now.load(std::memory_order_relaxed);
        while (ms > now && !m_now.compare_exchange_weak(now, ms, std::memory_order_relaxed)) { }
    }

private:
    std::atomic<qint64> m_now;
};

} // namespace Ostrel::Time
