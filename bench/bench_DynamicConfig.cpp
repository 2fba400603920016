// Writing and reading the text form of a 100-field record: the path of every
// saved and loaded node configuration file.
#include "Config/DynamicConfig.h"

#include <benchmark/benchmark.h>

using Ostrel::Config::DynamicConfig;

namespace {

DynamicConfig makeRecord()
{
    DynamicConfig record;
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("Field_%1").arg(i);
        switch (i % 3) {
        case 0:
            record.getField(name)->setData(QStringLiteral("Node name %1").arg(i));
            break;
        case 1:
            record.getField(name)->setData(i * 1000);
            break;
        default:
            record.getField(name)->setData(QByteArray(64, char(i)));
            break;
        }
    }
    return record;
}

void BM_ToString(benchmark::State& state)
{
    DynamicConfig record = makeRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(record.toString());
}
BENCHMARK(BM_ToString);

void BM_FromString(benchmark::State& state)
{
    const QString text = makeRecord().toString();
    for (auto _ : state) {
        DynamicConfig record(text);
        benchmark::DoNotOptimize(record.getAllFields().size());
    }
}
BENCHMARK(BM_FromString);

void BM_FromStringIntoExisting(benchmark::State& state)
{
    const QString text = makeRecord().toString();
    DynamicConfig record = makeRecord();
    for (auto _ : state)
        record.fromString(text);
}
BENCHMARK(BM_FromStringIntoExisting);

} // namespace

BENCHMARK_MAIN();
