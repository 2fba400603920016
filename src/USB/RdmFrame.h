#pragma once
// The RDM message as a USB-serial line carries it: the start code 0xCC
// before the message (RDMCore/MessageCodec.h builds and reads the message
// itself, the same as inside ArtRdm), where a reply's message begins among
// the bytes read, and the discovery unique branch reply, which is an
// encoded UID rather than a message.

#include "RDMCore/MessageCodec.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace Ostrel::USB {
// The E1.20 broadcast UID, all six bytes 0xFF.
extern const QByteArray RDM_ALL_DEVICES;
}

namespace Ostrel::USB::RdmFrame {

constexpr int kUIDSize = RDMCore::Uid::kSize;

// Discovery unique branch reply: up to 7 preamble bytes 0xFE, the
// separator 0xAA, the UID as 12 encoded bytes, the checksum as 4.
constexpr int kMaxPreamble = 7;
constexpr quint8 kPreambleByte = 0xFE;
constexpr quint8 kSeparator = 0xAA;
constexpr int kEncodedUIDSize = 12;
constexpr int kEncodedChecksumSize = 4;
constexpr int kEncodedSize = kEncodedUIDSize + kEncodedChecksumSize;

// The highest UID a discovery asks for; all 0xFF is the broadcast UID.
constexpr quint64 kMaxUID = 0xFFFFFFFFFFFEULL;

// The frame on the line: the start code, then `message`; empty when there
// is no message (it could not be built).
QByteArray frame(const QByteArray& message);
// Where a reply's message begins among the bytes read: after the first
// 0xCC 0x01 pair's start code (stray bytes before it, such as a break read
// as 0x00, are skipped), or at the first byte when the start code was lost.
QByteArray messageOf(const QByteArray& line);
// A response read off the line, checked by the message codec.
std::optional<RDMCore::ReceivedResponse> readResponse(const QByteArray& line, RDMCore::MessageFault* fault = nullptr);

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

} // namespace Ostrel::USB::RdmFrame
