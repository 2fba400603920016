#pragma once
// Writing the fields of a packet being built, the counterpart of
// Wire/Readers.h: one writer per kind of field, byte order in its name. The
// caller's buffer is at least as long as the layout it fills.

#include "Wire/Field.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace Ostrel::Wire {

inline uchar* bytesOf(QByteArray& packet)
{
    return reinterpret_cast<uchar*>(packet.data());
}

inline void putU8(uchar* data, Field field, quint8 value)
{
    data[field.offset] = value;
}

inline void putU16le(uchar* data, Field field, quint16 value)
{
    qToLittleEndian<quint16>(value, data + field.offset);
}

inline void putU16be(uchar* data, Field field, quint16 value)
{
    qToBigEndian<quint16>(value, data + field.offset);
}

inline void putU32le(uchar* data, Field field, quint32 value)
{
    qToLittleEndian<quint32>(value, data + field.offset);
}

inline void putU32be(uchar* data, Field field, quint32 value)
{
    qToBigEndian<quint32>(value, data + field.offset);
}

// An unsigned little-endian number of 1, 2 or 4 bytes, as wide as its field
// (higher bits are cut); nothing for any other width.
inline void putUintLe(uchar* data, Field field, quint32 value)
{
    switch (field.width) {
    case 1:
        putU8(data, field, quint8(value));
        break;
    case 2:
        putU16le(data, field, quint16(value));
        break;
    case 4:
        putU32le(data, field, value);
        break;
    default:
        break;
    }
}

// Copies at most the field's width of `value` into it; a shorter value
// leaves the rest of the field as it was, a longer one is cut, so a field
// never runs into its neighbour.
inline void putBytes(uchar* data, Field field, const char* value, int size)
{
    const int count = std::min(std::max(size, 0), field.width);
    if (count > 0)
        std::memcpy(data + field.offset, value, size_t(count));
}

inline void putBytes(uchar* data, Field field, const QByteArray& value)
{
    putBytes(data, field, value.constData(), value.size());
}

} // namespace Ostrel::Wire
