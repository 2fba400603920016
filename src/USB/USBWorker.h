#pragma once

#include "ArtNet/Device/ArtRdmDevice.h"
#include "Log/RateLimiter.h"
#include "RDMCore/HandUp.h"
#include "RDMCore/ReplyAssembler.h"
#include "USB/DiscoverySearch.h"
#include "USB/SerialAPI/SerialAPI.h"

#include <QByteArray>
#include <QObject>
#include <QSemaphore>
#include <QVector>

#include <atomic>
#include <memory>

class QTimer;

namespace Ostrel::ArtNet {
class I_ArtNet;
class I_ArtNetDevice;
}

namespace Ostrel::USB {

class LineClock;
class USBDevice;

// Drives one USB-serial adapter on its interface's thread: DMX output every
// 33 ms, the RDM send queue one transaction at a time, the reply parser and
// RDM discovery (the search itself is DiscoverySearch's; the worker puts
// its questions on the line and keeps the responder records). It reports to the rest of the system through the Art-Net
// engine's own signals, emitted on the engine object (queued to the GUI
// thread), so responders behind it are handled like those behind a node.
//
// Thread rules: everything below runs on the worker's thread, except the
// calls marked "thread not running". Responder records, the node's
// responder list and the engine's list of all responders are touched only
// under the responder lock, and signals are emitted after it is released.
class USBWorker : public QObject {
    Q_OBJECT
public:
    enum RDMPacketType { DiscMute = 0, DiscUnMute = 1, Get = 2, Set = 3, DiscUniqueBranch = 4 };

    // One entry of the send queue.
    struct RDMQueuedPacket {
        QByteArray packet;             // start code to checksum
        bool expectsReply = false;
        bool isDiscoveryPacket = false;
        int sendID = -1;               // -1: the worker's own frames
        // A GET or SET: what it asks, kept beside its frame so that nothing
        // reads its own bytes back; its answer is awaited once it is sent.
        RDMCore::SentRequest request;
    };

    // One UID range of the discovery.
    using RDMBranch = DiscoverySearch::RDMBranch;

    // Work types: what the interface does (the USB list's type combo).
    static constexpr int kDmxAndRdm = 0;
    static constexpr int kRdmOnly = 1;
    static constexpr int kDmxOnly = 2;

    // Line timing.
    static constexpr int kDmxIntervalMs = 33;
    static constexpr int kRdmIntervalMs = 5;
    static constexpr int kFirstDiscoveryMs = 1;
    static constexpr int kDiscoveryIntervalMs = 20000;
    static constexpr int kDmxBreakBaud = 20833; // one 0x00 is a break of 432 us
    static constexpr int kRdmBreakBaud = 41666; // one 0x00 is a break of 216 us
    static constexpr int kLineBaud = 250000;
    static constexpr int kDmxGapMs = 1;
    static constexpr int kRdmGapMs = 2;
    // A responder heard from lives this many ticks of the engine's 100 ms
    // responder clock.
    static constexpr quint8 kResponderTimeToLive = 120;

    // Discovery frames in one pass; past it the pass ends unfinished.
    static constexpr int kMaxDiscoveryFramesPerPass = DiscoverySearch::kMaxFramesPerPass;

    USBWorker(std::shared_ptr<SerialAPI> serial, const SerialAPI::SerialPort& port, USBDevice* device,
        QObject* parent = nullptr);
    ~USBWorker() override;
    USBWorker(const USBWorker&) = delete;
    USBWorker& operator=(const USBWorker&) = delete;

    // Thread not running.
    void SetUSBArtNet(ArtNet::I_ArtNetDevice* device);
    ArtNet::I_ArtNetDevice* artNetDevice() const { return usbArtNet; }
    void SetWorkType(int type) { workType = type; }
    int CurrentWorkType() const { return workType; }
    // The clock of the line timing; the system clock unless a test sets one.
    void SetLineClock(LineClock* clock);

    // On the worker's thread, or while it does not run.
    bool OpenDevice();
    void CloseDevice();
    // Any thread.
    bool IsOpen() const { return serial && serial->IsOpen(); }

    // Runs of the worker's thread. The interface draws a new ticket before
    // each start and at each stop; a request carries the ticket it was
    // forwarded under, and one from another run (posted while the thread
    // stopped, or before a stop) is dropped instead of replayed.
    void nextRun() { m_runTicket.fetch_add(1); }
    quint64 runTicket() const { return m_runTicket.load(); }
    // Whether the line takes RDM requests at all (work types 0 and 1).
    bool carriesRdm() const { return workType != kDmxOnly; }

    // Set by StartWorker once it has tried to open the port; the interface
    // waits for it (bounded) to learn whether starting worked.
    bool waitStarted(int timeoutMs);
    void forgetStarted();
    bool startedOpen() const { return m_startedOpen.load(); }
    // Read after the thread has ended, before touching the worker from
    // another thread: pairs with the end of ThreadFinished, so everything
    // the worker did on its thread is visible (also to ThreadSanitizer,
    // which cannot see Qt's own hand-over inside QThread::wait).
    int finishedRuns() const { return m_finishedRuns.load(std::memory_order_acquire); }

    // Frames (E1.20 RDM message).
    QByteArray RDMPacketCreator(const QByteArray& destUID, quint8 commandClass, quint16 pid, const QByteArray& data,
        quint8 transactionNumber) const;
    void CreatePacket(RDMPacketType type, const QByteArray& uid);
    void CreatePacket(RDMPacketType type, const QByteArray& uid, quint16 pid, const QByteArray& data,
        quint8 transactionNumber, int sendID, bool front);
    static QByteArray CopyBranch(const RDMBranch& branch);
    static bool VerifyRDMPacket(QByteArray& data);

    // One request on the line: break, gap, frame, gap. False when the frame
    // could not be written.
    bool SendRDM(const QByteArray& frame);
    // Writes, then waits until the bytes have left the line.
    bool writeAll(const QByteArray& bytes);

    // Read on the worker's thread (tests, benchmark).
    const QVector<RDMQueuedPacket>& pendingPackets() const { return queue; }
    const QVector<RDMBranch>& pendingBranches() const { return discovery.pendingBranches(); }
    bool isDiscovering() const { return discovery.isDiscovering(); }
    int discoveryFramesThisPass() const { return discovery.framesThisPass(); }
    bool lastPassComplete() const { return discovery.lastPassComplete(); }
    bool timersRunning() const;
    bool dmxRunning() const;

signals:
    void ReadyRead(std::shared_ptr<QByteArray> data, bool isDiscoveryPacket);
    void DestroyDevice(Ostrel::USB::USBDevice* dev);
    // StartWorker tried to open the port: whether the line runs.
    void StartResult(bool open);

public slots:
    // A GET or SET (`type`) forwarded by the interface under `run` (queued
    // to the worker's thread); dropped unless that run is the current one.
    void acceptRequest(quint64 run, int type, Ostrel::ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID,
        quint16 paramID, const QByteArray& data, quint16 transID, int sendID);
    void acceptCancel(quint64 run, int sendID);
    void GET_RDM(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
        const QByteArray& data, quint16 transID, int sendID);
    void SET_RDM(Ostrel::ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
        const QByteArray& data, quint16 transID, int sendID);
    void StartWorker();
    void OfflineDevices();
    void StopWorker();
    // The thread's `finished`: StopWorker, then CloseDevice.
    void ThreadFinished();
    void CompareDiscoveredDevices();
    void StartDiscovery();
    void ProcessRDMQueue();
    void ProcessRead(std::shared_ptr<QByteArray> data, bool isDiscoveryPacket);
    // Drops the first queued request with this send ID; the worker's own
    // frames (-1) are never dropped this way.
    void CancelPacket(int sendID);
    void StartDMXOutput();
    void StopDMXOutput();
    void SendDMX();
    void AckTimerFunction();

private:
    ArtNet::I_ArtNet* engine() const;
    void queueRequest(RDMPacketType type, ArtNet::ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
        const QByteArray& data, quint16 transID, int sendID);
    void lineFailed(const char* what);
    // What the end of the line's run and a lost adapter share: every timer
    // stops and the responders behind it go offline.
    void haltLine();
    void setLineRunning(bool running);
    void processResponse(const QByteArray& data);
    // The reply decision's next turn: the single-shot ackTimer is set to it.
    void armAckTimer();
    // What the reply decision hands up: the engine's signals, then the
    // follow-ups queued (the rest of an ACK_OVERFLOW answer at the front,
    // GET QUEUED_MESSAGE at the back).
    void carryOut(const RDMCore::HandUp& up);
    void queueFrame(const RDMCore::SentRequest& request, bool front);
    ArtNet::ArtRdmDevice* responderRecord(RDMCore::Uid uid) const;
    std::unique_ptr<RDMCore::ReplyAssembler> makeAssembler() const;

    // Discovery on the line (its own source file).
    void processDiscoveryReply(const QByteArray& data);
    // Puts a step of the search on the line: the responder it found, its
    // questions as frames, the end of the pass.
    void carryOutSearch(const DiscoverySearch::Step& step);
    // A responder answered its DISC_MUTE: its record joins this interface.
    void takeResponder(quint64 uid);
    bool heldByAnotherLine(const ArtNet::ArtRdmDevice* responder) const;
    void finishPass(bool complete);

    USBDevice* device;
    DiscoverySearch discovery;
    QVector<RDMQueuedPacket> queue;
    QTimer* dmxTimer;
    QTimer* rdmTimer;
    QTimer* ackTimer;
    QTimer* discoveryTimer;
    std::shared_ptr<SerialAPI> serial;
    SerialAPI::SerialPort port;
    ArtNet::I_ArtNetDevice* usbArtNet = nullptr;
    std::atomic<int> workType { kDmxAndRdm };

    LineClock* clock;
    // The responder the last GET or SET on the line went to: only it can
    // answer before the next one leaves. Null after its answer was read.
    RDMCore::Uid lastAsked;
    // The one reply decision with its ACK_TIMER wait list, on the line's
    // clock; used on the worker's thread only (or while it does not run).
    std::unique_ptr<RDMCore::ReplyAssembler> assembler;
    Log::RateLimiter dropLog;
    bool failed = false;
    bool stopped = true;
    QSemaphore m_started;
    std::atomic<bool> m_startedOpen { false };
    std::atomic<int> m_finishedRuns { 0 };
    std::atomic<quint64> m_runTicket { 0 };
    quint64 m_run = 0; // the ticket the running thread started under
};

} // namespace Ostrel::USB

Q_DECLARE_METATYPE(std::shared_ptr<QByteArray>)
