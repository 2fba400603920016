/*
 * Provides the shared monotonic clock, one timer behind both time units, so readings from
 * different threads can be compared.
 */
#include "USB/LineClock.h"

#include <QElapsedTimer>
#include <QThread>

namespace Ostrel::USB {

namespace {

class SystemLineClock : public LineClock {
public:
    SystemLineClock() { m_elapsed.start(); }
    qint64 nowMs() const override { return m_elapsed.elapsed(); }
    qint64 nowUs() const override { return m_elapsed.nsecsElapsed() / 1000; }
    void sleepMs(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }

private:
    QElapsedTimer m_elapsed; // read only after construction: safe on any thread
};

} // namespace

LineClock* LineClock::system()
{
    // Built once, at the first call, even when threads race; times count from there.
    static SystemLineClock clock;
    return &clock;
}

} // namespace Ostrel::USB
