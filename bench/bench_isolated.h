#pragma once
// main() for benchmarks whose engines bind protocol ports. scripts/bench
// already runs every benchmark inside an isolated namespace; a direct run
// moves itself into a private, empty network namespace first, and where that
// is not allowed the benchmarks that build an engine skip themselves.

#include "Log/Log.h"
#include "PrivateNetwork.h"
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace BenchIsolated {

inline bool& isolated()
{
    static bool inPrivateNetwork = false;
    return inPrivateNetwork;
}

// At the top of a benchmark that builds an engine: false, with the run
// marked skipped, outside a private network namespace.
inline bool engineAllowed(benchmark::State& state)
{
    if (!isolated())
        state.SkipWithError("no private network namespace: the engine is not built");
    return isolated();
}

inline int run(int argc, char** argv)
{
    // Before any thread exists.
    isolated() = Ostrel::Test::enterPrivateNetwork();

    QCoreApplication app(argc, argv);
    Ostrel::Log::init(false);
    Ostrel::Log::coreLogger->set_level(spdlog::level::warn);
    return BenchMain::runBenchmarks(argc, argv);
}

} // namespace BenchIsolated
