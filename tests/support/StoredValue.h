#pragma once
// Reading a responder's decoded RDM values back in tests: the decoders store
// a number least significant byte first and a text in wire order, up to its
// first zero byte.

#include <QByteArray>
#include <QString>

namespace Ostrel::Test {

inline quint32 storedNumber(const QByteArray& stored)
{
    quint32 value = 0;
    for (int i = stored.size() - 1; i >= 0; --i)
        value = (value << 8) | quint8(stored.at(i));
    return value;
}

inline QString storedText(const QByteArray& stored)
{
    const int end = stored.indexOf('\0');
    return QString::fromUtf8(end < 0 ? stored : stored.left(end));
}

} // namespace Ostrel::Test
