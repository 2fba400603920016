// Feeds arbitrary bytes, as read off a USB-serial line, to the readers of
// RDM responses and of discovery unique branch replies: neither may read
// past what arrived, and what they accept has the sizes the worker relies on.
#include "ArtNet/ArtNetPacket.h"
#include "USB/RdmFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace F = Ostrel::USB::RdmFrame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so ASan sees any read past the end.
    const QByteArray line(reinterpret_cast<const char*>(data), int(size));

    F::ReplyFault fault = F::ReplyFault::None;
    const auto reply = F::parseReply(line, Ostrel::ArtNet::RMD_CONTROLLET_UD, &fault);
    if (reply) {
        if (fault != F::ReplyFault::None || reply->sourceUID.size() != 6 || reply->destinationUID.size() != 6)
            std::abort();
        if (reply->data.size() > line.size())
            std::abort();
    } else if (fault == F::ReplyFault::None) {
        std::abort(); // a refusal always names its reason
    }
    (void)F::faultText(fault);

    QByteArray discovery = line;
    if (F::verifyDiscoveryReply(discovery)) {
        if (discovery.size() < 16)
            std::abort();
        if (F::decodeDiscoveryUID(discovery).size() != 6)
            std::abort();
    }
    return 0;
}
