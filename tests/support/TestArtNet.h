#pragma once
// An Art-Net engine for tests, benchmarks and fuzz targets: its timers
// stopped (unless asked to run) so the caller drives the periodic work by
// calling the timer slots itself, its inner steps reachable, and the clock
// and transport the caller hands it. Over the process's UDP sockets (the
// default) it binds port 6454 when built: only inside a private network
// namespace; over a FakeTransport it opens nothing. Header-only, so targets
// that do not link the test support library can use it (they link
// ostrel_artnet, ostrel_usb and ostrel_corvane).

#include "ArtNet/ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Network/SocketTransport.h"
#include "Time/Clock.h"

#include <QList>
#include <QTimer>
#include <QVector>

namespace Ostrel::Test {

class TestArtNet : public ArtNet::ArtNet {
public:
    explicit TestArtNet(Corvane::I_Corvane* corvane, bool runTimers = false,
        Time::Clock& clock = Time::Clock::steady(),
        Network::I_DatagramTransport& transport = Network::SocketTransport::instance())
        : ArtNet(corvane, transport, clock)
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
    // The reply decision with its ACK_TIMER waits.
    const RDMCore::ReplyAssembler& replies() const { return m_replies; }
    QByteArray lastDatagram() const { return m_lastDatagram; }
    // Lets the next datagram through even when it repeats the last one.
    void forgetLastDatagram() { m_lastDatagram.clear(); }

    // The responder record with this UID, or null.
    ::Ostrel::ArtNet::ArtRdmDevice* responder(const QByteArray& uid)
    {
        ::Ostrel::ArtNet::ResponderLocker lock;
        for (::Ostrel::ArtNet::ArtRdmDevice* record : GetRDMDevices()) {
            if (record->UID == uid)
                return record;
        }
        return nullptr;
    }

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
