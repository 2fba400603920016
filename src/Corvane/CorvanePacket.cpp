#include "Corvane/CorvanePacket.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace Ostrel::Corvane {

namespace {

const char kMagicWritten[8] = { 'C', 'o', 'r', 'v', 'a', 'n', 'e', '\0' };
const char kMagicAltered[8] = { 'C', 'o', 'r', 'v', 'a', 'n', '2', '\0' };
const uchar kEveryNode[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

// One packet being written: zero bytes of the packet's length, the common
// header filled in, and only fixed offsets inside that length written.
class PacketWriter {
public:
    PacketWriter(int size, quint16 opcode, quint16 payloadLength)
        : m_size(size)
    {
        std::memcpy(at(CorvanePacket::kMagicOffset), kMagicWritten, CorvanePacket::kMagicSize);
        put16(CorvanePacket::kOpcodeOffset, opcode);
        put16(CorvanePacket::kVersionOffset, CorvanePacket::kProtocolVersion);
        // Sender MAC stays zero.
        std::memcpy(at(CorvanePacket::kTargetMacOffset), kEveryNode, CorvanePacket::kMacSize);
        put16(CorvanePacket::kPayloadLengthOffset, payloadLength);
    }

    uchar* at(int offset) { return m_bytes.data() + offset; }

    void put16(int offset, quint16 value) { qToLittleEndian<quint16>(value, at(offset)); }

    // A MAC address as its 6 wire bytes: a longer one is cut, a shorter one
    // zero-padded, so a packet never carries more or less than its slot.
    void putMac(int offset, const QByteArray& mac)
    {
        std::memset(at(offset), 0, CorvanePacket::kMacSize);
        std::memcpy(at(offset), mac.constData(), size_t(qMin(mac.size(), CorvanePacket::kMacSize)));
    }

    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), m_size); }

private:
    std::array<uchar, CorvanePacket::kConfigWriteSize> m_bytes {};
    int m_size;
};

static_assert(CorvanePacket::kConfigWriteSize >= CorvanePacket::kIdentifySize, "the writer holds every packet");

} // namespace

std::optional<CorvanePacket::ReplyHeader> CorvanePacket::readPollReply(const QByteArray& datagram)
{
    if (datagram.size() < kHeaderSize)
        return std::nullopt;
    const uchar* data = reinterpret_cast<const uchar*>(datagram.constData());

    if (std::memcmp(data + kMagicOffset, kMagicWritten, kMagicSize) != 0
        && std::memcmp(data + kMagicOffset, kMagicAltered, kMagicSize) != 0)
        return std::nullopt;
    const quint16 version = qFromLittleEndian<quint16>(data + kVersionOffset);
    if (version < kProtocolVersion)
        return std::nullopt;
    if (qFromLittleEndian<quint16>(data + kOpcodeOffset) != kOpPollReply)
        return std::nullopt;

    ReplyHeader reply;
    reply.protocolVersion = version;
    reply.senderMac = datagram.mid(kSenderMacOffset, kMacSize);
    reply.deviceType = data[kDeviceTypeOffset];
    reply.deviceTypeWord = qFromLittleEndian<quint16>(data + kDeviceTypeOffset);
    return reply;
}

int CorvanePacket::payloadOffset(const QHostAddress& destination)
{
    bool isIPv4 = false;
    const quint32 address = destination.toIPv4Address(&isIPv4);
    if (isIPv4 && (address & 0xFFFF0000u) == kMulticastGroup)
        return kMulticastPayloadOffset;
    return kPayloadOffset;
}

QByteArray CorvanePacket::pollRequest()
{
    // The payload length says 10 although nothing follows the header: the
    // nodes expect exactly this. Device type 0.
    PacketWriter packet(kPollSize, kOpPoll, 10);
    return packet.bytes();
}

QByteArray CorvanePacket::identifyRequest(const QByteArray& mac)
{
    // The node's MAC starts where the device type would be; six reserved
    // zero bytes follow it.
    PacketWriter packet(kIdentifySize, kOpPoll, 10);
    packet.putMac(kDeviceTypeOffset, mac);
    return packet.bytes();
}

QByteArray CorvanePacket::command(const QByteArray& targetMac, quint16 deviceType, quint16 command, quint16 argument)
{
    PacketWriter packet(kCommandSize, kOpCommand, 4);
    packet.putMac(kTargetMacOffset, targetMac);
    packet.put16(kDeviceTypeOffset, deviceType);
    packet.put16(kCommandNumberOffset, command);
    packet.put16(kCommandArgumentOffset, argument);
    return packet.bytes();
}

QByteArray CorvanePacket::configWrite(const QByteArray& targetMac, quint16 deviceType, const QByteArray& block)
{
    PacketWriter packet(kConfigWriteSize, kOpConfigWrite, kConfigBlockSize);
    packet.putMac(kTargetMacOffset, targetMac);
    packet.put16(kDeviceTypeOffset, deviceType);
    std::memcpy(packet.at(kConfigBlockOffset), block.constData(), size_t(qMin(block.size(), kConfigBlockSize)));
    return packet.bytes();
}

} // namespace Ostrel::Corvane
