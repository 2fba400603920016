#pragma once
// The ANSI E1.20 (RDM) values both transports put into frames or act on
// themselves: start codes, command classes, response types, the PIDs of
// discovery and of queued messages, status types and the largest parameter
// data. The parameters the request queue asks for are its own (RDM/).

#include <QtGlobal>

namespace Ostrel::RDMCore::E120 {

// Start codes: a serial line sends SC_RDM first; inside ArtRdm the message
// begins with the sub-start code.
constexpr quint8 SC_RDM = 0xCC;
constexpr quint8 SC_SUB_MESSAGE = 0x01;

// Command classes (Table A-1).
constexpr quint8 DISCOVERY_COMMAND = 0x10;
constexpr quint8 DISCOVERY_COMMAND_RESPONSE = 0x11;
constexpr quint8 GET_COMMAND = 0x20;
constexpr quint8 GET_COMMAND_RESPONSE = 0x21;
constexpr quint8 SET_COMMAND = 0x30;
constexpr quint8 SET_COMMAND_RESPONSE = 0x31;

// Response types (Table A-2).
constexpr quint8 RESPONSE_TYPE_ACK = 0x00;
constexpr quint8 RESPONSE_TYPE_ACK_TIMER = 0x01;
constexpr quint8 RESPONSE_TYPE_NACK_REASON = 0x02;
constexpr quint8 RESPONSE_TYPE_ACK_OVERFLOW = 0x03;

// Parameter IDs (Table A-3) the transports send or route themselves.
constexpr quint16 DISC_UNIQUE_BRANCH = 0x0001;
constexpr quint16 DISC_MUTE = 0x0002;
constexpr quint16 DISC_UN_MUTE = 0x0003;
constexpr quint16 QUEUED_MESSAGE = 0x0020;
constexpr quint16 STATUS_MESSAGES = 0x0030;

// Status types (Table A-4): the one data byte of GET QUEUED_MESSAGE.
constexpr quint8 STATUS_NONE = 0x00;
constexpr quint8 STATUS_GET_LAST_MESSAGE = 0x01;
constexpr quint8 STATUS_ADVISORY = 0x02;
constexpr quint8 STATUS_WARNING = 0x03;
constexpr quint8 STATUS_ERROR = 0x04;

// The message length is one byte counting 24 header bytes: at most 231
// bytes of parameter data.
constexpr int MAX_PDL = 231;

// An ACK_TIMER's estimate counts tenths of a second.
constexpr int ACK_TIMER_UNIT_MS = 100;

// The command class of the response to a request of class `commandClass`.
constexpr quint8 responseClassOf(quint8 commandClass) { return quint8(commandClass + 1); }

} // namespace Ostrel::RDMCore::E120
