#pragma once

#include "ArtNet/I_ArtNet.h"
#include "Log/RateLimiter.h"
#include "RDMCore/HandUp.h"
#include "RDMCore/ReplyAssembler.h"

#include <QTimer>
#include <QVector>

#include <optional>

namespace Ostrel::Corvane {
class I_Corvane;
}
namespace Ostrel::Network {
class I_DatagramTransport;
}
namespace Ostrel::Time {
class Clock;
}

namespace Ostrel::ArtNet {

// One packet waiting for the paced sender; always to port 6454.
struct ArtRdmSend {
    QHostAddress address;
    QByteArray packet;
    int sendID = -1; // -1: polls, table-of-devices packets, overflow re-requests
    // An ArtRdm GET or SET: its answer is awaited from the moment it leaves.
    std::optional<RDMCore::SentRequest> request;
};

// The Art-Net engine: binds port 6454, polls for nodes every 4 s and keeps
// them with their watchdogs, hands received DMX on, asks the node family's
// nodes for their tables of devices and keeps the responders they report,
// sends the output streams' ArtDmx, presents USB interfaces as nodes and
// carries RDM inside ArtRdm. Runs on the GUI thread.
class ArtNet : public I_ArtNet {
    Q_OBJECT
public:
    // A repeat of the last datagram counts as a duplicate (the same reply
    // heard twice, by broadcast and unicast or through two links) only this
    // soon after it; a node answering every poll with the same bytes is
    // answering, not repeating itself.
    static constexpr qint64 kDuplicateWindowMs = 500;
    // Time-to-live after an answer to one of our requests, in 100 ms ticks:
    // longer than the request queue's 8 s poll, so a responder that answers
    // every poll never lapses between two of them (a node that does not
    // answer tables of devices on its own keeps it alive that way alone).
    static constexpr quint8 kAnsweredTimeToLive = 100;

    // The process-wide engine, built on the first call with the process's
    // node-family engine, UDP sockets and steady clock. While an engine made
    // with the constructor exists (tests), that one is returned instead.
    static ArtNet* getInstance();

    // Every RDM request takes the next value as its send ID.
    static int globalSendID;

    // Opens 6454 on `transport` and starts the five timers. `corvane` is the
    // node family's engine (null: no node family); `clock` times the
    // duplicate window. Both references must outlive the engine.
    ArtNet(Corvane::I_Corvane* corvane, Network::I_DatagramTransport& transport, Time::Clock& clock,
        QObject* parent = nullptr);
    // Deletes every node object, stream and responder record.
    ~ArtNet() override;
    ArtNet(const ArtNet&) = delete;
    ArtNet& operator=(const ArtNet&) = delete;

    void CancelPacket(int sendID) override;
    QList<ArtRdmDevice*>& GetRDMDevices() override { return m_rdmDevices; }
    QList<I_ArtNetDevice*>& getDevices() override { return m_devices; }
    void removeStream(I_ArtNetStream* stream) override;
    quint8 RDM_GET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber) override;
    quint8 RDM_SET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber) override;
    void ArtToDControl() override;
    I_ArtNetStream* addArtNetStream(QHostAddress ip, quint16 port, quint16 universe, quint16 sendRate, quint8* data) override;
    I_ArtNetDevice* CreateUSBArtDevice(USB::USBDevice* device) override;

    // Builds the node that presents a USB interface. The USB library installs
    // it (USB::USBArtNetDevice::installNodeFactory), so this engine links no
    // USB code; until then CreateUSBArtDevice makes nothing and returns null.
    using USBNodeFactory = I_ArtNetDevice* (*)(USB::USBDevice* device, I_ArtNet* engine);
    static void setUSBNodeFactory(USBNodeFactory factory);

public slots:
    void ArtOfflineSlot(Ostrel::ArtNet::I_ArtNetDevice* artDevice) override;
    void ArtSendSlot(Ostrel::ArtNet::I_ArtNetStream* stream) override;

protected slots:
    void art_receive_packet(const QNetworkDatagram& datagram) override;

protected:
    bool PrePacketCheck(const QByteArray& packet) override;
    // The duplicate test: false for a non-ArtDmx datagram equal to the last
    // one stored and received within kDuplicateWindowMs of it.
    bool ReceiveProcessor(QByteArray& packet) override;
    void DMXProcessor(QByteArray& packet, const QHostAddress& sender) override;
    void RDMProcessor(QByteArray& packet, I_ArtNetDevice* artDevice) override;
    void TODProcessor(QByteArray& packet, I_ArtNetDevice* artDevice) override;
    void POLLProcessor(QByteArray& packet) override;
    void ArtToDRequest() override;
    quint8 ArtRDMCreator(QHostAddress address, quint16 portAddress, const QByteArray& uid, quint8 commandClass, quint16 pid,
        const QByteArray& data, quint16 transactionNumber, int& sendID) override;
    void ArtPollSend() override;
    void timerFunc() override;
    void sendFunc() override;
    void RDMDeviceTimeout() override;

    // Milliseconds on the engine's clock.
    qint64 monotonicMs() const;

    // Where requests to a responder go: its record in the first network
    // node that lists it (`via` first, when given), that node's address and
    // the responder's Port-Address.
    struct RdmRoute {
        ArtRdmDevice* record = nullptr;
        QHostAddress address;
        quint16 portAddress = 0;
    };
    std::optional<RdmRoute> routeTo(RDMCore::Uid responder, I_ArtNetDevice* via = nullptr);
    // Carries out what the reply decision hands up: the signals, then the
    // follow-ups queued (the rest of an ACK_OVERFLOW answer at the very
    // front, GET QUEUED_MESSAGE at the end). Without the responder lock.
    void carryOut(const RDMCore::HandUp& up, I_ArtNetDevice* via = nullptr);

    // The node a datagram from `sender` belongs to, or null.
    I_ArtNetDevice* findNode(const QHostAddress& sender);
    quint8 sendRdmRequest(ArtRdmDevice* device, quint8 commandClass, quint16 pid, const QByteArray& data, int& sendID,
        quint8 transactionNumber);
    // Where a packet joins the send queue: RDM requests at the end; the
    // engine's own polls, tables-of-devices requests and flushes ahead of
    // every RDM request (after one another), so a backlog of requests never
    // holds up finding nodes and responders; an ACK_OVERFLOW re-request at
    // the very front.
    enum class QueuePlace { End, BeforeRequests, Front };
    void queuePacket(const QHostAddress& address, const QByteArray& packet, int sendID,
        QueuePlace place = QueuePlace::End, const std::optional<RDMCore::SentRequest>& request = std::nullopt);
    // The Port-Addresses every table-of-devices request covers: the node
    // family's RDM-enabled ports, and the RDM output ports that online
    // Art-Net nodes announce, ascending without repeats.
    QVector<quint16> rdmPortAddresses();

    Corvane::I_Corvane* m_corvane = nullptr;
    Network::I_DatagramTransport& m_transport;
    Time::Clock& m_clock;
    QList<I_ArtNetDevice*> m_devices;
    QList<I_ArtNetStream*> m_streams;
    QList<ArtRdmDevice*> m_rdmDevices;
    QByteArray m_lastDatagram;
    qint64 m_lastDatagramAt = 0;
    QVector<ArtRdmSend> m_sendQueue;
    QTimer m_ackTimer;
    QTimer m_timeToLiveTimer;
    QTimer m_sendTimer;
    // The paced sender stopped itself on an empty queue (see sendFunc); a
    // timer stopped from outside stays stopped.
    bool m_senderSleeping = false;
    QTimer m_todTimer;
    QTimer m_pollTimer;
    // The sender of the datagram being handled, for the drop lines of the
    // processors that are given the packet alone.
    QHostAddress m_datagramSender;
    // Lines about datagrams dropped as short or bad, limited per sender and
    // reason: each is provoked by whoever sends to 6454. Timed by the
    // engine's clock.
    Log::RateLimiter m_dropLog;
    // Judges every ArtRdm response against the requests still outstanding
    // and keeps the ACK_TIMER waits; on the engine's clock, GUI thread only.
    RDMCore::ReplyAssembler m_replies;
};

} // namespace Ostrel::ArtNet
