#pragma once
// The node family's datagrams on port 6554: the 28-byte header every one of
// them starts with, the packets we write, and the checks a poll reply must
// pass before anything past its header is read.
//
// Common header (numbers little-endian):
//   offset  width  field
//        0      8  magic: "Corvane\0" written; "Corvane\0" or "Corvan2\0" read
//        8      2  opcode
//       10      2  protocol version: 4 written; 4 or more read
//       12      6  sender MAC: zero written; the replying node's MAC read
//       18      6  target MAC: FF..FF or the addressed node's MAC
//       24      2  payload length
//       26      2  device type: a reply's type is byte 26 alone

#include <QByteArray>
#include <QHostAddress>
#include <optional>

namespace Ostrel::Corvane {

class CorvanePacket {
public:
    static constexpr quint16 kPort = 6554;
    static constexpr quint16 kMulticastPort = 5668;
    static constexpr quint32 kMulticastGroup = 0xEFFF0000u; // 239.255.0.0

    static constexpr int kHeaderSize = 28;
    static constexpr int kMagicOffset = 0;
    static constexpr int kMagicSize = 8;
    static constexpr int kOpcodeOffset = 8;
    static constexpr int kVersionOffset = 10;
    static constexpr int kSenderMacOffset = 12;
    static constexpr int kTargetMacOffset = 18;
    static constexpr int kPayloadLengthOffset = 24;
    static constexpr int kDeviceTypeOffset = 26;
    static constexpr int kMacSize = 6;

    static constexpr quint16 kOpPoll = 0x3000; // poll and identify requests
    static constexpr quint16 kOpConfigWrite = 0x3001;
    static constexpr quint16 kOpPollReply = 0x3010;
    static constexpr quint16 kOpCommand = 0x4001;
    static constexpr quint16 kProtocolVersion = 4;

    static constexpr int kPollSize = 28;
    static constexpr int kIdentifySize = 38;
    static constexpr int kCommandSize = 32;
    // A command's payload after the header, each a 16-bit LE number.
    static constexpr int kCommandNumberOffset = 28;
    static constexpr int kCommandArgumentOffset = 30;
    static constexpr int kConfigWriteSize = 540;
    static constexpr int kConfigBlockOffset = 28;
    static constexpr int kConfigBlockSize = 512;

    // A reply sent to a group in 239.255.0.0/16 carries 16 more bytes before
    // its block.
    static constexpr int kPayloadOffset = 28;
    static constexpr int kMulticastPayloadOffset = 44;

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

    static QByteArray pollRequest();
    // `mac` is the node's 6-byte MAC address; it fills offsets 26 to 31.
    static QByteArray identifyRequest(const QByteArray& mac);
    static QByteArray command(const QByteArray& targetMac, quint16 deviceType, quint16 command, quint16 argument);
    // The first 512 bytes of `block` (zero-padded when shorter) after the
    // header.
    static QByteArray configWrite(const QByteArray& targetMac, quint16 deviceType, const QByteArray& block);
};

} // namespace Ostrel::Corvane
