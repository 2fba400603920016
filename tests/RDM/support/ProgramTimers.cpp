/*
 * Steps a manual clock one millisecond at a time and calls, on the caller's thread, whatever
 * periodic work falls due at each step.
 */
#include "ProgramTimers.h"

#include "FakeTransport.h"
#include "RDM/RDMProcessor.h"
#include "TestArtNet.h"
#include "Time/ManualClock.h"

namespace Ostrel::Test {

ProgramTimers::ProgramTimers(
    Time::ManualClock& clock, FakeTransport& transport, TestArtNet& engine, RDM::RDMProcessor& processor)
    : m_clock(clock)
    , m_transport(transport)
    , m_engine(engine)
    , m_processor(processor)
{
}

// m_now carries over between calls, so two run(10) calls let the sender out once, at millisecond
// 16, in the second.
void ProgramTimers::run(qint64 ms)
{
    for (qint64 i = 0; i < ms; ++i) {
        m_clock.advance(1);
        ++m_now;
        if (everyMs)
            everyMs();
        if (m_now % 16 == 0) {
            m_engine.sendFunc();
            for (const QNetworkDatagram& datagram : m_transport.takeSent()) {
                if (sent)
                    sent(datagram);
            }
        }
        if (m_now % 100 == 0) {
            m_engine.timerFunc();
            m_engine.RDMDeviceTimeout();
            // A direct connection runs the slot before invokeMethod returns, so no event loop is
            // needed.
            QMetaObject::invokeMethod(&m_processor, "ProcessTimeout", Qt::DirectConnection);
        }
        if (m_now % 1000 == 0)
            m_engine.ArtToDRequest();
        if (m_now % 4000 == 0)
            m_engine.ArtPollSend();
        if (m_now % 8000 == 0)
            QMetaObject::invokeMethod(&m_processor, "PollDevices", Qt::DirectConnection);
    }
}

} // namespace Ostrel::Test
