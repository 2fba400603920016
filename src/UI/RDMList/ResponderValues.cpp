/*
 * Copies a responder's stored bytes out under the lock, then decodes them into numbers or text
 * without holding it.
 */
#include "UI/RDMList/ResponderValues.h"

#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"

namespace Ostrel::UI::ResponderValues {

QByteArray field(ArtNet::ArtRdmDevice* device, const QString& name)
{
    if (!device)
        return QByteArray();
    // Held until the returned value has been built, so both the null check and the lookup are
    // covered.
    ArtNet::ResponderLocker lock;
    if (!device->properties)
        return QByteArray();
    return device->properties->getField(name)->getValue();
}

quint32 number(const QByteArray& stored, int width)
{
    quint32 value = 0;
    // Starts at the highest byte: 34 12 (hex) with width 2 gives 0x12, then 0x1234; empty input
    // leaves 0.
    for (int i = std::min(width, int(stored.size())) - 1; i >= 0; --i)
        value = (value << 8) | quint8(stored.at(i));
    return value;
}

QString text(const QByteArray& stored)
{
    const int end = stored.indexOf('\0');
    // Without a zero byte end is -1 and the whole field is text.
    return QString::fromUtf8(end < 0 ? stored : stored.left(end));
}

bool isOnline(ArtNet::ArtRdmDevice* device)
{
    if (!device)
        return false;
    ArtNet::ResponderLocker lock;
    return device->online;
}

QString deviceLabel(ArtNet::ArtRdmDevice* device)
{
    return text(field(device, QStringLiteral("Device Label")));
}

} // namespace Ostrel::UI::ResponderValues
