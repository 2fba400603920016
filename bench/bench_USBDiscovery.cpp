// What one full RDM discovery pass costs on a USB-serial line: for 1, 8, 32
// and 512 responders with adjacent and with random UIDs, the
// DISC_UNIQUE_BRANCH, DISC_MUTE and total transactions of the pass and the
// line time they take (break, gaps, frame, the quiet gap that ends each
// read), beside the lower bound for the same set: one DISC_UNIQUE_BRANCH
// per range that must be split to separate the responders ("split"), one
// clean answer per responder and one final silent question ("bound_DUB"),
// and one DISC_MUTE per responder ("bound_mute").
//
// Runs on a simulated line with a simulated clock: no port, no socket.
#include "UsbRig.h"
#include "bench_main.h"

#include "Log/Log.h"
#include "USB/RdmFrame.h"

#include <QCoreApplication>

#include <algorithm>
#include <random>

namespace {

QVector<quint64> population(int n, bool random)
{
    QVector<quint64> uids;
    std::mt19937_64 rng(0x0572E1 + quint64(n));
    QSet<quint64> seen;
    while (uids.size() < n) {
        const quint64 uid = random ? rng() % 0xFFFFFFFFFFFFULL : 0x7A7000000001ULL + quint64(uids.size());
        if (!seen.contains(uid)) {
            seen.insert(uid);
            uids.append(uid);
        }
    }
    return uids;
}

// Ranges of the halving search that hold two or more of the UIDs: each
// must be asked once and split; every other range asked holds one or none.
int rangesToSplit(QVector<quint64> uids, quint64 lower, quint64 upper)
{
    if (uids.size() < 2 || lower >= upper)
        return 0;
    const quint64 mid = lower + (upper - lower) / 2;
    QVector<quint64> low, high;
    for (quint64 u : uids)
        (u <= mid ? low : high).append(u);
    return 1 + rangesToSplit(low, lower, mid) + rangesToSplit(high, mid + 1, upper);
}

void BM_DiscoveryPass(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool random = state.range(1) != 0;
    const QVector<quint64> uids = population(n, random);
    int dubs = 0, mutes = 0, total = 0;
    qint64 lineUs = 0;
    for (auto _ : state) {
        Ostrel::Test::UsbRig rig;
        for (quint64 uid : uids)
            rig.bus.add(uid);
        const qint64 start = rig.clock.nowUs();
        total = rig.discover();
        lineUs = rig.clock.nowUs() - start;
        dubs = rig.bus.dubCount;
        mutes = rig.bus.muteCount;
        if (total < 0 || rig.foundUIDs().size() != n)
            state.SkipWithError("discovery did not find the set");
    }
    const int splits = rangesToSplit(uids, 0, Ostrel::USB::RdmFrame::kMaxUID);
    const int boundDubs = splits + n + 1;
    state.counters["DUB"] = dubs;
    state.counters["mute"] = mutes;
    state.counters["total"] = total;
    state.counters["line_s"] = double(lineUs) / 1e6;
    state.counters["split"] = splits;
    state.counters["bound_DUB"] = boundDubs;
    state.counters["bound_mute"] = n;
    state.SetLabel(random ? "random UIDs" : "adjacent UIDs");
}
BENCHMARK(BM_DiscoveryPass)
    ->ArgsProduct({ { 1, 8, 32, 512 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the worker's timers need an event dispatcher
    Ostrel::Log::init(false);
    // The discovery's own log lines would swamp the figures.
    Ostrel::Log::getLogger("USB")->set_level(spdlog::level::off);
    return BenchMain::runBenchmarks(argc, argv);
}
