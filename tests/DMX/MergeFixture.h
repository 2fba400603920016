#pragma once
// Drives the merge engine the way its feeder does: senders described once,
// packets filed through the caller protocol (take a buffer, fill it, file
// it, release it), the clock the merge reads stepped by hand.

#include "DMX/DMXMix.h"
#include "Time/ManualClock.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <memory>

namespace Ostrel::Test::Merge {

using namespace Ostrel::DMX;

// A sender as the tests name it: its kind, its IPv4 address and the first
// and last byte of its 16-byte key (the rest zero).
struct Sender {
    quint32 kind = DMX_SRC_ARTNET;
    quint32 ipv4 = 0;
    quint8 keyFirst = 0;
    quint8 keyLast = 0;

    tag_sDMX_source_info info() const
    {
        tag_sDMX_source_info out;
        std::memset(&out, 0, sizeof out);
        out.ipv4 = ipv4;
        out.key[0] = keyFirst;
        out.key[15] = keyLast;
        out.kind = kind;
        return out;
    }
};

inline Sender artnet(quint32 lastOctet) { return { DMX_SRC_ARTNET, 0x0A4D0000u | lastOctet, 0, 0 }; }
inline Sender sacn(quint8 cidLast, quint32 lastOctet = 9) { return { DMX_SRC_SACN, 0x0A4D0000u | lastOctet, 0xC1, cidLast }; }

// 512 slot values: value(i) = (i * step + offset) mod 256.
inline QByteArray pattern(int step, int offset)
{
    QByteArray out(DMX_SLOT_COUNT, '\0');
    for (int i = 0; i < DMX_SLOT_COUNT; ++i)
        out[i] = char((i * step + offset) & 0xFF);
    return out;
}

// Files one packet; false when no buffer was free.
inline bool file(quint16 universe, const Sender& sender, quint8 startCode, quint8 priority, const QByteArray& levels,
    unsigned sequence = 0)
{
    tag_sDMX_buf* buf = DMX_buf_new();
    if (!buf)
        return false;
    buf->priority = priority;
    buf->start_code = startCode;
    std::memset(buf->values, 0, sizeof buf->values);
    std::memcpy(buf->values, levels.constData(), size_t(qMin(levels.size(), DMX_SLOT_COUNT)));
    DMXmix_stream_new_data(universe, sender.info(), buf, sequence);
    DMX_buf_free(buf);
    return true;
}

// The clock the merge reads, made anew for each case: every case starts a
// time line of its own, and a manual clock never goes back.
inline std::unique_ptr<Time::ManualClock>& clockHolder()
{
    static std::unique_ptr<Time::ManualClock> clock;
    return clock;
}

inline Time::ManualClock& mergeClock()
{
    return *clockHolder();
}

// A new clock at nowMs for the merge (after DMXmix_init, which hands it the
// steady clock).
inline void startClock(quint64 nowMs)
{
    auto fresh = std::make_unique<Time::ManualClock>(qint64(nowMs));
    DMXmix_use_clock(*fresh);
    clockHolder() = std::move(fresh);
}

// Every sink visited once.
inline void round()
{
    for (int i = 0; i < DMX_SINK_COUNT; ++i)
        DMXmix_task();
}

// The clock moves, the housekeeping runs and every sink due is merged.
inline void settle(quint64 nowMs)
{
    mergeClock().set(qint64(nowMs));
    round();
    round();
}

// A fresh engine with sink k on universe first + k, every kind, applied.
inline void startPage(quint16 first, quint64 nowMs = 1000)
{
    DMXmix_init();
    startClock(nowMs);
    for (unsigned k = 0; k < DMX_SINK_COUNT; ++k)
        DMXmix_sink_configure(k, tag_uDMX_sink_config::make(quint16(first + k), 0xFF, true));
    round();
}

inline QByteArray levelsOf(const tag_sDMX_sink& sink)
{
    return sink.level_out ? QByteArray(reinterpret_cast<const char*>(sink.level_out->values), DMX_SLOT_COUNT) : QByteArray();
}

inline QByteArray prioritiesOf(const tag_sDMX_sink& sink)
{
    return sink.priority_out ? QByteArray(reinterpret_cast<const char*>(sink.priority_out->values), DMX_SLOT_COUNT) : QByteArray();
}

inline int liveSources(const tag_sDMX_pool* pool)
{
    int n = 0;
    if (pool) {
        for (const tag_sDMX_source& src : pool->src)
            n += (src.flags & DMX_SRC_LEVELS) != 0;
    }
    return n;
}

} // namespace Ostrel::Test::Merge
