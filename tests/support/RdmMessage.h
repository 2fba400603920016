#pragma once
// An ANSI E1.20 RDM message (GET/SET requests and their responses) as the
// tests' own responders read and write it, written from the standard and
// independent of the code under test: its own constants, layout, encoder,
// decoder and checksum.
//
// The message on a serial line starts with the start code 0xCC; inside an
// ArtRdm packet it starts at the sub-start code, but its checksum still
// counts the 0xCC. Offsets below count from the start code.
//
//   offset width field
//   0      1     START Code            0xCC
//   1      1     Sub-START Code        0x01
//   2      1     Message Length        24 + PDL (start code .. last data byte)
//   3      6     Destination UID
//   9      6     Source UID
//   15     1     Transaction Number
//   16     1     Port ID (requests) / Response Type (responses)
//   17     1     Message Count
//   18     2     Sub-Device
//   20     1     Command Class
//   21     2     Parameter ID
//   23     1     Parameter Data Length (PDL)
//   24     PDL   Parameter Data
//   24+PDL 2     Checksum: 16-bit sum of bytes 0 .. 23+PDL

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Ostrel::Test {

namespace E120 {
// Command classes (Table A-1).
constexpr quint8 DISCOVERY_COMMAND = 0x10;
constexpr quint8 GET_COMMAND = 0x20;
constexpr quint8 GET_COMMAND_RESPONSE = 0x21;
constexpr quint8 SET_COMMAND = 0x30;
constexpr quint8 SET_COMMAND_RESPONSE = 0x31;
// Response types (Table A-2).
constexpr quint8 RESPONSE_TYPE_ACK = 0x00;
constexpr quint8 RESPONSE_TYPE_ACK_TIMER = 0x01;
constexpr quint8 RESPONSE_TYPE_NACK_REASON = 0x02;
constexpr quint8 RESPONSE_TYPE_ACK_OVERFLOW = 0x03;
// Status types (Table A-4), the data of GET QUEUED_MESSAGE.
constexpr quint8 STATUS_NONE = 0x00;
constexpr quint8 STATUS_GET_LAST_MESSAGE = 0x01;
constexpr quint8 STATUS_ADVISORY = 0x02;
constexpr quint8 STATUS_WARNING = 0x03;
constexpr quint8 STATUS_ERROR = 0x04;
// NACK reason codes (Table A-17).
constexpr quint16 NR_UNKNOWN_PID = 0x0000;
constexpr quint16 NR_FORMAT_ERROR = 0x0001;
constexpr quint16 NR_UNSUPPORTED_COMMAND_CLASS = 0x0005;
constexpr quint16 NR_DATA_OUT_OF_RANGE = 0x0006;
constexpr quint16 NR_SUB_DEVICE_OUT_OF_RANGE = 0x0009;

constexpr quint8 START_CODE = 0xCC;
constexpr quint8 SUB_START_CODE = 0x01;
constexpr int kHeaderSize = 24; // start code through PDL
constexpr int kMaxParameterData = 231;
} // namespace E120

struct RdmMessage {
    enum class Framing {
        Serial, // from the start code, as on a DMX line
        ArtRdm, // from the sub-start code, as inside ArtRdm
    };

    QByteArray destination = QByteArray(6, '\0');
    QByteArray source = QByteArray(6, '\0');
    quint8 transaction = 0;
    quint8 portOrResponseType = 0; // port ID in a request, response type in a response
    quint8 messageCount = 0;
    quint16 subDevice = 0;
    quint8 commandClass = 0;
    quint16 pid = 0;
    QByteArray data;

    quint8 responseType() const { return portOrResponseType; }
    bool isRequest() const { return commandClass == E120::GET_COMMAND || commandClass == E120::SET_COMMAND; }

    // The response to this request that carries `responseType` and `data`:
    // addressed back to its source, from its destination, with its
    // transaction number, the response command class, PID and sub-device.
    RdmMessage response(quint8 responseType, const QByteArray& data, quint8 messageCount = 0) const;

    // The message with its checksum; in ArtRdm framing without the start
    // code. The message length and PDL follow the data (at most 231 bytes
    // fit; more is cut there).
    QByteArray encode(Framing framing) const;
    // A message read back: sub-start code, message length = 24 + PDL, the
    // bytes to carry it and a checksum that adds up, or nothing. Bytes after
    // the checksum are ignored (the trailing zero some ArtRdm senders add).
    static std::optional<RdmMessage> decode(const QByteArray& bytes, Framing framing);

    // The E1.20 checksum of a message from its start code (or from its
    // sub-start code with `startCodeLeftOut`) up to `length` bytes.
    static quint16 checksum(const QByteArray& bytes, int length, bool startCodeLeftOut);

    // "GET 0x0082 tn 7 ACK_TIMER 000a" for failure messages.
    QString describe() const;
};

// A UID's six bytes from its number (manufacturer ID in bits 47..32) and back.
QByteArray uidBytes(quint64 uid);
quint64 uidNumber(const QByteArray& uid);

} // namespace Ostrel::Test
