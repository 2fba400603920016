#pragma once
// The engine's signals for what a road hands up after a reply decision
// (RDMCore/HandUp.h): the Art-Net engine and every USB worker emit them
// through this one function, so the request queue hears both roads alike.

#include "RDMCore/HandUp.h"

#include <functional>

namespace Ostrel::ArtNet {

class ArtRdmDevice;
class I_ArtNet;

// Emits on `engine` the ACK_TIMER notices (RDM_GET_ACK_TIMER_REPLY), then
// the answers (RDM_REQUEST_REPLY), each for the responder record `recordOf`
// finds; a responder no longer listed hears nothing. Call it without the
// responder lock held: `recordOf` takes it, and a directly connected slot
// may wait for it.
void emitHandUp(I_ArtNet* engine, const RDMCore::HandUp& up, const std::function<ArtRdmDevice*(RDMCore::Uid)>& recordOf);

} // namespace Ostrel::ArtNet
