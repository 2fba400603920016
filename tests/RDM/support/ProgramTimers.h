#pragma once
// The Art-Net engine's and the request queue's periodic work, run by hand at
// the program's periods on a manual clock, one millisecond at a time: the
// paced sender every 16 ms, the ACK_TIMER and time-to-live ticks and the
// queue's tick every 100 ms, table-of-devices requests every second, polls
// every 4 s, the queue's polls every 8 s. The engine's timers are stopped
// (TestArtNet) and no event loop runs, so nothing else moves; minutes of a
// show take seconds.

#include <QNetworkDatagram>

#include <functional>

namespace Ostrel::RDM {
class RDMProcessor;
}
namespace Ostrel::Time {
class ManualClock;
}

namespace Ostrel::Test {

class FakeTransport;
class TestArtNet;

class ProgramTimers {
public:
    ProgramTimers(Time::ManualClock& clock, FakeTransport& transport, TestArtNet& engine, RDM::RDMProcessor& processor);

    // Called each millisecond before the timers run, and for each datagram
    // the paced sender lets out (the peers answer it there).
    std::function<void()> everyMs;
    std::function<void(const QNetworkDatagram&)> sent;

    void run(qint64 ms);
    // Milliseconds run so far.
    qint64 now() const { return m_now; }

private:
    Time::ManualClock& m_clock;
    FakeTransport& m_transport;
    TestArtNet& m_engine;
    RDM::RDMProcessor& m_processor;
    qint64 m_now = 0;
};

} // namespace Ostrel::Test
