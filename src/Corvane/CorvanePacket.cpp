#include "Corvane/CorvanePacket.h"

#include <QtEndian>
#include <cstring>

namespace Ostrel::Corvane {

namespace {

const char kMagicWritten[8] = { 'C', 'o', 'r', 'v', 'a', 'n', 'e', '\0' };
const char kMagicAltered[8] = { 'C', 'o', 'r', 'v', 'a', 'n', '2', '\0' };
const char kEveryNode[6] = { '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF' };

uchar* bytesOf(QByteArray& packet)
{
    return reinterpret_cast<uchar*>(packet.data());
}

// A MAC address as its 6 wire bytes: a longer one is cut, a shorter one
// zero-padded, so a packet never carries more or less than its slot.
void putMac(QByteArray& packet, int offset, const QByteArray& mac)
{
    std::memset(packet.data() + offset, 0, CorvanePacket::kMacSize);
    std::memcpy(packet.data() + offset, mac.constData(), size_t(qMin(mac.size(), CorvanePacket::kMacSize)));
}

QByteArray header(int size, quint16 opcode, quint16 payloadLength)
{
    QByteArray packet(size, '\0');
    std::memcpy(packet.data() + CorvanePacket::kMagicOffset, kMagicWritten, CorvanePacket::kMagicSize);
    qToLittleEndian<quint16>(opcode, bytesOf(packet) + CorvanePacket::kOpcodeOffset);
    qToLittleEndian<quint16>(CorvanePacket::kProtocolVersion, bytesOf(packet) + CorvanePacket::kVersionOffset);
    // Sender MAC stays zero.
    std::memcpy(packet.data() + CorvanePacket::kTargetMacOffset, kEveryNode, CorvanePacket::kMacSize);
    qToLittleEndian<quint16>(payloadLength, bytesOf(packet) + CorvanePacket::kPayloadLengthOffset);
    return packet;
}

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
    // nodes expect exactly this.
    QByteArray packet = header(kPollSize, kOpPoll, 10);
    qToLittleEndian<quint16>(0, bytesOf(packet) + kDeviceTypeOffset);
    return packet;
}

QByteArray CorvanePacket::identifyRequest(const QByteArray& mac)
{
    // The node's MAC starts where the device type would be; six reserved
    // zero bytes follow it.
    QByteArray packet = header(kIdentifySize, kOpPoll, 10);
    putMac(packet, kDeviceTypeOffset, mac);
    return packet;
}

QByteArray CorvanePacket::command(const QByteArray& targetMac, quint16 deviceType, quint16 command, quint16 argument)
{
    QByteArray packet = header(kCommandSize, kOpCommand, 4);
    putMac(packet, kTargetMacOffset, targetMac);
    qToLittleEndian<quint16>(deviceType, bytesOf(packet) + kDeviceTypeOffset);
    qToLittleEndian<quint16>(command, bytesOf(packet) + 28);
    qToLittleEndian<quint16>(argument, bytesOf(packet) + 30);
    return packet;
}

QByteArray CorvanePacket::configWrite(const QByteArray& targetMac, quint16 deviceType, const QByteArray& block)
{
    QByteArray packet = header(kConfigWriteSize, kOpConfigWrite, kConfigBlockSize);
    putMac(packet, kTargetMacOffset, targetMac);
    qToLittleEndian<quint16>(deviceType, bytesOf(packet) + kDeviceTypeOffset);
    std::memcpy(packet.data() + kConfigBlockOffset, block.constData(), size_t(qMin(block.size(), kConfigBlockSize)));
    return packet;
}

} // namespace Ostrel::Corvane
