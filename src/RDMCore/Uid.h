#pragma once
// An RDM unique ID (ANSI E1.20): a 16-bit manufacturer ID and a 32-bit device
// ID, six bytes on the wire, manufacturer first, most significant byte
// first. Records that carry a UID as bytes (the responder record, the
// frames) keep doing so; code that compares, orders or judges UIDs takes
// them through this type, so the size check happens once, where bytes
// become a Uid.

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Ostrel::RDMCore {

class Uid {
public:
    static constexpr int kSize = 6;
    static constexpr quint32 kAllDevicesId = 0xFFFFFFFF;
    static constexpr quint16 kAllManufacturers = 0xFFFF;

    // The null UID 0000:00000000, which no responder may carry.
    constexpr Uid() = default;
    constexpr Uid(quint16 manufacturerId, quint32 deviceId)
        : m_value((quint64(manufacturerId) << 32) | deviceId)
    {
    }

    // Exactly six bytes make a UID; anything else is none.
    static std::optional<Uid> fromBytes(const QByteArray& bytes);
    // The low 48 bits of `value`: manufacturer in bits 47..32.
    static constexpr Uid fromNumber(quint64 value) { return Uid(quint16(value >> 32), quint32(value)); }
    // ffff:ffffffff, addressed to every responder.
    static constexpr Uid allDevices() { return Uid(kAllManufacturers, kAllDevicesId); }
    // mmmm:ffffffff, addressed to every responder of one manufacturer.
    static constexpr Uid manufacturerBroadcast(quint16 manufacturerId) { return Uid(manufacturerId, kAllDevicesId); }

    constexpr quint16 manufacturerId() const { return quint16(m_value >> 32); }
    constexpr quint32 deviceId() const { return quint32(m_value); }
    constexpr quint64 toNumber() const { return m_value; }
    QByteArray toBytes() const;
    // "7a70:ffffff00", the form RDM tools print.
    QString toString() const;

    constexpr bool isNull() const { return m_value == 0; }
    // ffff:ffffffff or a manufacturer broadcast mmmm:ffffffff: an address
    // for requests, never the UID of one responder.
    constexpr bool isBroadcast() const { return deviceId() == kAllDevicesId; }
    // A UID one responder can carry: neither null nor a broadcast.
    constexpr bool isResponder() const { return !isNull() && !isBroadcast(); }

    friend constexpr bool operator==(Uid a, Uid b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(Uid a, Uid b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(Uid a, Uid b) { return a.m_value < b.m_value; }
    friend constexpr bool operator>(Uid a, Uid b) { return b < a; }
    friend constexpr bool operator<=(Uid a, Uid b) { return !(b < a); }
    friend constexpr bool operator>=(Uid a, Uid b) { return !(a < b); }

private:
    quint64 m_value = 0;
};

inline uint qHash(Uid uid, uint seed = 0) noexcept { return ::qHash(uid.toNumber(), seed); }

} // namespace Ostrel::RDMCore
