// The request queue: queueing, arming, the 100 ms tick, reply matching,
// ACK_TIMER and the custom requests.
#include "RDM/RDMProcessor.h"

#include "ArtNet/I_ArtNet.h"
#include "Log/Log.h"
#include "RDM/RDMModelCache.h"
#include "RDM/RDMParameterIDs.h"
#include "Utils/Format.h"

namespace Ostrel::RDM {

RDMProcessor::RDMProcessor(ArtNet::I_ArtNet* artNet, const Timings& periods, QObject* parent)
    : QObject(parent)
    , engine(artNet)
    , models(std::make_unique<RDMModelCache>())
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

int RDMProcessor::modelCount() const
{
    return models->size();
}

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
    // A silent responder's request waits here while its share of the
    // transport is used up. The user's own requests never wait.
    if (!custom && isSilent(*queued) && silentInFlight >= kSilentBudget) {
        message.held = true;
        queued->messages.append(message);
        return -1;
    }
    const int sendID = sendMessage(queued, message);
    if (sendID == -1)
        return -1;
    queued->messages.append(message);
    return sendID;
}

int RDMProcessor::sendMessage(RDMQueuedDevice* queued, RDMQueuedMessage& message)
{
    message.transactionNumber = ++transactionCounter; // wraps from 255 to 0
    message.held = false;
    message.armed = false;
    message.ackTimer = false;
    message.countdown = kAnswerTicks;
    message.leaveCountdown = kLeaveTicks;
    ArtNet::ArtRdmDevice* device = queued->device;
    int sendID = -1;
    if (message.isGet)
        engine->RDM_GET(device, message.pid, message.data, sendID, message.transactionNumber);
    else
        engine->RDM_SET(device, message.pid, message.data, sendID, message.transactionNumber);
    // -1 after the call: no node holds the responder (or the request cannot
    // be framed). Nothing will leave, so nothing is queued: a request kept
    // here would block identical ones, and -1 is also what the transports
    // announce for frames of their own.
    if (sendID == -1) {
        OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "request without node", "RDM", spdlog::level::debug,
            "RDM request for {0} PID 0x{1:04X} not queued: no node holds the responder", device->UID, message.pid);
        return -1;
    }
    message.sendID = sendID;
    if (isSilent(*queued))
        ++silentInFlight;
    return sendID;
}

int RDMProcessor::countSilentInFlight() const
{
    int count = 0;
    for (const RDMQueuedDevice& queued : devices) {
        if (!isSilent(queued))
            continue;
        for (const RDMQueuedMessage& message : queued.messages) {
            if (!message.held && !message.custom)
                ++count;
        }
    }
    return count;
}

quint16 RDMProcessor::holdTicksAfter(int streak) const
{
    if (streak <= 1)
        return 0;
    const int tick = std::max(1, timings.tickMs);
    const int pollTicks = std::max<int>(kAnswerTicks, timings.pollMs / tick);
    const int longest = pollTicks - kAnswerTicks;
    const int doubled = int(kAnswerTicks) << std::min(streak - 2, 8);
    return quint16(std::min(doubled, longest));
}

void RDMProcessor::heardFrom(RDMQueuedDevice* queued)
{
    queued->answered = true;
    queued->silentStreak = 0;
}

void RDMProcessor::releaseHeld()
{
    silentInFlight = countSilentInFlight();
    const size_t count = devices.size();
    if (count == 0)
        return;
    // Round the responders from where the last release stopped, so each
    // silent one gets its turn at the budget.
    const size_t start = releaseCursor % count;
    for (size_t n = 0; n < count; ++n) {
        const size_t index = (start + n) % count;
        RDMQueuedDevice& queued = devices[index];
        const bool silent = isSilent(queued);
        QVector<RDMQueuedMessage>& messages = queued.messages;
        for (int i = 0; i < messages.size();) {
            RDMQueuedMessage& message = messages[i];
            if (!message.held || message.holdTicks > 0) {
                ++i;
                continue;
            }
            if (silent && silentInFlight >= kSilentBudget) {
                releaseCursor = index;
                return;
            }
            if (sendMessage(&queued, message) == -1) {
                messages.removeAt(i);
                continue;
            }
            ++i;
        }
    }
    releaseCursor = start + 1;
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
    };
    QVector<Expired> neverLeft;
    QVector<RDMQueuedMessage> customTimeouts;
    for (RDMQueuedDevice& queued : devices) {
        QVector<RDMQueuedMessage>& messages = queued.messages;
        for (int i = 0; i < messages.size();) {
            RDMQueuedMessage& message = messages[i];
            if (message.held) {
                if (message.holdTicks > 0)
                    --message.holdTicks;
                ++i;
                continue;
            }
            if (!message.armed) {
                if (message.leaveCountdown > 0 && --message.leaveCountdown == 0) {
                    neverLeft.append({ &queued, message });
                    if (message.custom)
                        customTimeouts.append(message);
                    messages.removeAt(i);
                    continue;
                }
                ++i;
                continue;
            }
            if (--message.countdown > 0) {
                ++i;
                continue;
            }
            if (message.custom) {
                customTimeouts.append(message);
                messages.removeAt(i);
                continue;
            }
            if (message.ackTimer && !message.isGet) {
                // The responder took the SET and said it would answer late;
                // sending it again would carry the change out twice.
                OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "SET after ACK_TIMER given up", "RDM",
                    spdlog::level::info, "RDM SET of PID 0x{0:04X} to {1}: no final answer after ACK_TIMER; given up",
                    message.pid, queued.device->UID);
                messages.removeAt(i);
                continue;
            }
            // It went out and was not answered: tried again, after a wait
            // that grows while the responder stays silent.
            OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "requeue", "RDM", spdlog::level::debug, "Requeueing RDM packet");
            ++queued.silentStreak;
            message.held = true;
            message.armed = false;
            message.sendID = -1;
            message.holdTicks = holdTicksAfter(queued.silentStreak);
            ++i;
        }
    }

    for (const Expired& entry : qAsConst(neverLeft)) {
        // Still in a transport's queue, if anywhere: take it back so it
        // does not leave after its answer can no longer be matched.
        OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "never left", "RDM", spdlog::level::debug,
            "RDM request for {0} PID 0x{1:04X} never left; given up", entry.queued->device->UID, entry.message.pid);
        engine->CancelPacket(entry.message.sendID);
    }
    releaseHeld();
    for (const RDMQueuedMessage& message : qAsConst(customTimeouts))
        emit CustomMessageTimeout(message.sendID, message.pid);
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
        if (message.pid == pid && message.transactionNumber == transID && !message.held) {
            match = i;
            break;
        }
    }
    if (match < 0)
        return;
    heardFrom(queued);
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
        OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "GET refused", "RDM", spdlog::level::debug,
            "RDM GET of PID 0x{0:04X} for {1} refused by the responder; dropped", pid, rdmDevice->UID);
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
        if (candidate.pid != pid || candidate.transactionNumber != transID || candidate.isGet || candidate.held)
            continue;
        heardFrom(queued);
        const RDMQueuedMessage message = queued->messages.takeAt(i);
        // Every SET is the user's (an edit, identify, a raw request): a
        // refusal gets a line with the reason the responder gave.
        if (!ack) {
            LOG_WARN("RDM", "RDM SET of PID 0x{0:04X} for {1} refused: {2}", pid,
                Utils::Format::UIDToString(rdmDevice->UID), Utils::Format::NackDataToString(data));
        }
        // The raw dialog shows its own answers; the list marks the cell an
        // edit was refused in. A regular SET is followed by a GET its caller
        // queued; nothing more.
        if (message.custom)
            emit CustomMessageSetResponse(message.sendID, pid, ack, data);
        else if (!ack)
            emit SetRefused(rdmDevice, pid, data);
        return;
    }
}

void RDMProcessor::ProcessGetAckTimer(ArtNet::ArtRdmDevice* rdmDevice, ushort PID, uchar transID)
{
    // A busy responder answers ACK_TIMER to every request: one line a
    // second at most.
    OSTREL_LOG_LIMITED(peerLog, QStringLiteral("RDM"), "ACK_TIMER", "RDM", spdlog::level::debug,
        "Processing rdm timer ack");
    RDMQueuedDevice* queued = GetRDMDevice(rdmDevice);
    if (!queued)
        return;
    const quint16 pid = Pids::fromReply(PID);
    for (RDMQueuedMessage& message : queued->messages) {
        if (message.pid == pid && message.transactionNumber == transID && !message.held) {
            message.countdown = kAckTimerTicks;
            message.ackTimer = true;
            heardFrom(queued);
        }
    }
}

} // namespace Ostrel::RDM
