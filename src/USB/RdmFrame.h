#pragma once
// The E1.20 RDM message as it travels on a USB-serial line: the request
// frame (start code to checksum), the discovery unique branch reply (an
// encoded UID, not a frame) and the reader of GET/SET/discovery responses.
// Offsets count from the start code; multi-byte fields are big-endian.

#include "RDM/Core/ReplyAssembler.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace Ostrel::USB {
// The E1.20 broadcast UID, all six bytes 0xFF.
extern const QByteArray RDM_ALL_DEVICES;
}

namespace Ostrel::USB::RdmFrame {

struct Field {
    int offset;
    int width;
};

// One row per field of the frame: offset, width, name.
constexpr Field StartCode { 0, 1 };          // 0xCC
constexpr Field SubStartCode { 1, 1 };       // 0x01
constexpr Field MessageLength { 2, 1 };      // 24 + PDL, checksum excluded
constexpr Field DestinationUID { 3, 6 };
constexpr Field SourceUID { 9, 6 };
constexpr Field TransactionNumber { 15, 1 };
constexpr Field PortID { 16, 1 };            // requests: 1
constexpr Field ResponseType { 16, 1 };      // responses: E1.20 Table A-2
constexpr Field MessageCount { 17, 1 };
constexpr Field SubDevice { 18, 2 };
constexpr Field CommandClass { 20, 1 };
constexpr Field ParameterID { 21, 2 };
constexpr Field PDL { 23, 1 };
constexpr int kParameterData = 24;           // PDL bytes, then the checksum
constexpr int kChecksumWidth = 2;
constexpr int kHeaderSize = kParameterData;  // start code through PDL
constexpr int kFrameOverhead = kHeaderSize + kChecksumWidth; // 26 + PDL in all
constexpr int kUIDSize = 6;
// The message length is one byte: 24 + PDL must fit it.
constexpr int kMaxParameterData = 255 - kHeaderSize; // 231

constexpr quint8 kStartCode = 0xCC;
constexpr quint8 kSubStartCode = 0x01;

// Command classes (E1.20 Table A-1).
constexpr quint8 DISCOVERY_COMMAND = 0x10;
constexpr quint8 DISCOVERY_COMMAND_RESPONSE = 0x11;
using RDM::RdmCommand::GET_COMMAND;
using RDM::RdmCommand::GET_COMMAND_RESPONSE;
using RDM::RdmCommand::SET_COMMAND;
using RDM::RdmCommand::SET_COMMAND_RESPONSE;

// Response types (E1.20 Table A-2), as the reply decision knows them.
using RDM::RdmCommand::RESPONSE_TYPE_ACK;
using RDM::RdmCommand::RESPONSE_TYPE_ACK_TIMER;
using RDM::RdmCommand::RESPONSE_TYPE_NACK_REASON;
using RDM::RdmCommand::RESPONSE_TYPE_ACK_OVERFLOW;

// PIDs the worker puts into frames itself (E1.20 Table A-3).
constexpr quint16 DISC_UNIQUE_BRANCH = 0x0001;
constexpr quint16 DISC_MUTE = 0x0002;
constexpr quint16 DISC_UN_MUTE = 0x0003;
using RDM::RdmCommand::QUEUED_MESSAGE;
using RDM::RdmCommand::STATUS_ERROR; // E1.20 Table A-4

// Discovery unique branch reply: up to 7 preamble bytes 0xFE, the
// separator 0xAA, the UID as 12 encoded bytes, the checksum as 4.
constexpr int kMaxPreamble = 7;
constexpr quint8 kPreambleByte = 0xFE;
constexpr quint8 kSeparator = 0xAA;
constexpr int kEncodedUIDSize = 12;
constexpr int kEncodedChecksumSize = 4;
constexpr int kEncodedSize = kEncodedUIDSize + kEncodedChecksumSize;
// With the full preamble: 7 + 1 + 16.
constexpr int kFullDiscoveryReplySize = kMaxPreamble + 1 + kEncodedSize;

// The highest UID a discovery asks for; all 0xFF is the broadcast UID.
constexpr quint64 kMaxUID = 0xFFFFFFFFFFFEULL;

// 16-bit sum of the bytes, as unsigned, counting a leading 0xCC even when
// `bytes` starts at the sub-start code (set `withStartCode`).
quint16 checksum(const QByteArray& bytes, int from, int to, bool addStartCode = false);

// The complete request frame, or an empty array when it cannot be framed
// (UIDs shorter than six bytes, more than 231 bytes of parameter data).
QByteArray build(const QByteArray& destUID, const QByteArray& sourceUID, quint8 commandClass, quint16 pid,
    const QByteArray& data, quint8 transactionNumber);

// UIDs as numbers: manufacturer ID in bits 47..32, device ID in 31..0.
quint64 uidToNumber(const QByteArray& uid);
QByteArray uidFromNumber(quint64 uid);

// DISC_UNIQUE_BRANCH parameter data: lower bound then upper bound.
QByteArray branchData(quint64 lower, quint64 upper);

// Checks a discovery unique branch reply and consumes it in place: the
// preamble and the separator are removed, so a true result leaves the 12
// encoded UID bytes first, then the 4 encoded checksum bytes (and whatever
// trailed the reply). Accepts a preamble of 0 to 7 bytes as E1.20 does.
bool verifyDiscoveryReply(QByteArray& data);
// The UID of a reply `verifyDiscoveryReply` accepted.
QByteArray decodeDiscoveryUID(const QByteArray& verified);
// A discovery reply for `uid` with `preamble` bytes of 0xFE: what a
// responder sends (used by the simulated responders of the tests too).
QByteArray encodeDiscoveryReply(const QByteArray& uid, int preamble = kMaxPreamble);

// A response read off the line.
struct Reply {
    QByteArray destinationUID;
    QByteArray sourceUID;
    quint8 transactionNumber = 0;
    quint8 responseType = 0;
    quint8 messageCount = 0;
    quint16 subDevice = 0;
    quint8 commandClass = 0;
    quint16 pid = 0;
    QByteArray data;
};

enum class ReplyFault {
    None,
    TooShort,          // not even a header
    BadMessageLength,  // message length is not 24 + PDL
    Truncated,         // fewer bytes than the message length and checksum
    BadChecksum,
    WrongDestination,  // not addressed to this controller
};
const char* faultText(ReplyFault fault);

// Reads a response: starts at the first 0xCC 0x01 pair (stray bytes such as
// a break read as 0x00 are skipped), or at the first byte when the start
// code was lost. Checks the message length against the PDL, the bytes
// received, the checksum and the destination UID; anything else is refused.
std::optional<Reply> parseReply(const QByteArray& bytes, const QByteArray& controllerUID, ReplyFault* fault = nullptr);

} // namespace Ostrel::USB::RdmFrame
