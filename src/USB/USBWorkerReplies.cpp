// The parser of GET and SET responses on the worker's line. What a checked
// response means (deliver, ask again, wait then ask, drop) is the shared
// reply assembler's decision, the same the Art-Net engine makes; the worker
// carries it out on its line and reports to the request queue through the
// engine's signals, as a node's replies are reported.
#include "USB/USBWorker.h"

#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "USB/LineClock.h"
#include "USB/RdmFrame.h"

#include <QTimer>

namespace Ostrel::USB {

namespace F = RdmFrame;
using ArtNet::ArtRdmDevice;
using ArtNet::ResponderLocker;
using Action = RDM::ReplyDecision::Action;

namespace {

// Both transports hand the PID over read least significant byte first.
quint16 swapped(quint16 pid)
{
    return static_cast<quint16>((pid >> 8) | (pid << 8));
}

} // namespace

void USBWorker::queueFrame(const RDM::SentRequest& request, bool front)
{
    const QByteArray frame = RDMPacketCreator(
        request.responder.toBytes(), request.commandClass, request.pid, request.data, request.transactionNumber);
    if (frame.isEmpty())
        return;
    const RDMQueuedPacket entry { frame, true, false, -1, request, false };
    if (front)
        queue.prepend(entry);
    else
        queue.append(entry);
}

void USBWorker::processResponse(const QByteArray& bytes)
{
    // One answer per transaction: whatever comes after it answers nothing.
    const RDM::Uid asked = lastAsked;
    lastAsked = RDM::Uid();
    const QString line = port.serialNumber;
    if (bytes.size() < 2)
        return;
    F::ReplyFault fault = F::ReplyFault::None;
    const auto reply = F::parseReply(bytes, ArtNet::RMD_CONTROLLET_UD, &fault);
    if (!reply) {
        OSTREL_LOG_LIMITED(dropLog, line, F::faultText(fault), "USB", spdlog::level::warn,
            "RDM reply dropped ({0} bytes): {1}", bytes.size(), F::faultText(fault));
        return;
    }

    // Any valid response shows its responder is there.
    QVector<ArtRdmDevice*> cameOnline;
    ArtRdmDevice* responder = nullptr;
    if (usbArtNet) {
        ResponderLocker lock;
        for (ArtRdmDevice* candidate : qAsConst(usbArtNet->responders)) {
            if (candidate->UID != reply->sourceUID)
                continue;
            if (!candidate->online)
                cameOnline.append(candidate);
            candidate->online = true;
            candidate->timeToLive = kResponderTimeToLive;
            if (!responder)
                responder = candidate;
        }
    }
    ArtNet::I_ArtNet* artNet = engine();
    if (artNet) {
        for (ArtRdmDevice* r : qAsConst(cameOnline))
            emit artNet->ArtRDMDeviceOnline(r, usbArtNet);
    }

    const bool isResponse = reply->commandClass == F::GET_COMMAND_RESPONSE || reply->commandClass == F::SET_COMMAND_RESPONSE;
    if (!isResponse || reply->responseType > F::RESPONSE_TYPE_ACK_OVERFLOW) {
        OSTREL_LOG_LIMITED(dropLog, line, "not a GET/SET response", "USB", spdlog::level::warn,
            "RDM reply ignored: command class 0x{0:02X}, response type {1}", reply->commandClass, reply->responseType);
        return;
    }
    const auto source = RDM::Uid::fromBytes(reply->sourceUID);
    if (!source || asked.isNull() || *source != asked) {
        // Another responder's bytes, or an echo of an earlier exchange: on a
        // line of one transaction at a time it answers nothing, and must not
        // start a wait, a continuation or a hand-over.
        OSTREL_LOG_LIMITED(dropLog, line, "reply from a responder not asked", "USB", spdlog::level::debug,
            "RDM reply from {0} dropped: the request on the line went to {1}", reply->sourceUID,
            asked.toString());
        return;
    }

    RDM::ReceivedResponse received;
    received.responder = *source;
    received.transactionNumber = reply->transactionNumber;
    received.responseType = reply->responseType;
    received.messageCount = reply->messageCount;
    received.commandClass = reply->commandClass;
    received.pid = reply->pid;
    received.data = reply->data;
    const RDM::ReplyDecision decision = assembler->decide(received, clock->nowMs());
    const RDM::SentRequest& request = decision.request;

    switch (decision.action) {
    case Action::Drop:
        return;
    case Action::AskAgain:
        // The rest of an ACK_OVERFLOW transfer, ahead of everything (never
        // a SET: the assembler refuses to repeat one).
        queueFrame(decision.followUp, true);
        return;
    case Action::WaitThenAsk: {
        AckTimerEntry entry;
        entry.responder = responder;
        entry.request = request;
        entry.followUp = decision.followUp;
        entry.dueMs = clock->nowMs() + decision.delayMs;
        entry.noticeMs = clock->nowMs() + kAckTimerNoticeMs;
        LOG_DEBUG("USB", "ACK_TIMER from {0} for PID 0x{1:04X}: answer in {2} ms", reply->sourceUID, request.pid,
            decision.delayMs);
        // A SET is accepted: the request queue must never send it again.
        if (responder && artNet && !request.isGet())
            emit artNet->RDM_REQUEST_REPLY(responder, swapped(request.pid), reply->data, true,
                request.transactionNumber, false);
        noticeAckTimer(entry);
        // One wait per responder: a newer one replaces the older.
        for (int i = 0; i < ackTimerUIDs.size(); ++i) {
            if (ackTimerUIDs.at(i).request.responder == request.responder) {
                ackTimerUIDs.removeAt(i);
                break;
            }
        }
        ackTimerUIDs.append(entry);
        armAckTimer();
        return;
    }
    case Action::Deliver: {
        // A queued message fetched with QUEUED_MESSAGE is reported under
        // its own PID; every other answer under the request it answers
        // (the answer to an ACK_TIMER wait carries the follow-up's number).
        const bool fetched = request.pid == F::QUEUED_MESSAGE && reply->pid != F::QUEUED_MESSAGE;
        const quint16 pid = fetched ? reply->pid : request.pid;
        const quint8 tn = fetched ? reply->transactionNumber : request.transactionNumber;
        const bool isGet = fetched ? reply->commandClass == F::GET_COMMAND_RESPONSE : request.isGet();
        // A NACK_REASON's reason code is not handed over.
        const QByteArray data = decision.ack ? decision.data : QByteArray();
        if (responder) {
            {
                ResponderLocker lock;
                responder->replyBuffer = data;
            }
            if (artNet)
                emit artNet->RDM_REQUEST_REPLY(responder, swapped(pid), data, decision.ack, tn, isGet);
        }
        if (decision.hasFollowUp)
            queueFrame(decision.followUp, false);
        return;
    }
    }
}

void USBWorker::noticeAckTimer(const AckTimerEntry& entry)
{
    ArtNet::I_ArtNet* artNet = engine();
    if (entry.responder && artNet)
        emit artNet->RDM_GET_ACK_TIMER_REPLY(
            entry.responder, swapped(entry.request.pid), entry.request.transactionNumber);
}

void USBWorker::armAckTimer()
{
    if (ackTimerUIDs.isEmpty()) {
        ackTimer->stop();
        return;
    }
    qint64 earliest = ackTimerUIDs.first().dueMs;
    for (const AckTimerEntry& entry : qAsConst(ackTimerUIDs))
        earliest = qMin(earliest, qMin(entry.dueMs, entry.noticeMs));
    ackTimer->start(static_cast<int>(qBound<qint64>(0, earliest - clock->nowMs(), 0x7FFFFFFF)));
}

void USBWorker::AckTimerFunction()
{
    // Each responder waits its own announced delay; the request queue hears
    // again that the request is waited for while it runs, and once more
    // when the answer is fetched.
    const qint64 now = clock->nowMs();
    for (int i = 0; i < ackTimerUIDs.size();) {
        AckTimerEntry& entry = ackTimerUIDs[i];
        if (entry.dueMs > now) {
            if (entry.noticeMs <= now) {
                entry.noticeMs = now + kAckTimerNoticeMs;
                noticeAckTimer(entry);
            }
            ++i;
            continue;
        }
        const AckTimerEntry due = ackTimerUIDs.takeAt(i);
        noticeAckTimer(due);
        queueFrame(due.followUp, false);
    }
    armAckTimer();
}

} // namespace Ostrel::USB
