// The RDM transport of the Art-Net engine: requests wrapped in ArtRdm for
// responders behind Art-Net nodes or handed to USB workers, replies decoded
// and announced, ACK_TIMER follow-ups, ACK_OVERFLOW gathering and the
// responders' time-to-live.
#include "ArtNet/ArtNet.h"

#include "ArtNet/Announcements.h"
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"


namespace Ostrel::ArtNet {

namespace P = Packet;
namespace V = Packet::RdmValue;

namespace {

const char* faultText(P::RdmReplyFault fault)
{
    switch (fault) {
    case P::RdmReplyFault::TooShort:
        return "shorter than its parameter data and checksum";
    case P::RdmReplyFault::BadMessageLength:
        return "message length does not match its parameter data";
    case P::RdmReplyFault::BadChecksum:
        return "bad checksum";
    case P::RdmReplyFault::ShortAckTimer:
        return "ACK_TIMER without its two bytes of estimate";
    case P::RdmReplyFault::None:
        break;
    }
    return "";
}

ArtRdmDevice* findResponder(const QVector<ArtRdmDevice*>& list, const QByteArray& uid)
{
    for (ArtRdmDevice* record : list) {
        if (record->UID == uid)
            return record;
    }
    return nullptr;
}

bool overflowInProgress(const ArtRdmDevice* record)
{
    return record->overflowRounds > 0 || !record->overflowData.isEmpty();
}

// Forgets an ACK_OVERFLOW transfer: its parts and the request data it
// repeats.
void dropOverflow(ArtRdmDevice* record)
{
    record->overflowData.clear();
    record->lastRequestData.clear();
    record->overflowRounds = 0;
    record->overflowPID = 0;
}

} // namespace

// ---------------------------------------------------------------- requests

quint8 ArtNet::RDM_GET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber)
{
    return sendRdmRequest(device, V::GET_COMMAND, pid, data, sendID, transactionNumber);
}

quint8 ArtNet::RDM_SET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber)
{
    return sendRdmRequest(device, V::SET_COMMAND, pid, data, sendID, transactionNumber);
}

quint8 ArtNet::sendRdmRequest(
    ArtRdmDevice* device, quint8 commandClass, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber)
{
    if (!device)
        return 0;
    // The frame's message length is one byte (24 + PDL): longer parameter
    // data cannot be framed, on the wire or on a USB line.
    if (data.size() > P::Rdm::kMaxParameterData) {
        LOG_ERROR("ARTNET", "RDM request refused: PID 0x{0:04X} with {1} bytes of parameter data (at most {2} fit one frame)",
            pid, data.size(), P::Rdm::kMaxParameterData);
        return 0;
    }
    const QByteArray uid = device->UID;
    const bool isGet = commandClass == V::GET_COMMAND;

    I_ArtNetDevice* node = nullptr;
    ArtRdmDevice* record = nullptr;
    QHostAddress nodeAddress;
    quint16 portAddress = 0;
    {
        ResponderLocker lock;
        for (I_ArtNetDevice* candidate : qAsConst(m_devices)) {
            record = findResponder(candidate->responders, uid);
            if (record) {
                node = candidate;
                break;
            }
        }
        if (!record)
            return 0;
        record->pendingPID = pid;
        if (node->getDeviceType() == I_ArtNetDevice::DeviceType::USB) {
            record->transactionNumber = transactionNumber;
        } else {
            if (isGet && record->lastRequestData.isEmpty())
                record->lastRequestData = data;
            nodeAddress = node->address;
            portAddress = record->portAddress;
        }
    }

    if (node->getDeviceType() == I_ArtNetDevice::DeviceType::USB) {
        // The worker sends it on its serial line and announces SentPacket.
        sendID = globalSendID++;
        if (isGet)
            emit GET_SIGNAL(record, uid, pid, data, transactionNumber, sendID);
        else
            emit SET_SIGNAL(record, uid, pid, data, transactionNumber, sendID);
        return transactionNumber;
    }

    const quint8 sent = ArtRDMCreator(nodeAddress, portAddress, uid, commandClass, pid, data, transactionNumber, sendID);
    ResponderLocker lock;
    record->transactionNumber = sent;
    return sent;
}

quint8 ArtNet::ArtRDMCreator(QHostAddress address, quint16 portAddress, const QByteArray& uid, quint8 commandClass,
    quint16 pid, const QByteArray& data, quint16 transactionNumber, int& sendID)
{
    P::RdmRequest request;
    request.destinationUID = uid;
    request.sourceUID = RMD_CONTROLLET_UD;
    request.transactionNumber = static_cast<quint8>(transactionNumber & 0xFF);
    request.commandClass = commandClass;
    request.pid = pid;
    request.data = data;
    const QByteArray packet = P::buildArtRdm(portAddress, request);
    if (packet.isEmpty()) {
        LOG_ERROR("ARTNET", "RDM request for {0} PID 0x{1:04X} not sent: it cannot be framed", uid, pid);
        return request.transactionNumber;
    }
    sendID = globalSendID++;
    queuePacket(address, packet, sendID);
    return request.transactionNumber;
}

void ArtNet::CancelPacket(int sendID)
{
    for (int i = 0; i < m_sendQueue.size(); ++i) {
        if (m_sendQueue.at(i).sendID == sendID) {
            m_sendQueue.removeAt(i);
            return;
        }
    }
    // Not here: it waits in the queue of one of the USB interfaces. Each one
    // is asked; a send ID is never reused, so only the interface holding it
    // drops anything. Asking the first alone let requests on any other
    // interface leave after all (or pile up on one that sends DMX only).
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        if (node->getDeviceType() == I_ArtNetDevice::DeviceType::USB)
            node->CancelPacket(sendID);
    }
}

// ---------------------------------------------------------------- replies

void ArtNet::RDMProcessor(QByteArray& packet, I_ArtNetDevice* artDevice)
{
    if (!artDevice)
        return;
    QHostAddress nodeAddress;
    {
        ResponderLocker lock;
        if (artDevice->responders.isEmpty())
            return;
        nodeAddress = artDevice->address;
    }

    P::RdmReplyFault fault = P::RdmReplyFault::None;
    const auto view = P::parseArtRdmReply(packet, &fault);
    if (!view) {
        OSTREL_LOG_LIMITED(m_dropLog, nodeAddress.toString(), faultText(fault), "ARTNET", spdlog::level::warn,
            "RDM reply from {0} dropped: {1}", nodeAddress, faultText(fault));
        return;
    }

    Announcements announce;
    {
        ResponderLocker lock;
        ArtRdmDevice* record = findResponder(artDevice->responders, view->sourceUID);
        if (!record)
            return;
        record->online = true;
        record->timeToLive = ArtRdmDevice::kTimeToLive;

        // A transfer is gathered for one PID; a reply about another one means
        // the responder abandoned it.
        if (overflowInProgress(record) && view->pidWire != record->overflowPID
            && (view->responseType == V::ACK || view->responseType == V::ACK_OVERFLOW)) {
            LOG_DEBUG("ARTNET", "Overflow data of {0} for PID 0x{1:04X} dropped: the reply is about PID 0x{2:04X}",
                record->UID, record->overflowPID, view->pidWire);
            dropOverflow(record);
        }

        const RdmReply reply { *view, record, nodeAddress };
        switch (view->responseType) {
        case V::ACK:
            rdmAck(reply, announce);
            break;
        case V::NACK_REASON:
            rdmNack(reply, announce);
            break;
        case V::ACK_TIMER:
            rdmAckTimer(reply, announce);
            break;
        case V::ACK_OVERFLOW:
            rdmAckOverflow(reply, announce);
            break;
        default:
            break;
        }
    }
    announce.emitAll();
}

void ArtNet::announceReply(const RdmReply& reply, const QByteArray& data, bool ack, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    const quint16 pid = reply.view.pidSwapped;
    const quint8 transID = reply.view.transactionNumber;
    const bool isGet = reply.view.isGet();
    announce.add([this, record, pid, data, ack, transID, isGet] {
        emit RDM_REQUEST_REPLY(record, pid, data, ack, transID, isGet);
    });
}

void ArtNet::queuedMessageFollowUp(const RdmReply& reply, Announcements& announce)
{
    // A responder that says more messages wait is asked for the next one,
    // after the reply's listeners have run.
    if (reply.view.pidWire != V::QUEUED_MESSAGE || reply.view.messageCount == 0)
        return;
    const QHostAddress nodeAddress = reply.nodeAddress;
    const quint16 portAddress = reply.record->portAddress;
    const QByteArray uid = reply.record->UID;
    announce.add([this, nodeAddress, portAddress, uid] {
        int followUpID = -1;
        ArtRDMCreator(nodeAddress, portAddress, uid, V::GET_COMMAND, V::QUEUED_MESSAGE,
            QByteArray(1, char(V::STATUS_ERROR)), 0, followUpID);
    });
}

void ArtNet::rdmAck(const RdmReply& reply, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    QByteArray data = reply.view.data;
    if (overflowInProgress(record)) {
        // The last part of a multi-part reply: all parts in arrival order.
        if (record->overflowData.size() + data.size() > kMaxOverflowBytes) {
            LOG_ERROR("ARTNET", "RDM reply of {0} for PID 0x{1:04X} dropped: more than {2} bytes of overflow data",
                record->UID, reply.view.pidWire, kMaxOverflowBytes);
            dropOverflow(record);
            announceReply(reply, QByteArray(), false, announce);
            return;
        }
        data.prepend(record->overflowData);
        dropOverflow(record);
    }
    announceReply(reply, data, true, announce);
    queuedMessageFollowUp(reply, announce);
}

void ArtNet::rdmNack(const RdmReply& reply, Announcements& announce)
{
    // Whatever was being gathered will not be completed.
    if (overflowInProgress(reply.record))
        dropOverflow(reply.record);
    announceReply(reply, reply.view.data, false, announce);
    queuedMessageFollowUp(reply, announce);
}

void ArtNet::rdmAckTimer(const RdmReply& reply, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    const quint16 pid = reply.view.pidSwapped;
    const quint8 transID = reply.view.transactionNumber;
    const quint16 countdown = reply.view.ackTimerEstimate;
    const TimerData entry { reply.nodeAddress, record->portAddress, record->UID, countdown, transID };
    LOG_INFO("ARTNET", "ACK_TIMER from {0} for PID 0x{1:04X}: answer in {2} ms", record->UID, reply.view.pidWire,
        int(countdown) * 100);
    if (!reply.view.isGet())
        announceReply(reply, reply.view.data, true, announce);
    announce.add([this, record, pid, transID] { emit RDM_GET_ACK_TIMER_REPLY(record, pid, transID); });
    // Listed after the listeners ran, as they heard it: the follow-up list
    // belongs to the GUI thread and needs no lock.
    announce.add([this, entry] { m_ackTimers.append(entry); });
}

void ArtNet::rdmAckOverflow(const RdmReply& reply, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    if (record->overflowRounds + 1 > kMaxOverflowRounds
        || record->overflowData.size() + reply.view.data.size() > kMaxOverflowBytes) {
        LOG_ERROR("ARTNET", "RDM reply of {0} for PID 0x{1:04X} dropped: overflow past {2} parts or {3} bytes",
            record->UID, reply.view.pidWire, kMaxOverflowRounds, kMaxOverflowBytes);
        dropOverflow(record);
        announceReply(reply, QByteArray(), false, announce);
        return;
    }
    record->overflowData.append(reply.view.data);
    record->overflowPID = reply.view.pidWire;
    ++record->overflowRounds;
    // Ask again for the rest, ahead of everything queued, so a multi-part
    // reply completes before other requests go out.
    P::RdmRequest request;
    request.destinationUID = record->UID;
    request.sourceUID = RMD_CONTROLLET_UD;
    request.transactionNumber = reply.view.transactionNumber;
    request.commandClass = V::GET_COMMAND;
    request.pid = record->pendingPID;
    request.data = record->lastRequestData;
    const QByteArray again = P::buildArtRdm(record->portAddress, request);
    if (!again.isEmpty())
        queuePacket(reply.nodeAddress, again, -1, true);
}

// ---------------------------------------------------------------- ticks

void ArtNet::timerFunc()
{
    int due = -1;
    for (int i = 0; i < m_ackTimers.size(); ++i) {
        TimerData& entry = m_ackTimers[i];
        if (entry.countdown == 0) {
            due = i;
            break;
        }
        --entry.countdown;
    }
    if (due < 0)
        return;
    const TimerData entry = m_ackTimers.at(due);
    int sendID = -1;
    ArtRDMCreator(entry.address, entry.portAddress, entry.UID, V::GET_COMMAND, V::QUEUED_MESSAGE,
        QByteArray(1, char(V::STATUS_ERROR)), entry.transactionNumber, sendID);
    m_ackTimers.removeOne(entry);
}

void ArtNet::RDMDeviceTimeout()
{
    QVector<QPair<ArtRdmDevice*, I_ArtNetDevice*>> gone;
    {
        ResponderLocker lock;
        for (I_ArtNetDevice* node : qAsConst(m_devices)) {
            for (ArtRdmDevice* record : qAsConst(node->responders)) {
                if (record->timeToLive > 0) {
                    --record->timeToLive;
                } else {
                    record->online = false;
                    gone.append({ record, node });
                }
            }
        }
    }
    for (const auto& entry : qAsConst(gone))
        emit ArtRDMDeviceOffline(entry.first, entry.second);
}

} // namespace Ostrel::ArtNet
