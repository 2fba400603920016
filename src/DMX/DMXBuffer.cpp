#include "DMX/DMXBuffer.h"

#include <cstring>

namespace Ostrel::DMX {

namespace {

tag_sDMX_buf DMX_buf_pool[DMX_BUF_COUNT];
// The buffer handed out last; the search for a free one starts after it, so
// a just-released buffer is not reused at once.
int DMX_buf_cursor = 0;

// The slot rule as one comparison: priority in the high byte, level in the
// low byte, the larger pair wins. A higher priority takes the slot whatever
// the levels; at equal priority the higher level stays. Written without
// branches so the compiler can merge many slots per instruction.
inline void mergeSlot(std::uint8_t& level, std::uint8_t& priority, std::uint8_t senderLevel, std::uint8_t senderPriority)
{
    const unsigned held = (unsigned(priority) << 8) | level;
    const unsigned offered = (unsigned(senderPriority) << 8) | senderLevel;
    const unsigned winner = held > offered ? held : offered;
    level = std::uint8_t(winner & 0xFF);
    priority = std::uint8_t(winner >> 8);
}

} // namespace

void DMX_buf_init()
{
    for (tag_sDMX_buf& buf : DMX_buf_pool)
        buf.use_count = 0;
    DMX_buf_cursor = 0;
}

tag_sDMX_buf* DMX_buf_new()
{
    int index = DMX_buf_cursor;
    for (int examined = 0; examined < DMX_BUF_COUNT; ++examined) {
        index = (index + 1) % DMX_BUF_COUNT;
        if (DMX_buf_pool[index].use_count == 0) {
            DMX_buf_pool[index].use_count = 1;
            DMX_buf_cursor = index;
            return &DMX_buf_pool[index];
        }
    }
    DMX_buf_cursor = index;
    return nullptr;
}

void DMX_buf_clear(tag_sDMX_buf* buf)
{
    if (!buf)
        return;
    buf->priority = 0;
    buf->start_code = 0;
    std::memset(buf->values, 0, sizeof buf->values);
}

void DMX_buf_use(tag_sDMX_buf* buf)
{
    if (buf && buf->use_count < 255)
        ++buf->use_count;
}

void DMX_buf_free(tag_sDMX_buf* buf)
{
    if (buf && buf->use_count > 0)
        --buf->use_count;
}

int DMX_buf_compare(const tag_sDMX_buf* a, const tag_sDMX_buf* b)
{
    if (!a || !b)
        return -1;
    if (a->priority != b->priority || a->start_code != b->start_code)
        return 1;
    return std::memcmp(a->values, b->values, sizeof a->values) == 0 ? 0 : 1;
}

void DMX_buf_merge_PCP_w_PCP(tag_sDMX_buf* resultLevels, tag_sDMX_buf* resultPriorities,
    const tag_sDMX_buf* senderLevels, const tag_sDMX_buf* senderPriorities)
{
    if (!resultLevels || !resultPriorities || !senderLevels || !senderPriorities)
        return;
    for (int i = 0; i < DMX_SLOT_COUNT; ++i)
        mergeSlot(resultLevels->values[i], resultPriorities->values[i], senderLevels->values[i], senderPriorities->values[i]);
}

void DMX_buf_merge_PCP_w_fixed(tag_sDMX_buf* resultLevels, tag_sDMX_buf* resultPriorities, const tag_sDMX_buf* sender)
{
    if (!resultLevels || !resultPriorities || !sender)
        return;
    const std::uint8_t priority = sender->priority;
    for (int i = 0; i < DMX_SLOT_COUNT; ++i)
        mergeSlot(resultLevels->values[i], resultPriorities->values[i], sender->values[i], priority);
}

int DMX_buf_free_count()
{
    int count = 0;
    for (const tag_sDMX_buf& buf : DMX_buf_pool)
        count += buf.use_count == 0;
    return count;
}

} // namespace Ostrel::DMX
