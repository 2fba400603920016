#pragma once

#include "USB/LineClock.h"

#include <atomic>

namespace Ostrel::Test {

// A line clock that only moves when the line works or the worker sleeps:
// tests run thousands of transactions without waiting, and the total is
// the line time those transactions would take.
class VirtualLineClock : public USB::LineClock {
public:
    qint64 nowMs() const override { return m_us.load() / 1000; }
    void sleepMs(int ms) override { m_us += qint64(ms) * 1000; }
    qint64 nowUs() const override { return m_us.load(); }
    void advanceUs(qint64 us) { m_us += us; }

private:
    std::atomic<qint64> m_us { 0 };
};

} // namespace Ostrel::Test
