#include "sACN/sACNDataPacket.h"

#include <QtEndian>

#include <cstring>

namespace Ostrel::sACN {

using namespace sACNLayout;

const char* const sACNDataPacket::kSourceName = "Varnick Ostrel 2";

const QByteArray& sACNDataPacket::packetIdentifier()
{
    static const QByteArray id("ASC-E1.17\0\0\0", 12);
    return id;
}

namespace {

uchar* at(QByteArray& buffer, sACNField field)
{
    return reinterpret_cast<uchar*>(buffer.data()) + field.offset;
}

const uchar* at(const QByteArray& buffer, sACNField field)
{
    return reinterpret_cast<const uchar*>(buffer.constData()) + field.offset;
}

// The flags-and-length word of a PDU that runs from `field` to the end of
// the packet.
quint16 flagsAndLength(sACNField field, int packetSize)
{
    return quint16(FlagsLength | ((packetSize - field.offset) & 0x0FFF));
}

} // namespace

QByteArray sACNDataPacket::build(const QUuid& cid, quint8 sequence, quint16 universe,
    const QByteArray& levels)
{
    QByteArray packet(FullSize, '\0');

    qToBigEndian<quint16>(0x0010, at(packet, PreambleSize));
    qToBigEndian<quint16>(0x0000, at(packet, PostambleSize));
    std::memcpy(at(packet, PacketIdentifier), packetIdentifier().constData(), PacketIdentifier.width);
    qToBigEndian<quint16>(flagsAndLength(RootFlagsLength, FullSize), at(packet, RootFlagsLength));
    qToBigEndian<quint32>(VectorRootData, at(packet, RootVector));
    // QUuid::toRfc4122 gives the 16 bytes in network order.
    const QByteArray cidBytes = cid.toRfc4122();
    std::memcpy(at(packet, CID), cidBytes.constData(), CID.width);

    qToBigEndian<quint16>(flagsAndLength(FramingFlagsLength, FullSize), at(packet, FramingFlagsLength));
    qToBigEndian<quint32>(VectorFramingData, at(packet, FramingVector));
    std::memcpy(at(packet, SourceName), kSourceName, std::strlen(kSourceName));
    *at(packet, Priority) = kPriority;
    qToBigEndian<quint16>(0, at(packet, SyncAddress));
    *at(packet, Sequence) = sequence;
    *at(packet, Options) = 0;
    qToBigEndian<quint16>(universe, at(packet, Universe));

    qToBigEndian<quint16>(flagsAndLength(DmpFlagsLength, FullSize), at(packet, DmpFlagsLength));
    *at(packet, DmpVector) = VectorDmpSetProperty;
    *at(packet, AddressDataType) = AddressDataTypeValue;
    qToBigEndian<quint16>(0x0000, at(packet, FirstAddress));
    qToBigEndian<quint16>(0x0001, at(packet, AddressIncrement));
    qToBigEndian<quint16>(quint16(SlotCount + 1), at(packet, PropertyCount));
    *at(packet, StartCode) = 0;

    const int count = qMin(levels.size(), SlotCount);
    if (count > 0)
        std::memcpy(packet.data() + Levels, levels.constData(), size_t(count));
    return packet;
}

std::optional<sACNDataPacket> sACNDataPacket::parse(const QByteArray& datagram)
{
    // Identifier and root vector first: everything else on port 5568
    // (universe discovery, synchronisation) stops here.
    if (datagram.size() < HeaderCheckSize)
        return std::nullopt;
    if (std::memcmp(at(datagram, PacketIdentifier), packetIdentifier().constData(), PacketIdentifier.width) != 0)
        return std::nullopt;
    if (qFromBigEndian<quint32>(at(datagram, RootVector)) != VectorRootData)
        return std::nullopt;
    // Without the START code there is nothing to hand on.
    if (datagram.size() < MinimumDataSize)
        return std::nullopt;

    sACNDataPacket packet;
    packet.cid = datagram.mid(CID.offset, CID.width);
    packet.sourceName = datagram.mid(SourceName.offset, SourceName.width);
    packet.priority = *at(datagram, Priority);
    packet.sequence = *at(datagram, Sequence);
    packet.universe = qFromBigEndian<quint16>(at(datagram, Universe));

    // START code and up to 512 levels, clamped to what arrived.
    const int available = qMin(datagram.size() - StartCode.offset, SlotCount + 1);
    packet.dmxData = QByteArray(SlotCount + 1, '\0');
    std::memcpy(packet.dmxData.data(), datagram.constData() + StartCode.offset, size_t(available));
    return packet;
}

} // namespace Ostrel::sACN
