#pragma once
// Every request a responder answered with ACK_TIMER, kept until its queued
// answer is fetched or it is given up: per responder in order of arrival,
// several per responder (a busy fixture or a proxy answers every request
// so). Each wait knows when its answer is to be fetched and when the
// request queue must hear again that it still waits: the queue grants a
// wait 25.5 s per notice, and a wait may last longer. The table is bounded
// and shared fairly (FairShare.h). Times are milliseconds of the road's
// clock. Not thread-safe: one road, one thread.

#include "RDMCore/Message.h"
#include "RDMCore/Uid.h"

#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <optional>

namespace Ostrel::RDMCore {

struct AckTimerWait {
    SentRequest request; // what waits: the request queue knows it by PID and transaction number
    quint32 peer = 0;    // the node it was asked through
    qint64 dueMs = 0;    // its answer is fetched from then on
    qint64 noticeMs = 0; // the request queue hears again then
    int rounds = 0;      // ACK_TIMER answers it got
    int fetches = 0;     // fetches made for it that brought no answer yet
    quint64 order = 0;   // arrival across all responders: smaller is older
};

class AckTimerWaits {
public:
    AckTimerWaits(int maxPerResponder, int maxTotal, qint64 noticeEveryMs);

    // Keeps `wait` after the other waits of its responder. A full table
    // makes room first (its own oldest past the per-responder bound, else
    // the fair victim's oldest); what gave way is returned, for the log.
    QVector<AckTimerWait> add(AckTimerWait wait, qint64 nowMs);
    // Takes out the oldest wait of `responder` that a queued answer of `pid`
    // and response class `responseClass` answers.
    std::optional<AckTimerWait> take(Uid responder, quint16 pid, quint8 responseClass);

    // The waits of one responder, oldest first (empty: none).
    QVector<AckTimerWait> of(Uid responder) const { return m_waits.value(responder); }
    // Replaces the waits of `responder` (the decision's changes to them).
    void replace(Uid responder, const QVector<AckTimerWait>& waits);
    void forgetResponder(Uid responder);

    // The requests whose notice is due at `nowMs`; their next one is set.
    QVector<SentRequest> noticesDue(qint64 nowMs);
    // Responders with a wait due at `nowMs`, the one due longest first.
    QVector<Uid> dueResponders(qint64 nowMs) const;
    // The next time after `nowMs` a wait falls due, or the next notice
    // owed; none when empty. Waits due already are the caller's to fetch.
    std::optional<qint64> nextEventMs(qint64 nowMs) const;

    int count() const { return m_total; }
    int count(Uid responder) const { return m_waits.value(responder).size(); }
    qint64 noticeEveryMs() const { return m_noticeEveryMs; }

private:
    void removeOldest(Uid responder);

    const int m_maxPerResponder;
    const int m_maxTotal;
    const qint64 m_noticeEveryMs;
    QHash<Uid, QVector<AckTimerWait>> m_waits;
    int m_total = 0;
    quint64 m_order = 0;
};

} // namespace Ostrel::RDMCore
