// One step of the DMX generator (updateFunction): 512 levels over the full
// range, handed to the cells, the USB buffer and both streams. The streams
// are recording fakes, so the step's own work is measured, not the sending.
#include "GeneratorEngines.h"

#include "Log/Log.h"
#include "UI/DMXGenerator/DMXGeneratorWindow.h"
#include "UI/DMXGenerator/DMXGeneratorWindowForm.h"
#include "bench_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <memory>

using Ostrel::UI::DMXGeneratorWindow;

namespace {

// Effect tab, chase fill; speeds 400 so the levels change every step.
void runStep(benchmark::State& state, int effect, bool fill, bool cells)
{
    Ostrel::Test::RecordingArtNet artNet;
    Ostrel::Test::RecordingSacn sacn;
    auto gen = std::make_unique<DMXGeneratorWindow>(&artNet, &sacn, nullptr);
    gen->stepTimer()->stop();
    if (cells)
        gen->show();
    gen->form()->tabWidget->setCurrentIndex(effect);
    gen->form()->manualValueSlider->setValue(200);
    gen->form()->chaseFillCheckbox->setChecked(fill);
    for (auto _ : state) {
        gen->updateFunction();
        benchmark::DoNotOptimize(gen->levels().constData());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}

void BM_GeneratorStep_Manual(benchmark::State& s) { runStep(s, 0, false, true); }
void BM_GeneratorStep_Sine(benchmark::State& s) { runStep(s, 1, false, true); }
void BM_GeneratorStep_ChaseFill(benchmark::State& s) { runStep(s, 2, true, true); }
void BM_GeneratorStep_Chase(benchmark::State& s) { runStep(s, 2, false, true); }
// The window never shown: the levels and the hand-over alone.
void BM_GeneratorStep_SineNoCells(benchmark::State& s) { runStep(s, 1, false, false); }

BENCHMARK(BM_GeneratorStep_Manual);
BENCHMARK(BM_GeneratorStep_Sine);
BENCHMARK(BM_GeneratorStep_ChaseFill);
BENCHMARK(BM_GeneratorStep_Chase);
BENCHMARK(BM_GeneratorStep_SineNoCells);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Ostrel::Log::init(false);
    spdlog::set_level(spdlog::level::off);
    return BenchMain::runBenchmarks(argc, argv);
}
