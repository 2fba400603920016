#pragma once

#include <QVector>
#include <functional>

namespace Ostrel::ArtNet {

// What a holder of the responder lock has to announce: signals, and the work
// that must follow them in order (a follow-up request queued after the
// reply's listeners ran). Gathered while the lock is held and run, in the
// order added, once it is released: a directly connected slot may block on
// a USB worker that waits for the same lock.
class Announcements {
public:
    void add(std::function<void()> step) { m_pending.append(std::move(step)); }

    // Runs every step once, in order; the list is empty afterwards.
    void emitAll()
    {
        const QVector<std::function<void()>> pending = std::move(m_pending);
        m_pending.clear();
        for (const auto& step : pending)
            step();
    }

private:
    QVector<std::function<void()>> m_pending;
};

} // namespace Ostrel::ArtNet
