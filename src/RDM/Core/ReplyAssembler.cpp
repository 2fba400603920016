/*
 * Matches decoded RDM responses to requests still awaiting an answer and turns each into one
 * decision. requestSent() enters a request through add(); decide() expires old entries, finds the
 * answered one with match(), then delivers, asks again, waits or drops. The entries sit in one
 * list per responder, in the order they were added, and m_total holds the sum of the list sizes,
 * so an insertion or removal must change both. Time comes in as nowMs, so requestSent() and
 * decide() need values from the same clock.
 */
#include "RDM/Core/ReplyAssembler.h"

#include <QtEndian>

namespace Ostrel::RDM {

namespace C = RdmCommand;

namespace {

SentRequest queuedMessageRequest(Uid responder, quint8 transactionNumber)
{
    SentRequest request;
    request.responder = responder;
    request.commandClass = C::GET_COMMAND;
    request.pid = C::QUEUED_MESSAGE;
    request.data = QByteArray(1, char(C::STATUS_ERROR));
    request.transactionNumber = transactionNumber;
    return request;
}

} // namespace

// The logger name is kept as a pointer, so the string must outlive the assembler; a literal does.
ReplyAssembler::ReplyAssembler(const char* logger, const Limits& limits, Log::RateLimiter::Clock logClock)
    : m_logger(logger)
    , m_limits(limits)
    , m_log(Log::RateLimiter::kDefaultWindowMs, std::move(logClock))
{
}

// Expired entries still count here until add() or decide() next sweeps them, since nothing runs on
// a timer.
int ReplyAssembler::outstandingCount(Uid responder) const
{
    const auto it = m_outstanding.constFind(responder);
    return it == m_outstanding.constEnd() ? 0 : int(it->size());
}

void ReplyAssembler::forgetResponder(Uid responder)
{
    const auto it = m_outstanding.find(responder);
    if (it == m_outstanding.end())
        return;
    m_total -= int(it->size());
    m_outstanding.erase(it);
}

// An entry whose expiresAt equals nowMs is already gone: with the default window, a request sent
// at 1000 can be matched up to 30999. An emptied list stays in the hash for the caller to remove.
void ReplyAssembler::expire(QVector<Entry>& entries, qint64 nowMs)
{
    for (int i = 0; i < entries.size();) {
        if (entries.at(i).expiresAt <= nowMs) {
            entries.removeAt(i);
            --m_total;
        } else {
            ++i;
        }
    }
}

void ReplyAssembler::removeAt(QVector<Entry>& entries, int index)
{
    entries.removeAt(index);
    --m_total;
}

void ReplyAssembler::add(const Entry& entry, qint64 nowMs)
{
    const Uid responder = entry.request.responder;
    if (m_total >= m_limits.maxTotal) {
        // Full: first forget what has expired anywhere.
        for (auto it = m_outstanding.begin(); it != m_outstanding.end();) {
            expire(*it, nowMs);
            it = it->isEmpty() ? m_outstanding.erase(it) : std::next(it);
        }
    }
    // Looked up after the sweep, which may have erased this responder's list; the lookup creates
    // an empty one when there is none.
    QVector<Entry>& entries = m_outstanding[responder];
    expire(entries, nowMs);
    // The same PID and transaction number again is the same request again.
    for (int i = 0; i < entries.size(); ++i) {
        const SentRequest& known = entries.at(i).request;
        if (known.pid == entry.request.pid && known.transactionNumber == entry.request.transactionNumber) {
            // Dropped before the limit below is tested, so a repeat pushes out no other request;
            // it goes to the end with its new expiry.
            removeAt(entries, i);
            break;
        }
    }
    if (entries.size() >= m_limits.maxPerResponder) {
        OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "outstanding requests per responder", m_logger,
            spdlog::level::debug, "RDM requests to {0}: more than {1} unanswered; the oldest is no longer awaited",
            responder.toString(), m_limits.maxPerResponder);
        // This also frees a place in the total, so a responder at its own limit can still be
        // tracked when the table is full.
        removeAt(entries, 0);
    }
    if (m_total >= m_limits.maxTotal) {
        OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "outstanding requests in all", m_logger,
            spdlog::level::warn, "RDM request to {0} not awaited: {1} requests are unanswered already",
            responder.toString(), m_limits.maxTotal);
        if (entries.isEmpty())
            m_outstanding.remove(responder);
        return;
    }
    entries.append(entry);
    ++m_total;
}

void ReplyAssembler::requestSent(const SentRequest& request, qint64 nowMs)
{
    // Nobody answers a broadcast with a response to match.
    if (!request.responder.isResponder())
        return;
    Entry entry;
    entry.request = request;
    entry.expiresAt = nowMs + m_limits.answerWindowMs;
    entry.anyPid = request.pid == C::QUEUED_MESSAGE;
    add(entry, nowMs);
}

int ReplyAssembler::match(const QVector<Entry>& entries, const ReceivedResponse& response) const
{
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        const SentRequest& request = entry.request;
        // Tested before the state, so a queued-message request that is itself waiting or in an
        // overflow transfer still matches by transaction number alone.
        if (entry.anyPid) {
            if (response.transactionNumber == request.transactionNumber)
                return i;
        } else if (entry.state == State::Waiting) {
            // The queued answer comes back under the follow-up's number.
            if (response.pid == request.pid
                && (response.transactionNumber == entry.followUpTransaction
                    || response.transactionNumber == request.transactionNumber))
                return i;
        } else if (response.pid == request.pid && response.transactionNumber == request.transactionNumber) {
            return i;
        }
    }
    return -1;
}

// A default ReplyDecision already means Drop with no follow-up. The outstanding entries are left
// alone, so the right answer can still arrive before they expire.
ReplyDecision ReplyAssembler::drop(const ReceivedResponse& response, const char* reason)
{
    OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), reason, m_logger, spdlog::level::debug,
        "RDM response from {0} (PID 0x{1:04X}, transaction {2}, type {3}) dropped: {4}", response.responder.toString(),
        response.pid, response.transactionNumber, response.responseType, reason);
    return ReplyDecision();
}

ReplyDecision ReplyAssembler::decide(const ReceivedResponse& response, qint64 nowMs)
{
    const Uid responder = response.responder;
    auto found = m_outstanding.find(responder);
    if (found == m_outstanding.end())
        return drop(response, "no request outstanding to the responder");
    QVector<Entry>& entries = *found;
    expire(entries, nowMs);

    int index = match(entries, response);
    // Runs before the no-match test, so a reply that answers nothing ends the transfer too. The
    // answered entry is spared, because its own next part must continue it.
    if (m_limits.endTransferOnOtherReply) {
        for (int i = 0; i < entries.size(); ++i) {
            if (i == index || entries.at(i).state != State::Overflow)
                continue;
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "overflow transfer ended by another reply",
                m_logger, spdlog::level::debug, "ACK_OVERFLOW transfer of {0} PID 0x{1:04X} ended: another reply came",
                responder.toString(), entries.at(i).request.pid);
            removeAt(entries, i);
            // Removing a lower entry shifts the answered one down: with index 2 and i 0, it is now
            // at 1.
            if (index > i)
                --index;
            break;
        }
    }
    if (index < 0) {
        if (entries.isEmpty())
            m_outstanding.erase(found);
        return drop(response, "answers no request outstanding");
    }

    Entry& entry = entries[index];
    const bool responseIsGet = response.commandClass == C::GET_COMMAND_RESPONSE;
    const bool responseIsSet = response.commandClass == C::SET_COMMAND_RESPONSE;
    // A queued message may answer an earlier GET or SET, so a fetch accepts both classes; a direct
    // answer must be of the request's own class.
    const bool classMatches = entry.anyPid || entry.state == State::Waiting
        ? (responseIsGet || responseIsSet)
        : (entry.request.isGet() ? responseIsGet : responseIsSet);
    if (!classMatches)
        return drop(response, "command class does not answer the request");

    ReplyDecision decision;
    // Copied now, because finish() removes the entry and the caller still needs the request.
    decision.request = entry.request;

    auto finish = [&](bool ack, const QByteArray& data) {
        decision.action = ReplyDecision::Action::Deliver;
        decision.ack = ack;
        decision.data = data;
        // This and the round count are read before removeAt(), which leaves the entry reference
        // invalid.
        const bool moreQueued = response.messageCount > 0 && (entry.anyPid || response.pid == C::QUEUED_MESSAGE);
        const int queuedRounds = entry.anyPid ? entry.rounds : 0;
        removeAt(entries, index);
        if (entries.isEmpty())
            m_outstanding.remove(responder);
        // A refusal decided here, such as an overlong transfer, has ack false but no NACK type and
        // ends the fetching; a real NACK lets it go on.
        if (!moreQueued || (!ack && response.responseType != C::RESPONSE_TYPE_NACK_REASON))
            return;
        // A chain answered by plain ACKs starts at round 0 and goes up to round 32 by default; the
        // answer to round 32 starts no further fetch.
        if (queuedRounds + 1 > m_limits.maxQueuedMessageRounds) {
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "queued messages past the bound", m_logger,
                spdlog::level::debug, "Queued messages of {0} no longer fetched: more than {1} in a row",
                responder.toString(), m_limits.maxQueuedMessageRounds);
            return;
        }
        // One queued-message request per responder at a time.
        const auto pending = m_outstanding.constFind(responder);
        if (pending != m_outstanding.constEnd()) {
            for (const Entry& other : *pending) {
                if (other.anyPid)
                    return;
            }
        }
        Entry next;
        next.request = queuedMessageRequest(responder, 0);
        next.expiresAt = nowMs + m_limits.answerWindowMs;
        next.anyPid = true;
        next.rounds = queuedRounds + 1;
        add(next, nowMs);
        decision.hasFollowUp = true;
        decision.followUp = next.request;
    };

    switch (response.responseType) {
    case C::RESPONSE_TYPE_ACK: {
        // The closing ACK counts towards the byte limit as well: after 7000 gathered bytes, 392
        // more fit the default of 7392 and 393 do not.
        if (entry.parts.size() + response.data.size() > m_limits.maxOverflowBytes) {
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "overflow transfer too long", m_logger,
                spdlog::level::warn, "ACK_OVERFLOW transfer of {0} PID 0x{1:04X} refused: more than {2} bytes",
                responder.toString(), entry.request.pid, m_limits.maxOverflowBytes);
            finish(false, QByteArray());
            return decision;
        }
        // For a request answered in one piece, parts is empty and the answer is just this data.
        finish(true, entry.parts + response.data);
        return decision;
    }
    case C::RESPONSE_TYPE_NACK_REASON:
        finish(false, response.data);
        return decision;
    case C::RESPONSE_TYPE_ACK_TIMER: {
        // With the default of 8, the first ACK_TIMER sets rounds to 1 and the eighth to 8; the
        // ninth in a row ends the request with ack false and no data.
        if (entry.rounds >= m_limits.maxWaitRounds && entry.state == State::Waiting) {
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "ACK_TIMER past the bound", m_logger,
                spdlog::level::debug, "RDM request to {0} PID 0x{1:04X} given up: ACK_TIMER {2} times in a row",
                responder.toString(), entry.request.pid, m_limits.maxWaitRounds);
            finish(false, QByteArray());
            return decision;
        }
        // The estimate in tenths of a second; a reply without it asks at once.
        quint16 tenths = 0;
        if (response.data.size() >= 2)
            tenths = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(response.data.constData()));
        // The counter is shared with overflow parts and queued-message rounds, so it restarts when
        // the state changes.
        if (entry.state != State::Waiting)
            entry.rounds = 0;
        entry.state = State::Waiting;
        // The whole answer will come through the queue, so parts of a broken-off transfer must not
        // be put in front of it.
        entry.parts.clear();
        ++entry.rounds;
        entry.followUpTransaction = entry.request.transactionNumber;
        // Data bytes 0x00 0x32 give 50 tenths, so delayMs is 5000 and, with the default window,
        // the entry expires 35000 ms from now.
        decision.delayMs = qint64(tenths) * 100;
        entry.expiresAt = nowMs + decision.delayMs + m_limits.answerWindowMs;
        decision.action = ReplyDecision::Action::WaitThenAsk;
        decision.hasFollowUp = true;
        decision.followUp = queuedMessageRequest(responder, entry.followUpTransaction);
        return decision;
    }
    case C::RESPONSE_TYPE_ACK_OVERFLOW: {
        if (!entry.request.isGet()) {
            // Asking again would carry out the SET again.
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "ACK_OVERFLOW to a SET", m_logger,
                spdlog::level::debug, "ACK_OVERFLOW from {0} to a SET of PID 0x{1:04X}: not sent again",
                responder.toString(), entry.request.pid);
            finish(false, QByteArray());
            return decision;
        }
        if (entry.state != State::Overflow) {
            entry.rounds = 0;
            entry.parts.clear();
        }
        // With the defaults, part 32 is the last one taken; another ACK_OVERFLOW fails the whole
        // request, and the gathered data is not delivered.
        if (entry.rounds + 1 > m_limits.maxOverflowParts
            || entry.parts.size() + response.data.size() > m_limits.maxOverflowBytes) {
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "overflow transfer too long", m_logger,
                spdlog::level::warn, "ACK_OVERFLOW transfer of {0} PID 0x{1:04X} refused: more than {2} parts or {3} bytes",
                responder.toString(), entry.request.pid, m_limits.maxOverflowParts, m_limits.maxOverflowBytes);
            finish(false, QByteArray());
            return decision;
        }
        // One transfer per responder at a time: an older one is abandoned.
        for (int i = 0; i < entries.size(); ++i) {
            if (i == index || entries.at(i).state != State::Overflow)
                continue;
            OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), "overflow transfer abandoned", m_logger,
                spdlog::level::debug, "ACK_OVERFLOW transfer of {0} PID 0x{1:04X} abandoned: another one began",
                responder.toString(), entries.at(i).request.pid);
            removeAt(entries, i);
            if (index > i)
                --index;
            break;
        }
        // Looked up again because removeAt() may have moved the entries, leaving the earlier
        // reference pointing at the wrong place.
        Entry& current = entries[index];
        current.state = State::Overflow;
        current.parts.append(response.data);
        ++current.rounds;
        current.expiresAt = nowMs + m_limits.answerWindowMs;
        decision.request = current.request;
        decision.action = ReplyDecision::Action::AskAgain;
        decision.hasFollowUp = true;
        // The transaction number is unchanged too, so the next part matches this same entry.
        decision.followUp = current.request;
        return decision;
    }
    default:
        return drop(response, "unknown response type");
    }
}

} // namespace Ostrel::RDM
