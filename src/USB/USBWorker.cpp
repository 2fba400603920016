// The worker's line work: lifecycle, frames, DMX output and the RDM send
// queue with its line timing. The parser of GET and SET responses is in
// USBWorkerReplies.cpp, discovery on the line in USBWorkerDiscovery.cpp
// (the search itself in DiscoverySearch.cpp).
#include "USB/USBWorker.h"

#include "ArtNet/Device/I_ArtNetDevice.h"
#include "ArtNet/I_ArtNet.h"
#include "ArtNet/ResponderLock.h"
#include "Log/Log.h"
#include "USB/DmxOutput.h"
#include "USB/LineClock.h"
#include "USB/RdmFrame.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"

#include <QHostAddress>
#include <QTimer>
#include <QtEndian>

namespace Ostrel::USB {

namespace F = RdmFrame;
namespace E120 = RDMCore::E120;
using ArtNet::ArtRdmDevice;
using ArtNet::I_ArtNetDevice;
using ArtNet::ResponderLocker;

USBWorker::USBWorker(std::shared_ptr<SerialAPI> serialPort, const SerialAPI::SerialPort& record, USBDevice* usbDevice,
    QObject* parent)
    : QObject(parent)
    , device(usbDevice)
    , discovery(record.serialNumber)
    , dmxTimer(new QTimer(this))
    , rdmTimer(new QTimer(this))
    , ackTimer(new QTimer(this))
    , discoveryTimer(new QTimer(this))
    , serial(std::move(serialPort))
    , port(record)
    , clock(LineClock::system())
    , assembler(makeAssembler())
{
    // Everything the worker sends across threads in a queued signal.
    qRegisterMetaType<std::shared_ptr<QByteArray>>();
    qRegisterMetaType<ArtRdmDevice*>();
    qRegisterMetaType<I_ArtNetDevice*>();
    qRegisterMetaType<USBDevice*>();

    ackTimer->setSingleShot(true);
    connect(discoveryTimer, &QTimer::timeout, this, &USBWorker::StartDiscovery);
    connect(rdmTimer, &QTimer::timeout, this, &USBWorker::ProcessRDMQueue);
    connect(this, &USBWorker::ReadyRead, this, &USBWorker::ProcessRead, Qt::DirectConnection);
    connect(ackTimer, &QTimer::timeout, this, &USBWorker::AckTimerFunction);
    connect(dmxTimer, &QTimer::timeout, this, &USBWorker::SendDMX);
    if (device) {
        connect(device, &USBDevice::ForceUSBDiscovery, this, &USBWorker::StartDiscovery);
        connect(device, &USBDevice::StartDMXOutput, this, &USBWorker::StartDMXOutput);
        connect(device, &USBDevice::StopDMXOutput, this, &USBWorker::StopDMXOutput);
    }
}

USBWorker::~USBWorker()
{
    // StopWorker has already done this when the thread ran and finished.
    if (!stopped)
        OfflineDevices();
    if (serial && serial->IsOpen())
        serial->CloseSerial();
}

void USBWorker::SetLineClock(LineClock* lineClock)
{
    clock = lineClock ? lineClock : LineClock::system();
    assembler = makeAssembler();
}

std::unique_ptr<RDMCore::ReplyAssembler> USBWorker::makeAssembler() const
{
    // The line carries one transaction at a time: any other reply of the
    // responder ends an ACK_OVERFLOW answer.
    RDMCore::ReplyAssembler::Limits limits;
    limits.endTransferOnOtherReply = true;
    return std::make_unique<RDMCore::ReplyAssembler>("USB", *clock, limits);
}

ArtNet::I_ArtNet* USBWorker::engine() const
{
    return usbArtNet ? usbArtNet->engine : nullptr;
}

void USBWorker::SetUSBArtNet(I_ArtNetDevice* node)
{
    // The engine's GET_SIGNAL and SET_SIGNAL reach the node object on the
    // GUI thread; it forwards only its own responders' requests, and only
    // while this worker runs (USBArtNetDevice). Connected here, every
    // worker got every request as a queued call, and one whose thread did
    // not run kept them all until it started.
    usbArtNet = node;
}

bool USBWorker::OpenDevice()
{
    LOG_DEBUG("USB", "Opened device {0}", port.serialNumber);
    return serial && serial->OpenSerial();
}

void USBWorker::CloseDevice()
{
    LOG_DEBUG("USB", "Closed device {0}", port.serialNumber);
    if (serial)
        serial->CloseSerial();
}

bool USBWorker::waitStarted(int timeoutMs)
{
    return m_started.tryAcquire(1, timeoutMs);
}

void USBWorker::forgetStarted()
{
    while (m_started.tryAcquire(1)) { }
}

bool USBWorker::timersRunning() const
{
    return rdmTimer->isActive() || discoveryTimer->isActive() || ackTimer->isActive() || dmxTimer->isActive();
}

bool USBWorker::dmxRunning() const
{
    return dmxTimer->isActive();
}

// ---------------------------------------------------------------- frames

QByteArray USBWorker::RDMPacketCreator(const QByteArray& destUID, quint8 commandClass, quint16 pid,
    const QByteArray& data, quint8 transactionNumber) const
{
    const auto destination = RDMCore::Uid::fromBytes(destUID.left(F::kUIDSize));
    if (!destination)
        return QByteArray();
    return F::frame(RDMCore::encodeRequest({ *destination, commandClass, pid, data, transactionNumber }));
}

void USBWorker::CreatePacket(RDMPacketType type, const QByteArray& uid)
{
    if (type != DiscMute && type != DiscUnMute)
        return;
    const quint16 pid = type == DiscMute ? E120::DISC_MUTE : E120::DISC_UN_MUTE;
    const QByteArray frame = RDMPacketCreator(uid, E120::DISCOVERY_COMMAND, pid, QByteArray(), 0);
    if (frame.isEmpty())
        return;
    // Un-mute goes to all devices: nobody answers a broadcast.
    queue.append({ frame, type == DiscMute, true, -1, {} });
}

void USBWorker::CreatePacket(RDMPacketType type, const QByteArray& uid, quint16 pid, const QByteArray& data,
    quint8 transactionNumber, int sendID, bool front)
{
    RDMQueuedPacket entry;
    const auto asRequest = [&](quint8 commandClass) {
        const auto responder = RDMCore::Uid::fromBytes(uid.left(F::kUIDSize));
        return RDMCore::SentRequest { responder.value_or(RDMCore::Uid()), commandClass, pid, data, transactionNumber };
    };
    switch (type) {
    case Get:
        entry = { RDMPacketCreator(uid, E120::GET_COMMAND, pid, data, transactionNumber), true, false, sendID,
            asRequest(E120::GET_COMMAND) };
        break;
    case Set:
        entry = { RDMPacketCreator(uid, E120::SET_COMMAND, pid, data, transactionNumber), true, false, sendID,
            asRequest(E120::SET_COMMAND) };
        front = false;
        break;
    case DiscUniqueBranch:
        entry = { RDMPacketCreator(uid, E120::DISCOVERY_COMMAND, E120::DISC_UNIQUE_BRANCH, data, 0), true, true, -1, {} };
        break;
    default:
        return;
    }
    if (entry.packet.isEmpty()) {
        LOG_ERROR("USB", "RDM frame for PID 0x{0:04X} not queued: {1} bytes of parameter data cannot be framed", pid,
            data.size());
        return;
    }
    if (front)
        queue.prepend(entry);
    else
        queue.append(entry);
}

QByteArray USBWorker::CopyBranch(const RDMBranch& branch)
{
    return F::branchData(branch.lower, branch.upper);
}

bool USBWorker::VerifyRDMPacket(QByteArray& data)
{
    return F::verifyDiscoveryReply(data);
}

// ---------------------------------------------------------------- lifecycle

void USBWorker::StartWorker()
{
    discovery.abandonPass();
    queue.clear();
    assembler = makeAssembler();
    lastAsked = RDMCore::Uid();
    failed = false;
    stopped = false;
    m_run = m_runTicket.load();
    if (usbArtNet) {
        ResponderLocker lock;
        usbArtNet->address = QHostAddress(QHostAddress::LocalHost);
    }
    // The port is opened here, on the thread that will use it: Qt's port
    // object must not be opened on one thread and driven from another.
    const bool open = IsOpen() || OpenDevice();
    m_startedOpen = open;
    if (!open) {
        LOG_ERROR("USB", "Interface {0} not started: its port could not be opened", port.serialNumber);
    } else if (workType != kDmxOnly) {
        rdmTimer->start(kRdmIntervalMs);
        discoveryTimer->start(kFirstDiscoveryMs);
        setLineRunning(true);
    }
    m_started.release();
    emit StartResult(open);
}

void USBWorker::StopWorker()
{
    haltLine();
    // Nothing waits for a line that no longer runs; the request queue
    // gives up requests that never left.
    queue.clear();
    assembler = makeAssembler();
    stopped = true;
}

void USBWorker::ThreadFinished()
{
    StopWorker();
    CloseDevice();
    m_finishedRuns.fetch_add(1, std::memory_order_release);
}

void USBWorker::setLineRunning(bool running)
{
    if (auto* node = qobject_cast<USBArtNetDevice*>(usbArtNet))
        node->setLineRunning(running);
}

void USBWorker::OfflineDevices()
{
    if (!usbArtNet)
        return;
    QVector<ArtRdmDevice*> responders;
    {
        ResponderLocker lock;
        responders = usbArtNet->responders;
        for (ArtRdmDevice* responder : qAsConst(responders))
            responder->online = false;
    }
    if (ArtNet::I_ArtNet* artNet = engine()) {
        for (ArtRdmDevice* responder : qAsConst(responders))
            emit artNet->ArtRDMDeviceOffline(responder, usbArtNet);
    }
}

void USBWorker::lineFailed(const char* what)
{
    if (failed)
        return;
    failed = true;
    LOG_ERROR("USB", "Interface {0} lost: {1} could not be written", port.serialNumber, what);
    haltLine();
    emit DestroyDevice(device);
}

void USBWorker::haltLine()
{
    rdmTimer->stop();
    ackTimer->stop();
    discoveryTimer->stop();
    dmxTimer->stop();
    setLineRunning(false);
    OfflineDevices();
}

// ---------------------------------------------------------------- DMX output

void USBWorker::StartDMXOutput()
{
    if (workType == kDmxAndRdm || workType == kDmxOnly)
        dmxTimer->start(kDmxIntervalMs);
}

void USBWorker::StopDMXOutput()
{
    dmxTimer->stop();
}

void USBWorker::SendDMX()
{
    if (failed)
        return;
    const QByteArray frame = QByteArray(1, '\0') + dmxLevelsForOutput(); // start code 0, 512 levels
    LOG_DEBUG("USB", "Writing dmx data");
    // A break at 20833 baud: one 0x00 keeps the line low for 432 us. Only
    // the writes tell whether the adapter is still there; a rate it refuses
    // shows in the line, not here.
    serial->SetBaudRate(kDmxBreakBaud);
    bool ok = writeAll(QByteArray(1, '\0'));
    clock->sleepMs(kDmxGapMs);
    serial->SetBaudRate(kLineBaud);
    ok = writeAll(frame) && ok;
    clock->sleepMs(kDmxGapMs);
    // An adapter that takes no DMX frame is as gone as one that takes no RDM frame.
    if (!ok)
        lineFailed("a DMX frame");
}

// ---------------------------------------------------------------- RDM transport

bool USBWorker::SendRDM(const QByteArray& frame)
{
    // Each gap counts from the end of its write, in microseconds, so that
    // neither comes out shorter than the full two milliseconds.
    const auto waitGap = [this] {
        const qint64 from = clock->nowUs();
        while (clock->nowUs() - from < kRdmGapMs * 1000)
            clock->sleepMs(1);
    };
    serial->SetBaudRate(kRdmBreakBaud);
    writeAll(QByteArray(1, '\0'));
    waitGap();
    serial->SetBaudRate(kLineBaud);
    const bool ok = writeAll(frame);
    waitGap();
    return ok;
}

bool USBWorker::writeAll(const QByteArray& bytes)
{
    // Every step of the line's timing (a break's length, the marks, the
    // next baud rate) counts from the moment the bytes have left the line,
    // not from when the driver took them.
    const bool written = serial->Write(bytes);
    return serial->Drain() && written;
}

void USBWorker::GET_RDM(ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID, const QByteArray& data,
    quint16 transID, int sendID)
{
    queueRequest(Get, rdmDevice, destUID, paramID, data, transID, sendID);
}

void USBWorker::SET_RDM(ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID, const QByteArray& data,
    quint16 transID, int sendID)
{
    queueRequest(Set, rdmDevice, destUID, paramID, data, transID, sendID);
}

void USBWorker::queueRequest(RDMPacketType type, ArtRdmDevice* rdmDevice, const QByteArray& destUID, quint16 paramID,
    const QByteArray& data, quint16 transID, int sendID)
{
    if (!usbArtNet)
        return;
    {
        ResponderLocker lock;
        if (!usbArtNet->responders.contains(rdmDevice))
            return; // a responder of another interface: every worker hears every request
    }
    if (data.size() > E120::MAX_PDL || destUID.size() < F::kUIDSize) {
        // Never on the line; announced as gone so the request's time-out
        // runs instead of the queue waiting for a frame that never leaves.
        LOG_ERROR("USB", "RDM request refused: PID 0x{0:04X} with {1} bytes of parameter data (at most {2} fit one frame)",
            paramID, data.size(), E120::MAX_PDL);
        if (ArtNet::I_ArtNet* artNet = engine())
            emit artNet->SentPacket(sendID);
        return;
    }
    CreatePacket(type, destUID, paramID, data, static_cast<quint8>(transID & 0xFF), sendID, false);
}

void USBWorker::acceptRequest(quint64 run, int type, ArtRdmDevice* rdmDevice, const QByteArray& destUID,
    quint16 paramID, const QByteArray& data, quint16 transID, int sendID)
{
    // Left over from an earlier run, or the line is down: never sent. The
    // request queue gives up a request that never leaves.
    if (run != m_run || stopped || failed || !carriesRdm() || (type != Get && type != Set))
        return;
    queueRequest(static_cast<RDMPacketType>(type), rdmDevice, destUID, paramID, data, transID, sendID);
}

void USBWorker::acceptCancel(quint64 run, int sendID)
{
    if (run == m_run && !stopped)
        CancelPacket(sendID);
}

void USBWorker::CancelPacket(int sendID)
{
    if (sendID < 0)
        return;
    for (int i = 0; i < queue.size(); ++i) {
        if (!queue.at(i).isDiscoveryPacket && queue.at(i).sendID == sendID) {
            queue.removeAt(i);
            return;
        }
    }
}

void USBWorker::ProcessRDMQueue()
{
    if (queue.isEmpty() || failed)
        return;
    const RDMQueuedPacket entry = queue.first();
    LOG_DEBUG("USB", "Sending packet {0}", entry.packet.size());
    if (ArtNet::I_ArtNet* artNet = engine())
        emit artNet->SentPacket(entry.sendID);

    if (!entry.isDiscoveryPacket) {
        // Only the responder asked now can answer this transaction, and its
        // answer is awaited from now.
        lastAsked = entry.request.responder;
        assembler->requestLeft(entry.request);
    }

    if (!SendRDM(entry.packet)) {
        lineFailed("an RDM frame");
        return; // the entry stays queued and is never sent
    }
    queue.removeFirst();
    if (!entry.expectsReply)
        return;
    LOG_DEBUG("USB", "Reading packet {0}", entry.packet.size());
    auto data = std::make_shared<QByteArray>();
    serial->Read(*data);
    emit ReadyRead(data, entry.isDiscoveryPacket);
}

void USBWorker::ProcessRead(std::shared_ptr<QByteArray> data, bool isDiscoveryPacket)
{
    const QByteArray bytes = data ? *data : QByteArray();
    LOG_DEBUG("USB", "Packet size: {0}", bytes.size());
    if (isDiscoveryPacket)
        processDiscoveryReply(bytes);
    else
        processResponse(bytes);
}

} // namespace Ostrel::USB
