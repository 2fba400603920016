#pragma once
// Reading the fields of a received datagram or block: one reader per kind of
// field, each with its byte order in its name. A reader trusts its caller to
// have checked the datagram's size against the field (holds()) first, as
// every parser here does before it reads anything.

#include "Wire/Field.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>

namespace Ostrel::Wire {

inline const uchar* bytesOf(const QByteArray& datagram)
{
    return reinterpret_cast<const uchar*>(datagram.constData());
}

// Whether `size` bytes reach past the end of `field`.
constexpr bool holds(int size, Field field)
{
    return size >= field.end();
}

inline bool holds(const QByteArray& datagram, Field field)
{
    return holds(datagram.size(), field);
}

inline quint8 u8(const uchar* data, Field field)
{
    return data[field.offset];
}

inline quint16 u16le(const uchar* data, Field field)
{
    return qFromLittleEndian<quint16>(data + field.offset);
}

inline quint16 u16be(const uchar* data, Field field)
{
    return qFromBigEndian<quint16>(data + field.offset);
}

inline quint32 u32le(const uchar* data, Field field)
{
    return qFromLittleEndian<quint32>(data + field.offset);
}

inline quint32 u32be(const uchar* data, Field field)
{
    return qFromBigEndian<quint32>(data + field.offset);
}

// An unsigned little-endian number of 1, 2 or 4 bytes, as wide as its field;
// 0 for any other width.
inline quint32 uintLe(const uchar* data, Field field)
{
    switch (field.width) {
    case 1:
        return u8(data, field);
    case 2:
        return u16le(data, field);
    case 4:
        return u32le(data, field);
    default:
        return 0;
    }
}

// The field's bytes as they are.
inline QByteArray bytes(const uchar* data, Field field)
{
    return QByteArray(reinterpret_cast<const char*>(data + field.offset), field.width);
}

// Bytes of zero-terminated text in the field: up to the first zero byte, or
// the whole field when it holds none (a name that fills its field).
inline int textLength(const uchar* data, Field field)
{
    const uchar* at = data + field.offset;
    const void* zero = std::memchr(at, 0, size_t(field.width));
    return zero ? int(static_cast<const uchar*>(zero) - at) : field.width;
}

// Zero-terminated text of one byte per character (Art-Net's names).
inline QString text(const uchar* data, Field field)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(data + field.offset), textLength(data, field));
}

// Zero-terminated UTF-8 text (the node family's names).
inline QString utf8Text(const uchar* data, Field field)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data + field.offset), textLength(data, field));
}

} // namespace Ostrel::Wire
