/*
 * Decides whether a parameter counts as supported by joining a fixed set of required parameters
 * with the model's own list, taking the footprint from the device's record when the caller has
 * none.
 */
#include "RDM/RDMRequiredParameters.h"

#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "RDM/RDMParameterIDs.h"

namespace Ostrel::RDM {

namespace {
constexpr quint16 SOFTWARE_VERSION_LABEL = 0x00C0;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;
} // namespace

bool RDMRequiredParameters::isRequired(quint16 pid, quint16 footprint)
{
    switch (pid) {
    case Pids::SUPPORTED_PARAMETERS:
    case Pids::DEVICE_INFO:
    case SOFTWARE_VERSION_LABEL:
    case Pids::IDENTIFY_DEVICE:
        return true;
    case DMX_START_ADDRESS:
        // Without DMX slots a start address is optional, so the model's list decides.
        return footprint > 0;
    default:
        return false;
    }
}

bool RDMRequiredParameters::isSupported(const RDMProcessor::RDMDeviceModel& model, quint16 pid, quint16 footprint)
{
    return isRequired(pid, footprint) || model.supportedPIDs.contains(pid);
}

bool RDMRequiredParameters::isSupported(const RDMProcessor::RDMDeviceModel& model, ArtNet::ArtRdmDevice* device, quint16 pid)
{
    quint16 footprint = 0;
    // A null device or absent field leaves the footprint at 0.
    if (device) {
        // Held while the record is read, and released before the model is consulted.
        ArtNet::ResponderLocker lock;
        if (device->properties && device->properties->fieldExists(QStringLiteral("DMX Footprint"))) {
            // Stored least significant byte first; a short field is no number.
            const QByteArray stored = device->properties->getField(QStringLiteral("DMX Footprint"))->getValue();
            // Stored bytes 0x02, 0x01 give 0x0102, or 258.
            if (stored.size() >= 2)
                footprint = quint16(quint8(stored.at(0)) | (quint8(stored.at(1)) << 8));
        }
    }
    return isSupported(model, pid, footprint);
}

} // namespace Ostrel::RDM
