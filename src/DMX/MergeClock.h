#pragma once

#include <cstdint>

namespace Ostrel::DMX {

// Milliseconds that only move forward: a wall-clock step (NTP, the user
// setting the date) must neither keep a silent sender alive nor drop a live
// one. 0 stands for "never" in the merge's sender times, so a clock never
// reads 0.
class I_MonotonicClock {
public:
    virtual ~I_MonotonicClock() = default;
    virtual std::uint64_t nowMs() const = 0;
};

// The process's steady clock (milliseconds since boot, plus one).
class SteadyClock final : public I_MonotonicClock {
public:
    std::uint64_t nowMs() const override;
};

// The clock a feeder of the merge uses unless it is handed another one.
I_MonotonicClock* processClock();

// A clock a test sets and steps by hand.
class ManualClock final : public I_MonotonicClock {
public:
    explicit ManualClock(std::uint64_t startMs = 1) : m_now(startMs) { }
    std::uint64_t nowMs() const override { return m_now; }
    void set(std::uint64_t ms) { m_now = ms; }
    void advance(std::uint64_t ms) { m_now += ms; }

private:
    std::uint64_t m_now;
};

// The one name the merge's feeders use for their clock.
using MergeClock = I_MonotonicClock;

} // namespace Ostrel::DMX
