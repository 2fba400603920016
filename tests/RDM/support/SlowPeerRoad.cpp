#include "SlowPeerRoad.h"

#include "ArtNet/ArtNetPacket.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "ArtNetPeerNode.h"
#include "FakeSerialPort.h"
#include "FakeTransport.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "RdmPids.h"
#include "SimulatedBus.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "USB/USBWorker.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

namespace Ostrel::Test {

namespace P = RdmPids;

// ------------------------------------------------------------ ProcessorEvents

ProcessorEvents::ProcessorEvents(RDM::RDMProcessor* processor)
{
    using R = RDM::RDMProcessor;
    clock.start();
    connect(processor, &R::UpdateDevice, this,
        [this](ArtNet::ArtRdmDevice* device, const R::RDMDeviceModel& model, int pid) {
            updates.append({ device, pid, model, clock.elapsed() });
        });
    connect(processor, &R::CustomMessageGetResponse, this, [this](int sendID, ushort pid, bool ack, const QByteArray& data) {
        answers.append({ sendID, pid, ack, data, true, clock.elapsed() });
    });
    connect(processor, &R::CustomMessageSetResponse, this, [this](int sendID, ushort pid, bool ack, const QByteArray& data) {
        answers.append({ sendID, pid, ack, data, false, clock.elapsed() });
    });
    connect(processor, &R::CustomMessageTimeout, this,
        [this](int sendID, ushort pid) { timeouts.append({ sendID, pid, clock.elapsed() }); });
}

QVector<ProcessorEvents::Update> ProcessorEvents::updatesOf(ArtNet::ArtRdmDevice* device, int pid) const
{
    QVector<Update> out;
    for (const Update& u : updates) {
        if (u.device == device && u.pid == pid)
            out.append(u);
    }
    return out;
}

qint64 ProcessorEvents::firstUpdate(ArtNet::ArtRdmDevice* device, int pid) const
{
    const QVector<Update> found = updatesOf(device, pid);
    return found.isEmpty() ? -1 : found.first().atMs;
}

qint64 ProcessorEvents::firstUpdateWhere(ArtNet::ArtRdmDevice* device, int pid,
    const std::function<bool(const RDM::RDMProcessor::RDMDeviceModel&)>& holds) const
{
    for (const Update& u : updates) {
        if (u.device == device && u.pid == pid && holds(u.model))
            return u.atMs;
    }
    return -1;
}

QVector<ProcessorEvents::Answer> ProcessorEvents::answersTo(int sendID) const
{
    QVector<Answer> out;
    for (const Answer& a : answers) {
        if (a.sendID == sendID)
            out.append(a);
    }
    return out;
}

QVector<ProcessorEvents::Timeout> ProcessorEvents::timeoutsOf(int sendID) const
{
    QVector<Timeout> out;
    for (const Timeout& t : timeouts) {
        if (t.sendID == sendID)
            out.append(t);
    }
    return out;
}

// ------------------------------------------------------------ SlowPeerRoad

namespace {

std::unique_ptr<NetworkNamespace> g_bed;
std::unique_ptr<PeerSocket> g_peerSocket;

const QByteArray kNodeMac = QByteArray::fromHex("02000a4d5107");

// The Art-Net road: the node on a socket in the peer namespace, the
// engine on the process's sockets.
class ArtNetRoad final : public SlowPeerRoad {
public:
    ArtNetRoad(const QVector<SlowResponder*>& responders, const RDM::RDMProcessor::Timings& timings)
        : SlowPeerRoad(Kind::ArtNet, responders)
        , m_node(g_bed->link(0).peerAddress, kNodeMac)
    {
        for (SlowResponder* responder : responders)
            m_node.addResponder(responder);
        // What an earlier test's engine sent is not for this one.
        while (g_peerSocket->receive(0)) { }
        m_engine = std::make_unique<TestArtNet>(&m_corvane, true);
        attach(m_engine.get(), timings);
    }
    ~ArtNetRoad() override { detach(); }

    void serve(int ms) override { m_node.serve(*g_peerSocket, ms); }

private:
    StubCorvane m_corvane;
    ArtNetPeerNode m_node;
    std::unique_ptr<TestArtNet> m_engine;
};

// The USB road: an interface whose worker runs on its own thread over a
// simulated line; the engine sends into a fake transport.
class UsbRoad final : public SlowPeerRoad {
public:
    UsbRoad(const QVector<SlowResponder*>& responders, const RDM::RDMProcessor::Timings& timings)
        : SlowPeerRoad(Kind::Usb, responders)
        , m_bus(ArtNet::RMD_CONTROLLET_UD)
    {
        static const bool installed = (USB::USBArtNetDevice::installNodeFactory(), true);
        Q_UNUSED(installed);
        for (SlowResponder* responder : responders) {
            m_bus.add(responder->uidValue());
            m_bus.answerRequests(responder->uidValue(),
                [responder](const QByteArray& frame) { return responder->answer(frame, RdmMessage::Framing::Serial); });
        }
        m_serial = std::make_shared<FakeSerialPort>(&m_bus, nullptr);
        m_engine = std::make_unique<TestArtNet>(&m_corvane, true, Time::Clock::steady(), m_transport);
        attach(m_engine.get(), timings);
        m_settings = std::make_unique<USB::USBSettings>(m_engine.get());
        const auto serial = m_serial;
        m_settings->setSerialFactory([serial](const USB::SerialAPI::SerialPort&) { return serial; });
        USB::SerialAPI::SerialPort port;
        port.serialNumber = QStringLiteral("SLOW0001");
        port.description = QStringLiteral("Simulated DMX interface");
        m_entry = m_settings->CreateDevice(port);
        if (!m_entry || !m_entry->dev->Start(USB::USBWorker::kRdmOnly))
            qWarning("The simulated USB interface did not start");
    }
    ~UsbRoad() override
    {
        // The worker's thread ends before the engine and the queue it
        // reports to.
        if (m_entry)
            m_settings->RemoveDevice(m_entry);
        m_settings.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        detach();
    }

    void serve(int ms) override
    {
        QElapsedTimer span;
        span.start();
        while (span.elapsed() < ms) {
            QTest::qWait(std::min<int>(5, ms - int(span.elapsed())));
            m_transport.sent.clear(); // polls and table requests to nobody
        }
    }

private:
    StubCorvane m_corvane;
    FakeTransport m_transport;
    SimulatedBus m_bus;
    std::shared_ptr<FakeSerialPort> m_serial;
    std::unique_ptr<TestArtNet> m_engine;
    std::unique_ptr<USB::USBSettings> m_settings;
    USB::USBArtDevice* m_entry = nullptr;
};

} // namespace

QString SlowPeerRoad::name(Kind kind)
{
    return kind == Kind::ArtNet ? QStringLiteral("Art-Net") : QStringLiteral("USB");
}

QByteArray SlowPeerRoad::rowName(Kind kind, const char* what)
{
    return (name(kind) + QStringLiteral(": ") + QLatin1String(what)).toUtf8();
}

bool SlowPeerRoad::prepareNetwork(QString* error)
{
    if (g_bed)
        return true;
    g_bed = std::make_unique<NetworkNamespace>();
    if (!g_bed->isValid()) {
        if (error)
            *error = g_bed->errorString();
        return false;
    }
    Network::InterfaceController::Init();
    g_peerSocket = g_bed->openPeerSocket(6454);
    if (!g_peerSocket || !g_peerSocket->isValid()) {
        if (error)
            *error = g_peerSocket ? g_peerSocket->errorString() : QStringLiteral("no peer socket");
        return false;
    }
    return true;
}

void SlowPeerRoad::releaseNetwork()
{
    g_peerSocket.reset();
    g_bed.reset();
}

RDM::RDMProcessor::Timings SlowPeerRoad::quietTimings()
{
    return { 100, 600000, 2000 };
}

std::unique_ptr<SlowPeerRoad> SlowPeerRoad::make(
    Kind kind, const QVector<SlowResponder*>& responders, const RDM::RDMProcessor::Timings& timings)
{
    if (kind == Kind::ArtNet) {
        if (!g_bed)
            return nullptr;
        return std::make_unique<ArtNetRoad>(responders, timings);
    }
    return std::make_unique<UsbRoad>(responders, timings);
}

SlowPeerRoad::SlowPeerRoad(Kind kind, const QVector<SlowResponder*>& responders)
    : m_responders(responders)
    , m_kind(kind)
{
}

SlowPeerRoad::~SlowPeerRoad() = default;

void SlowPeerRoad::attach(ArtNet::I_ArtNet* engine, const RDM::RDMProcessor::Timings& timings)
{
    m_engine = engine;
    m_engineEvents = std::make_unique<EngineEvents>(engine);
    m_processor = std::make_unique<RDM::RDMProcessor>(engine, timings);
    m_processorEvents = std::make_unique<ProcessorEvents>(m_processor.get());
}

void SlowPeerRoad::detach()
{
    m_processorEvents.reset();
    m_processor.reset();
    m_engineEvents.reset();
}

ArtNet::ArtRdmDevice* SlowPeerRoad::record(const SlowResponder& responder) const
{
    ArtNet::ResponderLocker lock;
    for (ArtNet::ArtRdmDevice* candidate : m_engine->GetRDMDevices()) {
        if (candidate->UID == responder.uid())
            return candidate;
    }
    return nullptr;
}

QVector<EngineEvents::Reply> SlowPeerRoad::repliesAbout(const SlowResponder& responder, quint16 pid) const
{
    // The signals carry the PID's two bytes exchanged.
    const quint16 carried = quint16((pid >> 8) | (pid << 8));
    ArtNet::ArtRdmDevice* device = record(responder);
    QVector<EngineEvents::Reply> out;
    for (const EngineEvents::Reply& reply : m_engineEvents->replies) {
        if (reply.device == device && reply.pid == carried)
            out.append(reply);
    }
    return out;
}

QString SlowPeerRoad::describe(const QVector<EngineEvents::Reply>& replies)
{
    QStringList out;
    for (const EngineEvents::Reply& r : replies) {
        out << QStringLiteral("[%1 ms: %2 PID 0x%3 tn %4 %5 %6]")
                   .arg(r.atMs)
                   .arg(r.isGet ? QStringLiteral("GET") : QStringLiteral("SET"))
                   .arg(quint16((r.pid >> 8) | (r.pid << 8)), 4, 16, QLatin1Char('0'))
                   .arg(r.transID)
                   .arg(r.ack ? QStringLiteral("ACK") : QStringLiteral("NACK"))
                   .arg(QString::fromLatin1(r.data.toHex()));
    }
    return out.isEmpty() ? QStringLiteral("none") : out.join(QLatin1Char(' '));
}

int SlowPeerRoad::transactionOf(const SlowResponder& responder, quint8 commandClass, quint16 pid, const QByteArray& data)
{
    for (const SlowResponder::Heard& h : responder.heard()) {
        if (h.commandClass == commandClass && h.pid == pid && h.data == data)
            return h.transaction;
    }
    return -1;
}

QString SlowPeerRoad::describeHeard(const SlowResponder& responder)
{
    QStringList out;
    for (const SlowResponder::Heard& h : responder.heard()) {
        out << QStringLiteral("[%1 %2 0x%3 tn %4 %5]")
                   .arg(h.atMs % 100000)
                   .arg(h.commandClass == E120::GET_COMMAND ? QStringLiteral("GET") : QStringLiteral("SET"))
                   .arg(h.pid, 4, 16, QLatin1Char('0'))
                   .arg(h.transaction)
                   .arg(QString::fromLatin1(h.data.toHex()));
    }
    return out.join(QLatin1Char(' '));
}

bool SlowPeerRoad::serveUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer span;
    span.start();
    while (!done()) {
        if (span.elapsed() >= timeoutMs)
            return false;
        serve(10);
    }
    return true;
}

bool SlowPeerRoad::waitForResponders(int timeoutMs)
{
    return serveUntil(
        [this] {
            for (SlowResponder* responder : qAsConst(m_responders)) {
                ArtNet::ArtRdmDevice* found = record(*responder);
                if (!found || !m_processor->GetRDMDevice(found))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

bool SlowPeerRoad::waitForGreetings(int timeoutMs)
{
    const qint64 quietMs = 400;
    return serveUntil(
        [&] {
            for (SlowResponder* responder : qAsConst(m_responders)) {
                ArtNet::ArtRdmDevice* found = record(*responder);
                if (!found || !m_processor->GetRDMDevice(found))
                    return false;
                const QVector<SlowResponder::Heard> heard = responder->heard();
                if (responder->count(E120::GET_COMMAND, P::DEVICE_INFO) == 0
                    || responder->count(E120::GET_COMMAND, P::DEVICE_LABEL) == 0
                    || responder->nowMs() - heard.last().atMs < quietMs)
                    return false;
            }
            return true;
        },
        timeoutMs);
}

} // namespace Ostrel::Test
