#include "RDMCore/HandUp.h"

namespace Ostrel::RDMCore {

HandUp handUp(const ReplyDecision& decision)
{
    HandUp up;
    up.matched = decision.matched;
    for (const SentRequest& request : decision.waiting)
        up.notices.append({ request.responder, swapPid(request.pid), request.transactionNumber });
    // Each answer under the PID, transaction number and command class of
    // the request it answers: that is how the request queue knows it.
    for (const ReplyDecision::Answer& answer : decision.answers) {
        const SentRequest& request = answer.request;
        up.replies.append(
            { request.responder, swapPid(request.pid), answer.data, answer.ack, request.transactionNumber, request.isGet() });
    }
    up.sendFirst = decision.askFirst;
    up.sendLast = decision.askLast;
    return up;
}

} // namespace Ostrel::RDMCore
