#pragma once

#include "Log/Log.h"

#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Ostrel::Log {

// Keeps lines a peer can provoke (a datagram dropped as short or bad, a node
// of an unknown model) from flooding the log: a single sender can send tens
// of thousands of datagrams a second, and with file logging each line ends
// on the disk. Per sender and reason the first line of a burst is written;
// repeats within the window after it are only counted, and the next line
// let through says how many were held back (see OSTREL_LOG_LIMITED).
// Thread-safe.
class RateLimiter {
public:
    // Monotonic milliseconds; tests hand in a clock they step by hand.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kDefaultWindowMs = 1000;
    // Senders tracked at once. A flood from ever new addresses must not grow
    // the table without bound: past this, new senders share one entry per
    // reason (kOtherSenders).
    static constexpr int kMaxEntries = 256;
    static const char* const kOtherSenders;

    struct Verdict {
        // Write the line now.
        bool write = false;
        // Lines of this sender and reason held back since the last one
        // written; when not zero, say so before the line.
        quint64 heldBack = 0;
    };

    // A window of `windowMs` after each line written; `clock` null: the
    // process's monotonic clock.
    explicit RateLimiter(qint64 windowMs = kDefaultWindowMs, Clock clock = {});

    Verdict admit(const QString& sender, const char* reason);

    // Entries in the table (for tests).
    int entryCount() const;

private:
    struct Entry {
        qint64 writtenAt = 0;
        quint64 heldBack = 0;
    };
    using Key = std::pair<QString, std::string>;

    // Makes room for one more entry: forgets entries whose window is over
    // and that hold nothing back. False when none could go.
    bool makeRoom(qint64 now);

    const qint64 m_windowMs;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
};

} // namespace Ostrel::Log

// Writes a line through the limiter: nothing while the sender's burst for
// this reason is held back, else first a line counting what was held back
// (when anything was), then the line itself.
//   OSTREL_LOG_LIMITED(m_dropLog, sender.toString(), "short poll reply",
//       "ARTNET", spdlog::level::trace, "Poll reply of {0} bytes dropped: too short", size);
#define OSTREL_LOG_LIMITED(LIMITER, SENDER, REASON, NAME, LEVEL, ...)                                        \
    do {                                                                                                  \
        const QString ostrelSender_ = (SENDER);                                                           \
        const ::Ostrel::Log::RateLimiter::Verdict ostrelVerdict_ = (LIMITER).admit(ostrelSender_, REASON); \
        if (ostrelVerdict_.write) {                                                                       \
            if (ostrelVerdict_.heldBack > 0)                                                              \
                OSTREL_LOG(NAME, LEVEL, "{0} more lines from {1} held back ({2})", ostrelVerdict_.heldBack, \
                    ostrelSender_, REASON);                                                               \
            OSTREL_LOG(NAME, LEVEL, __VA_ARGS__);                                                         \
        }                                                                                                 \
    } while (0)
