#pragma once
// An Art-Net engine for tests, benchmarks and fuzz targets: its timers
// stopped (unless asked to run) so the caller drives the periodic work by
// calling the timer slots itself, its inner steps reachable, and a clock the
// caller can step. It binds port 6454 when built: only inside a private
// network namespace. Header-only, so targets that do not link the test
// support library can use it (they link ostrel_artnet, ostrel_usb and
// ostrel_corvane).

#include "ArtNet/ArtNet.h"
#include "Config/DynamicConfig.h"

#include <QList>
#include <QTimer>
#include <QVector>

namespace Ostrel::Test {

class TestArtNet : public ArtNet::ArtNet {
public:
    explicit TestArtNet(Corvane::I_Corvane* corvane, bool runTimers = false)
        : ArtNet(corvane)
    {
        if (!runTimers) {
            for (QTimer* timer : timers())
                timer->stop();
        }
    }

    QVector<QTimer*> timers() { return { &m_ackTimer, &m_timeToLiveTimer, &m_sendTimer, &m_todTimer, &m_pollTimer }; }

    using ArtNet::art_receive_packet;
    using ArtNet::ArtPollSend;
    using ArtNet::ArtRDMCreator;
    using ArtNet::ArtToDRequest;
    using ArtNet::RDMDeviceTimeout;
    using ArtNet::sendFunc;
    using ArtNet::timerFunc;

    QVector<::Ostrel::ArtNet::ArtRdmSend>& sendQueue() { return m_sendQueue; }
    QVector<::Ostrel::ArtNet::TimerData>& ackTimers() { return m_ackTimers; }
    QByteArray lastDatagram() const { return m_lastDatagram; }
    // Lets the next datagram through even when it repeats the last one.
    void forgetLastDatagram() { m_lastDatagram.clear(); }

    // The engine's clock, stepped by the test once set.
    qint64 fakeNow = -1;
    qint64 monotonicMs() const override { return fakeNow < 0 ? ArtNet::monotonicMs() : fakeNow; }
    QTimer& pollTimer() { return m_pollTimer; }
    QTimer& sendTimer() { return m_sendTimer; }

    // Packets waiting, oldest first.
    QList<QByteArray> queuedPackets() const
    {
        QList<QByteArray> out;
        for (const auto& entry : m_sendQueue)
            out << entry.packet;
        return out;
    }
};

} // namespace Ostrel::Test
