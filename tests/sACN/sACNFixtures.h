#pragma once
// Hand-written sACN packets for the tests, one row per field as they appear
// on the wire.

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace sACNFixture {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

inline QByteArray zeros(int count) { return QByteArray(count, '\0'); }

// One field of a hand-written packet: its name and its bytes on the wire.
struct Row {
    const char* field;
    QByteArray bytes;
};

inline QByteArray join(const std::vector<Row>& rows)
{
    QByteArray out;
    for (const Row& row : rows)
        out += row.bytes;
    return out;
}

// {6ba7b810-9dad-11d1-80b4-00c04fd430c8} as it travels: RFC 4122 order,
// most significant byte first.
inline QByteArray ourCid()
{
    return bytes({ 0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1,
                   0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8 });
}

// A CID for a sender on another computer.
inline QByteArray peerCid()
{
    return bytes({ 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x11, 0x42, 0x22,
                   0x93, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99 });
}

inline QByteArray ourSourceName() { return QByteArray("Varnick Ostrel 2") + zeros(48); }

// 512 levels counting 0, 1, 2, ... 255, 0, 1, ...
inline QByteArray rampLevels()
{
    QByteArray levels(512, '\0');
    for (int i = 0; i < levels.size(); ++i)
        levels[i] = char(i & 0xFF);
    return levels;
}

// A full E1.31 data packet of 512 levels (638 bytes). What varies between
// cases is a parameter; everything else is written out.
inline std::vector<Row> dataPacketRows(const QByteArray& cid, const QByteArray& sourceName64,
    int priority, int sequence, int universeHi, int universeLo, int startCode, const QByteArray& levels,
    int options = 0x00)
{
    return {
        // Root layer
        { "preamble size",            bytes({ 0x00, 0x10 }) },
        { "post-amble size",          bytes({ 0x00, 0x00 }) },
        { "ACN packet identifier",    QByteArray("ASC-E1.17\0\0\0", 12) },
        { "root flags and length",    bytes({ 0x72, 0x6E }) },            // 0x7000 | 622
        { "root vector",              bytes({ 0x00, 0x00, 0x00, 0x04 }) }, // E1.31 data
        { "CID",                      cid },
        // Framing layer
        { "framing flags and length", bytes({ 0x72, 0x58 }) },            // 0x7000 | 600
        { "framing vector",           bytes({ 0x00, 0x00, 0x00, 0x02 }) }, // DMP data
        { "source name",              sourceName64 },
        { "priority",                 bytes({ priority }) },
        { "synchronization address",  bytes({ 0x00, 0x00 }) },
        { "sequence number",          bytes({ sequence }) },
        { "options",                  bytes({ options }) },               // 0x40: stream terminated
        { "universe",                 bytes({ universeHi, universeLo }) },
        // DMP layer
        { "DMP flags and length",     bytes({ 0x72, 0x0B }) },            // 0x7000 | 523
        { "DMP vector",               bytes({ 0x02 }) },                  // set property
        { "address and data type",    bytes({ 0xA1 }) },
        { "first property address",   bytes({ 0x00, 0x00 }) },
        { "address increment",        bytes({ 0x00, 0x01 }) },
        { "property value count",     bytes({ 0x02, 0x01 }) },            // 513
        { "START code",               bytes({ startCode }) },
        { "levels",                   levels },
    };
}

// A universe discovery packet listing universes 1, 2 and 7 (126 bytes, as
// long as a data packet's header): it must never be taken for DMX.
inline QByteArray discoveryPacket(const QByteArray& cid)
{
    return join({
        { "preamble size",            bytes({ 0x00, 0x10 }) },
        { "post-amble size",          bytes({ 0x00, 0x00 }) },
        { "ACN packet identifier",    QByteArray("ASC-E1.17\0\0\0", 12) },
        { "root flags and length",    bytes({ 0x70, 0x6E }) },            // 0x7000 | 110
        { "root vector",              bytes({ 0x00, 0x00, 0x00, 0x08 }) }, // E1.31 extended
        { "CID",                      cid },
        { "framing flags and length", bytes({ 0x70, 0x58 }) },            // 0x7000 | 88
        { "framing vector",           bytes({ 0x00, 0x00, 0x00, 0x02 }) }, // universe discovery
        { "source name",              QByteArray("Peer Console") + zeros(52) },
        { "reserved",                 bytes({ 0x00, 0x00, 0x00, 0x00 }) },
        { "discovery flags and length", bytes({ 0x70, 0x0E }) },          // 0x7000 | 14
        { "discovery vector",         bytes({ 0x00, 0x00, 0x00, 0x01 }) }, // universe list
        { "page",                     bytes({ 0x00 }) },
        { "last page",                bytes({ 0x00 }) },
        { "universes",                bytes({ 0x00, 0x01, 0x00, 0x02, 0x00, 0x07 }) },
    });
}

} // namespace sACNFixture
