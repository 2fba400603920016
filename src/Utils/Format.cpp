/*
 * Turns raw RDM bytes and codes into text, keeping no state between calls. NACK data takes two
 * steps: NackDataToString decodes the leading 16-bit word, then NackReasonToString looks it up in
 * a fixed table. Short or unlisted input still yields readable text instead of an error.
 */
#include "Utils/Format.h"

#include <QStringList>
#include <QtEndian>

namespace Ostrel::Utils::Format {

namespace {

// E1.20 Table A-17, Response NACK Reason Codes: the code, the standard's
// name, and what it tells the user.
struct NackReason {
    quint16 code;
    const char* name;
    const char* meaning;
};

const NackReason kNackReasons[] = {
    { 0x0000, "UNKNOWN_PID", "the responder does not know this parameter" },
    { 0x0001, "FORMAT_ERROR", "the data is not formatted as the responder expects" },
    { 0x0002, "HARDWARE_FAULT", "internal hardware fault" },
    { 0x0003, "PROXY_REJECT", "the proxy is not the line's master" },
    { 0x0004, "WRITE_PROTECT", "the parameter is write-protected now" },
    { 0x0005, "UNSUPPORTED_COMMAND_CLASS", "this parameter cannot be read or set this way" },
    { 0x0006, "DATA_OUT_OF_RANGE", "value out of range" },
    { 0x0007, "BUFFER_FULL", "the responder's buffer is full" },
    { 0x0008, "PACKET_SIZE_UNSUPPORTED", "the message is too long for the responder" },
    { 0x0009, "SUB_DEVICE_OUT_OF_RANGE", "no such sub-device" },
    { 0x000A, "PROXY_BUFFER_FULL", "the proxy's buffer is full" },
};

} // namespace

QString UIDToString(const QByteArray& uid)
{
    QStringList bytes;
    // The bound keeps at() inside a short array; an empty one gives an empty string.
    for (int i = 0; i < std::min(6, int(uid.size())); ++i)
        bytes << QStringLiteral("%1").arg(uchar(uid.at(i)), 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(':')).toUpper();
}

QString NackReasonToString(quint16 reason)
{
    for (const NackReason& entry : kNackReasons) {
        if (entry.code == reason)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(entry.name), QLatin1String(entry.meaning));
    }
    // Hex letters stay lower-case here, unlike in a UID: 0x00AB reads "0x00ab".
    return QStringLiteral("unknown reason 0x%1").arg(reason, 4, 16, QLatin1Char('0'));
}

QString NackDataToString(const QByteArray& data)
{
    if (data.size() < 2)
        return QStringLiteral("no reason given");
    // The bytes 00 06 give 0x0006, DATA_OUT_OF_RANGE; anything after the second byte is ignored.
    return NackReasonToString(qFromBigEndian<quint16>(data.constData()));
}

} // namespace Ostrel::Utils::Format
