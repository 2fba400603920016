#include "Corvane/Corvane.h"

#include "Config/I_DynamicConfig.h"
#include "Corvane/CorvanePacket.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"
#include "Network/I_DatagramTransport.h"
#include "Network/InterfaceController.h"
#include "Network/PacketNotifier.h"
#include "Network/SocketTransport.h"
#include "Time/Clock.h"

#include "Wire/Readers.h"

#include <QDebug>
#include <QTimer>
#include <cstring>

namespace Ostrel::Corvane {

namespace {

using Network::InterfaceController;

constexpr int kPollIntervalMs = 1000;
// After a configuration write, a node's replies are not read into its record
// for this long. A reply the node sent before the write may still be on its
// way, and the node needs a moment to take the write; reading such a reply
// would put the node's old values back into the record, and the user's next
// edit would then send them to the node and undo the first one. 1500 ms
// covers a reply in flight and the node applying the write, and lets the
// reply to the next poll (one per second) bring the record in line with what
// the node really holds, also when it refused the write.
constexpr int kConfigSettleMs = 1500;

// Copies the block out of the datagram into its layout struct and decodes it;
// the caller has made sure the datagram holds the whole block.
template <class Block>
void decodeFrom(I_CorvaneDevice* node, const QByteArray& datagram, int offset)
{
    Block block;
    std::memcpy(block.bytes, datagram.constData() + offset, sizeof(block.bytes));
    node->setConfig(&block);
}

void decode(I_CorvaneDevice* node, CorvaneDeviceConfigType layout, const QByteArray& datagram, int offset)
{
    switch (layout) {
    case CorvaneDeviceConfigType::Config416:
        decodeFrom<Corvane416CONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::Config44DR:
        decodeFrom<Corvane44DRCONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::Config1616:
        decodeFrom<Corvane1616CONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::ConfigNew:
        decodeFrom<CorvaneNewCONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::ConfigMicro:
        decodeFrom<CorvaneMicroCONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::ConfigRGBX6:
        decodeFrom<CorvaneRGBX6CONFIG>(node, datagram, offset);
        break;
    case CorvaneDeviceConfigType::ConfigBrisel:
        decodeFrom<BriselCONFIG>(node, datagram, offset);
        break;
    }
}

// The record changed when it gained or lost fields, or when some field's
// data differs from the one at the same position before.
bool recordChanged(const QList<Config::DynamicConfigField>& before, const QList<Config::DynamicConfigField>& after)
{
    if (before.size() != after.size())
        return true;
    for (int i = 0; i < after.size(); ++i) {
        if (before.at(i).getValue() != after.at(i).getValue()) {
            qDebug() << "Different field:" << after.at(i).getName();
            return true;
        }
    }
    return false;
}

} // namespace

Corvane* Corvane::getInstance()
{
    static Corvane instance(Network::SocketTransport::instance(), Time::Clock::steady());
    return &instance;
}

Corvane::Corvane(Network::I_DatagramTransport& transport, Time::Clock& clock, QObject* parent)
    : I_Corvane(parent)
    , m_transport(transport)
    , m_clock(clock)
    , m_configSettleMs(kConfigSettleMs)
{
    m_pollTimer = new QTimer(this);

    Network::PacketNotifier* notifier = m_transport.CreateSocket(CorvanePacket::kPort);
    m_transport.CreateSocket(CorvanePacket::kMulticastPort);
    m_transport.JoinMulticastGroup(QHostAddress(CorvanePacket::kMulticastGroup), CorvanePacket::kMulticastPort);

    // The multicast slot sees each datagram first.
    connect(notifier, &Network::PacketNotifier::ReceivedPacket, this, &Corvane::cvmcast_receive_packet);
    connect(notifier, &Network::PacketNotifier::ReceivedPacket, this, &Corvane::cv_receive_packet);

    connect(m_pollTimer, &QTimer::timeout, this, &Corvane::sendPollPacket);
    m_pollTimer->start(kPollIntervalMs);
}

Corvane::~Corvane() = default;

void Corvane::setPollInterval(int milliseconds)
{
    m_pollTimer->setInterval(milliseconds);
}

bool Corvane::settlingAfterWrite(const QByteArray& mac)
{
    const auto at = m_settleUntil.constFind(mac);
    if (at == m_settleUntil.constEnd())
        return false;
    if (m_clock.nowMs() < at.value())
        return true;
    m_settleUntil.erase(at);
    return false;
}

void Corvane::broadcast(const QByteArray& packet)
{
    QNetworkDatagram datagram(packet, QHostAddress(QHostAddress::Broadcast), CorvanePacket::kPort);
    m_transport.SendDatagram(datagram);
}

void Corvane::sendPollPacket()
{
    broadcast(CorvanePacket::pollRequest());
}

void Corvane::sendIdentifyPacket(QByteArray mac)
{
    broadcast(CorvanePacket::identifyRequest(mac));
}

void Corvane::sendConfigPacket(QByteArray mac, quint16 command, quint16 argument)
{
    // The type of the last listed node with that MAC address, 0 for none.
    quint16 deviceType = 0;
    for (I_CorvaneDevice* device : qAsConst(m_devices)) {
        if (device->compareMACAddress(mac))
            deviceType = quint16(device->getDeviceType());
    }
    broadcast(CorvanePacket::command(mac, deviceType, command, argument));
}

void Corvane::sendCorvaneConfig(I_CorvaneDevice* device)
{
    if (!device)
        return;
    if (device->getRawConfig()->fieldExists(QStringLiteral("VIRTUAL"))) {
        emit deviceConfigChanged(device);
        return;
    }

    QByteArray block(CorvanePacket::kConfigBlockSize, '\0');
    if (const auto layout = CorvaneDevice::LayoutOnWrite(device->getDeviceType()))
        block = device->getConfig(*layout);
    // Only the first 512 bytes travel; the node information past them is the
    // node's own and is never written back.
    broadcast(CorvanePacket::configWrite(device->getMACAddress(), quint16(device->getDeviceType()), block));
    // Every write starts the window afresh: the replies to hold back are
    // those sent before the latest one.
    m_settleUntil.insert(device->getMACAddress(), m_clock.nowMs() + m_configSettleMs);

    emit deviceConfigChanged(device);
}

I_CorvaneDevice* Corvane::GetDeviceByIP(const QHostAddress& address)
{
    const QString secondary = QStringLiteral("IPAddress_Secondary");
    for (I_CorvaneDevice* device : qAsConst(m_devices)) {
        if (device->getRawConfig()->fieldExists(secondary) && device->compareIPAddress_Secondary(address))
            return device;
        if (device->compareIPAddress(address))
            return device;
    }
    return nullptr;
}

void Corvane::NewVirtualDeviceAdded(I_CorvaneDevice* device)
{
    m_devices.append(device);
    emit deviceAdded(device);
}

void Corvane::corvaneDevice_deviceOffline(I_CorvaneDevice* device)
{
    emit deviceOffline(device);
}

I_CorvaneDevice* Corvane::findByMac(const QByteArray& mac)
{
    for (I_CorvaneDevice* device : qAsConst(m_devices)) {
        if (device->compareMACAddress(mac))
            return device;
    }
    return nullptr;
}

void Corvane::cv_receive_packet(const QNetworkDatagram& datagram)
{
    // Every datagram of every port passes here; the transport has already
    // dropped our own.
    if (datagram.destinationPort() != CorvanePacket::kPort)
        return;

    const QByteArray data = datagram.data();
    const std::optional<CorvanePacket::ReplyHeader> reply = CorvanePacket::readPollReply(data);
    if (!reply)
        return;
    const int payloadOffset = CorvanePacket::payloadOffset(datagram.destinationAddress());

    I_CorvaneDevice* node = findByMac(reply->senderMac);
    // A known node keeps the model it was first seen as.
    const CorvaneDeviceType type = node ? node->getDeviceType() : CorvaneDevice::ToDeviceType(reply->deviceType);
    const std::optional<CorvaneDeviceConfigType> layout = CorvaneDevice::LayoutOnReceipt(type);

    // A reply too short for its model's block is dropped whole. Decoding the
    // part that arrived would mix stale and missing values into the record,
    // and the next write from the list would send that mix to the node.
    if (layout && data.size() < payloadOffset + configLayout(*layout)->blockSize)
        return;

    const bool isNew = (node == nullptr);
    if (node) {
        if (!node->isOnline())
            emit deviceOnline(node);
        node->setOnline(true);
        node->setIPAddress(datagram.senderAddress());
    } else {
        auto* device = new CorvaneDevice(type, reply->protocolVersion, true);
        device->setEngine(this);
        device->setMACAddress(reply->senderMac);
        device->setIPAddress(datagram.senderAddress());
        m_devices.append(device);
        connect(device, &I_CorvaneDevice::deviceOffline, this, &Corvane::corvaneDevice_deviceOffline);
        LOG_DEBUG("CORVANE", "New device added {0}", reply->senderMac);
        node = device;
    }

    Config::I_DynamicConfig* record = node->getRawConfig();
    const QList<Config::DynamicConfigField> snapshot = record->getAllFields();

    // Shortly after a write the record holds what was sent and the reply may
    // not: leave the block, and the secondary address read from it, alone.
    // The node is still online and its identity still refreshed below.
    const bool holdBlock = !isNew && settlingAfterWrite(reply->senderMac);

    if (layout && !holdBlock) {
        decode(node, *layout, data, payloadOffset);
        if (*layout == CorvaneDeviceConfigType::ConfigNew) {
            // Where the New layout's table puts the secondary address; its
            // octets are in wire order, first octet first.
            static const ConfigSlot* const secondary = configLayout(CorvaneDeviceConfigType::ConfigNew)->findSlot("IPAddress_Secondary");
            const uchar* block = Wire::bytesOf(data) + payloadOffset;
            node->setIPAddress_Secondary(QHostAddress(Wire::u32be(block, secondary->field())));
        }
    } else if (!layout) {
        // One pair of lines per reply, at most one a second per sender: the
        // first already says all there is to say about its model.
        const Log::RateLimiter::Verdict verdict = m_dropLog.admit(datagram.senderAddress().toString(), "unknown model");
        if (verdict.write) {
            if (verdict.heldBack > 0)
                LOG_DEBUG("CORVANE", "{0} more replies from {1} held back (unknown model)", verdict.heldBack,
                    datagram.senderAddress());
            LOG_DEBUG("CORVANE", "DEV: {0}", reply->deviceTypeWord);
            LOG_DEBUG("CORVANE", "UNKNOWN DEVICE");
        }
    }

    if (recordChanged(snapshot, record->getAllFields()) && !isNew) {
        LOG_DEBUG("CORVANE", "Corvane device config changed for {0}", node->getIPAddress());
        emit deviceConfigChanged(node);
    }

    if (layout) {
        // Who the node is, refreshed from every reply; never counted as a
        // change of its configuration.
        record->getField(QStringLiteral("MACAddress"))->setData(reply->senderMac);
        record->getField(QStringLiteral("NetworkInterfaceName"))
            ->setData(InterfaceController::GetInterfaceFromIndex(datagram.interfaceIndex()).humanReadableName());
        record->getField(QStringLiteral("DEVICE_TYPE"))->setData(CorvaneDevice::DeviceTypeName(type, node));
        const QString mini = QStringLiteral("KestinOMini");
        record->getField(QStringLiteral("DEVICE_CLASS"))
            ->setData(record->fieldExists(mini) ? mini : CorvaneDevice::DeviceClassName(type, node));
    }

    if (isNew)
        emit deviceAdded(node);
}

void Corvane::cvmcast_receive_packet(const QNetworkDatagram& datagram)
{
    // Nothing on this port is decoded; a node's RDM event is only noted.
    if (datagram.destinationPort() != CorvanePacket::kMulticastPort || !datagram.destinationAddress().isMulticast())
        return;
    if (!CorvanePacket::isRdmEvent(datagram.data()))
        return;
    LOG_DEBUG("CORVANE", "RDM EVENT MULTICAST STUFF");
}

} // namespace Ostrel::Corvane
