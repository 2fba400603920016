/*
 * Turns one hand-up into engine signals, looking up each responder's record just before its own
 * signal goes out.
 */
#include "ArtNet/RdmHandUp.h"

#include "ArtNet/I_ArtNet.h"

namespace Ostrel::ArtNet {

void emitHandUp(I_ArtNet* engine, const RDMCore::HandUp& up, const std::function<ArtRdmDevice*(RDMCore::Uid)>& recordOf)
{
    // Without an engine the whole hand-up is dropped and `recordOf` is not called.
    if (!engine)
        return;
    for (const RDMCore::HandUp::Notice& notice : up.notices) {
        if (ArtRdmDevice* record = recordOf(notice.responder))
            emit engine->RDM_GET_ACK_TIMER_REPLY(record, notice.pid, notice.transactionNumber);
    }
    for (const RDMCore::HandUp::Reply& reply : up.replies) {
        if (ArtRdmDevice* record = recordOf(reply.responder))
            emit engine->RDM_REQUEST_REPLY(record, reply.pid, reply.data, reply.ack, reply.transactionNumber, reply.isGet);
    }
}

} // namespace Ostrel::ArtNet
