// Decoding and encoding one configuration block of each layout: the work
// behind every poll reply (one per node per second) and every write.
// Only the block codec runs here; no socket is opened.
#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneConfigLayout.h"

#include <benchmark/benchmark.h>

using namespace Ostrel::Corvane;

namespace {

// A block with every byte set, so every text runs to its slot's end.
QByteArray sampleBlock(const ConfigLayout& layout)
{
    QByteArray block(layout.blockSize, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('A' + i % 26);
    return block;
}

// A node already known: its record exists and every reply overwrites it.
void BM_DecodeKnownNode(benchmark::State& state)
{
    const ConfigLayout& layout = *configLayout(CorvaneDeviceConfigType(state.range(0)));
    const QByteArray block = sampleBlock(layout);
    const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
    Ostrel::Config::DynamicConfig record;
    layout.decode(bytes, block.size(), record);
    for (auto _ : state) {
        layout.decode(bytes, block.size(), record);
        benchmark::DoNotOptimize(record.getAllFields().size());
    }
    state.SetLabel(layout.name);
    state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_DecodeKnownNode)->DenseRange(0, 6);

// A node's first reply: every field is made.
void BM_DecodeNewNode(benchmark::State& state)
{
    const ConfigLayout& layout = *configLayout(CorvaneDeviceConfigType(state.range(0)));
    const QByteArray block = sampleBlock(layout);
    const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
    for (auto _ : state) {
        Ostrel::Config::DynamicConfig record;
        layout.decode(bytes, block.size(), record);
        benchmark::DoNotOptimize(record.getAllFields().size());
    }
    state.SetLabel(layout.name);
}
BENCHMARK(BM_DecodeNewNode)->DenseRange(0, 6);

void BM_Encode(benchmark::State& state)
{
    const ConfigLayout& layout = *configLayout(CorvaneDeviceConfigType(state.range(0)));
    const QByteArray block = sampleBlock(layout);
    Ostrel::Config::DynamicConfig record;
    layout.decode(reinterpret_cast<const uchar*>(block.constData()), block.size(), record);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.encode(record));
    state.SetLabel(layout.name);
}
BENCHMARK(BM_Encode)->DenseRange(0, 6);

} // namespace

BENCHMARK_MAIN();
