#include "ArtNet/ArtNet.h"

#include "ArtNet/Announcements.h"
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ArtNetStream.h"
#include "ArtNet/Device/ArtNetDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvanePorts.h"
#include "Log/Log.h"
#include "Network/I_DatagramTransport.h"
#include "Network/PacketNotifier.h"
#include "Network/SocketTransport.h"
#include "Time/Clock.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>

namespace Ostrel::ArtNet {

namespace P = Packet;

int ArtNet::globalSendID = 0;

namespace {

std::atomic<ArtNet*> g_current { nullptr };

const QHostAddress kBroadcast(QHostAddress::Broadcast);

// The ports of one node-family node, as its record describes them.
QVector<Corvane::CorvanePorts::Port> nodePorts(Corvane::I_CorvaneDevice* device)
{
    return Corvane::CorvanePorts::read(device->getRawConfig());
}

} // namespace

// ---------------------------------------------------------------- life

ArtNet* ArtNet::getInstance()
{
    if (ArtNet* current = g_current.load())
        return current;
    static ArtNet instance(Corvane::Corvane::getInstance(), Network::SocketTransport::instance(), Time::Clock::steady());
    return &instance;
}

ArtNet::ArtNet(Corvane::I_Corvane* corvane, Network::I_DatagramTransport& transport, Time::Clock& clock, QObject* parent)
    : I_ArtNet(parent)
    , m_corvane(corvane)
    , m_transport(transport)
    , m_clock(clock)
    , m_dropLog(Log::RateLimiter::kDefaultWindowMs, [this] { return m_clock.nowMs(); })
    , m_replies("ARTNET", clock)
{
    g_current.store(this);
    qRegisterMetaType<ArtRdmDevice*>("Ostrel::ArtNet::ArtRdmDevice*");
    qRegisterMetaType<I_ArtNetDevice*>("Ostrel::ArtNet::I_ArtNetDevice*");

    CORE_LOG_INFO("Initializing ArtNet");

    Network::PacketNotifier* notifier = m_transport.CreateSocket(P::kPort);
    connect(notifier, &Network::PacketNotifier::ReceivedPacket, this, &ArtNet::art_receive_packet);

    connect(&m_ackTimer, &QTimer::timeout, this, &ArtNet::timerFunc);
    m_ackTimer.start(100);
    connect(&m_timeToLiveTimer, &QTimer::timeout, this, &ArtNet::RDMDeviceTimeout);
    m_timeToLiveTimer.start(100);
    connect(&m_sendTimer, &QTimer::timeout, this, &ArtNet::sendFunc);
    m_sendTimer.start(16);
    connect(&m_todTimer, &QTimer::timeout, this, &ArtNet::ArtToDRequest);
    m_todTimer.start(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ArtNet::ArtPollSend);
    m_pollTimer.start(4000);
    // The first poll also leaves as soon as the event loop runs, not 4 s
    // later: nodes and, through their tables, responders show up at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pollTimer.isActive())
                ArtPollSend();
        },
        Qt::QueuedConnection);

    OSTREL_CORE_LOG(spdlog::level::debug, "ArtNet Initialised");
}

ArtNet::~ArtNet()
{
    ArtNet* self = this;
    g_current.compare_exchange_strong(self, nullptr);
    // Nodes first: a node's destructor may still read the engine.
    const QList<I_ArtNetDevice*> nodes = m_devices;
    m_devices.clear();
    qDeleteAll(nodes);
    // The responder records live as long as the engine, which is to the end
    // of the process.
    QList<ArtRdmDevice*> records;
    {
        ResponderLocker lock;
        records.swap(m_rdmDevices);
    }
    qDeleteAll(records);
    const QList<I_ArtNetStream*> streams = m_streams;
    m_streams.clear();
    qDeleteAll(streams);
}

// ---------------------------------------------------------------- nodes

namespace {
    ArtNet::USBNodeFactory& usbNodeFactory()
    {
        static ArtNet::USBNodeFactory factory = nullptr;
        return factory;
    }
} // namespace

void ArtNet::setUSBNodeFactory(USBNodeFactory factory)
{
    usbNodeFactory() = factory;
}

I_ArtNetDevice* ArtNet::CreateUSBArtDevice(USB::USBDevice* device)
{
    if (!usbNodeFactory()) {
        LOG_ERROR("ARTNET", "USB interface not presented as a node: no USB node factory installed");
        return nullptr;
    }
    I_ArtNetDevice* node = usbNodeFactory()(device, this);
    if (node)
        m_devices.append(node);
    return node;
}

void ArtNet::ArtOfflineSlot(I_ArtNetDevice* artDevice)
{
    emit ArtDeviceOffline(artDevice);
}

I_ArtNetDevice* ArtNet::findNode(const QHostAddress& sender)
{
    // A node-family node may answer from its secondary address; its Art-Net
    // node is listed under either of its addresses.
    Corvane::I_CorvaneDevice* familyNode = m_corvane ? m_corvane->GetDeviceByIP(sender) : nullptr;
    QHostAddress primary;
    QHostAddress secondary;
    if (familyNode) {
        primary = familyNode->getIPAddress();
        secondary = familyNode->getIPAddress_Secondary();
    }
    ResponderLocker lock;
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        if (node->address == sender)
            return node;
        if (familyNode
            && ((!primary.isNull() && node->address == primary) || (!secondary.isNull() && node->address == secondary)))
            return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------- receive path

void ArtNet::art_receive_packet(const QNetworkDatagram& datagram)
{
    // The transport has already dropped our own datagrams.
    if (datagram.destinationPort() != P::kPort)
        return;
    QByteArray packet = datagram.data();
    if (packet.size() < P::Header::kMinimumDatagram)
        return;
    if (!ReceiveProcessor(packet))
        return;
    if (!PrePacketCheck(packet))
        return;

    const QHostAddress sender = datagram.senderAddress();
    m_datagramSender = sender;
    const quint16 opCode = *P::opCodeOf(packet);
    switch (opCode) {
    case P::OpPollReply:
        POLLProcessor(packet);
        break;
    case P::OpDmx:
        DMXProcessor(packet, sender);
        break;
    case P::OpTodData:
        TODProcessor(packet, findNode(sender));
        break;
    case P::OpRdm:
        RDMProcessor(packet, findNode(sender));
        break;
    default:
        break;
    }
}

bool ArtNet::PrePacketCheck(const QByteArray& packet)
{
    return P::passesHeaderTest(packet);
}

bool ArtNet::ReceiveProcessor(QByteArray& packet)
{
    // Nodes often send the same reply twice (broadcast and unicast); DMX
    // repeats on purpose and is never tested. The test ignores the sender.
    const auto opCode = P::opCodeOf(packet);
    if (opCode && *opCode == P::OpDmx)
        return true;
    const qint64 now = monotonicMs();
    if (packet == m_lastDatagram && now - m_lastDatagramAt < kDuplicateWindowMs)
        return false;
    m_lastDatagram = packet;
    m_lastDatagramAt = now;
    return true;
}

qint64 ArtNet::monotonicMs() const
{
    return m_clock.nowMs();
}

void ArtNet::DMXProcessor(QByteArray& packet, const QHostAddress& sender)
{
    const auto dmx = P::parseArtDmx(packet);
    if (!dmx)
        return;
    emit ArtDmxData(dmx->levels, dmx->universe, sender, dmx->sequence);
}

void ArtNet::POLLProcessor(QByteArray& packet)
{
    ArtPollReply reply(packet);
    if (!reply.isValid()) {
        OSTREL_LOG_LIMITED(m_dropLog, m_datagramSender.toString(), "short poll reply", "ARTNET", spdlog::level::trace,
            "Poll reply of {0} bytes dropped: too short", packet.size());
        return;
    }
    if (reply.style() == P::PollReply::kStyleController)
        return;

    const QByteArray mac = reply.mac();
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        if (node->getMACAddress() != mac)
            continue;
        const bool wasRunning = node->watchdog->isActive();
        node->watchdog->start(node->watchdogInterval);
        node->seen = true;
        node->updateProperties(&reply);
        if (!wasRunning)
            emit ArtDeviceOnline(node);
        return;
    }

    auto* node = new ArtNetDevice(&reply, this);
    m_devices.append(node);
    emit ArtDeviceAdded(node);
}

void ArtNet::TODProcessor(QByteArray& packet, I_ArtNetDevice* artDevice)
{
    if (!artDevice)
        return;
    const auto tod = P::parseArtTodData(packet);
    if (!tod) {
        OSTREL_LOG_LIMITED(m_dropLog, m_datagramSender.toString(), "short table of devices", "ARTNET",
            spdlog::level::trace, "Table of devices of {0} bytes dropped: shorter than its UID count", packet.size());
        return;
    }

    QHostAddress nodeAddress;
    {
        ResponderLocker lock;
        nodeAddress = artDevice->address;
    }
    Corvane::I_CorvaneDevice* familyNode = m_corvane ? m_corvane->GetDeviceByIP(nodeAddress) : nullptr;
    if (familyNode && familyNode->getDeviceType() == Corvane::CorvaneDeviceType::CorvaneNew) {
        if (tod->port == 0 || tod->port > Corvane::CorvanePorts::kRdmCountPorts) {
            OSTREL_LOG_LIMITED(m_dropLog, nodeAddress.toString(), "table of devices port out of range", "ARTNET",
                spdlog::level::debug, "TOO MANY PORTS FOR ARTNET DEVICE");
        } else {
            m_corvane->setRdmDeviceCount(familyNode, tod->port, tod->uidCount);
        }
    }

    if (tod->uidTotal > P::TodData::kMaxUidTotal)
        return;

    Announcements announce;
    {
        ResponderLocker lock;
        for (const QByteArray& uid : tod->uids) {
            // A broadcast or null UID addresses many responders or none; no
            // responder carries it, and a request to it would be answered by
            // every responder of the port at once, or by nobody.
            const auto parsed = RDMCore::Uid::fromBytes(uid);
            if (!parsed || !parsed->isResponder()) {
                OSTREL_LOG_LIMITED(m_dropLog, nodeAddress.toString(), "broadcast or null UID in table of devices",
                    "ARTNET", spdlog::level::debug, "Table of devices from {0}: UID {1} ignored, no responder carries it",
                    nodeAddress, parsed ? parsed->toString() : QString::fromLatin1(uid.toHex()));
                continue;
            }
            // A responder heard behind another node moves here.
            for (ArtRdmDevice* record : qAsConst(m_rdmDevices)) {
                if (record->UID != uid || record->owner == artDevice)
                    continue;
                if (record->owner)
                    record->owner->responders.removeOne(record);
                record->owner = artDevice;
                artDevice->addToRdmList(record);
                record->online = true;
                record->timeToLive = std::max(record->timeToLive, ArtRdmDevice::kTimeToLive);
                announce.add([this, record, artDevice] { emit ArtRDMDeviceOnline(record, artDevice); });
            }

            ArtRdmDevice* found = nullptr;
            for (ArtRdmDevice* record : qAsConst(artDevice->responders)) {
                if (record->UID == uid) {
                    found = record;
                    break;
                }
            }
            if (found) {
                found->portAddress = tod->portAddress;
                // Listeners hear of a change, not of every table: a node
                // answering each request repeats the same list every second.
                if (!found->online)
                    announce.add([this, found, artDevice] { emit ArtRDMDeviceOnline(found, artDevice); });
                found->online = true;
                found->timeToLive = std::max(found->timeToLive, ArtRdmDevice::kTimeToLive);
            } else {
                auto* record = new ArtRdmDevice(uid);
                record->portAddress = tod->portAddress;
                record->owner = artDevice;
                artDevice->addToRdmList(record);
                m_rdmDevices.append(record);
                announce.add([this, record, artDevice] { emit ArtRDMDeviceAdded(record, artDevice); });
            }
        }
    }
    announce.emitAll();
}

// ---------------------------------------------------------------- periodic work

void ArtNet::ArtPollSend()
{
    queuePacket(kBroadcast, P::buildArtPoll(), -1, QueuePlace::BeforeRequests);
}

QVector<quint16> ArtNet::rdmPortAddresses()
{
    QVector<quint16> portAddresses;
    if (m_corvane) {
        for (Corvane::I_CorvaneDevice* device : m_corvane->getDevices()) {
            if (!device || !device->isOnline())
                continue;
            for (const Corvane::CorvanePorts::Port& port : nodePorts(device)) {
                if (port.rdmEnabled)
                    portAddresses.append(port.universe);
            }
        }
    }
    // Any Art-Net node that announces RDM on an output port: without this a
    // network with no node of the family never asks anyone for responders.
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        auto* artNetNode = qobject_cast<ArtNetDevice*>(node);
        if (artNetNode && artNetNode->watchdog->isActive())
            portAddresses += artNetNode->rdmPortAddresses();
    }
    std::sort(portAddresses.begin(), portAddresses.end());
    portAddresses.erase(std::unique(portAddresses.begin(), portAddresses.end()), portAddresses.end());
    return portAddresses;
}

void ArtNet::ArtToDRequest()
{
    const QVector<quint16> portAddresses = rdmPortAddresses();

    // Consecutive addresses of one Net share a packet, 32 at most.
    QVector<quint8> batch;
    quint8 net = 0;
    for (int i = 0; i < portAddresses.size(); ++i) {
        const quint16 portAddress = portAddresses.at(i);
        net = static_cast<quint8>(portAddress >> 8);
        batch.append(static_cast<quint8>(portAddress & 0xFF));
        const bool last = i + 1 == portAddresses.size();
        if (batch.size() == P::TodRequest::kMaxAddresses || last || (portAddresses.at(i + 1) >> 8) != net) {
            queuePacket(kBroadcast, P::buildArtTodRequest(net, batch), -1, QueuePlace::BeforeRequests);
            batch.clear();
        }
    }
}

void ArtNet::ArtToDControl()
{
    QVector<quint16> flushed;
    if (m_corvane) {
        for (Corvane::I_CorvaneDevice* device : m_corvane->getDevices()) {
            if (!device || !device->isOnline())
                continue;
            for (const Corvane::CorvanePorts::Port& port : nodePorts(device)) {
                queuePacket(kBroadcast,
                    P::buildArtTodControl(static_cast<quint8>(port.universe >> 8), static_cast<quint8>(port.universe & 0xFF)),
                    -1, QueuePlace::BeforeRequests);
                flushed.append(port.universe);
            }
        }
    }
    // The RDM ports of the other Art-Net nodes, each once: the flush makes a
    // node run its discovery and send its table again.
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        auto* artNetNode = qobject_cast<ArtNetDevice*>(node);
        if (!artNetNode || !artNetNode->watchdog->isActive())
            continue;
        for (quint16 portAddress : artNetNode->rdmPortAddresses()) {
            if (flushed.contains(portAddress))
                continue;
            flushed.append(portAddress);
            queuePacket(kBroadcast,
                P::buildArtTodControl(static_cast<quint8>(portAddress >> 8), static_cast<quint8>(portAddress & 0xFF)), -1,
                QueuePlace::BeforeRequests);
        }
    }
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        if (node->getDeviceType() == I_ArtNetDevice::DeviceType::USB)
            node->ForceDiscovery();
    }
}

void ArtNet::queuePacket(const QHostAddress& address, const QByteArray& packet, int sendID, QueuePlace place,
    const std::optional<RDMCore::SentRequest>& request)
{
    ArtRdmSend entry { address, packet, sendID, request };
    switch (place) {
    case QueuePlace::Front:
        m_sendQueue.prepend(entry);
        break;
    case QueuePlace::BeforeRequests: {
        int at = 0;
        while (at < m_sendQueue.size() && m_sendQueue.at(at).sendID < 0)
            ++at;
        m_sendQueue.insert(at, entry);
        break;
    }
    case QueuePlace::End:
        m_sendQueue.append(entry);
        break;
    }
    if (m_senderSleeping) {
        m_senderSleeping = false;
        m_sendTimer.start();
    }
}

void ArtNet::sendFunc()
{
    if (m_sendQueue.isEmpty()) {
        // Nothing to pace: the sender sleeps until a packet is queued,
        // rather than waking the program 62 times a second for nothing (a
        // laptop on battery through a show). It wakes with its 16 ms period
        // intact, so two packets never leave closer together than that.
        if (m_sendTimer.isActive()) {
            m_sendTimer.stop();
            m_senderSleeping = true;
        }
        return;
    }
    // Off the queue before anyone hears of it: a slot of SentPacket may
    // queue or cancel packets.
    const ArtRdmSend entry = m_sendQueue.takeFirst();
    // Its answer window starts now, not when it was queued: behind a long
    // queue an answer would come after its request was forgotten.
    if (entry.request)
        m_replies.requestLeft(*entry.request, entry.address.toIPv4Address());
    emit SentPacket(entry.sendID);
    QNetworkDatagram datagram(entry.packet, entry.address, P::kPort);
    m_transport.SendDatagram(datagram);
}

// ---------------------------------------------------------------- streams

I_ArtNetStream* ArtNet::addArtNetStream(QHostAddress ip, quint16 port, quint16 universe, quint16 sendRate, quint8* data)
{
    QByteArray levels(P::Dmx::kLevels, '\0');
    if (data)
        std::copy(data, data + P::Dmx::kLevels, reinterpret_cast<quint8*>(levels.data()));
    auto* stream = new ArtNetStream(ip, port, universe, sendRate, levels, this);
    m_streams.append(stream);
    return stream;
}

void ArtNet::removeStream(I_ArtNetStream* stream)
{
    if (m_streams.removeOne(stream))
        delete stream;
}

void ArtNet::ArtSendSlot(I_ArtNetStream* stream)
{
    if (!stream)
        return;
    QNetworkDatagram datagram(P::buildArtDmx(stream->getUni(), stream->getDmxData()), stream->getIP(), stream->getPort());
    m_transport.SendDatagram(datagram);
}

} // namespace Ostrel::ArtNet
