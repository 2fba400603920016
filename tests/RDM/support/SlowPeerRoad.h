#pragma once
// Slow responders reachable through one of the program's two RDM roads, with
// the Art-Net engine and the request queue running on their own timers as
// in the program, in real time:
//
// - ArtNet: the responders behind an Art-Net node of our own on a plain UDP
//   socket in the network test bed's peer namespace; the engine on the
//   process's real sockets (so only inside a private namespace: call
//   prepareNetwork() first, from initTestCase).
// - ArtNetFake: the same node, its datagrams carried to and from the
//   engine's receive path by a fake transport; no port, no namespace.
// - Usb: the responders on a simulated DMX line behind a USB interface
//   whose worker runs on its own thread; the engine opens no port.
//
// A responder is a SlowResponder, or any answer function (a test's own
// script of response bytes); the request queue may be left out, for tests
// of what the engine itself hands up.
//
// How a test uses it:
//
//   SlowResponder fixture(0x7A7000000101);
//   auto road = SlowPeerRoad::make(SlowPeerRoad::Kind::Usb, { &fixture });
//   QVERIFY(road->waitForGreetings(8000));      // found, greeted, quiet
//   fixture.answerLate(E120::GET_COMMAND, pid, 3);
//   const int id = road->processor()->SendCustomGet(road->record(fixture), pid, {});
//   QVERIFY(road->serveUntil([&] { return !road->processorEvents().answersTo(id).isEmpty(); }, 5000));
//
// Everything a test checks comes through the system's public surface: the
// engine's RDM signals (engineEvents), the request queue's signals
// (processorEvents) and what the responders heard.

#include "EngineEvents.h"
#include "RDM/RDMProcessor.h"
#include "SlowResponder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace Ostrel::ArtNet {
class ArtRdmDevice;
class I_ArtNet;
}

namespace Ostrel::Test {

// What the request queue reported, in order, each with when it arrived (ms
// since the collector was made, or on the clock a test hands it).
class ProcessorEvents : public QObject {
    Q_OBJECT
public:
    struct Update {
        ArtNet::ArtRdmDevice* device;
        int pid;
        RDM::RDMProcessor::RDMDeviceModel model;
        qint64 atMs;
    };
    struct Answer {
        int sendID;
        quint16 pid;
        bool ack;
        QByteArray data;
        bool isGet;
        qint64 atMs;
    };
    struct Timeout {
        int sendID;
        quint16 pid;
        qint64 atMs;
    };

    explicit ProcessorEvents(RDM::RDMProcessor* processor, std::function<qint64()> clock = {});

    // Updates of `device` about `pid`; the time of the first, or -1.
    QVector<Update> updatesOf(ArtNet::ArtRdmDevice* device, int pid) const;
    qint64 firstUpdate(ArtNet::ArtRdmDevice* device, int pid) const;
    // The first update of `device` about `pid` whose model passes `holds`
    // (the queue also tells the list of a model's fields it has not got
    // yet, e.g. an empty manufacturer label); -1 when none did.
    qint64 firstUpdateWhere(ArtNet::ArtRdmDevice* device, int pid,
        const std::function<bool(const RDM::RDMProcessor::RDMDeviceModel&)>& holds) const;
    // Custom answers and time-outs reported under `sendID`.
    QVector<Answer> answersTo(int sendID) const;
    QVector<Timeout> timeoutsOf(int sendID) const;
    qint64 nowMs() const { return m_clock(); }

    QVector<Update> updates;
    QVector<Answer> answers;
    QVector<Timeout> timeouts;

private:
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
};

class SlowPeerRoad {
public:
    enum class Kind { ArtNet, ArtNetFake, Usb };
    static QString name(Kind kind);
    // Both roads, for data-driven tests: one row per road and case, named
    // "<road>: <case>".
    static QVector<Kind> kinds() { return { Kind::ArtNet, Kind::Usb }; }

    // A responder as a road sees it: its UID, and its answer to one request
    // message in the road's framing (ArtRdm on Art-Net, Serial on USB).
    struct Peer {
        QByteArray uid;
        std::function<QByteArray(const QByteArray& request, RdmMessage::Framing framing)> answer;
    };
    static Peer peerOf(SlowResponder* responder);

    struct Options {
        RDM::RDMProcessor::Timings timings;
        bool withQueue = true; // the request queue, greeting every responder found
    };
    static QByteArray rowName(Kind kind, const char* what);

    // The test bed for the Art-Net road, made once per test program before
    // any engine or socket exists, and taken down at its end.
    static bool prepareNetwork(QString* error);
    static void releaseNetwork();

    // The program's 100 ms tick, but polls of every responder only every
    // ten minutes, so that a test sees nothing but its own requests after
    // the greeting.
    static RDM::RDMProcessor::Timings quietTimings();

    static std::unique_ptr<SlowPeerRoad> make(
        Kind kind, const QVector<SlowResponder*>& responders, const RDM::RDMProcessor::Timings& timings = quietTimings());
    static std::unique_ptr<SlowPeerRoad> make(Kind kind, const QVector<Peer>& peers, const Options& options);
    virtual ~SlowPeerRoad();
    SlowPeerRoad(const SlowPeerRoad&) = delete;
    SlowPeerRoad& operator=(const SlowPeerRoad&) = delete;

    Kind kind() const { return m_kind; }
    ArtNet::I_ArtNet* engine() const { return m_engine; }
    RDM::RDMProcessor* processor() const { return m_processor.get(); }
    const EngineEvents& engineEvents() const { return *m_engineEvents; }
    // Only with the request queue.
    const ProcessorEvents& processorEvents() const { return *m_processorEvents; }
    // The engine's record of a responder, or null while it is not listed.
    ArtNet::ArtRdmDevice* record(const SlowResponder& responder) const { return record(responder.uid()); }
    ArtNet::ArtRdmDevice* record(const QByteArray& uid) const;

    // The engine's RDM_REQUEST_REPLY signals about `responder` and `pid`
    // (host order), in arrival order; and all of them, for messages.
    QVector<EngineEvents::Reply> repliesAbout(const SlowResponder& responder, quint16 pid) const;
    static QString describe(const QVector<EngineEvents::Reply>& replies);
    // The transaction number of the first request `responder` heard with
    // this command class, PID and data, from its `from`-th on; -1 when it
    // heard none.
    static int transactionOf(
        const SlowResponder& responder, quint8 commandClass, quint16 pid, const QByteArray& data, int from = 0);
    // What `responder` heard, one line a request, for messages.
    static QString describeHeard(const SlowResponder& responder);

    // Runs the program's event loop, and the peer, for `ms`.
    virtual void serve(int ms) = 0;
    // Serves until `done` holds or `timeoutMs` has passed; whether it held.
    bool serveUntil(const std::function<bool()>& done, int timeoutMs);
    // Until the engine lists every responder (and the request queue knows
    // it, when there is one).
    bool waitForResponders(int timeoutMs);
    // Until every responder is known, was asked its DEVICE_INFO and
    // DEVICE_LABEL, and has heard nothing for 400 ms since: the greeting
    // with its follow-ups is over.
    bool waitForGreetings(int timeoutMs);

protected:
    SlowPeerRoad(Kind kind, const QVector<Peer>& peers);
    // Called by the subclass once its engine exists.
    void attach(ArtNet::I_ArtNet* engine, const Options& options);
    void detach();

    QVector<Peer> m_peers;
    QVector<SlowResponder*> m_responders; // those of m_peers that are slow responders

private:
    Kind m_kind;
    ArtNet::I_ArtNet* m_engine = nullptr;
    std::unique_ptr<RDM::RDMProcessor> m_processor;
    std::unique_ptr<EngineEvents> m_engineEvents;
    std::unique_ptr<ProcessorEvents> m_processorEvents;
};

} // namespace Ostrel::Test
