/*
 * Writes RDM messages to bytes and reads them back, and builds the response that belongs to a
 * request. Both directions work on the full serial layout with the start code in front; the code
 * is added or dropped only at the edge for ArtRdm framing, so one set of offsets and one checksum
 * serve both. Reading gives a message only when its lengths and checksum agree, while writing
 * derives them from the data. The functions keep no state between calls.
 */
#include "RdmMessage.h"

#include <QtEndian>

namespace Ostrel::Test {

namespace {

// Offsets from the start code (see the header's table).
constexpr int kSubStartCode = 1;
constexpr int kMessageLength = 2;
constexpr int kDestination = 3;
constexpr int kSource = 9;
constexpr int kTransaction = 15;
constexpr int kPortOrResponseType = 16;
constexpr int kMessageCount = 17;
constexpr int kSubDevice = 18;
constexpr int kCommandClass = 20;
constexpr int kPid = 21;
constexpr int kPdl = 23;
constexpr int kData = 24;

// The cast matters because char may be signed: 0xCC would then read as -52 and never equal the
// start code. The offset must lie inside the array, so callers check the size first.
quint8 byteAt(const QByteArray& bytes, int offset)
{
    return static_cast<quint8>(bytes.at(offset));
}

} // namespace

// Most significant byte first: 0x7A7000000001 gives 7a 70 00 00 00 01, the first byte coming from
// a shift by 40 bits.
QByteArray uidBytes(quint64 uid)
{
    QByteArray out(6, '\0');
    for (int i = 0; i < 6; ++i)
        out[i] = char((uid >> (8 * (5 - i))) & 0xFF);
    return out;
}

// Bytes after the sixth are ignored. A shorter array is read as the low end of the number, so an
// empty one gives 0.
quint64 uidNumber(const QByteArray& uid)
{
    quint64 value = 0;
    for (int i = 0; i < 6 && i < uid.size(); ++i)
        value = (value << 8) | static_cast<quint8>(uid.at(i));
    return value;
}

RdmMessage RdmMessage::response(quint8 type, const QByteArray& parameterData, quint8 count) const
{
    RdmMessage out;
    out.destination = source;
    out.source = destination;
    out.transaction = transaction;
    out.portOrResponseType = type;
    out.messageCount = count;
    out.subDevice = subDevice;
    // A response class is its request class plus one: 0x20 becomes 0x21 and 0x30 becomes 0x31.
    // This holds only when called on a request.
    out.commandClass = quint8(commandClass + 1);
    out.pid = pid;
    out.data = parameterData;
    return out;
}

quint16 RdmMessage::checksum(const QByteArray& bytes, int length, bool startCodeLeftOut)
{
    // Starting at 0xCC stands in for the start code that ArtRdm leaves out, so both framings come
    // to the same sum.
    quint16 sum = startCodeLeftOut ? E120::START_CODE : 0;
    for (int i = 0; i < length && i < bytes.size(); ++i)
        sum = quint16(sum + byteAt(bytes, i));
    return sum;
}

QByteArray RdmMessage::encode(Framing framing) const
{
    // 24 header bytes plus 231 data bytes make 255, the most the one-byte Message Length can hold.
    const QByteArray parameterData = data.left(E120::kMaxParameterData);
    QByteArray m;
    m.append(char(E120::START_CODE));                       // 0  START Code
    m.append(char(E120::SUB_START_CODE));                   // 1  Sub-START Code
    m.append(char(E120::kHeaderSize + parameterData.size())); // 2 Message Length
    // Cutting or padding both UIDs to six bytes keeps the later fields at their fixed offsets,
    // whatever the caller stored.
    m.append(destination.left(6).leftJustified(6, '\0'));   // 3  Destination UID
    m.append(source.left(6).leftJustified(6, '\0'));        // 9  Source UID
    m.append(char(transaction));                            // 15 Transaction Number
    m.append(char(portOrResponseType));                     // 16 Port ID / Response Type
    m.append(char(messageCount));                           // 17 Message Count
    m.append(char(subDevice >> 8)).append(char(subDevice & 0xFF)); // 18 Sub-Device
    m.append(char(commandClass));                           // 20 Command Class
    m.append(char(pid >> 8)).append(char(pid & 0xFF));      // 21 Parameter ID
    m.append(char(parameterData.size()));                   // 23 PDL
    m.append(parameterData);                                // 24 Parameter Data
    // Summed while the start code is still in front; ArtRdm framing drops that byte afterwards but
    // keeps the sum that counted it.
    const quint16 sum = checksum(m, m.size(), false);
    m.append(char(sum >> 8)).append(char(sum & 0xFF));      // Checksum
    return framing == Framing::Serial ? m : m.mid(1);
}

std::optional<RdmMessage> RdmMessage::decode(const QByteArray& bytes, Framing framing)
{
    // Read with the start code in front, whichever way it came.
    const bool leftOut = framing == Framing::ArtRdm;
    const QByteArray m = leftOut ? QByteArray(1, char(E120::START_CODE)) + bytes : bytes;
    // The size test comes first because the byte reads after it, up to the PDL at offset 23, rely
    // on it. The shortest message is 26 bytes: the header and the checksum.
    if (m.size() < E120::kHeaderSize + 2 || byteAt(m, 0) != E120::START_CODE || byteAt(m, kSubStartCode) != E120::SUB_START_CODE)
        return std::nullopt;
    const int pdl = byteAt(m, kPdl);
    const int length = byteAt(m, kMessageLength);
    // With two data bytes the length must be 26 and at least 28 bytes must be there. A PDL above
    // 231 fails here too, since no one-byte length can equal 24 plus it.
    if (length != E120::kHeaderSize + pdl || m.size() < length + 2)
        return std::nullopt;
    // The checksum sits right after the last data byte, at the offset the message length gives,
    // high byte first.
    const quint16 sum = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(m.constData()) + length);
    if (checksum(m, length, false) != sum)
        return std::nullopt;
    RdmMessage out;
    out.destination = m.mid(kDestination, 6);
    out.source = m.mid(kSource, 6);
    out.transaction = byteAt(m, kTransaction);
    out.portOrResponseType = byteAt(m, kPortOrResponseType);
    out.messageCount = byteAt(m, kMessageCount);
    out.subDevice = quint16((byteAt(m, kSubDevice) << 8) | byteAt(m, kSubDevice + 1));
    out.commandClass = byteAt(m, kCommandClass);
    out.pid = quint16((byteAt(m, kPid) << 8) | byteAt(m, kPid + 1));
    out.data = m.mid(kData, pdl);
    return out;
}

QString RdmMessage::describe() const
{
    QString kind;
    switch (commandClass) {
    case E120::GET_COMMAND:
        kind = QStringLiteral("GET");
        break;
    case E120::SET_COMMAND:
        kind = QStringLiteral("SET");
        break;
    case E120::GET_COMMAND_RESPONSE:
        kind = QStringLiteral("GET_RESPONSE");
        break;
    case E120::SET_COMMAND_RESPONSE:
        kind = QStringLiteral("SET_RESPONSE");
        break;
    default:
        kind = QStringLiteral("CC 0x%1").arg(commandClass, 2, 16, QLatin1Char('0'));
        break;
    }
    QString text = QStringLiteral("%1 0x%2 tn %3").arg(kind).arg(pid, 4, 16, QLatin1Char('0')).arg(transaction);
    if (!isRequest()) {
        // Indexed by the response type, 0 to 3, so the order must follow the E120 values. Larger
        // types are printed as a number instead of reaching past the table.
        static const char* const kTypes[] = { "ACK", "ACK_TIMER", "NACK_REASON", "ACK_OVERFLOW" };
        text += QLatin1Char(' ')
            + (portOrResponseType < 4 ? QString::fromLatin1(kTypes[portOrResponseType])
                                      : QStringLiteral("type %1").arg(portOrResponseType));
        if (messageCount)
            text += QStringLiteral(" count %1").arg(messageCount);
    }
    if (!data.isEmpty())
        text += QLatin1Char(' ') + QString::fromLatin1(data.toHex());
    return text;
}

} // namespace Ostrel::Test
