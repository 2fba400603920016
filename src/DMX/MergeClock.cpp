/*
 * Supplies the merge's default time source, one shared clock object that callers must not delete.
 */
#include "DMX/MergeClock.h"

#include <chrono>

namespace Ostrel::DMX {

std::uint64_t SteadyClock::nowMs() const
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // A raw 0 becomes 1.
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count()) + 1;
}

I_MonotonicClock* processClock()
{
    static SteadyClock clock;
    return &clock;
}

} // namespace Ostrel::DMX
