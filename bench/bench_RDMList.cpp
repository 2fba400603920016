// The RDM device list with 1,000 responders behind a stand-in engine (no
// socket), on screen beside its panel as the RDM tab shows them: adding their
// rows as the processor announces them, 200 per turn of the event loop as
// full table-of-devices datagrams bring them and, the worst case, one per
// turn, and one refresh of every
// row (address and footprint, manufacturer, model, label and the
// personality combo), as a poll round and a model sweep cause it. The CPU
// column is the GUI thread's time.
//
// bench/rdm_list_before_after.sh builds this same file against the list as
// it was before its rows were looked up by UID and laid out once per turn,
// and prints both side by side.
#include "Config/DynamicConfig.h"
#include "FakeArtNet.h"
#include "Log/Log.h"
#include "ProgramHost.h"
#include "RDM/RDMProcessor.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/RDMList/RDMList.h"
#include "bench_app.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

using namespace Ostrel;

namespace {

const RDM::RDMProcessorTimings kQuiet { 3600000, 3600000, 3600000 };

QByteArray uidOf(int i) { return QByteArray::fromHex("7a70") + QByteArray::fromHex(QByteArray::number(0x10000000 + i, 16)); }

struct Rig {
    Test::FakeArtNet engine;
    QWidget window;
    UI::UIModularList* devices;
    UI::UIModularList* panel;
    std::unique_ptr<UI::RDMList> list;
    QVector<ArtNet::ArtRdmDevice*> responders;

    Rig()
        : devices(new UI::UIModularList(&window))
        , panel(new UI::UIModularList(&window))
    {
        Ostrel::Test::useProgramHost(*devices);
        Ostrel::Test::useProgramHost(*panel);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(devices, 3);
        layout->addWidget(panel, 1);
        list = std::make_unique<UI::RDMList>(devices, panel, nullptr, &engine, kQuiet);
        window.resize(1600, 900);
        window.show();
        QCoreApplication::processEvents();
    }
    ~Rig() { list.reset(); }
    // `perTurn` responders per turn of the event loop: an ArtTodData
    // datagram lists up to 200 UIDs, a responder behind a USB interface or a
    // node that sends short tables comes alone.
    void announce(int count, int perTurn = 1)
    {
        for (int i = 0; i < count; ++i) {
            responders << engine.announce(uidOf(i));
            if ((i + 1) % perTurn == 0 || i + 1 == count)
                QCoreApplication::processEvents();
        }
    }
};

void BM_AddRespondersShown(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int perTurn = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        state.ResumeTiming();
        rig->announce(count, perTurn);
        state.PauseTiming();
        if (UI::RDMList::rdmDeviceRows.size() != count)
            state.SkipWithError("not every responder got a row");
        rig.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// Arguments: responders, responders per turn of the event loop.
BENCHMARK(BM_AddRespondersShown)
    ->Args({ 1000, 200 })
    ->Args({ 250, 1 })
    ->Args({ 1000, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RefreshAllRowsShown(benchmark::State& state)
{
    const int count = int(state.range(0));
    Rig rig;
    rig.announce(count, 200);
    RDM::RDMProcessor::RDMDeviceModel model;
    model.manufacturerLabel = QStringLiteral("Open Lighting");
    model.modelDescription = QStringLiteral("Dummy Moving Light");
    model.personalityCount = 4;
    for (int p = 1; p <= 4; ++p)
        model.personalities.insert(p, { QStringLiteral("Personality %1").arg(p), quint16(4 * p) });
    const int pids[] = { 0x0060, 0x0081, 0x0080, 0x0082, 0x00E1 };
    int round = 0;
    for (auto _ : state) {
        // Each round brings new values, as a change at the fixtures would:
        // the same values again change no cell at all.
        state.PauseTiming();
        ++round;
        for (int i = 0; i < count; ++i) {
            Config::DynamicConfig* record = rig.responders.at(i)->properties;
            const int start = 1 + (i * 16 + round) % 497;
            record->getField(QStringLiteral("DMX Start Address"))->setData(QByteArray(1, char(start & 0xFF)) + char(start >> 8));
            record->getField(QStringLiteral("DMX Footprint"))->setData(QByteArray("\x10\x00", 2));
            record->getField(QStringLiteral("DMX Personality"))->setData(QByteArray(1, char(1 + (i + round) % 4)));
            record->getField(QStringLiteral("Device Label"))->setData(QByteArray("Spot ") + QByteArray::number(i + round));
        }
        state.ResumeTiming();
        for (ArtNet::ArtRdmDevice* device : qAsConst(rig.responders)) {
            for (int pid : pids)
                rig.list->UpdateRDMDevice(device, model, pid);
        }
        // Whatever the changes leave for the event loop (a layout, a repaint).
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RefreshAllRowsShown)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The processor greets every responder with an info line; the list is
    // what is measured.
    return BenchApp::run(argc, argv, [] { Log::getLogger("RDM")->set_level(spdlog::level::warn); });
}
