#pragma once
// The one codec of the E1.20 GET/SET message, for every transport: a serial
// line sends the start code 0xCC and then this message; ArtRdm carries the
// message alone. Requests are built and responses read here, against one
// layout table, with one checksum and one list of faults, so both roads
// accept and refuse exactly the same frames.

#include "RDMCore/Message.h"
#include "Wire/Field.h"

#include <QByteArray>
#include <optional>

namespace Ostrel::RDMCore {

// The source UID of every request this system sends: a prototype
// manufacturer ID (0x7FF0) with device ID 1. Responses must be addressed to
// it.
constexpr Uid kControllerUid(0x7FF0, 0x00000001);

// The message from its sub-start code on: offsets are one less than E1.20's,
// which count the start code.
namespace Message {
using Field = Wire::Field;
constexpr Field SubStartCode { 0, 1 };      // 0x01
constexpr Field MessageLength { 1, 1 };     // 24 + PDL: start code through parameter data
constexpr Field DestinationUID { 2, 6 };
constexpr Field SourceUID { 8, 6 };
constexpr Field TransactionNumber { 14, 1 };
constexpr Field PortID { 15, 1 };           // requests: the controller's port, 1
constexpr Field ResponseType { 15, 1 };     // responses
constexpr Field MessageCount { 16, 1 };
constexpr Field SubDevice { 17, 2 };        // 0: the root device
constexpr Field CommandClass { 19, 1 };
constexpr Field ParameterID { 20, 2 };      // big-endian
constexpr Field PDL { 22, 1 };
constexpr int kParameterData = 23;          // PDL bytes, then the checksum
constexpr int kChecksumWidth = 2;
// The message length counts the start code too, which ArtRdm leaves out.
constexpr int kMessageLengthOverhead = kParameterData + 1;
static_assert(kMessageLengthOverhead == 24, "E1.20: message length is 24 + PDL");
// An ACK_TIMER's estimate: the first two bytes of its parameter data.
constexpr Field AckTimerEstimate { kParameterData, 2 };
constexpr quint8 kRequestPortID = 1;
// A message with `pdl` bytes of parameter data: 25 + PDL bytes.
constexpr int sizeWith(int pdl) { return kParameterData + pdl + kChecksumWidth; }
} // namespace Message

// Why a response was refused.
enum class MessageFault {
    None,
    TooShort,         // not even its header
    BadMessageLength, // message length is not 24 + PDL
    Truncated,        // fewer bytes than its parameter data and checksum
    BadChecksum,
    WrongDestination, // not addressed to this controller
    ShortAckTimer,    // ACK_TIMER without its two bytes of estimate
};
const char* faultText(MessageFault fault);

// The 16-bit sum E1.20 asks for: the start code 0xCC (also where the
// message travels without it) plus every byte of `message`.
quint16 messageChecksum(const uchar* message, int size);

// A request from its sub-start code through its checksum: source the
// controller UID, port ID 1, message count 0, sub-device 0. Empty when the
// parameter data does not fit the one-byte message length (more than 231).
QByteArray encodeRequest(const SentRequest& request);

// Reads a response that starts at its sub-start code (bytes after its
// checksum are ignored). Checks the length, the message length against the
// PDL, the checksum, the destination and an ACK_TIMER's estimate before
// anything is handed on; never reads past `message`.
std::optional<ReceivedResponse> decodeResponse(const QByteArray& message, MessageFault* fault = nullptr);

} // namespace Ostrel::RDMCore
