#pragma once
// The DMX merge: per universe a pool of up to 16 senders, merged slot by
// slot by priority (per-slot priority where a sender sends start code 0xDD,
// else the packet's one priority; equal priority takes the higher level),
// published in up to 32 sinks. Fixed memory, no locks, no failure reports (a
// failure is a silent drop); everything runs on the GUI thread.

#include "DMX/DMXBuffer.h"

#include <cstdint>

namespace Ostrel::Time {
class Clock;
}

namespace Ostrel::DMX {

constexpr int DMX_POOL_COUNT = 32;
constexpr int DMX_SINK_COUNT = 32;
constexpr int DMX_SOURCES_PER_POOL = 16;

// Source kinds, one bit each; a sink's kind mask selects them.
enum DMX_source_kind : std::uint32_t {
    DMX_SRC_KIND_1 = 1,       // keyed by the first key byte, 100 ms
    DMX_SRC_KIND_2 = 2,       // keyed by the first key byte, 1100 ms
    DMX_SRC_ARTNET = 4,       // keyed by IPv4 address, 4000 ms
    DMX_SRC_SACN = 8,         // keyed by the 16-byte CID, 2500 ms
    DMX_SRC_KIND_16 = 16,     // keyed by IPv4 address, 2500 ms
    DMX_SRC_KIND_32 = 32,     // keyed by IPv4 address, 2500 ms
};

// How long a sender of this kind stays alive without a packet.
std::uint32_t DMX_source_timeout_ms(std::uint32_t kind);

// The sender that comes with each packet.
struct tag_sDMX_source_info {
    std::uint32_t ipv4;     // host order, as QHostAddress::toIPv4Address gives it
    std::uint8_t key[16];   // the sACN CID; kinds 1 and 2 use the first byte only
    std::uint8_t name[64];  // zero-padded
    std::uint32_t kind;
};

// Source slot flags.
constexpr std::uint8_t DMX_SRC_IN_USE = 0x01;
constexpr std::uint8_t DMX_SRC_LEVELS = 0x02;             // a live level buffer
constexpr std::uint8_t DMX_SRC_PER_SLOT_PRIORITY = 0x04;  // a live 0xDD buffer

// One sender of a pool.
struct tag_sDMX_source {
    std::uint8_t packets_per_second; // level packets in the last whole second
    std::uint8_t packet_counter;     // level packets in this second (wraps)
    std::uint8_t flags;
    tag_sDMX_buf* level_buf;
    tag_sDMX_source_info info;
    std::uint64_t level_time;        // ms of the last level packet; 0 = never
    std::uint32_t level_timeout;
    std::uint32_t last_sequence;     // kept, not evaluated
    tag_sDMX_buf* priority_buf;
    std::uint64_t priority_time;
    std::uint32_t priority_timeout;
};

// The senders of one universe.
struct tag_sDMX_pool {
    tag_sDMX_source src[DMX_SOURCES_PER_POOL];
    std::uint16_t universe;
    std::uint8_t sink_count; // sinks using this pool (saturates at 255)
    std::uint8_t in_use;
    std::uint8_t changed;    // a buffer was replaced or a sender expired
};

// A sink's configuration word.
struct tag_uDMX_sink_config {
    std::uint32_t word;

    static constexpr std::uint32_t ENABLED = 1u << 24;
    static constexpr std::uint32_t WATCH_OUTPUT_A = 1u << 27;
    static constexpr std::uint32_t WATCH_OUTPUT_B = 1u << 28;

    static constexpr tag_uDMX_sink_config make(std::uint16_t universe, std::uint8_t kindMask, bool enabled)
    {
        return { std::uint32_t(universe) | (std::uint32_t(kindMask) << 16) | (enabled ? ENABLED : 0u) };
    }
    constexpr std::uint16_t universe() const { return std::uint16_t(word & 0xFFFF); }
    constexpr std::uint8_t kindMask() const { return std::uint8_t((word >> 16) & 0xFF); }
    constexpr bool enabled() const { return (word & ENABLED) != 0; }
};

// Sink status flags.
constexpr std::uint8_t DMX_SINK_LOST = 0x01;   // the last merge found no sender, the one before did
constexpr std::uint8_t DMX_SINK_DIRTY = 0x02;  // a merge is due
constexpr std::uint8_t DMX_SINK_VALID = 0x04;  // a merge has produced a result
constexpr std::uint8_t DMX_SINK_PER_SLOT_PRIORITY = 0x08;
constexpr std::uint8_t DMX_SINK_COPY = 0x10;   // copied from the master

struct tag_sDMX_sink_status {
    std::uint16_t packets_per_second; // of the contributing senders
    std::uint16_t source_mask;        // bit n: source slot n took part
    std::uint8_t source_count;
    std::uint8_t flags;
    std::uint16_t spare;
};

// One published merge result.
struct tag_sDMX_sink {
    tag_sDMX_sink* master; // an earlier, identically configured sink this one copies
    tag_sDMX_sink_status status;
    std::uint16_t merges_last_second;
    std::uint16_t merges_this_second;
    std::uint64_t output_a_time;
    std::uint64_t output_b_time;
    std::uint16_t change_flags;
    tag_uDMX_sink_config config;
    tag_sDMX_buf* level_out;
    tag_sDMX_buf* priority_out;
    tag_sDMX_pool* pool;
    std::uint64_t newest_source_time;
    std::uint64_t last_processing_time;
};

struct tag_sDMX_pending_config {
    std::uint32_t word;
    std::uint32_t pending;
};

extern tag_sDMX_pool DMX_pool[DMX_POOL_COUNT];
extern tag_sDMX_sink DMX_sink[DMX_SINK_COUNT];
extern tag_sDMX_pending_config new_sink_config[DMX_SINK_COUNT];
extern tag_sDMX_buf* DMX_IN_reserved_buf[DMX_SINK_COUNT];
// The merge's millisecond time: its last reading of its clock, taken when a
// packet is filed and at every step, so each time stamp, time-out and
// sender expiry is the time of the call itself. The clock is monotonic
// (Time/Clock.h) and its readings start at 0; a sender time of 0 means
// "never seen", so the merge files a packet at 1 or later
// (DMXmix_stream_new_data): that is the one place the two meet.
extern std::uint64_t mS_counter;

// The clock the merge reads: the process's steady clock unless its feeder
// hands another (a test hands a manual clock). The merge keeps a reference:
// the clock must outlive its use, until the next DMXmix_use_clock or
// DMXmix_init.
void DMXmix_use_clock(const Time::Clock& clock);

// Resets every buffer, pool, sink and pending configuration, and the clock
// to the process's steady clock.
void DMXmix_init();
// Queues a configuration for a sink; the task applies it when it reaches the
// sink. An index of 32 or more is ignored.
void DMXmix_sink_configure(unsigned sink, tag_uDMX_sink_config config);
// True when a pool is in use for the universe: feeders ask before they take
// a buffer.
bool DMXmix_need_universe(std::uint16_t universe);
// Files one packet. Takes its own reference to the buffer when it keeps it;
// the caller still releases its own.
void DMXmix_stream_new_data(std::uint16_t universe, const tag_sDMX_source_info& sender, tag_sDMX_buf* buf,
    unsigned sequence);
// One step: configures and merges one sink, then the housekeeping.
void DMXmix_task();

tag_sDMX_pool* find_pool_for_universe(std::uint16_t universe);
void DMX_pool_free(tag_sDMX_pool* pool);

} // namespace Ostrel::DMX
