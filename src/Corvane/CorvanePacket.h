#pragma once
// The node family's datagrams on port 6554: the 28-byte header every one of
// them starts with, the packets we write, and the checks a poll reply must
// pass before anything past its header is read. Every layout is a table of
// fields (Wire::Field) in wire order; numbers are little-endian.

#include "Wire/Field.h"

#include <QByteArray>
#include <QHostAddress>
#include <optional>

namespace Ostrel::Corvane {

namespace CorvaneLayout {

using Field = Wire::Field;

// Common header of every datagram.
namespace Header {
constexpr Field Magic          {  0, 8 }; // "Corvane\0" written; "Corvane\0" or "Corvan2\0" read
constexpr Field Opcode         {  8, 2 };
constexpr Field Version        { 10, 2 }; // 4 written; 4 or more read
constexpr Field SenderMac      { 12, 6 }; // zero written; the replying node's MAC read
constexpr Field TargetMac      { 18, 6 }; // FF..FF or the addressed node's MAC
constexpr Field PayloadLength  { 24, 2 };
constexpr Field DeviceType     { 26, 2 }; // written whole; a reply's type is its first byte alone
constexpr Field DeviceTypeCode { 26, 1 };
constexpr int kSize = DeviceType.end(); // 28
} // namespace Header

// Poll: the header alone. Its payload length says 10 although nothing
// follows: the nodes expect exactly this.
namespace Poll {
constexpr int kSize = Header::kSize;
constexpr quint16 kPayloadLength = 10;
} // namespace Poll

// Identify: a poll with the node's MAC where the device type would be.
namespace Identify {
constexpr Field NodeMac  { 26, 6 };
constexpr Field Reserved { 32, 6 }; // zero
constexpr int kSize = Reserved.end(); // 38
constexpr quint16 kPayloadLength = Poll::kPayloadLength;
} // namespace Identify

// Command: two numbers after the header.
namespace Command {
constexpr Field Number   { 28, 2 };
constexpr Field Argument { 30, 2 };
constexpr int kSize = Argument.end(); // 32
constexpr quint16 kPayloadLength = Number.width + Argument.width;
} // namespace Command

// Configuration write: the first 512 bytes of the block after the header.
namespace ConfigWrite {
constexpr Field Block { 28, 512 };
constexpr int kSize = Block.end(); // 540
constexpr quint16 kPayloadLength = Block.width;
} // namespace ConfigWrite

// Poll reply: its block follows the header, or 16 more bytes when the reply
// was sent to a group in 239.255.0.0/16.
namespace PollReply {
constexpr int kBlock = Header::kSize;
constexpr int kMulticastBlock = kBlock + 16;
} // namespace PollReply

// A node's RDM event on the multicast port: only its flag is read.
namespace RdmEvent {
constexpr Field Flag { 56, 4 }; // non-zero: an event
constexpr int kMinimumSize = Flag.end();
} // namespace RdmEvent

constexpr quint16 kOpPoll = 0x3000; // poll and identify requests
constexpr quint16 kOpConfigWrite = 0x3001;
constexpr quint16 kOpPollReply = 0x3010;
constexpr quint16 kOpCommand = 0x4001;
constexpr quint16 kProtocolVersion = 4;

// Command numbers.
constexpr quint16 kCommandResetConfig = 4; // back to the node's default configuration; argument 0

} // namespace CorvaneLayout

class CorvanePacket {
public:
    static constexpr quint16 kPort = 6554;
    static constexpr quint16 kMulticastPort = 5668;
    static constexpr quint32 kMulticastGroup = 0xEFFF0000u; // 239.255.0.0
    static constexpr int kConfigBlockSize = CorvaneLayout::ConfigWrite::Block.width;

    // The header fields of a poll reply that passed every check.
    struct ReplyHeader {
        quint16 protocolVersion = 0;
        QByteArray senderMac; // 6 bytes
        quint8 deviceType = 0; // byte 26
        quint16 deviceTypeWord = 0; // bytes 26 and 27, for the log
    };

    // Null unless the datagram holds a whole header with an accepted magic,
    // a protocol version of 4 or more and the poll-reply opcode.
    static std::optional<ReplyHeader> readPollReply(const QByteArray& datagram);
    // Where the configuration block of a reply to this destination begins.
    static int payloadOffset(const QHostAddress& destination);
    // Whether a datagram on the multicast port reports a node's RDM event.
    static bool isRdmEvent(const QByteArray& datagram);

    static QByteArray pollRequest();
    // `mac` is the node's 6-byte MAC address; it fills offsets 26 to 31.
    static QByteArray identifyRequest(const QByteArray& mac);
    static QByteArray command(const QByteArray& targetMac, quint16 deviceType, quint16 command, quint16 argument);
    // The first 512 bytes of `block` (zero-padded when shorter) after the
    // header.
    static QByteArray configWrite(const QByteArray& targetMac, quint16 deviceType, const QByteArray& block);
};

} // namespace Ostrel::Corvane
