// Feeds arbitrary bytes, as read off a USB-serial line, to the readers of
// RDM responses (the line's framing and the one message codec both roads
// share) and of discovery unique branch replies: none may read past what
// arrived, and what they accept has the sizes the roads rely on.
#include "RDMCore/MessageCodec.h"
#include "USB/RdmFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace F = Ostrel::USB::RdmFrame;
namespace R = Ostrel::RDMCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so ASan sees any read past the end.
    const QByteArray line(reinterpret_cast<const char*>(data), int(size));

    // The line's framing, then the one message codec; and the codec alone
    // on the same bytes, as a message from its sub-start code (ArtRdm's).
    for (const bool framed : { true, false }) {
        R::MessageFault fault = R::MessageFault::None;
        const auto response = framed ? F::readResponse(line, &fault) : R::decodeResponse(line, &fault);
        if (response) {
            if (fault != R::MessageFault::None || response->data.size() > line.size())
                std::abort();
            if (response->responseType == R::E120::RESPONSE_TYPE_ACK_TIMER && response->data.size() < 2)
                std::abort();
        } else if (fault == R::MessageFault::None) {
            std::abort(); // a refusal always names its reason
        }
        (void)R::faultText(fault);
    }

    QByteArray discovery = line;
    if (F::verifyDiscoveryReply(discovery)) {
        if (discovery.size() < 16)
            std::abort();
        if (F::decodeDiscoveryUID(discovery).size() != 6)
            std::abort();
    }
    return 0;
}
