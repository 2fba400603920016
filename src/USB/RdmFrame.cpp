#include "USB/RdmFrame.h"

#include <QtEndian>

namespace Ostrel::USB {
const QByteArray RDM_ALL_DEVICES(6, static_cast<char>(0xFF));
}

namespace Ostrel::USB::RdmFrame {

namespace {

const uchar* at(const QByteArray& bytes, int offset)
{
    return reinterpret_cast<const uchar*>(bytes.constData()) + offset;
}

// Offsets of a response counted from its sub-start code: the frame's own
// offsets minus the start code.
int fromSubStart(const Field& field)
{
    return field.offset - StartCode.width;
}

} // namespace

quint16 checksum(const QByteArray& bytes, int from, int to, bool addStartCode)
{
    quint16 sum = addStartCode ? kStartCode : 0;
    for (int i = from; i < to && i < bytes.size(); ++i)
        sum = static_cast<quint16>(sum + static_cast<quint8>(bytes.at(i)));
    return sum;
}

QByteArray build(const QByteArray& destUID, const QByteArray& sourceUID, quint8 commandClass, quint16 pid,
    const QByteArray& data, quint8 transactionNumber)
{
    if (destUID.size() < kUIDSize || sourceUID.size() < kUIDSize || data.size() > kMaxParameterData)
        return QByteArray();
    const int pdl = data.size();
    QByteArray frame(kHeaderSize, '\0');
    uchar* p = reinterpret_cast<uchar*>(frame.data());
    p[StartCode.offset] = kStartCode;
    p[SubStartCode.offset] = kSubStartCode;
    p[MessageLength.offset] = static_cast<uchar>(kHeaderSize + pdl);
    memcpy(p + DestinationUID.offset, destUID.constData(), kUIDSize);
    memcpy(p + SourceUID.offset, sourceUID.constData(), kUIDSize);
    p[TransactionNumber.offset] = transactionNumber;
    p[PortID.offset] = 1;
    p[MessageCount.offset] = 0;
    qToBigEndian<quint16>(0, p + SubDevice.offset); // root device
    p[CommandClass.offset] = commandClass;
    qToBigEndian<quint16>(pid, p + ParameterID.offset);
    p[PDL.offset] = static_cast<uchar>(pdl);
    frame.append(data);
    const quint16 sum = checksum(frame, 0, frame.size());
    frame.append(static_cast<char>(sum >> 8));
    frame.append(static_cast<char>(sum & 0xFF));
    return frame;
}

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

QByteArray branchData(quint64 lower, quint64 upper)
{
    return uidFromNumber(lower) + uidFromNumber(upper);
}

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
    if (data.size() < 1 + kEncodedSize)
        return false;
    data.remove(0, 1);
    const quint16 sum = checksum(data, 0, kEncodedUIDSize);
    const uchar* c = at(data, kEncodedUIDSize);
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
        encoded.append(static_cast<char>(u | 0xAA));
        encoded.append(static_cast<char>(u | 0x55));
    }
    const quint16 sum = checksum(encoded, 0, encoded.size());
    for (quint8 half : { static_cast<quint8>(sum >> 8), static_cast<quint8>(sum & 0xFF) }) {
        encoded.append(static_cast<char>(half | 0xAA));
        encoded.append(static_cast<char>(half | 0x55));
    }
    return out + encoded;
}

const char* faultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
        return "none";
    case ReplyFault::TooShort:
        return "shorter than a header";
    case ReplyFault::BadMessageLength:
        return "message length does not match the parameter data length";
    case ReplyFault::Truncated:
        return "fewer bytes than its message length and checksum";
    case ReplyFault::BadChecksum:
        return "bad checksum";
    case ReplyFault::WrongDestination:
        return "not addressed to this controller";
    }
    return "unknown";
}

std::optional<Reply> parseReply(const QByteArray& bytes, const QByteArray& controllerUID, ReplyFault* fault)
{
    auto fail = [fault](ReplyFault why) -> std::optional<Reply> {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    if (fault)
        *fault = ReplyFault::None;
    int start = 0;
    for (int i = 0; i + 1 < bytes.size(); ++i) {
        if (static_cast<quint8>(bytes.at(i)) == kStartCode && static_cast<quint8>(bytes.at(i + 1)) == kSubStartCode) {
            start = i + 1;
            break;
        }
    }
    const QByteArray frame = bytes.mid(start); // from the sub-start code
    const int header = kHeaderSize - StartCode.width;
    if (frame.size() < header)
        return fail(ReplyFault::TooShort);
    const uchar* p = at(frame, 0);
    const int pdl = p[fromSubStart(PDL)];
    const int messageLength = p[fromSubStart(MessageLength)];
    if (messageLength != kHeaderSize + pdl)
        return fail(ReplyFault::BadMessageLength);
    const int checksumAt = messageLength - StartCode.width;
    if (frame.size() < checksumAt + kChecksumWidth)
        return fail(ReplyFault::Truncated);
    // The start code counts in the checksum even when it was lost.
    if (checksum(frame, 0, checksumAt, true) != qFromBigEndian<quint16>(p + checksumAt))
        return fail(ReplyFault::BadChecksum);
    Reply reply;
    reply.destinationUID = frame.mid(fromSubStart(DestinationUID), kUIDSize);
    if (reply.destinationUID != controllerUID.left(kUIDSize))
        return fail(ReplyFault::WrongDestination);
    reply.sourceUID = frame.mid(fromSubStart(SourceUID), kUIDSize);
    reply.transactionNumber = p[fromSubStart(TransactionNumber)];
    reply.responseType = p[fromSubStart(ResponseType)];
    reply.messageCount = p[fromSubStart(MessageCount)];
    reply.subDevice = qFromBigEndian<quint16>(p + fromSubStart(SubDevice));
    reply.commandClass = p[fromSubStart(CommandClass)];
    reply.pid = qFromBigEndian<quint16>(p + fromSubStart(ParameterID));
    reply.data = frame.mid(fromSubStart(PDL) + 1, pdl);
    return reply;
}

} // namespace Ostrel::USB::RdmFrame
