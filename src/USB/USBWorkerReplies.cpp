// The worker's side of GET and SET responses. The bytes read are checked by
// the one message codec, and what a response means (an answer, the rest of
// an ACK_OVERFLOW answer to ask for, a late answer to wait for) is the one
// reply decision's, the same the Art-Net engine makes; the worker carries
// it out on its line and reports to the request queue through the engine's
// signals, as a node's replies are reported.
#include "USB/USBWorker.h"

#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/RdmHandUp.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "USB/LineClock.h"
#include "USB/RdmFrame.h"

#include <QTimer>

namespace Ostrel::USB {

namespace F = RdmFrame;
namespace E120 = RDMCore::E120;
using ArtNet::ArtRdmDevice;
using ArtNet::ResponderLocker;

void USBWorker::queueFrame(const RDMCore::SentRequest& request, bool front)
{
    const QByteArray frame = RDMPacketCreator(
        request.responder.toBytes(), request.commandClass, request.pid, request.data, request.transactionNumber);
    if (frame.isEmpty())
        return;
    const RDMQueuedPacket entry { frame, true, false, -1, request };
    if (front)
        queue.prepend(entry);
    else
        queue.append(entry);
}

ArtRdmDevice* USBWorker::responderRecord(RDMCore::Uid uid) const
{
    if (!usbArtNet)
        return nullptr;
    const QByteArray bytes = uid.toBytes();
    ResponderLocker lock;
    for (ArtRdmDevice* candidate : qAsConst(usbArtNet->responders)) {
        if (candidate->UID == bytes)
            return candidate;
    }
    return nullptr;
}

void USBWorker::processResponse(const QByteArray& bytes)
{
    // One answer per transaction: whatever comes after it answers nothing.
    const RDMCore::Uid asked = lastAsked;
    lastAsked = RDMCore::Uid();
    const QString line = port.serialNumber;
    if (bytes.size() < 2)
        return;
    RDMCore::MessageFault fault = RDMCore::MessageFault::None;
    const auto response = F::readResponse(bytes, &fault);
    if (!response) {
        OSTREL_LOG_LIMITED(dropLog, line, RDMCore::faultText(fault), "USB", spdlog::level::warn,
            "RDM reply dropped ({0} bytes): {1}", bytes.size(), RDMCore::faultText(fault));
        return;
    }

    // Any valid response shows its responder is there.
    QVector<ArtRdmDevice*> cameOnline;
    if (usbArtNet) {
        const QByteArray source = response->responder.toBytes();
        ResponderLocker lock;
        for (ArtRdmDevice* candidate : qAsConst(usbArtNet->responders)) {
            if (candidate->UID != source)
                continue;
            if (!candidate->online)
                cameOnline.append(candidate);
            candidate->online = true;
            candidate->timeToLive = kResponderTimeToLive;
        }
    }
    if (ArtNet::I_ArtNet* artNet = engine()) {
        for (ArtRdmDevice* r : qAsConst(cameOnline))
            emit artNet->ArtRDMDeviceOnline(r, usbArtNet);
    }

    if (asked.isNull() || response->responder != asked) {
        // Another responder's bytes, or an echo of an earlier exchange: on a
        // line of one transaction at a time it answers nothing, and must not
        // start a wait, a continuation or a hand-over.
        OSTREL_LOG_LIMITED(dropLog, line, "reply from a responder not asked", "USB", spdlog::level::debug,
            "RDM reply from {0} dropped: the request on the line went to {1}", response->responder.toString(),
            asked.toString());
        return;
    }
    carryOut(RDMCore::handUp(assembler->decide(*response)));
}

void USBWorker::carryOut(const RDMCore::HandUp& up)
{
    ArtNet::emitHandUp(engine(), up, [this](RDMCore::Uid uid) { return responderRecord(uid); });
    // The rest of an ACK_OVERFLOW answer goes next, ahead of everything;
    // the follow-ups are the worker's own frames (send ID -1).
    for (auto it = up.sendFirst.crbegin(); it != up.sendFirst.crend(); ++it)
        queueFrame(*it, true);
    for (const RDMCore::SentRequest& request : up.sendLast)
        queueFrame(request, false);
    armAckTimer();
}

void USBWorker::armAckTimer()
{
    const std::optional<qint64> next = assembler->nextTickMs();
    if (!next) {
        ackTimer->stop();
        return;
    }
    ackTimer->start(static_cast<int>(qBound<qint64>(0, *next - clock->nowMs(), 0x7FFFFFFF)));
}

void USBWorker::AckTimerFunction()
{
    // The wait list's turn: each wait's answer is fetched when its
    // responder said it would be ready, and the request queue hears again
    // while a wait runs (it grants 25.5 s per notice).
    carryOut(RDMCore::handUp(assembler->tick()));
}

} // namespace Ostrel::USB
