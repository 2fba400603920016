#pragma once
// The ANSI E1.20 parameter IDs the RDM processor asks for by itself.

#include <QtGlobal>

namespace Ostrel::RDM::Pids {

constexpr quint16 SUPPORTED_PARAMETERS = 0x0050;
constexpr quint16 DEVICE_INFO = 0x0060;
constexpr quint16 DEVICE_MODEL_DESCRIPTION = 0x0080;
constexpr quint16 MANUFACTURER_LABEL = 0x0081;
constexpr quint16 DEVICE_LABEL = 0x0082;
constexpr quint16 DMX_PERSONALITY_DESCRIPTION = 0x00E1;
constexpr quint16 IDENTIFY_DEVICE = 0x1000;

// The transports hand a reply's PID over with its two bytes exchanged
// (DEVICE_INFO arrives as 0x6000); this turns it back into a number.
constexpr quint16 fromReply(quint16 swapped) { return quint16((swapped << 8) | (swapped >> 8)); }

} // namespace Ostrel::RDM::Pids
