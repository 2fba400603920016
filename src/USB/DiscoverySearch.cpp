// RDM discovery (E1.20 DISC_UNIQUE_BRANCH, DISC_MUTE, DISC_UN_MUTE) as a
// binary search over the UID space: one question per answer, the upper half
// of a split range searched first, and after every responder found the
// whole space asked again, so that silence ends the pass at once.
#include "USB/DiscoverySearch.h"

#include "Log/Log.h"
#include "RDMCore/E120.h"
#include "USB/RdmFrame.h"

namespace Ostrel::USB {

namespace F = RdmFrame;

DiscoverySearch::DiscoverySearch(const QString& lineName)
    : line(lineName)
{
}

DiscoverySearch::Step DiscoverySearch::startPass()
{
    step = Step();
    if (discovering)
        return step;
    // Who went offline is decided against the last whole pass: an
    // unfinished one (cut at its frame limit, or by a stop) may simply not
    // have reached some, so it only adds to what was known.
    if (passComplete) {
        previousFound = found;
    } else {
        for (quint64 uid : qAsConst(found)) {
            if (!previousFound.contains(uid))
                previousFound.append(uid);
        }
    }
    found.clear();
    muteTries.clear();
    singleUIDTries.clear();
    passedOver.clear();
    passFrames = 0;
    passComplete = false;
    mutePending = false;
    wasFull = false;
    branches.clear();
    discovering = true;
    Question unMute;
    unMute.kind = Question::UnMuteAll;
    step.ask = { unMute, unMute };
    branches.append({ F::kMaxUID, 0 });
    CheckSpecificBranch();
    return step;
}

DiscoverySearch::Step DiscoverySearch::answer(const QByteArray& reply)
{
    step = Step();
    if (discovering) // else a late answer after the pass was stopped
        processAnswer(reply);
    return step;
}

void DiscoverySearch::abandonPass()
{
    branches.clear();
    discovering = false;
    mutePending = false;
    wasFull = false;
}

QVector<quint64> DiscoverySearch::goneSincePreviousPass() const
{
    QVector<quint64> gone;
    for (quint64 uid : qAsConst(previousFound)) {
        if (!found.contains(uid) && !gone.contains(uid))
            gone.append(uid);
    }
    return gone;
}

bool DiscoverySearch::topContains(quint64 uid) const
{
    return !branches.isEmpty() && branches.last().lower <= uid && uid <= branches.last().upper;
}

void DiscoverySearch::askBranch(const RDMBranch& branch, bool first)
{
    ++passFrames;
    Question question;
    question.kind = Question::UniqueBranch;
    question.range = branch;
    question.first = first;
    step.ask.append(question);
}

void DiscoverySearch::CheckSpecificBranch()
{
    if (branches.isEmpty())
        return;
    const RDMBranch top = branches.last();
    LOG_DEBUG("USB", "CheckSpecificBranch: CHECKING BRANCH {0:x} : {1:x}", top.lower, top.upper);
    askBranch(top, false);
}

void DiscoverySearch::ProccessSplit()
{
    if (branches.isEmpty())
        return;
    const RDMBranch top = branches.last();
    // A single UID cannot be halved: its halves would be itself and a range
    // whose lower bound lies above its upper one. It is asked again, a
    // bounded number of times.
    if (top.lower >= top.upper) {
        const int tries = ++singleUIDTries[top.lower];
        if (tries >= kMaxSingleUIDTries) {
            LOG_WARN("USB", "Discovery gives up on UID {0:x}: no clean answer after {1} tries", top.lower, tries);
            dropTopRange("single UID never clean");
        }
        return;
    }
    LOG_DEBUG("USB", "ProcessSplit: SPLITTING BRANCH {0:x} : {1:x}", top.lower, top.upper);
    branches.removeLast();
    const quint64 mid = top.lower + (top.upper - top.lower) / 2;
    branches.append({ mid, top.lower });
    branches.append({ top.upper, mid + 1 }); // upper half searched first
}

void DiscoverySearch::dropTopRange(const char* why)
{
    if (branches.isEmpty())
        return;
    const RDMBranch top = branches.takeLast();
    LOG_DEBUG("USB", "RemoveBranch: REMOVING BRANCH {0:x} : {1:x}", top.lower, top.upper);
    LOG_TRACE("USB", "RemoveBranch: {0}", why);
}

void DiscoverySearch::giveUpOn(quint64 uid)
{
    passedOver.insert(uid);
    // Search the rest of the top range without this UID.
    if (!topContains(uid))
        return;
    const RDMBranch top = branches.takeLast();
    if (uid < top.upper)
        branches.append({ top.upper, uid + 1 });
    if (uid > top.lower)
        branches.append({ uid - 1, top.lower });
}

void DiscoverySearch::continueOrFinish()
{
    if (passFrames >= kMaxFramesPerPass) {
        LOG_ERROR("USB", "Discovery pass on {0} ended unfinished after {1} frames", line, passFrames);
        finishPass(false);
        return;
    }
    if (branches.isEmpty()) {
        finishPass(true);
        return;
    }
    CheckSpecificBranch();
}

void DiscoverySearch::finishPass(bool complete)
{
    branches.clear();
    discovering = false;
    mutePending = false;
    wasFull = false;
    passComplete = complete;
    step.passEnded = true;
    step.complete = complete;
}

void DiscoverySearch::processAnswer(const QByteArray& data)
{
    if (data.isEmpty() && !branches.isEmpty()) {
        const RDMBranch top = branches.last();
        LOG_DEBUG("USB", "CheckifEmpty: BRANCH IS EMPTY {0:x} : {1:x}", top.lower, top.upper);
    }

    if (mutePending) {
        // Only a well-formed DISC_MUTE response from the UID just muted
        // counts; noise or another responder's bytes never create one.
        mutePending = false;
        const auto reply = F::readResponse(data);
        const bool muted = reply && reply->commandClass == RDMCore::E120::DISCOVERY_COMMAND_RESPONSE
            && reply->pid == RDMCore::E120::DISC_MUTE && reply->responder.toNumber() == mutedUID;
        if (muted)
            muteReply(mutedUID);
        else
            muteUnanswered();
        return;
    }

    if (data.isEmpty()) {
        if (wasFull) {
            wasFull = false;
            LOG_DEBUG("USB", "WAS FULL FALSE NOW BOI");
            branches.clear();
        } else if (!branches.isEmpty()) {
            const RDMBranch top = branches.last();
            LOG_DEBUG("USB", "AFTER EMPTY: REMOVING BRANCH {0:x} : {1:x}", top.lower, top.upper);
            dropTopRange("empty");
        }
        continueOrFinish();
        return;
    }

    // A reply to DISC_UNIQUE_BRANCH: clean when one responder answered alone.
    QByteArray verified = data;
    const bool clean = F::verifyDiscoveryReply(verified);
    const quint64 uid = clean ? F::uidToNumber(F::decodeDiscoveryUID(verified)) : 0;

    if (wasFull) {
        wasFull = false;
        if (clean && !passedOver.contains(uid) && uid <= F::kMaxUID) {
            LOG_DEBUG("USB", "WAS FULL AND GOOD CHECKSUM GO");
            muteFromFullCheck = true;
            ProccessRDMPacket(verified);
            if (passFrames >= kMaxFramesPerPass)
                finishPass(false);
        } else {
            continueOrFinish();
        }
        return;
    }
    if (!clean || uid > F::kMaxUID || (!topContains(uid) && !passedOver.contains(uid))) {
        LOG_DEBUG("USB", "GOT COLLISION");
        ProccessSplit();
        continueOrFinish();
        return;
    }
    if (passedOver.contains(uid)) {
        // Found or given up already this pass, yet still answering: search
        // the range around it instead of muting it again.
        handleUIDNotToMute(uid);
        return;
    }
    LOG_DEBUG("USB", "VERIFIED GOOD PACKET");
    muteFromFullCheck = false;
    ProccessRDMPacket(verified);
    LOG_DEBUG("USB", "SENT MUTE");
}

void DiscoverySearch::handleUIDNotToMute(quint64 uid)
{
    if (topContains(uid))
        giveUpOn(uid);
    else
        ProccessSplit();
    continueOrFinish();
}

void DiscoverySearch::ProccessRDMPacket(const QByteArray& reply)
{
    mutedUID = F::uidToNumber(F::decodeDiscoveryUID(reply));
    ++passFrames;
    Question mute;
    mute.kind = Question::Mute;
    mute.uid = mutedUID;
    step.ask.append(mute);
    LOG_DEBUG("USB", "SENDING MUTE PACKED YES");
    mutePending = true;
}

void DiscoverySearch::muteUnanswered()
{
    LOG_DEBUG("USB", "GHOST DEVICE LEL");
    const int tries = ++muteTries[mutedUID];
    if (tries >= kMaxMuteTries) {
        LOG_WARN("USB", "Discovery gives up on UID {0:x}: DISC_MUTE unanswered {1} times", mutedUID, tries);
        giveUpOn(mutedUID);
    } else if (!muteFromFullCheck || topContains(mutedUID)) {
        ProccessSplit();
    }
    muteFromFullCheck = false;
    continueOrFinish();
}

void DiscoverySearch::muteReply(quint64 uid)
{
    passedOver.insert(uid);
    if (!found.contains(uid))
        found.append(uid);
    step.muted = true;
    step.mutedUID = uid;

    // The range it answered in may hold more: halve it (a single UID is
    // done). A mute from the full-range re-check leaves the stack as it is.
    if (topContains(uid)) {
        if (branches.last().lower == branches.last().upper)
            dropTopRange("responder found");
        else
            ProccessSplit();
    }
    muteFromFullCheck = false;
    mutePending = false;
    if (passFrames >= kMaxFramesPerPass) {
        finishPass(false);
        return;
    }
    // Ask the whole range again, ahead of everything: silence ends the pass.
    wasFull = true;
    askBranch({ F::kMaxUID, 0 }, true);
}

} // namespace Ostrel::USB
