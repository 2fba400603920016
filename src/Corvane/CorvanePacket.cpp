/*
 * Builds the datagrams sent to the nodes and checks the poll replies that come back. Each request
 * starts as a zeroed buffer whose common header is filled in first; the builder then overwrites or
 * adds its own fields and copies out just that packet's length. On the receiving side, a reply has
 * to pass the header check before its block is located, and where that block starts depends on the
 * address the reply was sent to. No state is kept between calls.
 */
#include "Corvane/CorvanePacket.h"

#include "Wire/Readers.h"
#include "Wire/Writers.h"

#include <array>
#include <cstring>

namespace Ostrel::Corvane {

using namespace CorvaneLayout;

namespace {

const char kMagicWritten[8] = { 'C', 'o', 'r', 'v', 'a', 'n', 'e', '\0' };
const char kMagicAltered[8] = { 'C', 'o', 'r', 'v', 'a', 'n', '2', '\0' };
const uchar kEveryNode[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
static_assert(sizeof kMagicWritten == Header::Magic.width && sizeof kMagicAltered == Header::Magic.width,
    "a magic fills its field");
static_assert(sizeof kEveryNode == Header::TargetMac.width, "the broadcast MAC fills its field");

// One packet being written: zero bytes of the packet's length, the common
// header filled in, and only fields inside that length written.
class PacketWriter {
public:
    // The payload length is passed in, not derived from the size, because the two can disagree: a
    // poll is 28 bytes, all header, yet announces 10.
    PacketWriter(int size, quint16 opcode, quint16 payloadLength)
        : m_size(size)
    {
        Wire::putBytes(data(), Header::Magic, kMagicWritten, sizeof kMagicWritten);
        Wire::putU16le(data(), Header::Opcode, opcode);
        Wire::putU16le(data(), Header::Version, kProtocolVersion);
        // Sender MAC stays zero.
        Wire::putBytes(data(), Header::TargetMac, reinterpret_cast<const char*>(kEveryNode), sizeof kEveryNode);
        Wire::putU16le(data(), Header::PayloadLength, payloadLength);
    }

    uchar* data() { return m_bytes.data(); }

    // A MAC address as its 6 wire bytes: a longer one is cut, a shorter one
    // zero-padded, so a packet never carries more or less than its field.
    void putMac(Field field, const QByteArray& mac)
    {
        // The constructor has already filled the target MAC with FF, so the field is cleared
        // first; otherwise a short MAC could keep FF in its tail.
        std::memset(data() + field.offset, 0, size_t(field.width));
        Wire::putBytes(data(), field, mac);
    }

    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), m_size); }

private:
    std::array<uchar, ConfigWrite::kSize> m_bytes {};
    int m_size;
};

// The setters write into one fixed array, so a packet larger than a configuration write would run
// past its end.
static_assert(ConfigWrite::kSize >= Identify::kSize && ConfigWrite::kSize >= Command::kSize,
    "the writer holds every packet");

} // namespace

std::optional<CorvanePacket::ReplyHeader> CorvanePacket::readPollReply(const QByteArray& datagram)
{
    // This must come first: the reads below reach as far as byte 27.
    if (datagram.size() < Header::kSize)
        return std::nullopt;
    const uchar* data = Wire::bytesOf(datagram);

    // All eight bytes are compared, so the closing zero has to match too.
    if (std::memcmp(data + Header::Magic.offset, kMagicWritten, sizeof kMagicWritten) != 0
        && std::memcmp(data + Header::Magic.offset, kMagicAltered, sizeof kMagicAltered) != 0)
        return std::nullopt;
    const quint16 version = Wire::u16le(data, Header::Version);
    if (version < kProtocolVersion)
        return std::nullopt;
    if (Wire::u16le(data, Header::Opcode) != kOpPollReply)
        return std::nullopt;

    ReplyHeader reply;
    reply.protocolVersion = version;
    reply.senderMac = Wire::bytes(data, Header::SenderMac);
    // Bytes 05 01 at offset 26 give type 5 here and 0x0105 in the word below.
    reply.deviceType = Wire::u8(data, Header::DeviceTypeCode);
    reply.deviceTypeWord = Wire::u16le(data, Header::DeviceType);
    return reply;
}

int CorvanePacket::payloadOffset(const QHostAddress& destination)
{
    bool isIPv4 = false;
    const quint32 address = destination.toIPv4Address(&isIPv4);
    if (isIPv4 && (address & 0xFFFF0000u) == kMulticastGroup)
        return PollReply::kMulticastBlock;
    return PollReply::kBlock;
}

bool CorvanePacket::isRdmEvent(const QByteArray& datagram)
{
    return Wire::holds(datagram, RdmEvent::Flag) && Wire::u32le(Wire::bytesOf(datagram), RdmEvent::Flag) != 0;
}

QByteArray CorvanePacket::pollRequest()
{
    // Device type 0.
    PacketWriter packet(Poll::kSize, kOpPoll, Poll::kPayloadLength);
    return packet.bytes();
}

QByteArray CorvanePacket::identifyRequest(const QByteArray& mac)
{
    // The reserved bytes after the MAC stay zero.
    PacketWriter packet(Identify::kSize, kOpPoll, Identify::kPayloadLength);
    // This field overlaps the header's device type, so writing a type afterwards would corrupt the
    // MAC. The header's target stays FF..FF.
    packet.putMac(Identify::NodeMac, mac);
    return packet.bytes();
}

QByteArray CorvanePacket::command(const QByteArray& targetMac, quint16 deviceType, quint16 command, quint16 argument)
{
    PacketWriter packet(Command::kSize, kOpCommand, Command::kPayloadLength);
    packet.putMac(Header::TargetMac, targetMac);
    Wire::putU16le(packet.data(), Header::DeviceType, deviceType);
    Wire::putU16le(packet.data(), Command::Number, command);
    Wire::putU16le(packet.data(), Command::Argument, argument);
    return packet.bytes();
}

QByteArray CorvanePacket::configWrite(const QByteArray& targetMac, quint16 deviceType, const QByteArray& block)
{
    PacketWriter packet(ConfigWrite::kSize, kOpConfigWrite, ConfigWrite::kPayloadLength);
    packet.putMac(Header::TargetMac, targetMac);
    Wire::putU16le(packet.data(), Header::DeviceType, deviceType);
    // The block lands at bytes 28 to 539; slots at offset 512 or later, such as a firmware version
    // at 520, are not sent.
    Wire::putBytes(packet.data(), ConfigWrite::Block, block);
    return packet.bytes();
}

} // namespace Ostrel::Corvane
