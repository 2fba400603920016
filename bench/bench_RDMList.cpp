// The RDM device list with 500 responders behind a stand-in engine (no
// socket): adding their rows as the processor announces them, and one
// refresh of every row (address and footprint, manufacturer, model, label
// and the personality combo), as a poll round and a model sweep cause it.
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "Log/Log.h"
#include "ProgramHost.h"
#include "RDM/RDMProcessor.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMList.h"
#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Ostrel;

namespace {

constexpr int kResponders = 500;
const RDM::RDMProcessorTimings kQuiet { 3600000, 3600000, 3600000 };

QByteArray uidOf(int i) { return QByteArray::fromHex("7a70") + QByteArray::fromHex(QByteArray::number(0x10000000 + i, 16)); }

struct Rig {
    Test::FakeArtNet engine;
    UI::UIModularList devices;
    UI::UIModularList panel;
    std::unique_ptr<UI::RDMList> list;
    QVector<ArtNet::ArtRdmDevice*> responders;

    Rig()
    {
        Ostrel::Test::useProgramHost(devices);
        Ostrel::Test::useProgramHost(panel);
        list = std::make_unique<UI::RDMList>(&devices, &panel, nullptr, &engine, kQuiet);
    }
    void announceAll()
    {
        for (int i = 0; i < kResponders; ++i)
            responders << engine.announce(uidOf(i));
    }
};

void BM_AddResponders(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        state.ResumeTiming();
        rig->announceAll();
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kResponders);
}
BENCHMARK(BM_AddResponders)->Unit(benchmark::kMillisecond);

void BM_RefreshAllRows(benchmark::State& state)
{
    Rig rig;
    rig.announceAll();
    RDM::RDMProcessor::RDMDeviceModel model;
    model.manufacturerLabel = QStringLiteral("Open Lighting");
    model.modelDescription = QStringLiteral("Dummy Moving Light");
    model.personalityCount = 4;
    for (int p = 1; p <= 4; ++p)
        model.personalities.insert(p, { QStringLiteral("Personality %1").arg(p), quint16(4 * p) });
    for (int i = 0; i < kResponders; ++i) {
        Config::DynamicConfig* record = rig.responders.at(i)->properties;
        const int start = 1 + (i * 16) % 512;
        record->getField(QStringLiteral("DMX Start Address"))->setData(QByteArray(1, char(start & 0xFF)) + char(start >> 8));
        record->getField(QStringLiteral("DMX Footprint"))->setData(QByteArray("\x10\x00", 2));
        record->getField(QStringLiteral("DMX Personality"))->setData(QByteArray(1, char(1 + i % 4)));
        record->getField(QStringLiteral("Device Label"))->setData(QByteArray("Spot ") + QByteArray::number(i));
    }
    const int pids[] = { 0x0060, 0x0081, 0x0080, 0x0082, 0x00E1 };
    for (auto _ : state) {
        for (ArtNet::ArtRdmDevice* device : qAsConst(rig.responders)) {
            for (int pid : pids)
                rig.list->UpdateRDMDevice(device, model, pid);
        }
    }
    state.SetItemsProcessed(state.iterations() * kResponders);
}
BENCHMARK(BM_RefreshAllRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The processor greets every responder with an info line; the list is
    // what is measured.
    return BenchApp::run(argc, argv, [] { Log::getLogger("RDM")->set_level(spdlog::level::warn); });
}
