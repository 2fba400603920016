#pragma once

#include "Wire/Field.h"

#include <QByteArray>
#include <QUuid>

#include <optional>

namespace Ostrel::sACN {

// One field of the data packet: where it sits in the UDP payload and how wide
// it is. Multi-byte fields are big-endian (network order).
using sACNField = Wire::Field;

// The E1.31 data packet as this system writes and reads it: root layer,
// framing layer, DMP layer. One row per field, in wire order.
namespace sACNLayout {
// Root layer
constexpr sACNField PreambleSize      {   0,  2 }; // 0x0010
constexpr sACNField PostambleSize     {   2,  2 }; // 0x0000
constexpr sACNField PacketIdentifier  {   4, 12 }; // "ASC-E1.17\0\0\0"
constexpr sACNField RootFlagsLength   {  16,  2 }; // 0x7000 | length from here to the end
constexpr sACNField RootVector        {  18,  4 }; // 0x00000004: E1.31 data
constexpr sACNField CID               {  22, 16 }; // sender's UUID, RFC 4122 byte order
// Framing layer
constexpr sACNField FramingFlagsLength{  38,  2 }; // 0x7000 | length from here to the end
constexpr sACNField FramingVector     {  40,  4 }; // 0x00000002: DMP data
constexpr sACNField SourceName        {  44, 64 }; // UTF-8, zero-filled
constexpr sACNField Priority          { 108,  1 };
constexpr sACNField SyncAddress       { 109,  2 };
constexpr sACNField Sequence          { 111,  1 };
constexpr sACNField Options           { 112,  1 };
constexpr sACNField Universe          { 113,  2 };
// DMP layer
constexpr sACNField DmpFlagsLength    { 115,  2 }; // 0x7000 | length from here to the end
constexpr sACNField DmpVector         { 117,  1 }; // 0x02: set property
constexpr sACNField AddressDataType   { 118,  1 }; // 0xA1
constexpr sACNField FirstAddress      { 119,  2 }; // 0x0000
constexpr sACNField AddressIncrement  { 121,  2 }; // 0x0001
constexpr sACNField PropertyCount     { 123,  2 }; // START code + levels
constexpr sACNField StartCode         { 125,  1 };
constexpr int Levels = 126;                         // the levels follow the START code

constexpr int SlotCount = 512;                        // levels per universe
constexpr int FullSize = Levels + SlotCount;          // 638 bytes
constexpr int HeaderCheckSize = RootVector.end();    // 22
constexpr int MinimumDataSize = Levels;               // everything up to the START code
constexpr int FlagsLength = 0x7000;
constexpr int LengthMask = 0x0FFF;                    // the low 12 bits of a flags-and-length word

constexpr quint16 PreambleSizeValue = 0x0010;
constexpr quint16 PostambleSizeValue = 0x0000;
constexpr quint16 FirstAddressValue = 0x0000;
constexpr quint16 AddressIncrementValue = 0x0001;
constexpr quint8 StartCodeDmx = 0x00;
// Options bit 6: the source stops sending this universe; receivers release
// it at once instead of holding the last levels until their time-out.
constexpr quint8 OptionStreamTerminated = 0x40;

constexpr quint32 VectorRootData = 0x00000004;
constexpr quint32 VectorFramingData = 0x00000002;
constexpr quint8 VectorDmpSetProperty = 0x02;
constexpr quint8 AddressDataTypeValue = 0xA1;
} // namespace sACNLayout

// A decoded data packet, in the form the engine's listeners take it.
struct sACNDataPacket {
    QByteArray dmxData;    // START code and 512 levels: always 513 bytes
    quint16 universe = 0;
    QByteArray cid;        // 16 bytes
    QByteArray sourceName; // 64 bytes, zero bytes after the name included
    quint8 sequence = 0;
    quint8 priority = 0;

    // The packet identifier every ACN packet starts with.
    static const QByteArray& packetIdentifier();
    // The source name this system sends: "Varnick Ostrel 2".
    static const char* const kSourceName;
    static constexpr quint8 kPriority = 100;

    // A 638-byte data packet with START code 0 and the given Options byte.
    // `levels` is cut or zero-filled to exactly 512 slots, so a stream handed
    // the wrong size still sends a well-formed universe.
    static QByteArray build(const QUuid& cid, quint8 sequence, quint16 universe,
        const QByteArray& levels, quint8 options = 0);

    // Decodes a datagram's payload. Empty when it is not an E1.31 data
    // packet (wrong identifier or root vector) or too short to hold the
    // START code. A sender may send fewer than 512 levels: the missing slots
    // read as 0, so listeners always get 513 bytes. Bytes after the 512th
    // level are not read.
    static std::optional<sACNDataPacket> parse(const QByteArray& datagram);
};

} // namespace Ostrel::sACN
