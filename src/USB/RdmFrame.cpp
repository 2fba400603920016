/*
 * Converts between RDM messages or UIDs and the bytes on the serial line. Ordinary replies go
 * through messageOf to the message codec. Discovery replies take their own path:
 * verifyDiscoveryReply strips and checks the bytes, then decodeDiscoveryUID reads the UID from
 * what is left. The functions keep no state between calls.
 */
#include "USB/RdmFrame.h"

#include <QtEndian>

namespace Ostrel::USB {
const QByteArray RDM_ALL_DEVICES(6, static_cast<char>(0xFF));
}

namespace Ostrel::USB::RdmFrame {

namespace E120 = RDMCore::E120;

namespace {

const uchar* at(const QByteArray& bytes, int offset)
{
    return reinterpret_cast<const uchar*>(bytes.constData()) + offset;
}

// The 16-bit sum of a discovery reply's encoded UID bytes.
quint16 sumOf(const QByteArray& bytes, int count)
{
    quint16 sum = 0;
    for (int i = 0; i < count && i < bytes.size(); ++i)
        sum = static_cast<quint16>(sum + static_cast<quint8>(bytes.at(i)));
    return sum;
}

} // namespace

QByteArray frame(const QByteArray& message)
{
    if (message.isEmpty())
        return QByteArray();
    return QByteArray(1, char(E120::SC_RDM)) + message;
}

// The result keeps the sub-start code: 00 CC 01 18 gives 01 18. Requiring both bytes stops a stray
// 0xCC from passing as the start.
QByteArray messageOf(const QByteArray& line)
{
    for (int i = 0; i + 1 < line.size(); ++i) {
        if (static_cast<quint8>(line.at(i)) == E120::SC_RDM && static_cast<quint8>(line.at(i + 1)) == E120::SC_SUB_MESSAGE)
            return line.mid(i + 1);
    }
    return line;
}

std::optional<RDMCore::ReceivedResponse> readResponse(const QByteArray& line, RDMCore::MessageFault* fault)
{
    return RDMCore::decodeResponse(messageOf(line), fault);
}

// Big-endian, so numeric order matches byte order. Fewer than six bytes give 0; bytes after the
// sixth are ignored.
quint64 uidToNumber(const QByteArray& uid)
{
    if (uid.size() < kUIDSize)
        return 0;
    quint64 value = 0;
    for (int i = 0; i < kUIDSize; ++i)
        value = (value << 8) | static_cast<quint8>(uid.at(i));
    return value;
}

QByteArray uidFromNumber(quint64 uid)
{
    QByteArray out(kUIDSize, '\0');
    for (int i = kUIDSize - 1; i >= 0; --i) {
        out[i] = static_cast<char>(uid & 0xFF);
        uid >>= 8;
    }
    return out;
}

// Lower bound first, the reverse of the member order in DiscoverySearch::RDMBranch.
QByteArray branchData(quint64 lower, quint64 upper)
{
    return uidFromNumber(lower) + uidFromNumber(upper);
}

// A false result may leave `data` partly consumed, so pass a copy if the original bytes still
// matter.
bool verifyDiscoveryReply(QByteArray& data)
{
    if (data.isEmpty())
        return false;
    const quint8 first = static_cast<quint8>(data.at(0));
    // E1.20 lets a responder shorten the preamble down to nothing, so the
    // reply may begin with the separator itself.
    if (first != 0xFE && first != 0xFF && first != kSeparator)
        return false;
    // The separator comes after at most eight bytes of preamble.
    int skipped = 0;
    while (!data.isEmpty() && static_cast<quint8>(data.at(0)) != kSeparator) {
        if (skipped == kMaxPreamble + 1) {
            data.remove(0, 1);
            return false;
        }
        data.remove(0, 1);
        ++skipped;
    }
    // Separator plus 16 encoded bytes must be present; the checksum read below relies on it.
    if (data.size() < 1 + kEncodedSize)
        return false;
    data.remove(0, 1);
    const quint16 sum = sumOf(data, kEncodedUIDSize);
    const uchar* c = at(data, kEncodedUIDSize);
    // Each checksum byte is the AND of its pair, high byte first.
    const quint16 sent = static_cast<quint16>(((c[0] & c[1]) << 8) | (c[2] & c[3]));
    return sum == sent;
}

QByteArray decodeDiscoveryUID(const QByteArray& verified)
{
    if (verified.size() < kEncodedUIDSize)
        return QByteArray();
    QByteArray uid(kUIDSize, '\0');
    for (int i = 0; i < kUIDSize; ++i)
        uid[i] = static_cast<char>(verified.at(2 * i) & verified.at(2 * i + 1));
    return uid;
}

QByteArray encodeDiscoveryReply(const QByteArray& uid, int preamble)
{
    QByteArray out(preamble, static_cast<char>(kPreambleByte));
    out.append(static_cast<char>(kSeparator));
    QByteArray encoded;
    for (int i = 0; i < kUIDSize && i < uid.size(); ++i) {
        const quint8 u = static_cast<quint8>(uid.at(i));
        // OR with 0xAA and 0x55 forces complementary bits, so ANDing the pair restores the byte:
        // 0x12 becomes BA 57, and BA & 57 is 0x12.
        encoded.append(static_cast<char>(u | 0xAA));
        encoded.append(static_cast<char>(u | 0x55));
    }
    // The sum covers the encoded bytes, not the plain UID, and is taken before the checksum is
    // appended.
    const quint16 sum = sumOf(encoded, encoded.size());
    for (quint8 half : { static_cast<quint8>(sum >> 8), static_cast<quint8>(sum & 0xFF) }) {
        encoded.append(static_cast<char>(half | 0xAA));
        encoded.append(static_cast<char>(half | 0x55));
    }
    return out + encoded;
}

} // namespace Ostrel::USB::RdmFrame
