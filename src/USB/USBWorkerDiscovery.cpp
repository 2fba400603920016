// RDM discovery on the worker's line (E1.20 DISC_UNIQUE_BRANCH, DISC_MUTE,
// DISC_UN_MUTE): a binary search over the UID space, one frame per reply,
// through the same send queue as the GET and SET requests.
#include "USB/USBWorker.h"

#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Log/Log.h"
#include "USB/USBArtNetDevice.h"
#include "USB/RdmFrame.h"

#include <QTimer>

namespace Ostrel::USB {

namespace F = RdmFrame;
using ArtNet::ArtRdmDevice;
using ArtNet::ResponderLocker;

void USBWorker::StartDiscovery()
{
    if (workType == kDmxOnly || failed)
        return;
    // A pass that runs is left alone; its end compares and re-arms.
    if (!discovering) {
        // Who went offline is decided against the last whole pass: an
        // unfinished one (cut at its frame limit, or by a stop) may simply
        // not have reached some, so it only adds to what was known.
        if (passComplete) {
            previousFound = found;
        } else {
            for (ArtRdmDevice* responder : qAsConst(found)) {
                if (!previousFound.contains(responder))
                    previousFound.append(responder);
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
        discoveryTimer->stop();
        CreatePacket(DiscUnMute, RDM_ALL_DEVICES);
        CreatePacket(DiscUnMute, RDM_ALL_DEVICES);
        branches.append({ F::kMaxUID, 0 });
        CheckSpecificBranch();
    }
    discoveryTimer->start(kDiscoveryIntervalMs);
}

void USBWorker::CompareDiscoveredDevices()
{
    QVector<ArtRdmDevice*> gone;
    for (ArtRdmDevice* responder : qAsConst(previousFound)) {
        if (!found.contains(responder) && !gone.contains(responder))
            gone.append(responder);
    }
    if (gone.isEmpty() || !usbArtNet)
        return;
    {
        ResponderLocker lock;
        // One that sits behind another node or interface now is not this
        // interface's to report.
        for (int i = 0; i < gone.size();) {
            if (gone.at(i)->owner != usbArtNet)
                gone.removeAt(i);
            else
                gone.at(i++)->online = false;
        }
    }
    if (ArtNet::I_ArtNet* artNet = engine()) {
        for (ArtRdmDevice* responder : qAsConst(gone))
            emit artNet->ArtRDMDeviceOffline(responder, usbArtNet);
    }
}

bool USBWorker::topContains(quint64 uid) const
{
    return !branches.isEmpty() && branches.last().lower <= uid && uid <= branches.last().upper;
}

void USBWorker::queueDiscoveryFrame(const RDMBranch& branch, bool front)
{
    ++passFrames;
    CreatePacket(DiscUniqueBranch, RDM_ALL_DEVICES, RDMCore::E120::DISC_UNIQUE_BRANCH, CopyBranch(branch), 0, -1, front);
}

void USBWorker::CheckSpecificBranch()
{
    if (branches.isEmpty())
        return;
    const RDMBranch top = branches.last();
    LOG_DEBUG("USB", "CheckSpecificBranch: CHECKING BRANCH {0:x} : {1:x}", top.lower, top.upper);
    queueDiscoveryFrame(top, false);
}

void USBWorker::ProccessSplit()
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

void USBWorker::dropTopRange(const char* why)
{
    if (branches.isEmpty())
        return;
    const RDMBranch top = branches.takeLast();
    LOG_DEBUG("USB", "RemoveBranch: REMOVING BRANCH {0:x} : {1:x}", top.lower, top.upper);
    LOG_TRACE("USB", "RemoveBranch: {0}", why);
}

void USBWorker::giveUpOn(quint64 uid)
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

void USBWorker::continueOrFinish()
{
    if (passFrames >= kMaxDiscoveryFramesPerPass) {
        LOG_ERROR("USB", "Discovery pass on {0} ended unfinished after {1} frames", port.serialNumber, passFrames);
        finishPass(false);
        return;
    }
    if (branches.isEmpty()) {
        finishPass(true);
        return;
    }
    CheckSpecificBranch();
}

void USBWorker::finishPass(bool complete)
{
    branches.clear();
    discovering = false;
    mutePending = false;
    wasFull = false;
    passComplete = complete;
    int count = 0;
    if (usbArtNet) {
        ResponderLocker lock;
        count = usbArtNet->responders.size();
    }
    LOG_CRITICAL("USB", "DISCOVERY FINISHED, FOUND {0} DEVICES", count);
    // Only a whole pass tells who is gone; an unfinished one may simply not
    // have reached them.
    if (complete)
        CompareDiscoveredDevices();
    discoveryTimer->start(kDiscoveryIntervalMs);
}

void USBWorker::processDiscoveryReply(const QByteArray& data)
{
    LOG_CRITICAL("USB", "RDM BRANCH COUNT {0}", branches.size());
    LOG_DEBUG("USB", "RDM Queue size {0}", queue.size());
    if (!discovering)
        return; // a late answer after the pass was stopped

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
            muteReply(reply->responder.toBytes());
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
    const bool clean = VerifyRDMPacket(verified);
    const quint64 uid = clean ? F::uidToNumber(F::decodeDiscoveryUID(verified)) : 0;

    if (wasFull) {
        wasFull = false;
        if (clean && !passedOver.contains(uid) && uid <= F::kMaxUID) {
            LOG_DEBUG("USB", "WAS FULL AND GOOD CHECKSUM GO");
            muteFromFullCheck = true;
            ProccessRDMPacket(verified);
            if (passFrames >= kMaxDiscoveryFramesPerPass)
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

void USBWorker::handleUIDNotToMute(quint64 uid)
{
    if (topContains(uid))
        giveUpOn(uid);
    else
        ProccessSplit();
    continueOrFinish();
}

void USBWorker::ProccessRDMPacket(const QByteArray& reply)
{
    const QByteArray uid = F::decodeDiscoveryUID(reply);
    mutedUID = F::uidToNumber(uid);
    ++passFrames;
    CreatePacket(DiscMute, uid);
    LOG_DEBUG("USB", "SENDING MUTE PACKED YES");
    mutePending = true;
}

void USBWorker::muteUnanswered()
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

bool USBWorker::heldByAnotherLine(const ArtRdmDevice* responder) const
{
    // Under the responder lock: the owner object lives while it is held.
    const auto* owner = qobject_cast<const USBArtNetDevice*>(responder->owner);
    return owner && owner != usbArtNet && owner->lineRunning() && responder->online;
}

void USBWorker::muteReply(const QByteArray& uid)
{
    const quint64 number = F::uidToNumber(uid);
    passedOver.insert(number);
    ArtNet::I_ArtNet* artNet = engine();
    ArtRdmDevice* responder = nullptr;
    bool announceAdded = false;
    bool announceOnline = false;
    bool moved = false;
    bool keptElsewhere = false;
    {
        ResponderLocker lock;
        if (usbArtNet)
            for (ArtRdmDevice* candidate : qAsConst(usbArtNet->responders))
                if (candidate->UID == uid) {
                    responder = candidate;
                    break;
                }
        if (responder) {
            announceOnline = !responder->online;
        } else if (artNet) {
            for (ArtRdmDevice* candidate : qAsConst(artNet->GetRDMDevices())) {
                if (candidate->UID == uid && candidate->owner != usbArtNet) {
                    responder = candidate;
                    break;
                }
            }
            if (responder && heldByAnotherLine(responder)) {
                // The same UID answers on two lines (two adapters on one
                // line, or one UID twice): it belongs to the interface that
                // found it first while that one keeps hearing it, instead
                // of moving back and forth with every pass.
                keptElsewhere = true;
            } else if (responder) {
                // Seen behind another node before: it moves to this interface.
                if (responder->owner)
                    responder->owner->responders.removeAll(responder);
                responder->owner = usbArtNet;
                usbArtNet->addToRdmList(responder);
                announceOnline = true;
                moved = true;
            } else {
                // Fully built before any other thread can reach it.
                responder = new ArtRdmDevice(uid);
                responder->portAddress = 0;
                responder->owner = usbArtNet;
                responder->properties->getField(QStringLiteral("UID"))->setData(uid);
                responder->online = true;
                responder->timeToLive = kResponderTimeToLive;
                usbArtNet->addToRdmList(responder);
                artNet->GetRDMDevices().append(responder);
                announceAdded = true;
            }
        }
        if (responder && !keptElsewhere) {
            responder->online = true;
            responder->timeToLive = kResponderTimeToLive;
        }
    }
    if (keptElsewhere) {
        OSTREL_LOG_LIMITED(dropLog, port.serialNumber, "responder of another interface", "USB", spdlog::level::info,
            "Responder {0} also answers on {1}; it stays with the interface that holds it", uid, port.serialNumber);
        responder = nullptr;
    }
    if (responder && !found.contains(responder))
        found.append(responder);
    if (artNet && responder) {
        if (announceAdded)
            emit artNet->ArtRDMDeviceAdded(responder, usbArtNet);
        else if (announceOnline)
            emit artNet->ArtRDMDeviceOnline(responder, usbArtNet);
    }

    // The range it answered in may hold more: halve it (a single UID is
    // done). A mute from the full-range re-check leaves the stack as it is.
    if (topContains(number)) {
        if (branches.last().lower == branches.last().upper)
            dropTopRange("responder found");
        else
            ProccessSplit();
    }
    if (announceAdded || moved)
        LOG_CRITICAL("USB", "ADDUBG DEVUCE");
    muteFromFullCheck = false;
    mutePending = false;
    if (passFrames >= kMaxDiscoveryFramesPerPass) {
        finishPass(false);
        return;
    }
    // Ask the whole range again, ahead of everything: silence ends the pass.
    wasFull = true;
    queueDiscoveryFrame({ F::kMaxUID, 0 }, true);
}

} // namespace Ostrel::USB
