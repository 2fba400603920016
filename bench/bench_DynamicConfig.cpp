// Writing and reading the text form of a 100-field record: the path of every
// saved and loaded node configuration file.
#include "Config/DynamicConfig.h"

#include <QStringList>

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

// A file of many distinct names (40,000 lines are some 400 KiB, well under
// the size a node configuration file may have): loading must grow with the
// number of lines, not with its square.
void BM_FromStringManyNames(benchmark::State& state)
{
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i)
        lines << QStringLiteral("F%1#1:%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 100);
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto _ : state) {
        DynamicConfig record(text);
        benchmark::DoNotOptimize(record.getAllFields().size());
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_FromStringManyNames)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
