#pragma once

#include <cstdint>

namespace Ostrel::DMX {

constexpr int DMX_SLOT_COUNT = 512;
// Enough for 32 universes of 16 senders with a level and a priority buffer
// each, the 32 sinks' two outputs and the input reserve.
constexpr int DMX_BUF_COUNT = 1088;

// Start codes the merge understands.
constexpr std::uint8_t DMX_START_LEVELS = 0x00;
constexpr std::uint8_t DMX_START_PER_SLOT_PRIORITY = 0xDD;

// One universe of slot values, reference-counted. Field order as held in
// memory; 516 bytes.
struct tag_sDMX_buf {
    std::uint8_t use_count;  // holders of the buffer; 0 = free
    std::uint8_t reserved;
    std::uint8_t priority;   // the packet's priority; 0 in a per-slot priority buffer
    std::uint8_t start_code; // DMX_START_LEVELS or DMX_START_PER_SLOT_PRIORITY
    std::uint8_t values[DMX_SLOT_COUNT];
};

// Every buffer free; the search starts again at the first.
void DMX_buf_init();
// A free buffer with use count 1 and undefined contents, or nullptr when all
// are taken.
tag_sDMX_buf* DMX_buf_new();
// Zeroes priority, start code and slots; the use count stays.
void DMX_buf_clear(tag_sDMX_buf* buf);
// One more holder (saturates at 255).
void DMX_buf_use(tag_sDMX_buf* buf);
// One holder less (never below 0).
void DMX_buf_free(tag_sDMX_buf* buf);
// -1 when either is missing, 1 when priority, start code or a slot differs,
// 0 when they are equal.
int DMX_buf_compare(const tag_sDMX_buf* a, const tag_sDMX_buf* b);

// The slot rule: for each slot, a sender whose priority is above the
// result's takes the slot; at equal priority the higher level stays; below
// it nothing changes. Per-slot priorities from senderPriorities:
void DMX_buf_merge_PCP_w_PCP(tag_sDMX_buf* resultLevels, tag_sDMX_buf* resultPriorities,
    const tag_sDMX_buf* senderLevels, const tag_sDMX_buf* senderPriorities);
// ...or the sender buffer's one priority for every slot (the result's
// priority byte is left alone).
void DMX_buf_merge_PCP_w_fixed(tag_sDMX_buf* resultLevels, tag_sDMX_buf* resultPriorities,
    const tag_sDMX_buf* sender);

// How many buffers are free now (for tests and diagnostics).
int DMX_buf_free_count();

} // namespace Ostrel::DMX
