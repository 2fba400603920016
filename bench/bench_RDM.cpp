// The RDM processor with a thousand responders behind a stand-in engine (no
// socket): one 100 ms tick, one 8 s poll round, and DEVICE_INFO replies
// decoded per second. The goal for the tick is under 1 % of its period
// (1 ms).
#include "FakeArtNet.h"
#include "Log/Log.h"
#include "RDM/RDMProcessor.h"
#include "RDM/RDMProtocol.h"
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

namespace {

using Ostrel::RDM::RDMProcessor;
using Ostrel::Test::FakeArtNet;

constexpr int kResponders = 1000;

QByteArray uidOf(int i) { return QByteArray::fromHex("7a70") + QByteArray::fromHex(QByteArray::number(0x10000000 + i, 16)); }

// DEVICE_INFO of model `model`, one personality.
QByteArray deviceInfo(int model)
{
    QByteArray d = QByteArray::fromHex("0100" "0000" "0101" "00000001" "0004" "01" "01" "0001" "0000" "00");
    d[2] = char(model >> 8);
    d[3] = char(model & 0xFF);
    return d;
}

struct Rig {
    FakeArtNet engine;
    std::unique_ptr<RDMProcessor> rdm;
    QVector<Ostrel::ArtNet::ArtRdmDevice*> responders;

    // `models` distinct models among the responders; every greeting
    // answered and the model data in, so only polls come and go.
    explicit Rig(int models)
    {
        rdm = std::make_unique<RDMProcessor>(&engine, RDMProcessor::Timings { 3600000, 3600000, 3600000 });
        for (int i = 0; i < kResponders; ++i)
            responders << engine.announce(uidOf(i));
        answerAll(models);
        // Whatever follow-up is still pending gets its answer once.
        for (int round = 0; round < 3 && !engine.requests.isEmpty(); ++round)
            answerAll(models);
        engine.requests.clear();
    }
    void answerAll(int models)
    {
        const QVector<FakeArtNet::Request> pending = engine.requests;
        engine.requests.clear();
        for (const auto& r : pending) {
            engine.sent(r.sendID);
            const int index = responders.indexOf(r.device);
            QByteArray data;
            switch (r.pid) {
            case 0x0060: data = deviceInfo(index % models); break;
            case 0x0050: data = QByteArray::fromHex("008200e000f0"); break;
            case 0x0080: data = "Bench Model"; break;
            case 0x0081: data = "Bench Maker"; break;
            case 0x0082: data = "Bench Label"; break;
            case 0x00E1: data = QByteArray::fromHex("010004") + "Mode"; break;
            default: break;
            }
            engine.answer(r, data);
        }
    }
    void poll() { QMetaObject::invokeMethod(rdm.get(), "PollDevices", Qt::DirectConnection); }
    void tick() { QMetaObject::invokeMethod(rdm.get(), "ProcessTimeout", Qt::DirectConnection); }
};

// One tick with every responder's requests out and unanswered: each is
// counted down, and on every 20th tick all of them are sent again (the
// worst case: a thousand silent responders). state.range(0): requests
// pending per responder.
void BM_Tick(benchmark::State& state)
{
    Rig rig(10);
    const int perResponder = int(state.range(0));
    for (auto* device : rig.responders) {
        for (int i = 0; i < perResponder; ++i)
            rig.rdm->SendCustomGet(device, quint16(0x0400 + i), QByteArray());
    }
    for (const auto& r : rig.engine.requests)
        rig.engine.sent(r.sendID);
    rig.engine.requests.clear();
    // Custom requests time out on the 20th tick: send them again (untimed)
    // so every tick sees the same load.
    int ticks = 0;
    for (auto _ : state) {
        rig.tick();
        if (++ticks % RDMProcessor::kAnswerTicks == 0) {
            state.PauseTiming();
            for (auto* device : rig.responders) {
                for (int i = 0; i < perResponder; ++i)
                    rig.rdm->SendCustomGet(device, quint16(0x0400 + i), QByteArray());
            }
            for (const auto& r : rig.engine.requests)
                rig.engine.sent(r.sendID);
            rig.engine.requests.clear();
            state.ResumeTiming();
        }
    }
    state.SetLabel("ticks, 1000 responders");
}
BENCHMARK(BM_Tick)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// The regular re-send path: a thousand DEVICE_INFO polls out and never
// answered, ticked until every one has been sent again (20 ticks).
void BM_TickResend(benchmark::State& state)
{
    Rig rig(10);
    for (auto _ : state) {
        state.PauseTiming();
        rig.poll();
        for (const auto& r : rig.engine.requests)
            rig.engine.sent(r.sendID);
        rig.engine.requests.clear();
        state.ResumeTiming();
        for (int i = 0; i < RDMProcessor::kAnswerTicks; ++i)
            rig.tick();
        state.PauseTiming();
        for (const auto& r : rig.engine.requests)
            rig.engine.answer(r, QByteArray(), false); // out of the queue again
        rig.engine.requests.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RDMProcessor::kAnswerTicks);
    state.SetLabel("20 ticks incl. 1000 re-sends");
}
BENCHMARK(BM_TickResend)->Unit(benchmark::kMicrosecond);

// One poll round: a DEVICE_INFO GET queued and handed to the engine for
// every responder.
void BM_PollRound(benchmark::State& state)
{
    Rig rig(10);
    for (auto _ : state) {
        rig.poll();
        state.PauseTiming();
        for (const auto& r : rig.engine.requests)
            rig.engine.answer(r, QByteArray(), false); // out of the queue again
        rig.engine.requests.clear();
        state.ResumeTiming();
    }
    state.SetLabel("poll rounds, 1000 responders");
}
BENCHMARK(BM_PollRound)->Unit(benchmark::kMicrosecond);

// DEVICE_INFO answers matched, stored, decoded and announced, with their
// follow-up; state.range(0): models among the thousand responders.
void BM_DeviceInfoReplies(benchmark::State& state)
{
    Rig rig(int(state.range(0)));
    const QByteArray model0 = deviceInfo(0);
    for (auto _ : state) {
        state.PauseTiming();
        rig.poll();
        QVector<FakeArtNet::Request> polls = rig.engine.requests;
        rig.engine.requests.clear();
        for (const auto& r : polls)
            rig.engine.sent(r.sendID);
        state.ResumeTiming();
        for (const auto& r : polls)
            rig.engine.answer(r, deviceInfo(rig.responders.indexOf(r.device) % int(state.range(0))));
        state.PauseTiming();
        for (const auto& r : rig.engine.requests) // DEVICE_LABEL follow-ups
            rig.engine.answer(r, QByteArray(), false);
        rig.engine.requests.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kResponders);
    state.SetLabel("DEVICE_INFO replies");
}
BENCHMARK(BM_DeviceInfoReplies)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Ostrel::Log::init(false);
    Ostrel::RDM::RDMProtocol::Init();
    Ostrel::Log::getLogger("RDM")->set_level(spdlog::level::warn);
    return BenchMain::runBenchmarks(argc, argv);
}
