// RDM discovery on the worker's line: the questions of the search
// (DiscoverySearch) go through the same send queue as the GET and SET
// requests, one per answer, and each responder that answers its DISC_MUTE
// becomes a record of this interface's node, announced through the
// engine's own signals.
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
    if (!discovery.isDiscovering()) {
        discoveryTimer->stop();
        carryOutSearch(discovery.startPass());
    }
    discoveryTimer->start(kDiscoveryIntervalMs);
}

void USBWorker::CompareDiscoveredDevices()
{
    const QVector<quint64> gone = discovery.goneSincePreviousPass();
    if (gone.isEmpty() || !usbArtNet)
        return;
    QVector<ArtRdmDevice*> offline;
    {
        ResponderLocker lock;
        // Only this interface's records: one that sits behind another node
        // or interface now is not this interface's to report.
        for (quint64 uid : gone) {
            const QByteArray bytes = F::uidFromNumber(uid);
            for (ArtRdmDevice* responder : qAsConst(usbArtNet->responders)) {
                if (responder->UID == bytes && responder->owner == usbArtNet && !offline.contains(responder)) {
                    responder->online = false;
                    offline.append(responder);
                }
            }
        }
    }
    if (ArtNet::I_ArtNet* artNet = engine()) {
        for (ArtRdmDevice* responder : qAsConst(offline))
            emit artNet->ArtRDMDeviceOffline(responder, usbArtNet);
    }
}

void USBWorker::processDiscoveryReply(const QByteArray& data)
{
    LOG_CRITICAL("USB", "RDM BRANCH COUNT {0}", discovery.pendingBranches().size());
    LOG_DEBUG("USB", "RDM Queue size {0}", queue.size());
    carryOutSearch(discovery.answer(data));
}

void USBWorker::carryOutSearch(const DiscoverySearch::Step& step)
{
    if (step.muted)
        takeResponder(step.mutedUID);
    for (const DiscoverySearch::Question& question : step.ask) {
        switch (question.kind) {
        case DiscoverySearch::Question::UnMuteAll:
            CreatePacket(DiscUnMute, RDM_ALL_DEVICES);
            break;
        case DiscoverySearch::Question::Mute:
            CreatePacket(DiscMute, F::uidFromNumber(question.uid));
            break;
        case DiscoverySearch::Question::UniqueBranch:
            CreatePacket(DiscUniqueBranch, RDM_ALL_DEVICES, RDMCore::E120::DISC_UNIQUE_BRANCH,
                CopyBranch(question.range), 0, -1, question.first);
            break;
        }
    }
    if (step.passEnded)
        finishPass(step.complete);
}

void USBWorker::finishPass(bool complete)
{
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

bool USBWorker::heldByAnotherLine(const ArtRdmDevice* responder) const
{
    // Under the responder lock: the owner object lives while it is held.
    const auto* owner = qobject_cast<const USBArtNetDevice*>(responder->owner);
    return owner && owner != usbArtNet && owner->lineRunning() && responder->online;
}

void USBWorker::takeResponder(quint64 number)
{
    const QByteArray uid = F::uidFromNumber(number);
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
    if (artNet && responder) {
        if (announceAdded)
            emit artNet->ArtRDMDeviceAdded(responder, usbArtNet);
        else if (announceOnline)
            emit artNet->ArtRDMDeviceOnline(responder, usbArtNet);
    }

    if (announceAdded || moved)
        LOG_CRITICAL("USB", "ADDUBG DEVUCE");
}

} // namespace Ostrel::USB
