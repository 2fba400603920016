#pragma once
// Byte-array fixtures written as one value per byte, so a packet or a
// parameter block reads field by field: bytes({ 0x00, 0x21 }).

#include <QByteArray>

#include <initializer_list>

namespace Ostrel::Test {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Bytes written as hexadecimal text, fields apart: hex("CC 01 18").
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A 16-bit field in network byte order, as RDM parameter data carries it.
inline QByteArray be16(int value)
{
    return bytes({ (value >> 8) & 0xFF, value & 0xFF });
}

} // namespace Ostrel::Test
