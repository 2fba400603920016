#pragma once
// Text forms of protocol values shown to the user.

#include <QByteArray>
#include <QString>

namespace Ostrel::Utils::Format {

// An RDM UID (6 bytes, the 16-bit manufacturer ID first) as
// "12:AB:00:00:0F:01": each byte as two upper-case hex digits. A shorter
// array shows the bytes it has; bytes past the sixth are not shown.
QString UIDToString(const QByteArray& uid);

// An RDM NACK reason code (E1.20 Table A-17) in words: the standard's name
// and what it means, "DATA_OUT_OF_RANGE (value out of range)". A code the
// table lacks reads "unknown reason 0x0123".
QString NackReasonToString(quint16 reason);

// The reason a NACK's parameter data carries: its first two bytes, most
// significant first, in words as above. Data too short to hold a code reads
// "no reason given".
QString NackDataToString(const QByteArray& data);

} // namespace Ostrel::Utils::Format
