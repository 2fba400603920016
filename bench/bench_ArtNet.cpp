// ArtDmx datagrams per second through the Art-Net engine's receive path,
// from the receive slot (filters, header test, parse) up to the ArtDmxData
// signal: one universe, and 512 universes in turn as a busy show network
// delivers them. The packet decoder alone is measured beside it.
//
// The engine binds port 6454 when it is built. So that nothing ever opens a
// socket on this computer's real network, the benchmark first moves itself
// into a private, empty network namespace; where that is not allowed only the
// decoder is measured.
#include "ArtNet/ArtNet.h"
#include "ArtNet/ArtNetPacket.h"
#include "Config/I_DynamicConfig.h"
#include "Corvane/I_Corvane.h"
#include "Log/Log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTimer>
#include <QVector>

#include <memory>
#include <sched.h>

namespace {

bool g_isolated = false;

// The node family's engine is not under measure: an empty stand-in.
class NoNodes : public Ostrel::Corvane::I_Corvane {
public:
    QList<Ostrel::Corvane::I_CorvaneDevice*>& getDevices() override { return m_devices; }
    void setPollInterval(int) override { }
    void sendCorvaneConfig(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void sendIdentifyPacket(QByteArray) override { }
    void sendConfigPacket(QByteArray, quint16, quint16) override { }
    Ostrel::Corvane::I_CorvaneDevice* GetDeviceByIP(const QHostAddress&) override { return nullptr; }
    void NewVirtualDeviceAdded(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void cv_receive_packet(const QNetworkDatagram&) override { }
    void cvmcast_receive_packet(const QNetworkDatagram&) override { }
    void corvaneDevice_deviceOffline(Ostrel::Corvane::I_CorvaneDevice*) override { }
    void sendPollPacket() override { }

private:
    QList<Ostrel::Corvane::I_CorvaneDevice*> m_devices;
};

class Engine : public Ostrel::ArtNet::ArtNet {
public:
    explicit Engine(Ostrel::Corvane::I_Corvane* corvane)
        : ArtNet(corvane)
    {
        for (QTimer* timer : { &m_ackTimer, &m_timeToLiveTimer, &m_sendTimer, &m_todTimer, &m_pollTimer })
            timer->stop();
    }
    using ArtNet::art_receive_packet;
};

QVector<QNetworkDatagram> artDmxDatagrams(int universes)
{
    QByteArray levels(512, '\0');
    for (int i = 0; i < levels.size(); ++i)
        levels[i] = char(i * 7);
    QVector<QNetworkDatagram> out;
    for (int u = 0; u < universes; ++u) {
        QNetworkDatagram datagram(Ostrel::ArtNet::Packet::buildArtDmx(quint16(u), levels),
            QHostAddress(QStringLiteral("10.77.0.255")), 6454);
        datagram.setSender(QHostAddress(QStringLiteral("10.77.0.2")), 6454);
        out.append(datagram);
    }
    return out;
}

void BM_ArtDmxDecode(benchmark::State& state)
{
    const QByteArray packet = Ostrel::ArtNet::Packet::buildArtDmx(1, QByteArray(512, '\x40'));
    for (auto _ : state) {
        auto decoded = Ostrel::ArtNet::Packet::parseArtDmx(packet);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("packets");
}
BENCHMARK(BM_ArtDmxDecode);

// state.range(0): the number of universes the datagrams cycle through.
void BM_ArtDmxReceivePath(benchmark::State& state)
{
    if (!g_isolated) {
        state.SkipWithError("no private network namespace: the engine is not built");
        return;
    }
    NoNodes corvane;
    auto engine = std::make_unique<Engine>(&corvane);
    quint64 received = 0;
    QObject::connect(engine.get(), &Ostrel::ArtNet::I_ArtNet::ArtDmxData,
        [&received](QByteArray levels, quint16, QHostAddress, quint8) { received += quint64(levels.size()); });

    const QVector<QNetworkDatagram> datagrams = artDmxDatagrams(int(state.range(0)));
    int next = 0;
    for (auto _ : state) {
        engine->art_receive_packet(datagrams.at(next));
        if (++next == datagrams.size())
            next = 0;
    }
    if (received != quint64(state.iterations()) * 512)
        state.SkipWithError("not every datagram reached ArtDmxData");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("datagrams");
}
BENCHMARK(BM_ArtDmxReceivePath)->Arg(1)->Arg(512);

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: a new user namespace needs a single thread.
    g_isolated = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;

    QCoreApplication app(argc, argv);
    Ostrel::Log::init(false);
    Ostrel::Log::coreLogger->set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
