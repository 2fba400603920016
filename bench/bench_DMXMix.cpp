// The DMX merge at its full size: 32 sinks on 32 universes with 16 live
// senders each. One merge step is the monitor's burst of 32 task calls with
// every sink due; filing is one packet through the feeder's protocol (take a
// buffer, fill it, file it, release it). The last one is a whole second at
// 44 packets per sender, the load the merge is built for: its time per
// iteration is the CPU it costs per second (10 ms = 1 % of one core).
#include "DMX/DMXMix.h"
#include "Time/ManualClock.h"
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace Ostrel::DMX;

constexpr int kUniverses = 32;
constexpr int kSenders = 16;

// The clock the merge reads, moved by hand.
Ostrel::Time::ManualClock mixClock;

tag_sDMX_source_info sender(int n)
{
    tag_sDMX_source_info info;
    std::memset(&info, 0, sizeof info);
    info.ipv4 = 0x0A4D0000u + std::uint32_t(n + 1);
    info.kind = DMX_SRC_ARTNET;
    return info;
}

void filePacket(std::uint16_t universe, const tag_sDMX_source_info& from, std::uint8_t seed)
{
    tag_sDMX_buf* buf = DMX_buf_new();
    if (!buf)
        return;
    buf->priority = 100;
    buf->start_code = DMX_START_LEVELS;
    for (int i = 0; i < DMX_SLOT_COUNT; ++i)
        buf->values[i] = std::uint8_t(i * 7 + seed);
    DMXmix_stream_new_data(universe, from, buf, seed);
    DMX_buf_free(buf);
}

// 32 sinks, 16 senders on each universe, merged once.
void fullMerge()
{
    DMXmix_init();
    mixClock.set(mixClock.nowMs() + 1000);
    DMXmix_use_clock(mixClock);
    for (unsigned k = 0; k < kUniverses; ++k)
        DMXmix_sink_configure(k, tag_uDMX_sink_config::make(std::uint16_t(k), 0xFF, true));
    for (int n = 0; n < kUniverses; ++n)
        DMXmix_task();
    for (int u = 0; u < kUniverses; ++u)
        for (int s = 0; s < kSenders; ++s)
            filePacket(std::uint16_t(u), sender(s), std::uint8_t(u + s));
    mixClock.advance(1);
    for (int n = 0; n < 2 * kUniverses; ++n)
        DMXmix_task();
}

// Keeps every sender alive as the clock moves, without filing.
void refreshSenders()
{
    for (tag_sDMX_pool& pool : DMX_pool)
        for (tag_sDMX_source& src : pool.src)
            src.level_time = std::uint64_t(mixClock.nowMs());
}

void BM_MergeStep(benchmark::State& state)
{
    fullMerge();
    for (auto _ : state) {
        mixClock.advance(25);
        refreshSenders();
        for (tag_sDMX_sink& sink : DMX_sink)
            sink.status.flags |= DMX_SINK_DIRTY;
        for (int n = 0; n < kUniverses; ++n)
            DMXmix_task();
    }
    if (DMX_sink[5].status.source_count != kSenders)
        state.SkipWithError("the senders were lost");
}
BENCHMARK(BM_MergeStep);

void BM_FilePacket(benchmark::State& state)
{
    fullMerge();
    const tag_sDMX_source_info from = sender(7);
    std::uint8_t seed = 0;
    for (auto _ : state)
        filePacket(17, from, ++seed); // new levels every time: a new buffer is kept
}
BENCHMARK(BM_FilePacket);

void BM_FileUnchangedPacket(benchmark::State& state)
{
    fullMerge();
    const tag_sDMX_source_info from = sender(7);
    for (auto _ : state)
        filePacket(17, from, 17 + 7); // the sender's levels again: times only
}
BENCHMARK(BM_FileUnchangedPacket);

// One second: 44 changed packets from each of the 512 senders and the 40
// merge steps of a 25 ms timer, the clock moving by the millisecond.
void BM_OneSecondAt44Hz(benchmark::State& state)
{
    fullMerge();
    std::uint8_t seed = 0;
    for (auto _ : state) {
        for (int ms = 0; ms < 1000; ++ms) {
            mixClock.advance(1);
            if (ms % 23 == 0 && ms / 23 < 44) {
                ++seed;
                for (int u = 0; u < kUniverses; ++u)
                    for (int s = 0; s < kSenders; ++s)
                        filePacket(std::uint16_t(u), sender(s), std::uint8_t(seed + u + s));
            }
            if (ms % 25 == 0)
                for (int n = 0; n < kUniverses; ++n)
                    DMXmix_task();
        }
    }
    state.counters["packets_per_s"] = 44.0 * kUniverses * kSenders;
}
BENCHMARK(BM_OneSecondAt44Hz)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchMain::runBenchmarks(argc, argv);
}
