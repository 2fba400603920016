// The RDM transport of the Art-Net engine: requests wrapped in ArtRdm for
// responders behind Art-Net nodes or handed to USB workers, replies decoded
// and announced, ACK_TIMER follow-ups, ACK_OVERFLOW gathering and the
// responders' time-to-live.
#include "ArtNet/ArtNet.h"

#include "ArtNet/Announcements.h"
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "RDM/Core/Uid.h"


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

    int assigned = -1;
    const quint8 sent = ArtRDMCreator(nodeAddress, portAddress, uid, commandClass, pid, data, transactionNumber, assigned);
    if (assigned != -1) {
        sendID = assigned;
        // Its answer is the only response of this responder acted on.
        if (const auto responder = RDM::Uid::fromBytes(uid))
            m_replies.requestSent({ *responder, commandClass, pid, data, sent }, monotonicMs());
    }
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
    const auto source = RDM::Uid::fromBytes(view->sourceUID);
    if (!source)
        return;
    // Only a responder this node lists may answer through it: a reply for a
    // UID listed elsewhere must not use up that responder's request.
    ArtRdmDevice* record = nullptr;
    {
        ResponderLocker lock;
        record = findResponder(artDevice->responders, view->sourceUID);
    }
    if (!record)
        return;

    RDM::ReceivedResponse response;
    response.responder = *source;
    response.transactionNumber = view->transactionNumber;
    response.responseType = view->responseType;
    response.messageCount = view->messageCount;
    response.commandClass = view->commandClass;
    response.pid = view->pidWire;
    response.data = view->data;
    const RDM::ReplyDecision decision = m_replies.decide(response, monotonicMs());

    Announcements announce;
    {
        // Records are never deleted: `record` is still the responder.
        ResponderLocker lock;
        // Any reply shows the responder is there; an answer to one of our
        // requests keeps it online until well past the next poll.
        const bool wasOnline = record->online;
        record->online = true;
        const bool answered = decision.action != RDM::ReplyDecision::Action::Drop;
        record->timeToLive = std::max(record->timeToLive, answered ? kAnsweredTimeToLive : ArtRdmDevice::kTimeToLive);
        if (!wasOnline)
            announce.add([this, record, artDevice] { emit ArtRDMDeviceOnline(record, artDevice); });

        const RdmReply reply { *view, record, nodeAddress };
        switch (decision.action) {
        case RDM::ReplyDecision::Action::Deliver:
            deliverReply(reply, decision, announce);
            break;
        case RDM::ReplyDecision::Action::AskAgain:
            askAgain(reply, decision);
            break;
        case RDM::ReplyDecision::Action::WaitThenAsk:
            waitThenAsk(reply, decision, announce);
            break;
        case RDM::ReplyDecision::Action::Drop:
            break;
        }
    }
    announce.emitAll();
}

void ArtNet::deliverReply(const RdmReply& reply, const RDM::ReplyDecision& decision, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    record->lastRequestData.clear();
    // The request's own PID and transaction number: a queued answer fetched
    // after ACK_TIMER comes back under the follow-up's.
    const quint16 pid = P::swapPid(decision.request.pid);
    const quint8 transID = decision.request.transactionNumber;
    const QByteArray data = decision.data;
    const bool ack = decision.ack;
    const bool isGet = reply.view.isGet();
    announce.add([this, record, pid, data, ack, transID, isGet] {
        emit RDM_REQUEST_REPLY(record, pid, data, ack, transID, isGet);
    });
    if (!decision.hasFollowUp)
        return;
    // More queued messages wait: asked for after the listeners ran.
    const QHostAddress nodeAddress = reply.nodeAddress;
    const quint16 portAddress = record->portAddress;
    const QByteArray uid = record->UID;
    const RDM::SentRequest next = decision.followUp;
    announce.add([this, nodeAddress, portAddress, uid, next] {
        int followUpID = -1;
        ArtRDMCreator(nodeAddress, portAddress, uid, next.commandClass, next.pid, next.data, next.transactionNumber,
            followUpID);
    });
}

void ArtNet::askAgain(const RdmReply& reply, const RDM::ReplyDecision& decision)
{
    // The rest of a multi-part reply, ahead of everything queued, so it
    // completes before other requests go out. The assembler allows one per
    // part received and never repeats a SET.
    P::RdmRequest request;
    request.destinationUID = reply.record->UID;
    request.sourceUID = RMD_CONTROLLET_UD;
    request.transactionNumber = decision.followUp.transactionNumber;
    request.commandClass = decision.followUp.commandClass;
    request.pid = decision.followUp.pid;
    request.data = decision.followUp.data;
    const QByteArray again = P::buildArtRdm(reply.record->portAddress, request);
    if (!again.isEmpty())
        queuePacket(reply.nodeAddress, again, -1, QueuePlace::Front);
}

void ArtNet::waitThenAsk(const RdmReply& reply, const RDM::ReplyDecision& decision, Announcements& announce)
{
    ArtRdmDevice* record = reply.record;
    const quint16 pid = P::swapPid(decision.request.pid);
    const quint8 transID = decision.request.transactionNumber;
    const quint16 countdown = quint16(std::min<qint64>(decision.delayMs / 100, 0xFFFF));
    const TimerData entry { reply.nodeAddress, record->portAddress, record->UID, countdown,
        decision.followUp.transactionNumber, pid };
    // Every ACK_TIMER of a busy responder would write this line: limited.
    OSTREL_LOG_LIMITED(m_dropLog, record->UID.toHex(), "ACK_TIMER", "ARTNET", spdlog::level::info,
        "ACK_TIMER from {0} for PID 0x{1:04X}: answer in {2} ms", record->UID, decision.request.pid,
        int(countdown) * 100);
    // A SET that got ACK_TIMER was accepted: it must not be sent again.
    if (!decision.request.isGet()) {
        const QByteArray data = reply.view.data;
        announce.add([this, record, pid, data, transID] {
            emit RDM_REQUEST_REPLY(record, pid, data, true, transID, false);
        });
    }
    announce.add([this, record, pid, transID] { emit RDM_GET_ACK_TIMER_REPLY(record, pid, transID); });
    // Listed after the listeners ran, as they heard it: the follow-up list
    // belongs to the GUI thread and needs no lock. One entry per responder:
    // a later wait replaces an earlier one.
    announce.add([this, entry] {
        const int at = m_ackTimers.indexOf(entry);
        if (at >= 0)
            m_ackTimers[at] = entry;
        else
            m_ackTimers.append(entry);
    });
}

// ---------------------------------------------------------------- ticks

void ArtNet::timerFunc()
{
    // The request queue grants 25.5 s per ACK_TIMER notice; a responder may
    // announce far longer (up to 109 min). While a wait runs, the queue
    // hears of it again every 20 s, and once more when the answer is
    // fetched, so it neither gives the request up nor sends it again.
    QVector<TimerData> notices;
    int due = -1;
    for (int i = 0; i < m_ackTimers.size(); ++i) {
        TimerData& entry = m_ackTimers[i];
        if (entry.countdown == 0) {
            due = i;
            break;
        }
        --entry.countdown;
        if (++entry.sinceNotice >= kAckTimerNoticeTicks) {
            entry.sinceNotice = 0;
            notices.append(entry);
        }
    }
    if (due >= 0) {
        const TimerData entry = m_ackTimers.at(due);
        notices.append(entry);
        int sendID = -1;
        ArtRDMCreator(entry.address, entry.portAddress, entry.UID, V::GET_COMMAND, V::QUEUED_MESSAGE,
            QByteArray(1, char(V::STATUS_ERROR)), entry.transactionNumber, sendID);
        m_ackTimers.removeOne(entry);
    }
    noticeAckTimers(notices);
}

void ArtNet::noticeAckTimers(const QVector<TimerData>& entries)
{
    if (entries.isEmpty())
        return;
    QVector<QPair<ArtRdmDevice*, TimerData>> heard;
    {
        ResponderLocker lock;
        for (const TimerData& entry : entries) {
            for (I_ArtNetDevice* node : qAsConst(m_devices)) {
                if (node->address != entry.address)
                    continue;
                if (ArtRdmDevice* record = findResponder(node->responders, entry.UID)) {
                    heard.append({ record, entry });
                    break;
                }
            }
        }
    }
    for (const auto& [record, entry] : qAsConst(heard))
        emit RDM_GET_ACK_TIMER_REPLY(record, entry.pid, entry.transactionNumber);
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
                } else if (record->online) {
                    // Reported once, when it goes: a silent responder is
                    // not announced again every 100 ms.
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
