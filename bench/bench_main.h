#pragma once
// The Google Benchmark end of every benchmark's main(): reads the
// benchmark flags, runs what they select and shuts down.

#include <benchmark/benchmark.h>

namespace BenchMain {

inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchMain
