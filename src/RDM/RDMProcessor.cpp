// The request queue: queueing, arming, the 100 ms tick, reply matching,
// ACK_TIMER and the custom requests.
#include "RDM/RDMProcessor.h"

#include "ArtNet/I_ArtNet.h"
#include "Log/Log.h"
#include "RDM/RDMParameterIDs.h"

namespace Ostrel::RDM {

RDMProcessor::RDMProcessor(ArtNet::I_ArtNet* artNet, const Timings& periods, QObject* parent)
    : QObject(parent)
    , engine(artNet)
    , timings(periods)
{
    // Replies from USB workers cross threads: their arguments are queued.
    qRegisterMetaType<ArtNet::ArtRdmDevice*>();
    qRegisterMetaType<ArtNet::I_ArtNetDevice*>();
    qRegisterMetaType<RDMDeviceModel>();
    qRegisterMetaType<QVector<UI::RDMDeviceConfigModel>>();

    if (engine) {
        connect(engine, &ArtNet::I_ArtNet::ArtRDMDeviceAdded, this, &RDMProcessor::AddRDMDevice);
        connect(engine, &ArtNet::I_ArtNet::RDM_REQUEST_REPLY, this, &RDMProcessor::ProcessReply);
        connect(engine, &ArtNet::I_ArtNet::SentPacket, this, &RDMProcessor::StartPacketTimeout);
        connect(engine, &ArtNet::I_ArtNet::ArtRDMDeviceOffline, this, &RDMProcessor::RDMDeviceOffline);
        connect(engine, &ArtNet::I_ArtNet::ArtRDMDeviceOnline, this, &RDMProcessor::RDMDeviceOnline);
        connect(engine, &ArtNet::I_ArtNet::RDM_GET_ACK_TIMER_REPLY, this, &RDMProcessor::ProcessGetAckTimer);
    }

    connect(&tickTimer, &QTimer::timeout, this, &RDMProcessor::ProcessTimeout);
    connect(&pollTimer, &QTimer::timeout, this, &RDMProcessor::PollDevices);
    connect(&identifyTimer, &QTimer::timeout, this, &RDMProcessor::QueueDeviceIdentifying);
    tickTimer.start(timings.tickMs);
    pollTimer.start(timings.pollMs);
}

RDMProcessor::~RDMProcessor() = default;

RDMProcessor::RDMQueuedDevice* RDMProcessor::GetRDMDevice(ArtNet::ArtRdmDevice* device)
{
    return deviceIndex.value(device, nullptr);
}

bool RDMProcessor::CheckIfQueued(quint16 pid, const RDMQueuedDevice* queued, const QByteArray& data, bool isGet) const
{
    // The command class counts: a user's SET must never be swallowed by a
    // pending GET of the same PID and data.
    for (const RDMQueuedMessage& message : queued->messages) {
        if (message.pid == pid && message.isGet == isGet && message.data == data)
            return true;
    }
    return false;
}

int RDMProcessor::QueueRDMPacket(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet)
{
    return queueMessage(queued, pid, data, isGet, false);
}

int RDMProcessor::QueueCustomRDMPacket(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet)
{
    return queueMessage(queued, pid, data, isGet, true);
}

int RDMProcessor::SendCustomGet(ArtNet::ArtRdmDevice* device, ushort pid, const QByteArray& data)
{
    return QueueCustomRDMPacket(GetRDMDevice(device), pid, data, true);
}

int RDMProcessor::SendCustomSet(ArtNet::ArtRdmDevice* device, ushort pid, const QByteArray& data)
{
    return QueueCustomRDMPacket(GetRDMDevice(device), pid, data, false);
}

int RDMProcessor::queueMessage(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet, bool custom)
{
    if (!queued || !engine || CheckIfQueued(pid, queued, data, isGet))
        return -1;
    RDMQueuedMessage message;
    message.pid = pid;
    message.data = data;
    message.isGet = isGet;
    message.custom = custom;
    message.transactionNumber = ++transactionCounter; // wraps from 255 to 0
    ArtNet::ArtRdmDevice* device = queued->device;
    int sendID = -1;
    if (isGet)
        engine->RDM_GET(device, pid, data, sendID, message.transactionNumber);
    else
        engine->RDM_SET(device, pid, data, sendID, message.transactionNumber);
    // -1 after the call: no node holds the responder (or the request cannot
    // be framed). Nothing will leave, so nothing is queued: a request kept
    // here would block identical ones, and -1 is also what the transports
    // announce for frames of their own.
    if (sendID == -1) {
        LOG_DEBUG("RDM", "RDM request for {0} PID 0x{1:04X} not queued: no node holds the responder", device->UID, pid);
        return -1;
    }
    message.sendID = sendID;
    queued->messages.append(message);
    return sendID;
}

void RDMProcessor::StartPacketTimeout(int sendID)
{
    // No queued request holds -1; the transports announce their own frames
    // (polls, discovery) with it.
    if (sendID == -1)
        return;
    for (RDMQueuedDevice& queued : devices) {
        for (RDMQueuedMessage& message : queued.messages) {
            if (message.sendID == sendID) {
                message.armed = true;
                return;
            }
        }
    }
}

void RDMProcessor::ProcessTimeout()
{
    // First every queue is changed, then the engine is called and the
    // signals go out: a slot of CustomMessageTimeout may open a modal box,
    // whose event loop runs further ticks and replies.
    struct Expired {
        RDMQueuedDevice* queued;
        RDMQueuedMessage message;
        bool left; // it went out and was not answered; else it never left
    };
    QVector<Expired> expired;
    for (RDMQueuedDevice& queued : devices) {
        QVector<RDMQueuedMessage>& messages = queued.messages;
        for (int i = 0; i < messages.size();) {
            RDMQueuedMessage& message = messages[i];
            bool due = false;
            if (message.armed)
                due = --message.countdown == 0;
            else
                due = message.leaveCountdown > 0 && --message.leaveCountdown == 0;
            if (!due) {
                ++i;
                continue;
            }
            expired.append({ &queued, message, message.armed });
            messages.removeAt(i);
        }
    }
    if (expired.isEmpty())
        return;

    for (const Expired& entry : qAsConst(expired)) {
        const RDMQueuedMessage& message = entry.message;
        if (!entry.left) {
            // Still in a transport's queue, if anywhere: take it back so it
            // does not leave after its answer can no longer be matched.
            LOG_DEBUG("RDM", "RDM request for {0} PID 0x{1:04X} never left; given up", entry.queued->device->UID,
                message.pid);
            engine->CancelPacket(message.sendID);
        } else if (!message.custom) {
            LOG_DEBUG("RDM", "Requeueing RDM packet");
            QueueRDMPacket(entry.queued, message.pid, message.data, message.isGet);
        }
    }
    for (const Expired& entry : qAsConst(expired)) {
        if (entry.message.custom)
            emit CustomMessageTimeout(entry.message.sendID, entry.message.pid);
    }
}

void RDMProcessor::ProcessReply(
    ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID, bool isGet)
{
    if (isGet)
        ProcessGet(rdmDevice, PID, data, ack, transID);
    else
        ProcessSet(rdmDevice, PID, data, ack, transID);
}

void RDMProcessor::ProcessGet(ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID)
{
    RDMQueuedDevice* queued = GetRDMDevice(rdmDevice);
    if (!queued)
        return;
    const quint16 pid = Pids::fromReply(PID);
    int match = -1;
    for (int i = 0; i < queued->messages.size(); ++i) {
        const RDMQueuedMessage& message = queued->messages.at(i);
        if (message.pid == pid && message.transactionNumber == transID) {
            match = i;
            break;
        }
    }
    if (match < 0)
        return;
    // Out of the queue before anyone hears of it.
    const RDMQueuedMessage message = queued->messages.takeAt(match);
    if (message.custom) {
        emit CustomMessageGetResponse(message.sendID, pid, ack, data);
        return;
    }
    if (!ack) {
        // A NACK carries no reason the processor could act on, and the
        // answer would be the same every 2 s. The 8 s poll asks for device
        // information again, and its follow-ups repeat what is still missing.
        LOG_DEBUG("RDM", "RDM GET of PID 0x{0:04X} for {1} refused by the responder; dropped", pid, rdmDevice->UID);
        return;
    }
    ProcessCurrentPID(rdmDevice, pid, data);
    if (const RDMDeviceModel* model = GetDeviceModel(rdmDevice)) {
        const RDMDeviceModel snapshot = *model;
        emit UpdateDevice(rdmDevice, snapshot, pid);
    }
    ProcessNextMessage(rdmDevice, pid);
}

void RDMProcessor::ProcessSet(ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID)
{
    RDMQueuedDevice* queued = GetRDMDevice(rdmDevice);
    if (!queued)
        return;
    const quint16 pid = Pids::fromReply(PID);
    for (int i = 0; i < queued->messages.size(); ++i) {
        const RDMQueuedMessage& candidate = queued->messages.at(i);
        if (candidate.pid != pid || candidate.transactionNumber != transID || candidate.isGet)
            continue;
        const RDMQueuedMessage message = queued->messages.takeAt(i);
        // A regular SET is followed by a GET its caller queued; nothing more.
        if (message.custom)
            emit CustomMessageSetResponse(message.sendID, pid, ack, data);
        return;
    }
}

void RDMProcessor::ProcessGetAckTimer(ArtNet::ArtRdmDevice* rdmDevice, ushort PID, uchar transID)
{
    LOG_DEBUG("RDM", "Processing rdm timer ack");
    RDMQueuedDevice* queued = GetRDMDevice(rdmDevice);
    if (!queued)
        return;
    const quint16 pid = Pids::fromReply(PID);
    for (RDMQueuedMessage& message : queued->messages) {
        if (message.pid == pid && message.transactionNumber == transID)
            message.countdown = kAckTimerTicks;
    }
}

} // namespace Ostrel::RDM
