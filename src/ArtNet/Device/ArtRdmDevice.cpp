/*
 * Gives each responder record a property set of its own, holding the UID, and deletes it with the
 * record.
 */
#include "ArtNet/Device/ArtRdmDevice.h"

#include "Config/DynamicConfig.h"

namespace Ostrel::ArtNet {

ArtRdmDevice::ArtRdmDevice(const QByteArray& uid)
    : UID(uid)
    , properties(new Config::DynamicConfig)
{
    properties->getField(QStringLiteral("UID"))->setData(uid);
}

ArtRdmDevice::~ArtRdmDevice()
{
    delete properties;
}

} // namespace Ostrel::ArtNet
