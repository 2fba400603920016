/*
 * Turns the port fields of a node's record into Port values, and rebuilds the responder count
 * bytes when one port's count changes. read picks the bit masks and universe width by the presence
 * of "CVN", then cuts each field by port index. Neither path writes to the record: the caller must
 * store what withRdmDeviceCount returns.
 */
#include "Corvane/Device/CorvanePorts.h"

#include "Config/I_DynamicConfig.h"

#include <QString>
#include <QtEndian>

namespace Ostrel::Corvane::CorvanePorts {

namespace {

const QString kNewLayoutFlag = QStringLiteral("CVN");
const QString kPortCount = QStringLiteral("PORT_COUNT");
const QString kPortState = QStringLiteral("Port_State");
const QString kPortUniverse = QStringLiteral("Port_Universe");
const QString kRdmDeviceCount = QStringLiteral("RDM_Device_Count");

int intField(Config::I_DynamicConfig* record, const QString& name)
{
    if (!record->fieldExists(name))
        return 0;
    return record->getField(name)->getValueInt();
}

QByteArray bytesField(Config::I_DynamicConfig* record, const QString& name)
{
    if (!record->fieldExists(name))
        return QByteArray();
    return record->getField(name)->getValue();
}

quint8 byteAt(const QByteArray& bytes, int index)
{
    return index >= 0 && index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

quint32 littleEndianAt(const QByteArray& bytes, int offset, int width)
{
    // Starts at the highest byte: 34 12 in hex with width 2 gives 0x12, then 0x1234.
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | byteAt(bytes, offset + i);
    return value;
}

} // namespace

Layout layoutOf(bool newLayout)
{
    // A state byte of 0x02 means RDM without output in the New layout, but output without RDM in
    // the others.
    if (newLayout)
        return { 0x01, 0x02, 1 };
    return { 0x02, 0x04, 2 };
}

Layout layoutOf(Config::I_DynamicConfig* record)
{
    return layoutOf(record && record->fieldExists(kNewLayoutFlag));
}

QVector<Port> read(Config::I_DynamicConfig* record)
{
    QVector<Port> ports;
    if (!record)
        return ports;
    const Layout layout = layoutOf(record);
    // A count of 300 becomes 255, and a negative one gives no ports.
    const int count = qBound(0, intField(record, kPortCount), kMaxPorts);
    const QByteArray state = bytesField(record, kPortState);
    const QByteArray universe = bytesField(record, kPortUniverse);
    const QByteArray counts = bytesField(record, kRdmDeviceCount);
    ports.reserve(count);
    for (int k = 0; k < count; ++k) {
        Port port;
        const quint8 bits = byteAt(state, k);
        port.output = bits & layout.directionBit;
        port.rdmEnabled = bits & layout.rdmBit;
        // For k = 2 this reads byte 2 in the New layout, bytes 4 and 5 otherwise.
        port.universe = quint16(littleEndianAt(universe, layout.universeWidth * k, layout.universeWidth));
        if (k < kRdmCountPorts)
            port.rdmDeviceCount = littleEndianAt(counts, kRdmCountWidth * k, kRdmCountWidth);
        ports.append(port);
    }
    return ports;
}

QByteArray withRdmDeviceCount(QByteArray counts, int port, quint32 count)
{
    if (port < 1 || port > kRdmCountPorts)
        return counts;
    constexpr int size = kRdmCountPorts * kRdmCountWidth;
    if (counts.size() < size)
        counts.append(QByteArray(size - counts.size(), '\0'));
    // Port 3 is written at bytes 8 to 11. The array came by value, so the caller's own bytes stay
    // unchanged.
    qToLittleEndian<quint32>(count, counts.data() + kRdmCountWidth * (port - 1));
    return counts;
}

} // namespace Ostrel::Corvane::CorvanePorts
