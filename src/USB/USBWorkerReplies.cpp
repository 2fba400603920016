// The parser of GET and SET responses on the worker's line: checked
// replies, ACK and NACK_REASON handed to the engine, ACK_TIMER follow-ups
// and ACK_OVERFLOW gathering.
#include "USB/USBWorker.h"

#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "USB/LineClock.h"
#include "USB/RdmFrame.h"

#include <QTimer>
#include <QtEndian>

namespace Ostrel::USB {

namespace F = RdmFrame;
using ArtNet::ArtRdmDevice;
using ArtNet::ResponderLocker;

namespace {

// Both transports hand the PID over read least significant byte first.
quint16 swapped(quint16 pid)
{
    return static_cast<quint16>((pid >> 8) | (pid << 8));
}

} // namespace

QString USBWorker::overflowKey(const QByteArray& uid, quint16 pid)
{
    return QString::fromLatin1(uid.toHex()) + QLatin1Char(':') + QString::number(pid);
}

void USBWorker::processResponse(const QByteArray& bytes)
{
    const SentRequest request = lastRequest;
    lastRequest.continuation = false;
    // A continuation nobody answered ends its transfer: the parts gathered
    // so far can never be completed.
    auto abandonContinuation = [&] {
        if (request.valid && request.continuation && overflow.remove(overflowKey(request.uid, request.pid)))
            LOG_WARN("USB", "ACK_OVERFLOW transfer of PID 0x{0:04X} abandoned: the continuation was not answered",
                request.pid);
    };
    if (bytes.size() < 2) {
        abandonContinuation();
        return;
    }
    F::ReplyFault fault = F::ReplyFault::None;
    const auto reply = F::parseReply(bytes, ArtNet::RMD_CONTROLLET_UD, &fault);
    if (!reply) {
        LOG_WARN("USB", "RDM reply dropped ({0} bytes): {1}", bytes.size(), F::faultText(fault));
        abandonContinuation();
        return;
    }
    if (request.valid && request.continuation && reply->sourceUID != request.uid)
        abandonContinuation();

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
        LOG_WARN("USB", "RDM reply ignored: command class 0x{0:02X}, response type {1}", reply->commandClass,
            reply->responseType);
        return;
    }
    const QString key = overflowKey(reply->sourceUID, reply->pid);
    const bool isGet = reply->commandClass == F::GET_COMMAND_RESPONSE;

    switch (reply->responseType) {
    case F::RESPONSE_TYPE_ACK:
    case F::RESPONSE_TYPE_NACK_REASON: {
        const bool ack = reply->responseType == F::RESPONSE_TYPE_ACK;
        QByteArray handed = overflow.take(key).data;
        if (ack)
            handed.append(reply->data);
        if (!responder)
            return;
        {
            ResponderLocker lock;
            responder->replyBuffer = handed;
        }
        if (artNet)
            emit artNet->RDM_REQUEST_REPLY(responder, swapped(reply->pid), handed, ack, reply->transactionNumber, isGet);
        return;
    }
    case F::RESPONSE_TYPE_ACK_TIMER: {
        // The estimated delay, in tenths of a second, is the reply's data.
        if (reply->data.size() < 2) {
            LOG_WARN("USB", "ACK_TIMER from {0} without its delay dropped", reply->sourceUID.toHex());
            return;
        }
        const quint16 tenths = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(reply->data.constData()));
        // The follow-up carries the request's transaction number, so the
        // request queue can match the answer it finally gets.
        const quint8 tn = request.valid && request.uid == reply->sourceUID ? request.transactionNumber : reply->transactionNumber;
        ackTimerUIDs.append({ reply->sourceUID, clock->nowMs() + qint64(tenths) * 100, tn });
        armAckTimer();
        return;
    }
    case F::RESPONSE_TYPE_ACK_OVERFLOW: {
        Overflow& parts = overflow[key];
        parts.data.append(reply->data);
        ++parts.rounds;
        if (parts.rounds > kMaxOverflowRounds || parts.data.size() > kMaxOverflowBytes) {
            LOG_WARN("USB", "ACK_OVERFLOW transfer of PID 0x{0:04X} from {1} dropped after {2} parts", reply->pid,
                reply->sourceUID.toHex(), parts.rounds);
            overflow.remove(key);
            return;
        }
        // The continuation repeats the original request, ahead of everything.
        const bool same = request.valid && request.uid == reply->sourceUID && request.pid == reply->pid;
        const quint8 cc = same ? request.commandClass : F::GET_COMMAND;
        const QByteArray data = same ? request.data : QByteArray();
        const QByteArray frame = RDMPacketCreator(reply->sourceUID, cc, reply->pid, data, reply->transactionNumber);
        queue.prepend({ frame, true, false, -1 });
        lastRequest.continuation = true; // marks the next GET/SET sent
        return;
    }
    }
}

void USBWorker::armAckTimer()
{
    if (ackTimerUIDs.isEmpty()) {
        ackTimer->stop();
        return;
    }
    qint64 earliest = ackTimerUIDs.first().dueMs;
    for (const AckTimerEntry& entry : qAsConst(ackTimerUIDs))
        earliest = qMin(earliest, entry.dueMs);
    ackTimer->start(static_cast<int>(qBound<qint64>(0, earliest - clock->nowMs(), 0x7FFFFFFF)));
}

void USBWorker::AckTimerFunction()
{
    // Each responder waits its own announced delay.
    const qint64 now = clock->nowMs();
    for (int i = 0; i < ackTimerUIDs.size();) {
        const AckTimerEntry entry = ackTimerUIDs.at(i);
        if (entry.dueMs > now) {
            ++i;
            continue;
        }
        ackTimerUIDs.removeAt(i);
        CreatePacket(Get, entry.uid, F::QUEUED_MESSAGE, QByteArray(1, static_cast<char>(F::STATUS_ERROR)),
            entry.transactionNumber, -1, false);
    }
    armAckTimer();
}

} // namespace Ostrel::USB
