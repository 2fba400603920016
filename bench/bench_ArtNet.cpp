// ArtDmx datagrams per second through the Art-Net engine's receive path,
// from the receive slot (filters, header test, parse) up to the ArtDmxData
// signal: one universe, and 512 universes in turn as a busy show network
// delivers them. The packet decoder alone is measured beside it.
//
// The engine binds port 6454 when it is built. So that nothing ever opens a
// socket on this computer's real network, the benchmark first moves itself
// into a private, empty network namespace; where that is not allowed only the
// decoder is measured.
#include "ArtNet/ArtNetPacket.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "bench_isolated.h"

#include <benchmark/benchmark.h>

#include <QNetworkDatagram>
#include <QVector>

#include <memory>

namespace {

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
    if (!BenchIsolated::engineAllowed(state))
        return;
    Ostrel::Test::StubCorvane corvane; // the node family's engine is not under measure
    auto engine = std::make_unique<Ostrel::Test::TestArtNet>(&corvane);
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

int main(int argc, char** argv) { return BenchIsolated::run(argc, argv); }
