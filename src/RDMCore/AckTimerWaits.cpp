/*
 * Keeps requests that wait on a responder, in one list per responder, within a per-responder and
 * an overall limit. A wait enters through add, which returns those it displaced, and leaves
 * through take when a matching response arrives. The timing queries scan the same lists, so their
 * clock must be the one the stored times came from. m_total has to equal the summed list lengths,
 * and emptied lists are dropped from the map.
 */
#include "RDMCore/AckTimerWaits.h"

#include "RDMCore/FairShare.h"

#include <algorithm>

namespace Ostrel::RDMCore {

AckTimerWaits::AckTimerWaits(int maxPerResponder, int maxTotal, qint64 noticeEveryMs)
    : m_maxPerResponder(std::max(1, maxPerResponder))
    , m_maxTotal(std::max(1, maxTotal))
    , m_noticeEveryMs(noticeEveryMs)
{
}

void AckTimerWaits::removeOldest(Uid responder)
{
    auto it = m_waits.find(responder);
    if (it == m_waits.end() || it->isEmpty())
        return;
    it->removeFirst();
    --m_total;
    if (it->isEmpty())
        m_waits.erase(it);
}

QVector<AckTimerWait> AckTimerWaits::add(AckTimerWait wait, qint64 nowMs)
{
    QVector<AckTimerWait> gaveWay;
    const Uid responder = wait.request.responder;
    // Applied first, so a responder at its own limit displaces its own oldest wait and not
    // another's.
    if (count(responder) >= m_maxPerResponder) {
        gaveWay.append(m_waits.value(responder).first());
        removeOldest(responder);
    }
    while (m_total >= m_maxTotal) {
        const std::optional<Uid> victim = fairVictim(m_waits);
        if (!victim)
            break;
        gaveWay.append(m_waits.value(*victim).first());
        removeOldest(*victim);
    }
    wait.order = ++m_order;
    wait.noticeMs = nowMs + m_noticeEveryMs;
    m_waits[responder].append(wait);
    ++m_total;
    return gaveWay;
}

std::optional<AckTimerWait> AckTimerWaits::take(Uid responder, quint16 pid, quint8 responseClass)
{
    auto it = m_waits.find(responder);
    if (it == m_waits.end())
        return std::nullopt;
    // The earliest match in the list wins, so repeated requests for one parameter are answered in
    // list order.
    for (int i = 0; i < it->size(); ++i) {
        const SentRequest& request = it->at(i).request;
        if (request.pid == pid && E120::responseClassOf(request.commandClass) == responseClass) {
            const AckTimerWait wait = it->takeAt(i);
            --m_total;
            if (it->isEmpty())
                m_waits.erase(it);
            return wait;
        }
    }
    return std::nullopt;
}

void AckTimerWaits::replace(Uid responder, const QVector<AckTimerWait>& waits)
{
    // The old count must come off before the list changes. Neither limit is applied here.
    m_total -= count(responder);
    if (waits.isEmpty()) {
        m_waits.remove(responder);
        return;
    }
    m_waits.insert(responder, waits);
    m_total += waits.size();
}

void AckTimerWaits::forgetResponder(Uid responder)
{
    replace(responder, {});
}

QVector<SentRequest> AckTimerWaits::noticesDue(qint64 nowMs)
{
    QVector<SentRequest> due;
    for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
        for (AckTimerWait& wait : *it) {
            if (wait.noticeMs > nowMs)
                continue;
            // Counted from now, so a late call yields one notice per wait, not a burst.
            wait.noticeMs = nowMs + m_noticeEveryMs;
            due.append(wait.request);
        }
    }
    return due;
}

QVector<Uid> AckTimerWaits::dueResponders(qint64 nowMs) const
{
    QVector<QPair<qint64, Uid>> due;
    for (auto it = m_waits.constBegin(); it != m_waits.constEnd(); ++it) {
        std::optional<qint64> earliest;
        for (const AckTimerWait& wait : it.value()) {
            // With now at 850, waits due at 900 and 700 give 700.
            if (wait.dueMs <= nowMs && (!earliest || wait.dueMs < *earliest))
                earliest = wait.dueMs;
        }
        if (earliest)
            due.append({ *earliest, it.key() });
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        // Ties fall back to the responder, keeping the order stable.
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    QVector<Uid> out;
    out.reserve(due.size());
    for (const auto& entry : qAsConst(due))
        out.append(entry.second);
    return out;
}

std::optional<qint64> AckTimerWaits::nextEventMs(qint64 nowMs) const
{
    std::optional<qint64> next;
    const auto consider = [&next](qint64 at) {
        if (!next || at < *next)
            next = at;
    };
    for (auto it = m_waits.constBegin(); it != m_waits.constEnd(); ++it) {
        for (const AckTimerWait& wait : it.value()) {
            consider(wait.noticeMs);
            // Due times already reached are skipped, or the caller would keep waking at once: at
            // 1000, a wait due at 900 with notice at 1500 gives 1500.
            if (wait.dueMs > nowMs)
                consider(wait.dueMs);
        }
    }
    return next;
}

} // namespace Ostrel::RDMCore
