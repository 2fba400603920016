#pragma once
// main() for benchmarks that run the compiled-in scripts against real list
// widgets: an offscreen application, logging and the resource bundle, then
// logging silenced so only the measured work runs.

#include "Log/Log.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "bench_main.h"

#include <QApplication>
#include <QTimer>

namespace BenchApp {

// Stops the script host's periodic events, so a benchmark measures only the
// calls it makes itself.
inline void stopScriptTimer()
{
    Ostrel::Lua::Lua::getInstance(Ostrel::Resource::ResourceManager::getInstance())->scriptTimer()->stop();
}

// `prepare` runs once the application, logging and resources exist, before
// logging is silenced and the benchmarks run.
template <typename Prepare>
int run(int argc, char** argv, Prepare prepare)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Ostrel::Log::init(false);
    Ostrel::Resource::registerBundle();
    // The whole table; a benchmark that drives the device functions hands
    // them its engines itself.
    Ostrel::HostFunctions::install({});
    prepare();
    spdlog::set_level(spdlog::level::off);
    return BenchMain::runBenchmarks(argc, argv);
}

inline int run(int argc, char** argv)
{
    return run(argc, argv, [] {});
}

} // namespace BenchApp
