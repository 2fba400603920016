/*
 * Turns a UID into its six wire bytes or its printed form, and reads it back from bytes, where a
 * wrong length gives nullopt.
 */
#include "RDMCore/Uid.h"

namespace Ostrel::RDMCore {

std::optional<Uid> Uid::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() != kSize)
        return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < kSize; ++i)
        value = (value << 8) | quint8(bytes.at(i));
    return fromNumber(value);
}

QByteArray Uid::toBytes() const
{
    QByteArray bytes(kSize, '\0');
    // At i = 0 the shift is 40, which puts the manufacturer's high byte first.
    for (int i = 0; i < kSize; ++i)
        bytes[i] = char((m_value >> (8 * (kSize - 1 - i))) & 0xFF);
    return bytes;
}

QString Uid::toString() const
{
    return QStringLiteral("%1:%2")
        .arg(manufacturerId(), 4, 16, QLatin1Char('0'))
        .arg(deviceId(), 8, 16, QLatin1Char('0'));
}

} // namespace Ostrel::RDMCore
