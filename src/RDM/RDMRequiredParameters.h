#pragma once
// Which parameters a responder supports. SUPPORTED_PARAMETERS lists only the
// optional ones: ANSI E1.20 requires DEVICE_INFO, SOFTWARE_VERSION_LABEL,
// IDENTIFY_DEVICE and SUPPORTED_PARAMETERS itself of every responder, and
// DMX_START_ADDRESS of every responder with a DMX footprint, and a compliant
// responder leaves them out of its list. Asking the list alone shows them
// as "Not Supported" on every responder.

#include "RDM/RDMProcessor.h"

namespace Ostrel::RDM {

class RDMRequiredParameters {
public:
    // Required of a responder whose DMX footprint is `footprint`.
    static bool isRequired(quint16 pid, quint16 footprint);
    // Required, or listed by the responders of `model`.
    static bool isSupported(const RDMProcessor::RDMDeviceModel& model, quint16 pid, quint16 footprint);
    // The same for `device`, its footprint read from its record ("DMX
    // Footprint" of DEVICE_INFO); takes the responder lock.
    static bool isSupported(const RDMProcessor::RDMDeviceModel& model, ArtNet::ArtRdmDevice* device, quint16 pid);
};

} // namespace Ostrel::RDM
