#pragma once

#include "Time/Clock.h"

#include <chrono>

namespace Ostrel::Time {

// The operating system's monotonic clock, counted from the moment this
// object was made: wall-clock changes (a technician setting the time, NTP)
// never move it.
class SteadyClock final : public Clock {
public:
    SteadyClock()
        : m_origin(std::chrono::steady_clock::now())
    {
    }

    qint64 nowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_origin).count();
    }

private:
    std::chrono::steady_clock::time_point m_origin;
};

inline Clock& Clock::steady()
{
    static SteadyClock clock;
    return clock;
}

} // namespace Ostrel::Time
