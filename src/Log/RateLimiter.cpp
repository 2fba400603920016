/*
 * Decides per sender and reason whether a log line is written, using one mutex-guarded table of
 * last write times and held-back counts, swept for finished entries only when a new key finds it
 * full.
 */
#include "Log/RateLimiter.h"

#include <QElapsedTimer>

namespace Ostrel::Log {

const char* const RateLimiter::kOtherSenders = "other senders";

namespace {
    qint64 monotonicMs()
    {
        static const QElapsedTimer start = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return start.elapsed();
    }
} // namespace

RateLimiter::RateLimiter(qint64 windowMs, Clock clock)
    : m_windowMs(windowMs)
    , m_clock(clock ? std::move(clock) : Clock(&monotonicMs))
{
}

RateLimiter::Verdict RateLimiter::admit(const QString& sender, const char* reason)
{
    const qint64 now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    Key key { sender, reason ? reason : "" };
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        if (static_cast<int>(m_entries.size()) >= kMaxEntries && !makeRoom(now)) {
            // The shared entry is added even when the table is full, so the size can pass
            // kMaxEntries by one per reason.
            key.first = QString::fromLatin1(kOtherSenders);
            found = m_entries.find(key);
        }
        if (found == m_entries.end()) {
            m_entries.emplace(key, Entry { now, 0 });
            return Verdict { true, 0 };
        }
    }
    Entry& entry = found->second;
    // Held-back lines leave writtenAt alone: with a 1000 ms window and a line written at 0, those
    // at 400 and 999 are counted and one at 1000 is written with heldBack 2.
    if (now - entry.writtenAt < m_windowMs) {
        ++entry.heldBack;
        return Verdict { false, 0 };
    }
    const Verdict verdict { true, entry.heldBack };
    entry = Entry { now, 0 };
    return verdict;
}

bool RateLimiter::makeRoom(qint64 now)
{
    bool freed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry with a count stays, or its next line could not report it.
        if (it->second.heldBack == 0 && now - it->second.writtenAt >= m_windowMs) {
            it = m_entries.erase(it);
            freed = true;
        } else {
            ++it;
        }
    }
    return freed;
}

int RateLimiter::entryCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

} // namespace Ostrel::Log
