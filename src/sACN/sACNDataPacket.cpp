/*
 * Converts between E1.31 data packets and their decoded fields, with the sACNLayout rows giving
 * the offsets in both directions. Building fills a zeroed full-size buffer layer by layer; parsing
 * turns away foreign or truncated datagrams before it reads the fields, then pads the levels to a
 * full universe. No state is kept between packets, so the caller supplies the sequence number and
 * interprets received ones.
 */
#include "sACN/sACNDataPacket.h"

#include "Wire/Readers.h"
#include "Wire/Writers.h"

#include <cstring>

namespace Ostrel::sACN {

using namespace sACNLayout;

const char* const sACNDataPacket::kSourceName = "Varnick Ostrel 2";

const QByteArray& sACNDataPacket::packetIdentifier()
{
    // The explicit length keeps the trailing zeros, where a plain C string would end: 9 characters
    // plus 3 zeros make 12.
    static const QByteArray id("ASC-E1.17\0\0\0", 12);
    return id;
}

namespace {

using Wire::bytesOf;

// The flags-and-length word of a PDU that runs from `field` to the end of
// the packet.
quint16 flagsAndLength(sACNField field, int packetSize)
{
    // For 638 bytes, the root PDU at 16 spans 622 (0x26E), giving 0x726E; the DMP PDU at 115 spans
    // 523, giving 0x720B.
    return quint16(FlagsLength | ((packetSize - field.offset) & LengthMask));
}

} // namespace

QByteArray sACNDataPacket::build(const QUuid& cid, quint8 sequence, quint16 universe,
    const QByteArray& levels, quint8 options)
{
    // The zero fill matters: putBytes leaves the rest of a field untouched, so it pads the source
    // name and any missing levels.
    QByteArray packet(FullSize, '\0');
    uchar* p = bytesOf(packet);

    Wire::putU16be(p, PreambleSize, PreambleSizeValue);
    Wire::putU16be(p, PostambleSize, PostambleSizeValue);
    Wire::putBytes(p, PacketIdentifier, packetIdentifier());
    Wire::putU16be(p, RootFlagsLength, flagsAndLength(RootFlagsLength, FullSize));
    Wire::putU32be(p, RootVector, VectorRootData);
    // QUuid::toRfc4122 gives the 16 bytes in network order.
    Wire::putBytes(p, CID, cid.toRfc4122());

    Wire::putU16be(p, FramingFlagsLength, flagsAndLength(FramingFlagsLength, FullSize));
    Wire::putU32be(p, FramingVector, VectorFramingData);
    Wire::putBytes(p, SourceName, kSourceName, int(std::strlen(kSourceName)));
    Wire::putU8(p, Priority, kPriority);
    Wire::putU16be(p, SyncAddress, 0);
    Wire::putU8(p, Sequence, sequence);
    Wire::putU8(p, Options, options);
    Wire::putU16be(p, Universe, universe);

    Wire::putU16be(p, DmpFlagsLength, flagsAndLength(DmpFlagsLength, FullSize));
    Wire::putU8(p, DmpVector, VectorDmpSetProperty);
    Wire::putU8(p, AddressDataType, AddressDataTypeValue);
    Wire::putU16be(p, FirstAddress, FirstAddressValue);
    Wire::putU16be(p, AddressIncrement, AddressIncrementValue);
    Wire::putU16be(p, PropertyCount, quint16(SlotCount + 1));
    Wire::putU8(p, StartCode, StartCodeDmx);

    // The width of 512 makes putBytes cut a longer array, which would otherwise run past the
    // packet's end.
    Wire::putBytes(p, sACNField { Levels, SlotCount }, levels);
    return packet;
}

std::optional<sACNDataPacket> sACNDataPacket::parse(const QByteArray& datagram)
{
    // Identifier and root vector first: everything else on port 5568
    // (universe discovery, synchronisation) stops here.
    if (datagram.size() < HeaderCheckSize)
        return std::nullopt;
    const uchar* p = bytesOf(datagram);
    if (std::memcmp(p + PacketIdentifier.offset, packetIdentifier().constData(), PacketIdentifier.width) != 0)
        return std::nullopt;
    if (Wire::u32be(p, RootVector) != VectorRootData)
        return std::nullopt;
    // Without the START code there is nothing to hand on.
    if (datagram.size() < MinimumDataSize)
        return std::nullopt;

    sACNDataPacket packet;
    // Wire::bytes copies, so the result does not depend on the datagram's lifetime.
    packet.cid = Wire::bytes(p, CID);
    packet.sourceName = Wire::bytes(p, SourceName);
    packet.priority = Wire::u8(p, Priority);
    packet.sequence = Wire::u8(p, Sequence);
    packet.universe = Wire::u16be(p, Universe);

    // START code and up to 512 levels, clamped to what arrived.
    const int available = qMin(datagram.size() - StartCode.offset, SlotCount + 1);
    // A 226-byte datagram has 226 - 125 = 101 bytes to copy, the START code and 100 levels; the
    // other 412 stay 0.
    packet.dmxData = QByteArray(SlotCount + 1, '\0');
    std::memcpy(packet.dmxData.data(), datagram.constData() + StartCode.offset, size_t(available));
    return packet;
}

} // namespace Ostrel::sACN
