/*
 * Builds an engine with simulated RDM responders behind it, over sockets, a fake transport or a
 * simulated USB line, and records what the engine and the request queue report. make picks the
 * subclass, whose constructor sets up the responders, then the engine, then calls attach for the
 * collectors and the optional queue. Tests drive a road through serve; serveUntil and both waits
 * are loops over it. Each subclass owns its engine, so its destructor calls detach while that
 * engine still lives.
 */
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
#include <QNetworkDatagram>
#include <QStringList>
#include <QTest>

namespace Ostrel::Test {

namespace P = RdmPids;

// ------------------------------------------------------------ ProcessorEvents

ProcessorEvents::ProcessorEvents(RDM::RDMProcessor* processor, std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
    using R = RDM::RDMProcessor;
    m_elapsed.start();
    // The fallback reads m_elapsed through `this`, so the timer is started first, and times count
    // from this constructor.
    if (!m_clock)
        m_clock = [this] { return m_elapsed.elapsed(); };
    // With `this` as the context object, Qt drops these connections when the collector is
    // destroyed, so the lambdas cannot write into a dead object.
    connect(processor, &R::UpdateDevice, this,
        [this](ArtNet::ArtRdmDevice* device, const R::RDMDeviceModel& model, int pid) {
            updates.append({ device, pid, model, nowMs() });
        });
    // GET and SET answers share one list, which keeps their arrival order; the fifth field, isGet,
    // tells them apart.
    connect(processor, &R::CustomMessageGetResponse, this, [this](int sendID, ushort pid, bool ack, const QByteArray& data) {
        answers.append({ sendID, pid, ack, data, true, nowMs() });
    });
    connect(processor, &R::CustomMessageSetResponse, this, [this](int sendID, ushort pid, bool ack, const QByteArray& data) {
        answers.append({ sendID, pid, ack, data, false, nowMs() });
    });
    connect(processor, &R::CustomMessageTimeout, this,
        [this](int sendID, ushort pid) { timeouts.append({ sendID, pid, nowMs() }); });
}

// The device is compared by address and not dereferenced. The result is a copy, which later
// signals do not change.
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
    // Updates are appended as they arrive, so the first match is also the earliest.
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

// Shared by every ArtNetRoad in the process: prepareNetwork fills both, releaseNetwork empties
// them.
std::unique_ptr<NetworkNamespace> g_bed;
std::unique_ptr<PeerSocket> g_peerSocket;

const QByteArray kNodeMac = QByteArray::fromHex("02000a4d5107");

// Runs the event loop for `ms` in slices of `sliceMs`, calling `between`
// after each.
void pump(int ms, int sliceMs, const std::function<void()>& between)
{
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < ms) {
        // The last slice is cut to what remains: 12 ms in slices of 5 waits about 5, 5 and 2.
        // `between` also runs after that last slice, but not at all when ms is 0.
        QTest::qWait(std::min<int>(sliceMs, ms - int(span.elapsed())));
        between();
    }
}

void listOn(ArtNetPeerNode& node, const QVector<SlowPeerRoad::Peer>& peers)
{
    for (const SlowPeerRoad::Peer& peer : peers) {
        // The function is copied into the handler, so the node does not depend on the caller's
        // vector of peers staying alive.
        const auto answer = peer.answer;
        node.addResponder(peer.uid, [answer](const QByteArray& message) { return answer(message, RdmMessage::Framing::ArtRdm); });
    }
}

// The Art-Net road: the node on a socket in the peer namespace, the
// engine on the process's sockets.
class ArtNetRoad final : public SlowPeerRoad {
public:
    ArtNetRoad(const QVector<Peer>& peers, const Options& options)
        : SlowPeerRoad(Kind::ArtNet, peers)
        , m_node(g_bed->link(0).peerAddress, kNodeMac)
    {
        listOn(m_node, peers);
        // What an earlier test's engine sent is not for this one.
        while (g_peerSocket->receive(0)) { }
        // Made after the socket is emptied, so whatever this engine sends from its first moment
        // stays there for the node to read in serve.
        m_engine = std::make_unique<TestArtNet>(&m_corvane, true);
        attach(m_engine.get(), options);
    }
    // The engine is a member of this class and is destroyed before the base class's members. The
    // queue and the collectors live in the base and refer to the engine, so they have to go here,
    // while it still exists.
    ~ArtNetRoad() override { detach(); }

    void serve(int ms) override { m_node.serve(*g_peerSocket, ms); }

private:
    // Members are destroyed in reverse order, so the engine goes before the stub it was given.
    StubCorvane m_corvane;
    ArtNetPeerNode m_node;
    std::unique_ptr<TestArtNet> m_engine;
};

// The same node without sockets: what the engine sends reaches the node
// through a fake transport, and the node's answers reach the engine's
// receive path as if from the node's address.
class ArtNetFakeRoad final : public SlowPeerRoad {
public:
    ArtNetFakeRoad(const QVector<Peer>& peers, const Options& options)
        : SlowPeerRoad(Kind::ArtNetFake, peers)
        , m_node(QHostAddress(QStringLiteral("10.77.0.2")), kNodeMac)
    {
        listOn(m_node, peers);
        m_engine = std::make_unique<TestArtNet>(&m_corvane, true, Time::Clock::steady(), m_transport);
        // Attached before the node announces itself, so the collectors and the queue are already
        // connected when the engine first learns of the responders.
        attach(m_engine.get(), options);
        // The node comes up: its poll reply and table, unasked.
        for (const QByteArray& datagram : m_node.announce())
            m_transport.deliver(datagram, m_node.address(), 6454);
    }
    ~ArtNetFakeRoad() override { detach(); }

    void serve(int ms) override
    {
        // Every 2 ms the engine's outgoing datagrams are taken and passed to the node, which may
        // return several answers to one of them; each is delivered at once, before the next
        // datagram is looked at.
        pump(ms, 2, [this] {
            for (const QNetworkDatagram& sent : m_transport.takeSent()) {
                for (const QByteArray& answer : m_node.receive(sent.data()))
                    m_transport.deliver(answer, m_node.address(), 6454);
            }
        });
    }

private:
    StubCorvane m_corvane;
    FakeTransport m_transport;
    ArtNetPeerNode m_node;
    std::unique_ptr<TestArtNet> m_engine;
};

// The USB road: an interface whose worker runs on its own thread over a
// simulated line; the engine sends into a fake transport.
class UsbRoad final : public SlowPeerRoad {
public:
    UsbRoad(const QVector<Peer>& peers, const Options& options)
        : SlowPeerRoad(Kind::Usb, peers)
        , m_bus(ArtNet::RMD_CONTROLLET_UD)
    {
        // The static initialiser runs installNodeFactory once per process, at the first UsbRoad;
        // the comma expression only gives it a value to store.
        static const bool installed = (USB::USBArtNetDevice::installNodeFactory(), true);
        Q_UNUSED(installed);
        for (const Peer& peer : peers) {
            const auto answer = peer.answer;
            m_bus.add(uidNumber(peer.uid));
            m_bus.answerRequests(
                uidNumber(peer.uid), [answer](const QByteArray& frame) { return answer(frame, RdmMessage::Framing::Serial); });
        }
        m_serial = std::make_shared<FakeSerialPort>(&m_bus, nullptr);
        m_engine = std::make_unique<TestArtNet>(&m_corvane, true, Time::Clock::steady(), m_transport);
        attach(m_engine.get(), options);
        m_settings = std::make_unique<USB::USBSettings>(m_engine.get());
        // The lambda holds its own shared pointer rather than `this`. It ignores the port it is
        // asked for and hands out the same fake port each time, so one road has one line.
        const auto serial = m_serial;
        m_settings->setSerialFactory([serial](const USB::SerialAPI::SerialPort&) { return serial; });
        USB::SerialAPI::SerialPort port;
        port.serialNumber = QStringLiteral("SLOW0001");
        port.description = QStringLiteral("Simulated DMX interface");
        m_entry = m_settings->CreateDevice(port);
        // A failed start only warns: the constructor completes and make still returns a road.
        if (!m_entry || !m_entry->dev->Start(USB::USBWorker::kRdmOnly))
            qWarning("The simulated USB interface did not start");
    }
    ~UsbRoad() override
    {
        // The worker's thread ends before the engine and the queue it
        // reports to.
        if (m_entry)
            m_settings->RemoveDevice(m_entry);
        // The settings object was built on the engine's pointer, so it goes while the engine is
        // alive.
        m_settings.reset();
        // processEvents leaves deferred deletions pending when called outside an event loop, so
        // they are flushed explicitly. Then events still queued are handled while the engine and
        // the queue exist to receive them; after detach it would be too late.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        detach();
    }

    void serve(int ms) override
    {
        // The responders answer on the simulated line, so the loop only has to run events.
        // Clearing the list keeps it from growing over a long test.
        pump(ms, 5, [this] { m_transport.sent.clear(); }); // polls and table requests to nobody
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
    // Usb leaves by the break, so the function ends in a return; without a default label a
    // compiler can warn when a new Kind is not handled.
    switch (kind) {
    case Kind::ArtNet:
        return QStringLiteral("Art-Net");
    case Kind::ArtNetFake:
        return QStringLiteral("ArtRdm");
    case Kind::Usb:
        break;
    }
    return QStringLiteral("USB");
}

SlowPeerRoad::Peer SlowPeerRoad::peerOf(SlowResponder* responder)
{
    // Only the pointer is captured: the responder must outlive the road made from this peer.
    return { responder->uid(),
        [responder](const QByteArray& request, RdmMessage::Framing framing) { return responder->answer(request, framing); } };
}

QByteArray SlowPeerRoad::rowName(Kind kind, const char* what)
{
    // For example, Kind::Usb with "late GET" gives "USB: late GET".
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
        // A missing socket has no error text of its own, so one is supplied. `error` may be null.
        if (error)
            *error = g_peerSocket ? g_peerSocket->errorString() : QStringLiteral("no peer socket");
        return false;
    }
    return true;
}

void SlowPeerRoad::releaseNetwork()
{
    // The socket was opened by the bed, so it is closed first.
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
    QVector<Peer> peers;
    for (SlowResponder* responder : responders)
        peers.append(peerOf(responder));
    // withQueue keeps its default, so a road made from slow responders has a request queue.
    Options options;
    options.timings = timings;
    // Null when the ArtNet road is asked for without a network bed, hence the check below.
    std::unique_ptr<SlowPeerRoad> road = make(kind, peers, options);
    // waitForGreetings walks this list. It stays empty on a road made from plain peers, where that
    // wait holds at once and waitForResponders is the one that looks at the peers.
    if (road)
        road->m_responders = responders;
    return road;
}

std::unique_ptr<SlowPeerRoad> SlowPeerRoad::make(Kind kind, const QVector<Peer>& peers, const Options& options)
{
    switch (kind) {
    case Kind::ArtNet:
        if (!g_bed)
            return nullptr;
        return std::make_unique<ArtNetRoad>(peers, options);
    case Kind::ArtNetFake:
        return std::make_unique<ArtNetFakeRoad>(peers, options);
    case Kind::Usb:
        break;
    }
    return std::make_unique<UsbRoad>(peers, options);
}

SlowPeerRoad::SlowPeerRoad(Kind kind, const QVector<Peer>& peers)
    : m_peers(peers)
    , m_kind(kind)
{
}

SlowPeerRoad::~SlowPeerRoad() = default;

void SlowPeerRoad::attach(ArtNet::I_ArtNet* engine, const Options& options)
{
    m_engine = engine;
    // Made before the queue, so the collector is there for whatever the engine emits while the
    // queue is being set up.
    m_engineEvents = std::make_unique<EngineEvents>(engine);
    // Without the queue m_processor and m_processorEvents stay null: processorEvents() must not be
    // called then, and the waits check m_processor first.
    if (!options.withQueue)
        return;
    m_processor = std::make_unique<RDM::RDMProcessor>(engine, options.timings);
    m_processorEvents = std::make_unique<ProcessorEvents>(m_processor.get());
}

void SlowPeerRoad::detach()
{
    // Reverse order of attach: each object goes before the one it listens to. The engine must
    // still be alive here. Resetting an empty pointer does nothing, so a road without a queue
    // takes the same path.
    m_processorEvents.reset();
    m_processor.reset();
    m_engineEvents.reset();
}

ArtNet::ArtRdmDevice* SlowPeerRoad::record(const QByteArray& uid) const
{
    // Held for the whole walk, since on the USB road a worker thread runs beside this one. It is
    // released on return, so the pointer handed back is used outside the lock.
    ArtNet::ResponderLocker lock;
    for (ArtNet::ArtRdmDevice* candidate : m_engine->GetRDMDevices()) {
        if (candidate->UID == uid)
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

int SlowPeerRoad::transactionOf(
    const SlowResponder& responder, quint8 commandClass, quint16 pid, const QByteArray& data, int from)
{
    // To find a repeat of a request, pass the number of messages heard so far as `from`: the
    // search then starts at the next one. With nothing heard since, the rest is empty and the
    // result is -1.
    for (const SlowResponder::Heard& h : responder.heard().mid(from)) {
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
    // `done` is asked before any serving, so a condition that already holds costs no time, and
    // again after each slice before the time is checked, so one met in the last slice counts. With
    // a timeout of 25 ms, slices start at about 0, 10 and 20, and failure is reported at about 30.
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
            for (const Peer& peer : qAsConst(m_peers)) {
                ArtNet::ArtRdmDevice* found = record(peer.uid);
                // The engine lists a responder before the queue need know it; a request made
                // through the queue needs both.
                if (!found || (m_processor && !m_processor->GetRDMDevice(found)))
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
                if (!found || (m_processor && !m_processor->GetRDMDevice(found)))
                    return false;
                const QVector<SlowResponder::Heard> heard = responder->heard();
                // Any request restarts the quiet time, follow-ups and repeats included. With the
                // last one heard at 5000, a check at 5300 still waits and one at 5400 passes.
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
