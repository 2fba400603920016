#include "sACN/sACN.h"

#include "Log/Log.h"
#include "Network/I_DatagramTransport.h"
#include "Network/PacketNotifier.h"
#include "Network/SocketTransport.h"
#include "sACN/sACNDataPacket.h"
#include "sACN/sACNStream.h"

namespace Ostrel::sACN {

const QHostAddress sACN::sacnDiscoveryMcast(QStringLiteral("239.255.250.214"));

sACN* sACN::getInstance()
{
    static sACN instance(Network::SocketTransport::instance());
    return &instance;
}

QHostAddress sACN::universeGroup(quint16 universe)
{
    return QHostAddress((quint32(239) << 24) | (quint32(255) << 16) | quint32(universe));
}

sACN::sACN(Network::I_DatagramTransport& transport, QObject* parent)
    : I_sACN(parent)
    , m_transport(transport)
{
    CORE_LOG_INFO("Initializing SACN");
    Network::PacketNotifier* notifier = m_transport.CreateSocket(kPort);
    connect(notifier, &Network::PacketNotifier::ReceivedPacket, this, &sACN::sacn_receive_packet);
    // Discovery packets arrive too; the reader drops them by their root vector.
    m_transport.JoinMulticastGroup(sacnDiscoveryMcast, kPort);
}

sACN::~sACN()
{
    qDeleteAll(m_streams);
    m_streams.clear();
}

void sACN::sACNJoinUniverse(quint16 universe)
{
    // A null group reads as 0, so universe 0 is "already joined" at first.
    if (universe == quint16(m_joinedGroup.toIPv4Address() & 0xFFFF))
        return;
    if (!m_joinedGroup.isNull())
        m_transport.LeaveMulticastGroup(m_joinedGroup, kPort);
    m_joinedGroup = universeGroup(universe);
    m_transport.JoinMulticastGroup(m_joinedGroup, kPort);
}

I_sACNStream* sACN::addsACNStream(QHostAddress address, quint16 universe, quint16 sendRate, uchar* data)
{
    // No levels given: start the stream dark rather than read from nowhere.
    QByteArray levels = data
        ? QByteArray(reinterpret_cast<const char*>(data), sACNLayout::SlotCount)
        : QByteArray(sACNLayout::SlotCount, '\0');
    auto* stream = new sACNStream(std::move(address), universe, sendRate, levels, this);
    m_streams.append(stream);
    return stream;
}

void sACN::removeStream(I_sACNStream* stream)
{
    if (!stream || !m_streams.removeOne(stream))
        return;
    // Closing the window that made a running stream ends its output as Stop
    // does, with the universe released at the receivers.
    stream->stopStream();
    delete stream;
}

void sACN::sacn_receive_packet(const QNetworkDatagram& datagram)
{
    // Our own streams loop back through multicast; the transport drops them,
    // and those of other programs on this computer, before they get here.
    if (datagram.destinationPort() != kPort)
        return;

    const std::optional<sACNDataPacket> packet = sACNDataPacket::parse(datagram.data());
    if (!packet)
        return;
    emit sACNDmxData(packet->dmxData, packet->universe, packet->cid, packet->sourceName,
        packet->sequence, packet->priority, datagram.senderAddress());
}

void sACN::sendDataPacket(const I_sACNStream& stream)
{
    send(sACNDataPacket::build(stream.CID(), stream.Sequence(), stream.getUni(), stream.getDmxData()), stream.getIP());
}

void sACN::sendStreamTerminated(const I_sACNStream& stream, quint8 sequence, const QHostAddress& address, quint16 universe)
{
    // The last levels ride along: receivers ignore the levels of a
    // terminating packet, and one that does not know the option keeps the
    // look it had rather than jumping to another.
    send(sACNDataPacket::build(stream.CID(), sequence, universe, stream.getDmxData(),
             sACNLayout::OptionStreamTerminated),
        address);
}

void sACN::send(const QByteArray& packet, const QHostAddress& address)
{
    QNetworkDatagram datagram(packet, address, kPort);
    m_transport.SendDatagram(datagram);
}

} // namespace Ostrel::sACN
