// What one full RDM discovery pass costs on a USB-serial line: for 1, 8, 32
// and 512 responders with adjacent and with random UIDs, the
// DISC_UNIQUE_BRANCH, DISC_MUTE and total transactions of the pass and the
// line time they take (break, gaps, frame, the quiet gap that ends each
// read), beside the lower bound for the same set: one DISC_UNIQUE_BRANCH
// per range that must be split to separate the responders ("split"), one
// clean answer per responder and one final silent question ("bound_DUB"),
// and one DISC_MUTE per responder ("bound_mute").
//
// Beside it, what RDM requests cost an interface that does not run: 200,000
// requests for a responder behind an interface that was never started, or
// was started and stopped, with a second idle interface beside it; the
// growth of the process's resident memory while they are handed over.
//
// Runs on a simulated line with a simulated clock: no port, no socket.
#include "UsbRig.h"
#include "bench_main.h"

#include "Log/Log.h"
#include "USB/RdmFrame.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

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

// Resident memory of the process, in KiB.
double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

void BM_RequestsToAnInterfaceThatDoesNotRun(benchmark::State& state)
{
    using namespace Ostrel;
    const bool wasStarted = state.range(0) != 0;
    constexpr int kRequests = 200000;
    double growthKiB = 0;
    for (auto _ : state) {
        Test::StubArtNetEngine engine;
        USB::USBSettings settings(&engine);
        settings.setSerialFactory(
            [](const USB::SerialAPI::SerialPort&) { return std::make_shared<Test::FakeSerialPort>(nullptr, nullptr); });
        USB::SerialAPI::SerialPort port;
        port.serialNumber = QStringLiteral("IDLE1");
        USB::USBArtDevice* owner = settings.CreateDevice(port);
        port.serialNumber = QStringLiteral("IDLE2");
        settings.CreateDevice(port);
        if (wasStarted) {
            owner->dev->Start(USB::USBWorker::kRdmOnly);
            owner->dev->StopAndWait();
        }
        const QByteArray uid = QByteArray::fromHex("7A7000000001");
        auto* responder = new ArtNet::ArtRdmDevice(uid);
        responder->owner = owner->artDev;
        owner->artDev->addToRdmList(responder);
        {
            ArtNet::ResponderLocker lock;
            engine.GetRDMDevices().append(responder);
        }
        const double before = residentKiB();
        for (int i = 0; i < kRequests; ++i)
            emit engine.GET_SIGNAL(responder, uid, 0x0060, QByteArray(), quint16(i & 0xFF), i);
        growthKiB = residentKiB() - before;
    }
    state.counters["requests"] = kRequests;
    state.counters["growth_MB"] = growthKiB / 1024.0;
    state.SetLabel(wasStarted ? "started, then stopped" : "never started");
}
BENCHMARK(BM_RequestsToAnInterfaceThatDoesNotRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the worker's timers need an event dispatcher
    Ostrel::Log::init(false);
    // The discovery's own log lines would swamp the figures.
    Ostrel::Log::getLogger("USB")->set_level(spdlog::level::off);
    return BenchMain::runBenchmarks(argc, argv);
}
