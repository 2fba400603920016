// sACN data packets per second through the receive path: the decoder alone,
// and the engine's receive slot up to its sACNDmxData signal.
//
// The engine binds port 5568 when it is built. So that nothing ever opens a
// socket on this computer's real network, the benchmark first moves itself
// into a private, empty network namespace; where that is not allowed only the
// decoder is measured.
#include "bench_isolated.h"
#include "sACN/sACN.h"
#include "sACN/sACNDataPacket.h"

#include <benchmark/benchmark.h>

#include <QNetworkDatagram>
#include <QUuid>

namespace {

QByteArray samplePacket()
{
    QByteArray levels(512, '\0');
    for (int i = 0; i < levels.size(); ++i)
        levels[i] = char(i * 7);
    return Ostrel::sACN::sACNDataPacket::build(
        QUuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")), 42, 1, levels);
}

void BM_sACNDecode(benchmark::State& state)
{
    const QByteArray packet = samplePacket();
    for (auto _ : state) {
        auto decoded = Ostrel::sACN::sACNDataPacket::parse(packet);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("packets");
}
BENCHMARK(BM_sACNDecode);

void BM_sACNReceivePath(benchmark::State& state)
{
    if (!BenchIsolated::engineAllowed(state))
        return;
    auto* engine = Ostrel::sACN::sACN::getInstance();
    quint64 received = 0;
    auto connection = QObject::connect(engine, &Ostrel::sACN::I_sACN::sACNDmxData,
        [&received](QByteArray dmx, quint16, QByteArray, QByteArray, uchar, uchar, QHostAddress) {
            received += quint64(dmx.size());
        });

    QNetworkDatagram datagram(samplePacket());
    datagram.setSender(QHostAddress(QStringLiteral("10.77.0.2")), 5568);
    datagram.setDestination(QHostAddress(QStringLiteral("239.255.0.1")), 5568);
    for (auto _ : state)
        engine->sacn_receive_packet(datagram);
    QObject::disconnect(connection);
    if (received != quint64(state.iterations()) * 513)
        state.SkipWithError("not every packet reached sACNDmxData");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("packets");
}
BENCHMARK(BM_sACNReceivePath);

} // namespace

int main(int argc, char** argv) { return BenchIsolated::run(argc, argv); }
