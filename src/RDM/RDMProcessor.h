#pragma once
// The controller side of RDM: one request queue per responder the Art-Net
// engine announces, requests handed to the engine and matched to its replies
// by PID and transaction number, time-outs and re-sends, the raw requests of
// the custom PID dialog, and the device information gathered from the
// answers (a cache per device model, follow-up requests, polling, identify,
// configuration rows and writes).
//
// It reaches the transports only through ArtNet::I_ArtNet, so responders
// behind Art-Net nodes and behind USB interfaces look alike. Everything runs
// on the GUI thread; signals a USB worker emits on the engine arrive as
// queued calls. Responder records are shared with those workers: every read
// or change of one holds the responder lock, and no signal is emitted and no
// engine call made while holding it.
//
// Re-entrancy: a slot of a signal here may open a modal box, whose event
// loop delivers further replies and ticks. So every signal is emitted after
// the queue has been changed, with nothing held into the queue or the
// responder list, and the entries handed out by pointer (GetRDMDevice,
// GetDeviceModel) live in storage that never moves when it grows.

#include "ArtNet/Device/ArtRdmDevice.h"
#include "Log/RateLimiter.h"
#include "RDM/RDMDeviceConfigModel.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <deque>
#include <memory>

namespace Ostrel::ArtNet {
class I_ArtNet;
class I_ArtNetDevice;
}

namespace Ostrel::RDM {

class RDMModelCache;

// Periods of the processor's three timers, in milliseconds. Tests and
// benchmarks shorten them; the program uses the defaults.
struct RDMProcessorTimings {
    int tickMs = 100;
    int pollMs = 8000;
    int identifyMs = 2000;
};

class RDMProcessor : public QObject {
    Q_OBJECT
public:
    using Timings = RDMProcessorTimings;

    // Ticks an armed request waits for its answer before it is sent again
    // (regular) or reported as timed out (custom): about 2 s.
    static constexpr quint8 kAnswerTicks = 20;
    // Ticks granted after an ACK_TIMER answer: 25.5 s.
    static constexpr quint8 kAckTimerTicks = 255;
    // Ticks a request accepted by the engine may wait to leave before it is
    // given up (a transport that dropped it, a node that went away). Long
    // enough for the Art-Net engine's paced queue (one packet per 16 ms) to
    // send a poll round of a thousand responders.
    static constexpr quint16 kLeaveTicks = 300;
    // Requests that may be out at once to responders that have never
    // answered or have stopped answering. The rest wait in the processor,
    // so a table of a thousand silent UIDs, or a rig that went dark, cannot
    // fill a transport's paced queue ahead of the responders that answer.
    static constexpr int kSilentBudget = 16;

    // One personality of a device model.
    struct RDMMode {
        QString description;
        quint16 footprint = 0;
    };

    // What the responders of one model share.
    struct RDMDeviceModel {
        QByteArray id; // manufacturer ID, then the stored "Device Model ID" bytes
        QString manufacturerLabel;
        QString modelDescription;
        QMap<quint16, bool> supportedPIDs;
        quint8 personalityCount = 0;
        QMap<int, RDMMode> personalities;
        ArtNet::ArtRdmDevice* source = nullptr; // whose DEVICE_INFO made it
    };

    // One request of a responder's queue.
    struct RDMQueuedMessage {
        quint16 pid = 0;
        QByteArray data;    // parameter data in wire order
        bool armed = false; // the engine reported it leaving
        quint8 countdown = kAnswerTicks;
        int sendID = -1;
        quint8 transactionNumber = 0;
        bool isGet = true;
        bool custom = false;
        quint16 leaveCountdown = kLeaveTicks; // while not armed
        // Held back in the processor, not handed to a transport yet: the
        // responder is silent and its next try waits `holdTicks` more ticks
        // (and a free place in kSilentBudget).
        bool held = false;
        quint16 holdTicks = 0;
        // The responder answered ACK_TIMER: the transport fetches the
        // answer and keeps telling that it waits. A SET in this state has
        // been taken by the responder and is never sent again.
        bool ackTimer = false;
    };

    // One responder and its pending requests, oldest first.
    struct RDMQueuedDevice {
        ArtNet::ArtRdmDevice* device = nullptr;
        QVector<RDMQueuedMessage> messages;
        // What the list last heard: it hears of changes only.
        bool online = true;
        // It has answered a request of ours at least once.
        bool answered = false;
        // Requests in a row that went unanswered; each spaces the next try
        // further out, up to the poll period.
        int silentStreak = 0;
    };

    // `engine` is the Art-Net engine (or a stand-in) the composition root
    // hands down; with none the processor hears of no responder and sends
    // nothing. Starts the tick and the poll timer.
    explicit RDMProcessor(ArtNet::I_ArtNet* engine = nullptr, const Timings& timings = Timings(), QObject* parent = nullptr);
    ~RDMProcessor() override;

    // The queue of a responder, or null. Stays valid for the processor's life.
    RDMQueuedDevice* GetRDMDevice(ArtNet::ArtRdmDevice* device);
    // Queues a raw request; its send ID, or -1 when nothing was queued (an
    // unknown responder, an identical request pending, or the engine found
    // no node for the responder).
    int QueueCustomRDMPacket(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet);
    // The model of a responder, or null. Stays valid for the processor's life.
    const RDMDeviceModel* GetDeviceModel(ArtNet::ArtRdmDevice* device);

    // Read-only views for the device list and tests.
    int deviceCount() const { return int(devices.size()); }
    int modelCount() const;
    QVector<ArtNet::ArtRdmDevice*> identifyingDevices() const { return identifying; }
    quint8 lastTransactionNumber() const { return transactionCounter; }
    const QTimer& identifyTimerState() const { return identifyTimer; }

signals:
    void NewDevice(Ostrel::ArtNet::ArtRdmDevice* dev);
    void UpdateDevice(Ostrel::ArtNet::ArtRdmDevice* dev, const Ostrel::RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid);
    void UpdateDeviceConfig(
        Ostrel::ArtNet::ArtRdmDevice* dev, const Ostrel::RDM::RDMProcessor::RDMDeviceModel& deviceModel, int pid);
    void RDMDeviceOfflined(Ostrel::ArtNet::ArtRdmDevice* dev);
    void RDMDeviceOnlined(Ostrel::ArtNet::ArtRdmDevice* dev);
    void CustomMessageGetResponse(int sendID, ushort pid, bool ack, const QByteArray& data);
    void CustomMessageSetResponse(int sendID, ushort pid, bool ack, const QByteArray& data);
    void CustomMessageTimeout(int sendID, ushort pid);
    // A responder refused a regular SET (an edit or identify; the raw
    // dialog's own requests are answered by CustomMessageSetResponse):
    // `reason` is the NACK's data, its reason code in two bytes.
    void SetRefused(Ostrel::ArtNet::ArtRdmDevice* dev, quint16 pid, const QByteArray& reason);

public slots:
    void QueueDeviceConfigs(Ostrel::ArtNet::ArtRdmDevice* device, const QVector<Ostrel::UI::RDMDeviceConfigModel>& configModels);
    void SetRDMConfigInt(Ostrel::ArtNet::ArtRdmDevice* device, ushort PID, int value);
    void SetRDMConfigString(Ostrel::ArtNet::ArtRdmDevice* device, ushort PID, const QString& text);
    void RDMIdentifyDevice(Ostrel::ArtNet::ArtRdmDevice* device, bool toggle);
    int SendCustomGet(Ostrel::ArtNet::ArtRdmDevice* device, ushort pid, const QByteArray& data);
    int SendCustomSet(Ostrel::ArtNet::ArtRdmDevice* device, ushort pid, const QByteArray& data);

private slots:
    void ProcessTimeout();
    void ProcessReply(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID, bool isGet);
    void ProcessGet(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID);
    void ProcessSet(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, ushort PID, const QByteArray& data, bool ack, uchar transID);
    void ProcessCurrentPID(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, ushort pid, const QByteArray& data);
    void ProcessNextMessage(Ostrel::ArtNet::ArtRdmDevice* dev, ushort PID);
    void ProcessGetAckTimer(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, ushort PID, uchar transID);
    void AddRDMDevice(Ostrel::ArtNet::ArtRdmDevice* dev, Ostrel::ArtNet::I_ArtNetDevice* artDev);
    void StartPacketTimeout(int sendID);
    void RDMDeviceOnline(Ostrel::ArtNet::ArtRdmDevice* dev, Ostrel::ArtNet::I_ArtNetDevice* artDev);
    void RDMDeviceOffline(Ostrel::ArtNet::ArtRdmDevice* dev, Ostrel::ArtNet::I_ArtNetDevice* artDev);
    void PollDevices();
    void QueueDeviceIdentifying();

private:
    // The duplicate rule: a request of the same command class, PID and
    // parameter data is already pending for the responder.
    bool CheckIfQueued(quint16 pid, const RDMQueuedDevice* queued, const QByteArray& data, bool isGet) const;
    // Queues and sends a request; its send ID, or -1 when nothing was queued.
    int QueueRDMPacket(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet);
    int queueMessage(RDMQueuedDevice* queued, quint16 pid, const QByteArray& data, bool isGet, bool custom);
    // The model sweep after an answer that changed what a model shares (or
    // the model of `changed`): shares the model's data among its responders
    // and withdraws the requests the cache has made unnecessary.
    void CheckQueuedDuplicates(ArtNet::ArtRdmDevice* changed);
    // The model of a responder; the caller holds the responder lock.
    RDMDeviceModel* findModelLocked(ArtNet::ArtRdmDevice* device);
    // Hands a message to the transport under a new transaction number; its
    // send ID, or -1 when no node holds the responder.
    int sendMessage(RDMQueuedDevice* queued, RDMQueuedMessage& message);
    // A responder that has never answered or has stopped answering.
    static bool isSilent(const RDMQueuedDevice& queued) { return !queued.answered || queued.silentStreak > 0; }
    // Requests out with a transport for silent responders.
    int countSilentInFlight() const;
    // Sends the held requests whose wait is over, within kSilentBudget.
    void releaseHeld();
    // Ticks a silent responder's next try waits after `streak` unanswered
    // requests: none after the first, then doubling, so that together with
    // the answer time the tries are never further apart than the poll.
    quint16 holdTicksAfter(int streak) const;
    // A matched answer: the responder is heard from.
    static void heardFrom(RDMQueuedDevice* queued);

    ArtNet::I_ArtNet* engine = nullptr;
    QTimer tickTimer;
    QTimer pollTimer;
    QTimer identifyTimer;
    // Deques: entries keep their address while more are appended.
    std::deque<RDMQueuedDevice> devices;
    QHash<ArtNet::ArtRdmDevice*, RDMQueuedDevice*> deviceIndex;
    std::unique_ptr<RDMModelCache> models;
    QVector<ArtNet::ArtRdmDevice*> identifying;
    quint8 transactionCounter = 0;
    Timings timings;
    // Silent responders' requests out now; recounted each tick.
    int silentInFlight = 0;
    // Where the next release of held requests starts: each silent
    // responder gets its turn.
    size_t releaseCursor = 0;
    // Lines a responder or a node can provoke (a new UID in a table, an
    // ACK_TIMER, a NACK, silence) go through this limiter: a hostile table
    // of a thousand UIDs or a storm of replies writes a line a second.
    Log::RateLimiter peerLog;
};

} // namespace Ostrel::RDM

Q_DECLARE_METATYPE(Ostrel::RDM::RDMProcessor::RDMDeviceModel)
