// The RDM transport of the Art-Net engine: requests wrapped in ArtRdm for
// responders behind Art-Net nodes or handed to USB workers, replies read by
// the one message codec and judged by the one reply decision, whose ACK_TIMER
// waits and ACK_OVERFLOW follow-ups are carried out here; and the
// responders' time-to-live.
#include "ArtNet/ArtNet.h"

#include "ArtNet/Announcements.h"
#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/RdmHandUp.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "RDMCore/MessageCodec.h"

namespace Ostrel::ArtNet {

namespace P = Packet;
namespace E120 = RDMCore::E120;

namespace {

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
    return sendRdmRequest(device, E120::GET_COMMAND, pid, data, sendID, transactionNumber);
}

quint8 ArtNet::RDM_SET(ArtRdmDevice* device, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber)
{
    return sendRdmRequest(device, E120::SET_COMMAND, pid, data, sendID, transactionNumber);
}

quint8 ArtNet::sendRdmRequest(
    ArtRdmDevice* device, quint8 commandClass, quint16 pid, const QByteArray& data, int& sendID, quint8 transactionNumber)
{
    if (!device)
        return 0;
    // The frame's message length is one byte (24 + PDL): longer parameter
    // data cannot be framed, on the wire or on a USB line.
    if (data.size() > E120::MAX_PDL) {
        LOG_ERROR("ARTNET", "RDM request refused: PID 0x{0:04X} with {1} bytes of parameter data (at most {2} fit one frame)",
            pid, data.size(), E120::MAX_PDL);
        return 0;
    }
    const QByteArray uid = device->UID;
    const bool isGet = commandClass == E120::GET_COMMAND;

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
        nodeAddress = node->address;
        portAddress = record->portAddress;
    }

    if (node->getDeviceType() == I_ArtNetDevice::DeviceType::USB) {
        {
            ResponderLocker lock;
            record->transactionNumber = transactionNumber;
        }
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
    if (assigned != -1)
        sendID = assigned;
    ResponderLocker lock;
    record->transactionNumber = sent;
    return sent;
}

quint8 ArtNet::ArtRDMCreator(QHostAddress address, quint16 portAddress, const QByteArray& uid, quint8 commandClass,
    quint16 pid, const QByteArray& data, quint16 transactionNumber, int& sendID)
{
    RDMCore::SentRequest request;
    request.responder = RDMCore::Uid::fromBytes(uid).value_or(RDMCore::Uid());
    request.commandClass = commandClass;
    request.pid = pid;
    request.data = data;
    request.transactionNumber = static_cast<quint8>(transactionNumber & 0xFF);
    const QByteArray packet = P::buildArtRdm(portAddress, RDMCore::encodeRequest(request));
    if (packet.isEmpty() || uid.size() != RDMCore::Uid::kSize) {
        LOG_ERROR("ARTNET", "RDM request for {0} PID 0x{1:04X} not sent: it cannot be framed", uid, pid);
        return request.transactionNumber;
    }
    sendID = globalSendID++;
    queuePacket(address, packet, sendID, QueuePlace::End, request);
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

    RDMCore::MessageFault fault = RDMCore::MessageFault::None;
    const auto response = RDMCore::decodeResponse(P::rdmMessageOf(packet), &fault);
    if (!response) {
        OSTREL_LOG_LIMITED(m_dropLog, nodeAddress.toString(), RDMCore::faultText(fault), "ARTNET", spdlog::level::warn,
            "RDM reply from {0} dropped: {1}", nodeAddress, RDMCore::faultText(fault));
        return;
    }
    // Only a responder this node lists may answer through it: a reply for a
    // UID listed elsewhere must not use up that responder's request.
    ArtRdmDevice* record = nullptr;
    {
        ResponderLocker lock;
        record = findResponder(artDevice->responders, response->responder.toBytes());
    }
    if (!record)
        return;

    const RDMCore::HandUp up = RDMCore::handUp(m_replies.decide(*response));
    Announcements announce;
    {
        // Records are never deleted: `record` is still the responder.
        ResponderLocker lock;
        // Any reply shows the responder is there; an answer to one of our
        // requests keeps it online until well past the next poll.
        const bool wasOnline = record->online;
        record->online = true;
        record->timeToLive = std::max(record->timeToLive, up.matched ? kAnsweredTimeToLive : ArtRdmDevice::kTimeToLive);
        if (!wasOnline)
            announce.add([this, record, artDevice] { emit ArtRDMDeviceOnline(record, artDevice); });
    }
    announce.emitAll();
    if (response->responseType == E120::RESPONSE_TYPE_ACK_TIMER && up.matched) {
        // Every ACK_TIMER of a busy responder would write this line: limited.
        OSTREL_LOG_LIMITED(m_dropLog, record->UID.toHex(), "ACK_TIMER", "ARTNET", spdlog::level::info,
            "ACK_TIMER from {0} for PID 0x{1:04X}: its answer is fetched later", record->UID, response->pid);
    }
    carryOut(up, artDevice);
}

std::optional<ArtNet::RdmRoute> ArtNet::routeTo(RDMCore::Uid responder, I_ArtNetDevice* via)
{
    const QByteArray uid = responder.toBytes();
    ResponderLocker lock;
    const auto routeThrough = [&uid](I_ArtNetDevice* node) -> std::optional<RdmRoute> {
        if (!node || node->getDeviceType() != I_ArtNetDevice::DeviceType::Network)
            return std::nullopt;
        ArtRdmDevice* record = findResponder(node->responders, uid);
        if (!record)
            return std::nullopt;
        return RdmRoute { record, node->address, record->portAddress };
    };
    if (via && m_devices.contains(via)) {
        if (const auto route = routeThrough(via))
            return route;
    }
    for (I_ArtNetDevice* node : qAsConst(m_devices)) {
        if (const auto route = routeThrough(node))
            return route;
    }
    return std::nullopt;
}

void ArtNet::carryOut(const RDMCore::HandUp& up, I_ArtNetDevice* via)
{
    emitHandUp(this, up, [this, via](RDMCore::Uid responder) -> ArtRdmDevice* {
        const auto route = routeTo(responder, via);
        return route ? route->record : nullptr;
    });
    // The rest of a multi-part answer jumps the queue, so it completes
    // before other requests go out; it takes no send ID.
    for (const RDMCore::SentRequest& request : up.sendFirst) {
        const auto route = routeTo(request.responder, via);
        const QByteArray packet
            = route ? P::buildArtRdm(route->portAddress, RDMCore::encodeRequest(request)) : QByteArray();
        if (!packet.isEmpty())
            queuePacket(route->address, packet, -1, QueuePlace::Front, request);
    }
    // GET QUEUED_MESSAGE at its turn, with a send ID of its own.
    for (const RDMCore::SentRequest& request : up.sendLast) {
        if (const auto route = routeTo(request.responder, via)) {
            int sendID = -1;
            ArtRDMCreator(route->address, route->portAddress, request.responder.toBytes(), request.commandClass,
                request.pid, request.data, request.transactionNumber, sendID);
        }
    }
}

// ---------------------------------------------------------------- ticks

void ArtNet::timerFunc()
{
    // The wait list's turn: answers now due are fetched, and every wait
    // still running is told to the request queue again in time (it grants
    // 25.5 s per notice), so the request is neither given up nor sent again.
    carryOut(RDMCore::handUp(m_replies.tick()));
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
