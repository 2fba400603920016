/*
 * Merges the DMX levels of several senders per universe and publishes the results in sinks, a
 * little on each call. DMXmix_stream_new_data files a packet's buffer in its sender's slot of the
 * universe's pool and marks the pool changed when the contents differ. DMXmix_task visits one sink
 * per call, applies its queued configuration and, if it is dirty, merges it or copies its master.
 * Once per new millisecond it also expires senders and turns changed pools into dirty sinks. A
 * universe has a pool only while a configured sink uses it, so earlier packets are dropped.
 */
#include "DMX/DMXMix.h"

#include "Time/Clock.h"

#include <cstring>

namespace Ostrel::DMX {

tag_sDMX_pool DMX_pool[DMX_POOL_COUNT];
tag_sDMX_sink DMX_sink[DMX_SINK_COUNT];
tag_sDMX_pending_config new_sink_config[DMX_SINK_COUNT];
tag_sDMX_buf* DMX_IN_reserved_buf[DMX_SINK_COUNT];
std::uint64_t mS_counter = 0;

namespace {

const Time::Clock* mixClock = nullptr;

// Takes the time of this call; the steady clock until one is handed over.
std::uint64_t readClock()
{
    if (!mixClock)
        mixClock = &Time::Clock::steady();
    mS_counter = std::uint64_t(mixClock->nowMs());
    return mS_counter;
}

// The sink the next step visits, the reading at the last housekeeping, and the time after which
// the per-second counters roll over.
unsigned proc_sink_idx = 0;
std::uint64_t mS_counter_before = 0;
std::uint64_t fps_tick_time = 0;

// Releasing a reference always clears it.
void release(tag_sDMX_buf*& ref)
{
    DMX_buf_free(ref);
    ref = nullptr;
}

bool sameSender(const tag_sDMX_source_info& held, const tag_sDMX_source_info& sender)
{
    // The kind decides which identity field counts; the caller has already checked that both kinds
    // are equal.
    switch (sender.kind) {
    case DMX_SRC_KIND_1:
    case DMX_SRC_KIND_2:
        return held.key[0] == sender.key[0];
    case DMX_SRC_ARTNET:
    case DMX_SRC_KIND_16:
    case DMX_SRC_KIND_32:
        return held.ipv4 == sender.ipv4;
    default:
        return std::memcmp(held.key, sender.key, sizeof held.key) == 0;
    }
}

// The slot a packet belongs to: the sender's own, else the free slot idle
// longest; nullptr when all 16 hold live levels.
tag_sDMX_source* slotForSender(tag_sDMX_pool& pool, const tag_sDMX_source_info& sender)
{
    for (tag_sDMX_source& src : pool.src) {
        // Time 0 marks a slot that has had no level packet. An expired sender still matches here,
        // so it gets its old slot back unless another sender has taken it.
        if (src.level_time != 0 && src.info.kind == sender.kind && sameSender(src.info, sender)) {
            std::memcpy(src.info.name, sender.name, sizeof src.info.name);
            return &src;
        }
    }
    tag_sDMX_source* reuse = nullptr;
    for (tag_sDMX_source& src : pool.src) {
        // Never-used slots have time 0 and so go first. With idle slots last heard at 500 and 300,
        // the one at 300 is taken; on a tie the lower index wins.
        if ((src.flags & DMX_SRC_LEVELS) == 0 && (!reuse || src.level_time < reuse->level_time))
            reuse = &src;
    }
    if (!reuse)
        return nullptr;
    // Both references must go before the memset, which would otherwise wipe the pointers and leave
    // the buffers counted as held for good.
    release(reuse->level_buf);
    release(reuse->priority_buf);
    std::memset(reuse, 0, sizeof *reuse);
    reuse->info = sender;
    return reuse;
}

// A sender's new levels or priorities: a live buffer holding the same bytes
// is kept (the pool is not marked changed and the outputs are not merged
// again); otherwise the new one takes its place.
void takeBuffer(tag_sDMX_pool& pool, tag_sDMX_buf*& held, tag_sDMX_buf* incoming, bool live)
{
    // After an expiry even equal bytes must pass, because the pool has to be marked changed for
    // the sender to return to the merge.
    if (live && DMX_buf_compare(held, incoming) == 0)
        return;
    // The new reference is taken before the old one is dropped, so the count cannot touch 0 in
    // between if both are the same buffer.
    DMX_buf_use(incoming);
    release(held);
    held = incoming;
    pool.changed = 1;
}

void releaseOutputs(tag_sDMX_sink& sink)
{
    release(sink.level_out);
    release(sink.priority_out);
}

void applyPendingConfig(unsigned s)
{
    tag_sDMX_sink& sink = DMX_sink[s];
    tag_uDMX_sink_config config { new_sink_config[s].word };

    std::memset(&sink.status, 0, sizeof sink.status);
    releaseOutputs(sink);
    // The old pool is given up before the new one is looked up, so a pool this sink alone was
    // using is free for the search below. Its senders are forgotten, even when the universe stays
    // the same.
    DMX_pool_free(sink.pool);
    sink.pool = nullptr;

    if (!config.enabled()) {
        sink.config.word = 0;
    } else {
        tag_sDMX_pool* pool = find_pool_for_universe(config.universe());
        if (pool) {
            if (pool->sink_count < 255)
                ++pool->sink_count;
        } else {
            for (tag_sDMX_pool& candidate : DMX_pool) {
                if (!candidate.in_use) {
                    pool = &candidate;
                    // Wiping is possible without releasing anything, since DMX_pool_free dropped
                    // the buffers when the pool was last given up.
                    std::memset(pool, 0, sizeof *pool);
                    pool->universe = config.universe();
                    pool->sink_count = 1;
                    pool->in_use = 1;
                    break;
                }
            }
        }
        if (!pool) {
            // A 33rd universe: the sink stays unconfigured.
            sink.config.word = 0;
        } else {
            sink.pool = pool;
            sink.config = config;
            // Marked dirty so that the sink is merged in this same step, without waiting for a
            // packet to change the pool.
            sink.status.flags |= DMX_SINK_DIRTY;
        }
    }
    new_sink_config[s].pending = 0;

    // The first of several identically configured sinks merges; the others
    // copy its result.
    for (int i = 0; i < DMX_SINK_COUNT; ++i) {
        // Runs over all sinks because one new configuration can make or break several groups. The
        // whole word is compared, watch bits included. Going upwards makes the lowest index of
        // each group the master, so a master never has a master itself.
        tag_sDMX_sink& candidate = DMX_sink[i];
        if (candidate.master && candidate.master->config.word == candidate.config.word)
            continue;
        candidate.master = nullptr;
        for (int j = i + 1; j < DMX_SINK_COUNT; ++j) {
            if (DMX_sink[j].config.word == candidate.config.word)
                DMX_sink[j].master = &candidate;
        }
    }
}

void copyFromMaster(tag_sDMX_sink& sink)
{
    const tag_sDMX_sink& master = *sink.master;
    releaseOutputs(sink);
    // The buffers are shared, not duplicated. This holds because mergeSink always writes into new
    // buffers and leaves published ones as they are.
    sink.level_out = master.level_out;
    sink.priority_out = master.priority_out;
    DMX_buf_use(sink.level_out);
    DMX_buf_use(sink.priority_out);
    // This takes over the master's dirty flag too. If sinks 3 and 10 are a group and turn dirty
    // after step 5, sink 10 comes first and copies the old result; it stays dirty and copies again
    // after sink 3 has merged.
    sink.status = master.status;
    sink.status.flags |= DMX_SINK_COPY;
    sink.newest_source_time = master.newest_source_time;
    sink.change_flags = 0x00FF;
}

bool kindSelected(std::uint32_t kind, std::uint8_t mask)
{
    // Mask 12 selects kinds 4 and 8, and mask 0 selects none. 0xFF also lets through a kind with
    // no bit in the low byte.
    return mask == 0xFF || (kind & mask) != 0;
}

void mergeSink(tag_sDMX_sink& sink)
{
    // A former copy can have become a master since its last result.
    sink.status.flags &= std::uint8_t(~DMX_SINK_COPY);
    ++sink.merges_this_second;

    // The old outputs stay published until the new ones are complete, so a merge needs two free
    // buffers on top of those the sink holds.
    tag_sDMX_buf* levels = DMX_buf_new();
    tag_sDMX_buf* priorities = DMX_buf_new();
    if (!levels || !priorities) {
        // Postponed: the sink stays dirty and is tried again next round.
        DMX_buf_free(levels);
        DMX_buf_free(priorities);
        return;
    }
    DMX_buf_clear(levels);
    DMX_buf_clear(priorities);

    std::uint16_t mask = 0;
    std::uint8_t count = 0;
    std::uint64_t newest = 0;
    bool perSlot = false;
    if (sink.pool) {
        for (int n = 0; n < DMX_SOURCES_PER_POOL; ++n) {
            const tag_sDMX_source& src = sink.pool->src[n];
            if ((src.flags & DMX_SRC_LEVELS) == 0 || !kindSelected(src.info.kind, sink.config.kindMask()))
                continue;
            if (src.flags & DMX_SRC_PER_SLOT_PRIORITY) {
                // A sender offering level 50 at priority 120 beats a held level 200 at priority
                // 100. The results start at level 0 and priority 0, so the order of the senders
                // does not matter.
                DMX_buf_merge_PCP_w_PCP(levels, priorities, src.level_buf, src.priority_buf);
                perSlot = true;
            } else {
                DMX_buf_merge_PCP_w_fixed(levels, priorities, src.level_buf);
                // The level buffer's own priority byte becomes the highest packet priority among
                // the senders merged this way; the merge call leaves that byte alone.
                if (src.level_buf && levels->priority < src.level_buf->priority)
                    levels->priority = src.level_buf->priority;
            }
            mask = std::uint16_t(mask | (1u << n));
            ++count;
            if (src.level_time > newest)
                newest = src.level_time;
        }
    }
    sink.status.source_mask = mask;

    if (count > 0) {
        releaseOutputs(sink);
        sink.level_out = levels;
        sink.priority_out = priorities;
        sink.status.source_count = count;
        sink.status.flags &= std::uint8_t(~(DMX_SINK_LOST | DMX_SINK_DIRTY | DMX_SINK_PER_SLOT_PRIORITY));
        sink.status.flags |= DMX_SINK_VALID;
        if (perSlot)
            sink.status.flags |= DMX_SINK_PER_SLOT_PRIORITY;
        sink.newest_source_time = newest;
        sink.change_flags = 0x00FF;
    } else {
        // The sink keeps showing its last result.
        if (sink.status.source_count != 0) {
            // Set only on the change from some senders to none. Later empty merges leave the flag
            // standing until a merge finds a sender again.
            sink.status.flags |= DMX_SINK_LOST;
            sink.change_flags = 0x00FF;
        }
        sink.status.source_count = 0;
        sink.status.flags &= std::uint8_t(~(DMX_SINK_DIRTY | DMX_SINK_PER_SLOT_PRIORITY));
        DMX_buf_free(levels);
        DMX_buf_free(priorities);
    }
}

void DMX_pool_periodic_task()
{
    const std::uint64_t now = mS_counter;
    bool tick = false;
    if (fps_tick_time < now) {
        tick = true;
        fps_tick_time += 1000;
        // After a long gap the tick jumps to the next whole second instead of catching up one by
        // one: with the tick at 1000 and now at 5300, 2000 is still past, so it becomes 6000.
        if (fps_tick_time < now)
            fps_tick_time = now - now % 1000 + 1000;
    }

    for (tag_sDMX_pool& pool : DMX_pool) {
        if (!pool.in_use)
            continue;
        for (tag_sDMX_source& src : pool.src) {
            // The limit itself still counts as alive: levels filed at 1000 with a time-out of 2500
            // expire at 3501. The buffer is kept, only the flag goes.
            if ((src.flags & DMX_SRC_LEVELS) && now > src.level_time + src.level_timeout) {
                src.flags &= std::uint8_t(~DMX_SRC_LEVELS);
                pool.changed = 1;
            }
            // Priorities expire on their own. If the levels are still live, the sender goes on
            // with its packet's one priority.
            if ((src.flags & DMX_SRC_PER_SLOT_PRIORITY) && now > src.priority_time + src.priority_timeout) {
                src.flags &= std::uint8_t(~DMX_SRC_PER_SLOT_PRIORITY);
                pool.changed = 1;
            }
            if (tick) {
                src.packets_per_second = src.packet_counter;
                src.packet_counter = 0;
            }
        }
    }

    for (tag_sDMX_sink& sink : DMX_sink) {
        if (!sink.config.enabled())
            continue;
        // Must follow the expiry pass above, so that a sender that has just timed out triggers a
        // merge.
        if (sink.pool && sink.pool->changed)
            sink.status.flags |= DMX_SINK_DIRTY;
        if (tick) {
            sink.merges_last_second = sink.merges_this_second;
            sink.merges_this_second = 0;
            std::uint16_t total = 0;
            if (sink.pool) {
                for (int n = 0; n < DMX_SOURCES_PER_POOL; ++n) {
                    if (sink.status.source_mask & (1u << n))
                        total = std::uint16_t(total + sink.pool->src[n].packets_per_second);
                }
            }
            sink.status.packets_per_second = total;
        }
    }

    // Cleared only after all sinks have looked, since several sinks can share one pool.
    for (tag_sDMX_pool& pool : DMX_pool)
        pool.changed = 0;

    // A consumer that resends a sink's result is told when it has not done
    // so for 900 ms.
    for (tag_sDMX_sink& sink : DMX_sink) {
        if (!sink.config.enabled() || (sink.status.flags & DMX_SINK_VALID) == 0 || (sink.status.flags & DMX_SINK_LOST))
            continue;
        // The bit is raised again on every new millisecond until output_a_time moves on.
        if ((sink.config.word & tag_uDMX_sink_config::WATCH_OUTPUT_A) && now > sink.output_a_time + 900)
            sink.change_flags |= 0x02;
        if ((sink.config.word & tag_uDMX_sink_config::WATCH_OUTPUT_B) && now > sink.output_b_time + 900)
            sink.change_flags |= 0x04;
    }
}

} // namespace

std::uint32_t DMX_source_timeout_ms(std::uint32_t kind)
{
    switch (kind) {
    case DMX_SRC_KIND_1: return 100;
    case DMX_SRC_KIND_2: return 1100;
    case DMX_SRC_ARTNET: return 4000;
    default: return 2500;
    }
}

void DMXmix_init()
{
    // This frees all buffers at once, so the references are simply zeroed below; releasing them
    // afterwards would upset the counts.
    DMX_buf_init();
    std::memset(DMX_pool, 0, sizeof DMX_pool);
    std::memset(DMX_sink, 0, sizeof DMX_sink);
    std::memset(new_sink_config, 0, sizeof new_sink_config);
    std::memset(DMX_IN_reserved_buf, 0, sizeof DMX_IN_reserved_buf);
    proc_sink_idx = 0;
    mS_counter_before = 0;
    fps_tick_time = 0;
    mixClock = &Time::Clock::steady();
}

void DMXmix_use_clock(const Time::Clock& clock)
{
    // DMXmix_init puts the steady clock back, so this call has to come after it. Times already
    // filed are not converted to the new clock.
    mixClock = &clock;
}

void DMXmix_sink_configure(unsigned sink, tag_uDMX_sink_config config)
{
    if (sink >= unsigned(DMX_SINK_COUNT))
        return;
    // One configuration is held per sink: a second call before the task gets there replaces the
    // first.
    new_sink_config[sink].word = config.word;
    new_sink_config[sink].pending = 1;
}

tag_sDMX_pool* find_pool_for_universe(std::uint16_t universe)
{
    // A freed pool keeps its old universe number, so in_use has to be checked as well.
    for (tag_sDMX_pool& pool : DMX_pool) {
        if (pool.in_use && pool.universe == universe)
            return &pool;
    }
    return nullptr;
}

bool DMXmix_need_universe(std::uint16_t universe)
{
    return find_pool_for_universe(universe) != nullptr;
}

void DMX_pool_free(tag_sDMX_pool* pool)
{
    if (!pool)
        return;
    if (pool->sink_count > 0)
        --pool->sink_count;
    // Other sinks still merge from this pool, so its senders stay.
    if (pool->sink_count > 0)
        return;
    for (tag_sDMX_source& src : pool->src) {
        release(src.level_buf);
        release(src.priority_buf);
        std::memset(&src, 0, sizeof src);
    }
    pool->in_use = 0;
}

void DMXmix_stream_new_data(std::uint16_t universe, const tag_sDMX_source_info& sender, tag_sDMX_buf* buf,
    unsigned sequence)
{
    tag_sDMX_pool* pool = find_pool_for_universe(universe);
    if (!pool || !buf)
        return;
    tag_sDMX_source* src = slotForSender(*pool, sender);
    if (!src)
        return; // 16 live senders: this one waits for a free slot
    // 0 means "never seen": a packet filed while the clock still reads 0
    // (its first millisecond) is filed at 1, so the sender's next packet
    // finds it again.
    const std::uint64_t reading = readClock();
    const std::uint64_t now = reading != 0 ? reading : 1;

    if (buf->start_code == DMX_START_LEVELS) {
        takeBuffer(*pool, src->level_buf, buf, src->flags & DMX_SRC_LEVELS);
        src->level_time = now;
        src->level_timeout = DMX_source_timeout_ms(sender.kind);
        ++src->packet_counter;
        src->flags |= DMX_SRC_IN_USE | DMX_SRC_LEVELS;
        src->last_sequence = sequence;
    } else if (buf->start_code == DMX_START_PER_SLOT_PRIORITY) {
        takeBuffer(*pool, src->priority_buf, buf, src->flags & DMX_SRC_PER_SLOT_PRIORITY);
        src->priority_time = now;
        src->priority_timeout = DMX_source_timeout_ms(sender.kind);
        src->flags |= DMX_SRC_PER_SLOT_PRIORITY;
        src->last_sequence = sequence;
    }
}

void DMXmix_task()
{
    readClock();
    for (tag_sDMX_buf*& reserve : DMX_IN_reserved_buf) {
        // When no buffer is free the entry stays null and is tried again on the next call.
        if (!reserve)
            reserve = DMX_buf_new();
    }

    const unsigned s = proc_sink_idx;
    if (new_sink_config[s].pending)
        applyPendingConfig(s);

    tag_sDMX_sink& sink = DMX_sink[s];
    if (sink.config.enabled() && (sink.status.flags & DMX_SINK_DIRTY)) {
        sink.last_processing_time = mS_counter;
        if (sink.master)
            copyFromMaster(sink);
        else
            mergeSink(sink);
    }
    proc_sink_idx = (s + 1) % DMX_SINK_COUNT;

    // Runs after the merge, so a change noticed here is merged when the sink's turn comes round,
    // up to 32 steps later. Further calls within the same millisecond skip it.
    if (mS_counter != mS_counter_before) {
        mS_counter_before = mS_counter;
        DMX_pool_periodic_task();
    }
}

} // namespace Ostrel::DMX
