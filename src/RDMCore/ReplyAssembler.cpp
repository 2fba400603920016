/*
 * Pairs responses with the requests they answer and decides what is handed up, what still waits
 * and what must be sent next. A road reports each frame it sends to requestLeft, passes each
 * response to decide, and calls tick at the time nextTickMs names. Follow-ups made here enter the
 * table before they leave, and can be matched only once the road has reported them as well.
 * m_outstanding holds the unanswered requests per responder, oldest first, and m_total is their
 * count; requests put off by ACK_TIMER move to m_waits, from where tick fetches their answers.
 */
#include "RDMCore/ReplyAssembler.h"

#include "RDMCore/FairShare.h"
#include "Time/Clock.h"

#include <QtEndian>

#include <algorithm>

// Every line a peer can provoke goes through the limiter.
#define ASSEMBLER_LOG(REASON, LEVEL, ...) \
    OSTREL_LOG_LIMITED(m_log, QString::fromLatin1(m_logger), REASON, m_logger, LEVEL, __VA_ARGS__)

namespace Ostrel::RDMCore {

namespace {

SentRequest queuedMessageRequest(Uid responder, quint8 transactionNumber)
{
    SentRequest request;
    request.responder = responder;
    request.commandClass = E120::GET_COMMAND;
    request.pid = E120::QUEUED_MESSAGE;
    // The status type GET QUEUED_MESSAGE must carry. A responder with nothing queued may answer
    // with status messages of this severity or above, so the highest one asks for the fewest of
    // them.
    request.data = QByteArray(1, char(E120::STATUS_ERROR));
    request.transactionNumber = transactionNumber;
    return request;
}

} // namespace

// The limiter's lambda keeps a reference to `clock`, so the clock must outlive the assembler.
// Sharing it puts log windows and expiry times on one time base.
ReplyAssembler::ReplyAssembler(const char* logger, Time::Clock& clock, const Limits& limits)
    : m_logger(logger)
    , m_clock(clock)
    , m_limits(limits)
    , m_waits(limits.maxWaitsPerResponder, limits.maxWaits, limits.noticeEveryMs)
    , m_log(Log::RateLimiter::kDefaultWindowMs, [&clock] { return clock.nowMs(); })
{
}

qint64 ReplyAssembler::now() const
{
    return m_clock.nowMs();
}

// ---------------------------------------------------------------- the table

void ReplyAssembler::add(Entry entry)
{
    // The responder's own bound comes first: its oldest entry goes before anybody else's is
    // touched. That also lowers m_total, so the loop over the whole table often has nothing left
    // to do.
    const Uid responder = entry.request.responder;
    if (outstandingCount(responder) >= m_limits.maxPerResponder) {
        ASSEMBLER_LOG("outstanding requests per responder", spdlog::level::debug,
            "RDM requests to {0}: more than {1} unanswered; the oldest is no longer awaited", responder.toString(),
            m_limits.maxPerResponder);
        QVector<Entry>& own = m_outstanding[responder];
        own.removeFirst();
        --m_total;
    }
    while (m_total >= m_limits.maxTotal) {
        const std::optional<Uid> victim = fairVictim(m_outstanding);
        if (!victim)
            break;
        ASSEMBLER_LOG("outstanding requests in all", spdlog::level::warn,
            "RDM requests: {0} unanswered in all; the oldest to {1}, which holds the most, is no longer awaited",
            m_limits.maxTotal, victim->toString());
        auto it = m_outstanding.find(*victim);
        it->removeFirst();
        --m_total;
        // An emptied list leaves the table, since decide takes the mere presence of a responder to
        // mean that something is outstanding.
        if (it->isEmpty())
            m_outstanding.erase(it);
    }
    // Numbered across all responders, which lets fairVictim settle equal shares by age. The list
    // is looked up afresh on the next line because the loop above may have erased it.
    entry.order = ++m_order;
    m_outstanding[responder].append(entry);
    ++m_total;
}

// Also used by decide on a list it has taken out of the table. m_total is lowered here for both
// uses, so entries of such a list must still be counted in it.
void ReplyAssembler::expire(QVector<Entry>& list, qint64 nowMs)
{
    for (int i = 0; i < list.size();) {
        const Entry& entry = list.at(i);
        // An entry lapses at its very time: with expiresAt 5000 it stays at 4999 and goes at 5000.
        if (entry.expiresAt > nowMs) {
            ++i;
            continue;
        }
        // A part came and the rest did not: what was gathered is dropped.
        if (entry.answer && entry.answer->partCount > 0)
            giveUpAnswer(*entry.answer, entry.request.responder, "the next part never came");
        list.removeAt(i);
        --m_total;
    }
}

void ReplyAssembler::expireAll(qint64 nowMs)
{
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();) {
        expire(*it, nowMs);
        it = it->isEmpty() ? m_outstanding.erase(it) : std::next(it);
    }
}

void ReplyAssembler::forgetResponder(Uid responder)
{
    // Counted while the list is still there. Nothing is handed up for the requests and waits
    // dropped here.
    m_total -= outstandingCount(responder);
    m_outstanding.remove(responder);
    m_waits.forgetResponder(responder);
}

void ReplyAssembler::requestLeft(const SentRequest& request, quint32 peer)
{
    // Nobody answers a broadcast with a response to match, and discovery
    // has answers of its own.
    if (!request.responder.isResponder()
        || (request.commandClass != E120::GET_COMMAND && request.commandClass != E120::SET_COMMAND))
        return;
    const qint64 nowMs = now();
    const auto it = m_outstanding.find(request.responder);
    if (it != m_outstanding.end()) {
        for (int i = 0; i < it->size(); ++i) {
            Entry& entry = (*it)[i];
            // Compared in full, data included, so only the exact request that followUp returned is
            // recognised. Once marked as left it is not matched here a second time.
            if (entry.ours && !entry.left && entry.request == request) {
                // A follow-up handed out here: its window starts now.
                entry.left = true;
                // Taken from the road, so the entry counts towards the node it really went
                // through.
                entry.peer = peer;
                entry.expiresAt = nowMs + m_limits.followUpWindowMs;
                return;
            }
        }
        // The same request again (PID, class and transaction number): the
        // new frame stands for it.
        for (int i = 0; i < it->size(); ++i) {
            const SentRequest& known = it->at(i).request;
            if (!it->at(i).ours && known.pid == request.pid && known.commandClass == request.commandClass
                && known.transactionNumber == request.transactionNumber) {
                // Were the old entry kept, it would take the response in match, and the new one
                // would stay unanswered until it lapsed. The new entry joins at the end of the
                // list, as the youngest.
                it->removeAt(i);
                --m_total;
                break;
            }
        }
        if (it->isEmpty())
            m_outstanding.erase(it);
    }
    Entry entry;
    entry.request = request;
    entry.peer = peer;
    entry.left = true;
    entry.expiresAt = nowMs + m_limits.answerWindowMs;
    add(entry);
}

// Only entries that have left count, and the oldest that fits wins. Example: a response with PID
// 0x0060 and transaction 5 goes to a waiting GET of 0x0060 with transaction 5, even if an older
// fetch also carries 5. A fetch is compared by transaction number alone. Returns -1 when nothing
// fits.
int ReplyAssembler::match(const QVector<Entry>& entries, const ReceivedResponse& response) const
{
    // A request of this PID first; then a fetch, whose answer carries the
    // PID of the message it fetched.
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        if (entry.left && !entry.request.isFetch() && entry.request.pid == response.pid
            && entry.request.transactionNumber == response.transactionNumber)
            return i;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        if (entry.left && entry.request.isFetch() && entry.request.transactionNumber == response.transactionNumber)
            return i;
    }
    return -1;
}

// Finds a number that no outstanding request to this responder uses, so that a late response to
// one cannot be taken for the answer to another. 256 tries go through every value of a byte; if
// all are in use, the next one is reused. The entries must be back in the table when this is
// called, or their numbers look free.
quint8 ReplyAssembler::freshTransaction(Uid responder)
{
    const QVector<Entry> entries = m_outstanding.value(responder);
    for (int tries = 0; tries < 256; ++tries) {
        const quint8 candidate = m_nextTransaction++;
        const bool used = std::any_of(entries.cbegin(), entries.cend(),
            [candidate](const Entry& entry) { return entry.request.transactionNumber == candidate; });
        if (!used)
            return candidate;
    }
    return m_nextTransaction++;
}

// Fetches not yet sent count too. Otherwise a second tick before the road empties its queue would
// ask the same responder twice.
bool ReplyAssembler::fetchOfOursPending(Uid responder) const
{
    const QVector<Entry> entries = m_outstanding.value(responder);
    return std::any_of(entries.cbegin(), entries.cend(),
        [](const Entry& entry) { return entry.ours && entry.request.isFetch(); });
}

int ReplyAssembler::fetchesOfOursPending() const
{
    int count = 0;
    for (auto it = m_outstanding.constBegin(); it != m_outstanding.constEnd(); ++it) {
        for (const Entry& entry : it.value())
            count += entry.ours && entry.request.isFetch() ? 1 : 0;
    }
    return count;
}

// Enters the follow-up in the table and returns it for the caller to put into its decision.
// `answer` carries the parts gathered so far, and `queuedRounds` how many fetches in a row led
// here. requestLeft later replaces the expiry with the shorter account of a frame that is out.
SentRequest ReplyAssembler::followUp(
    const SentRequest& request, quint32 peer, const std::optional<Answer>& answer, int queuedRounds)
{
    Entry entry;
    entry.request = request;
    entry.peer = peer;
    entry.ours = true;
    // Not out yet: a road whose queue is long (or that stopped) is given
    // the request's own window to send it.
    entry.expiresAt = now() + m_limits.answerWindowMs;
    entry.answer = answer;
    entry.queuedRounds = queuedRounds;
    add(entry);
    return request;
}

SentRequest ReplyAssembler::fetch(Uid responder, quint32 peer, int queuedRounds)
{
    return followUp(queuedMessageRequest(responder, freshTransaction(responder)), peer, std::nullopt, queuedRounds);
}

// ---------------------------------------------------------------- responses

ReplyDecision ReplyAssembler::drop(const ReceivedResponse& response, const char* reason)
{
    ASSEMBLER_LOG(reason, spdlog::level::debug,
        "RDM response from {0} (PID 0x{1:04X}, transaction {2}, type {3}) dropped: {4}", response.responder.toString(),
        response.pid, response.transactionNumber, response.responseType, reason);
    return ReplyDecision();
}

void ReplyAssembler::giveUp(const SentRequest& request, const char* reason)
{
    ASSEMBLER_LOG(reason, spdlog::level::debug, "RDM request to {0} PID 0x{1:04X} (transaction {2}) given up: {3}",
        request.responder.toString(), request.pid, request.transactionNumber, reason);
}

void ReplyAssembler::giveUpAnswer(const Answer& answer, Uid responder, const char* reason)
{
    ASSEMBLER_LOG(reason, spdlog::level::debug,
        "ACK_OVERFLOW answer of {0} PID 0x{1:04X} given up after {2} parts: {3}; none of it is handed on",
        responder.toString(), answer.pid, answer.partCount, reason);
}

// Finds the request answered, takes it out of the table and acts on the response type. A refused
// response leaves its request in place, still waiting until it expires; an accepted one uses it
// up, so a repeat of the same frame no longer matches that entry. What has to go on gets a new
// entry.
ReplyDecision ReplyAssembler::decide(const ReceivedResponse& response)
{
    const qint64 nowMs = now();
    const Uid responder = response.responder;
    if (!m_outstanding.contains(responder))
        return drop(response, "no request outstanding to the responder");
    // Worked on apart from the table, put back before follow-ups join it.
    QVector<Entry> list = m_outstanding.take(responder);
    // The insert replaces the responder's whole list, so run after followUp it would wipe out the
    // entry just added. An empty list is not put back.
    const auto putBack = [&] {
        if (!list.isEmpty())
            m_outstanding.insert(responder, list);
    };
    // Before match, so that a response arriving too late cannot be paired with a lapsed request.
    expire(list, nowMs);
    int index = match(list, response);
    // Where this limit is set, any other reply from the responder ends a transfer half gathered,
    // even a reply that is then refused.
    if (m_limits.endTransferOnOtherReply) {
        for (int i = 0; i < list.size(); ++i) {
            if (i == index || !list.at(i).answer || list.at(i).answer->partCount == 0)
                continue;
            giveUpAnswer(*list.at(i).answer, responder, "another reply came on the line");
            list.removeAt(i);
            --m_total;
            // Entries behind the removed one move up: with the transfer at 0 and the match at 2,
            // the match is now at 1.
            if (index > i)
                --index;
            break;
        }
    }
    // The order matters: the later tests read list.at(index), which needs a valid index. The two
    // bytes of estimate are tested here because waitAgain reads them unchecked. A fetch accepts
    // both response classes, since the queued message may answer a GET or a SET; any other request
    // takes only its own, 0x21 for 0x20.
    const char* refused = nullptr;
    if (index < 0)
        refused = "answers no request outstanding";
    else if (response.responseType > E120::RESPONSE_TYPE_ACK_OVERFLOW)
        refused = "unknown response type";
    else if (response.responseType == E120::RESPONSE_TYPE_ACK_TIMER && response.data.size() < 2)
        refused = "ACK_TIMER without its estimate";
    else if (list.at(index).request.isFetch() ? !(response.isGetResponse() || response.isSetResponse())
                                              : response.commandClass != E120::responseClassOf(list.at(index).request.commandClass))
        refused = "command class does not answer the request";
    if (refused) {
        putBack();
        return drop(response, refused);
    }
    const Entry entry = list.takeAt(index);
    --m_total;
    putBack();

    ReplyDecision decision;
    decision.matched = true;
    const bool isFetch = entry.request.isFetch();
    std::optional<Answer> gathering = entry.answer;
    // Only a fetch can get here with another PID, as other requests are matched by theirs. The
    // response is then treated as the first part of a new answer.
    if (isFetch && gathering && response.pid != gathering->pid) {
        giveUpAnswer(*gathering, responder, "its next part came under another PID");
        gathering.reset();
    }
    if (!gathering) {
        if (isFetch) {
            gathering = route(entry, response);
        } else {
            gathering = Answer();
            // Keeps the request as it was first sent. Later parts are asked for under fresh
            // transaction numbers, but the joined answer is delivered under this one.
            gathering->to = { entry.request };
            gathering->pid = entry.request.pid;
        }
    }
    Answer& answer = *gathering;
    // Counts the part in hand. With a bound of 4, an ACK may be part 4, while an ACK_OVERFLOW may
    // be part 3 at most, because another has to follow it.
    const int parts = answer.partCount + 1;
    const bool tooLong = answer.parts.size() + response.data.size() > m_limits.maxOverflowBytes;

    switch (response.responseType) {
    case E120::RESPONSE_TYPE_ACK:
        if (parts > m_limits.maxOverflowParts || tooLong) {
            ASSEMBLER_LOG("overflow answer too long", spdlog::level::warn,
                "ACK_OVERFLOW answer of {0} PID 0x{1:04X} refused: more than {2} parts or {3} bytes",
                responder.toString(), answer.pid, m_limits.maxOverflowParts, m_limits.maxOverflowBytes);
            // Answered as not acknowledged and without data, so the request does not go on waiting
            // for an answer that was refused.
            deliver(answer, false, QByteArray(), decision);
        } else {
            // For an answer in one piece `parts` is empty and this is just the response's data.
            deliver(answer, true, answer.parts + response.data, decision);
        }
        keepFetching(entry, response, decision);
        break;
    case E120::RESPONSE_TYPE_NACK_REASON:
        // The data of a NACK is its reason and is handed on alone, without any parts gathered
        // before it.
        deliver(answer, false, response.data, decision);
        keepFetching(entry, response, decision);
        break;
    case E120::RESPONSE_TYPE_ACK_TIMER:
        // After a part, the parts gathered cannot be joined to a later
        // answer: the request is given up rather than answered in pieces.
        if (answer.partCount > 0)
            giveUpAnswer(answer, responder, "ACK_TIMER came in the middle of it");
        else
            waitAgain(answer, entry, response, decision);
        break;
    case E120::RESPONSE_TYPE_ACK_OVERFLOW: {
        if (!isFetch && !entry.request.isGet()) {
            // Asking again would carry out the SET again.
            ASSEMBLER_LOG("ACK_OVERFLOW to a SET", spdlog::level::debug,
                "ACK_OVERFLOW from {0} to a SET of PID 0x{1:04X}: not sent again", responder.toString(),
                entry.request.pid);
            deliver(answer, false, QByteArray(), decision);
            break;
        }
        // Another part must follow this one: it would be one too many.
        if (parts >= m_limits.maxOverflowParts || tooLong) {
            ASSEMBLER_LOG("overflow answer too long", spdlog::level::warn,
                "ACK_OVERFLOW answer of {0} PID 0x{1:04X} refused: more than {2} parts or {3} bytes",
                responder.toString(), answer.pid, m_limits.maxOverflowParts, m_limits.maxOverflowBytes);
            deliver(answer, false, QByteArray(), decision);
            break;
        }
        answer.parts.append(response.data);
        // A count above zero marks the new entry as a transfer under way, which is what expire and
        // the check for other replies look for.
        answer.partCount = parts;
        // The waiting request hears again while the rest is fetched.
        if (answer.wait)
            decision.waiting.append(answer.wait->request);
        SentRequest next = entry.request;
        // A repeat of the part just received then cannot pass for the next one. The responder's
        // other entries are back in the table by now, so their numbers are avoided.
        next.transactionNumber = freshTransaction(responder);
        decision.askFirst.append(followUp(next, entry.peer, answer, entry.queuedRounds));
        break;
    }
    default:
        break;
    }
    return decision;
}

// Decides who gets what a fetch brought: the oldest fitting wait, the fetch itself, or both when
// the request queue sent the fetch and a wait fits as well.
ReplyAssembler::Answer ReplyAssembler::route(const Entry& entry, const ReceivedResponse& response)
{
    Answer answer;
    answer.pid = response.pid;
    // STATUS_MESSAGES says nothing is queued; QUEUED_MESSAGE itself is the
    // fetch refused or put off: neither answers a waiting request.
    if (response.pid != E120::QUEUED_MESSAGE && response.pid != E120::STATUS_MESSAGES) {
        // Matched by class as well as PID, so a SET response does not answer a waiting GET of the
        // same PID. The wait leaves the table here; the answer carries it, and waitAgain puts it
        // back if it is put off once more.
        if (auto wait = m_waits.take(response.responder, response.pid, response.commandClass)) {
            answer.wait = wait;
            answer.to.append(wait->request);
        }
    }
    // The request queue's own GET QUEUED_MESSAGE (the user's) gets what it
    // fetched, under its own PID and transaction number. A fetch of ours
    // that answers no waiting request keeps the answer for itself (its
    // bookkeeping: parts, a put-off fetch) and hands nothing up.
    if (!entry.ours || answer.to.isEmpty()) {
        answer.toOurFetchOnly = entry.ours;
        answer.to.append(entry.request);
    }
    return answer;
}

void ReplyAssembler::deliver(const Answer& answer, bool ack, const QByteArray& data, ReplyDecision& decision)
{
    if (answer.toOurFetchOnly)
        return;
    for (const SentRequest& request : answer.to)
        decision.answers.append({ request, ack, data });
}

void ReplyAssembler::addWait(AckTimerWait wait, quint16 tenths, ReplyDecision& decision)
{
    const qint64 nowMs = now();
    // Widened before multiplying and then capped: an estimate of 30 gives 3000 ms, and the
    // largest, 65535, would give 6553500 ms, nearly two hours, without the cap.
    wait.dueMs = nowMs + std::min<qint64>(qint64(tenths) * E120::ACK_TIMER_UNIT_MS, m_limits.maxAckTimerDelayMs);
    // A wait that gave way is only logged here; it gets neither an answer nor a further notice
    // from this decision.
    for (const AckTimerWait& gone : m_waits.add(wait, nowMs)) {
        ASSEMBLER_LOG("ACK_TIMER waits past the bound", spdlog::level::warn,
            "RDM request to {0} PID 0x{1:04X} no longer waited for: too many ACK_TIMER waits, its responder or node "
            "holds the most",
            gone.request.responder.toString(), gone.request.pid);
    }
    decision.waiting.append(wait.request);
}

// Handles three cases: a fetch of ours put off, which moves the waits it was sent for; a known
// wait put off again, which keeps its counts; and a request put off for the first time, which
// becomes a new wait.
void ReplyAssembler::waitAgain(
    const Answer& answer, const Entry& entry, const ReceivedResponse& response, ReplyDecision& decision)
{
    const qint64 nowMs = now();
    // The estimate is big-endian: bytes 0x00 0x1E read as 30 tenths, or 3 seconds.
    const quint16 tenths = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(response.data.constData()));
    for (const SentRequest& request : answer.to) {
        if (entry.ours && request == entry.request) {
            // Our fetch put off: what it was asked for is not ready yet.
            QVector<AckTimerWait> waits = m_waits.of(response.responder);
            for (int i = 0; i < waits.size();) {
                AckTimerWait& wait = waits[i];
                // No fetch was made for this wait yet, so the delay says nothing about it and its
                // own time stands.
                if (wait.fetches == 0) {
                    ++i;
                    continue;
                }
                // Counted before the test: with a bound of 3, the third ACK_TIMER is still waited
                // out and the fourth ends the wait.
                if (++wait.rounds > m_limits.maxWaitRounds) {
                    giveUp(wait.request, "ACK_TIMER again and again");
                    waits.removeAt(i);
                    continue;
                }
                wait.dueMs = nowMs
                    + std::min<qint64>(qint64(tenths) * E120::ACK_TIMER_UNIT_MS, m_limits.maxAckTimerDelayMs);
                ++i;
            }
            m_waits.replace(response.responder, waits);
            continue;
        }
        AckTimerWait wait;
        if (answer.wait && answer.wait->request == request) {
            // Copied whole, so rounds and fetches go on counting. Starting anew would let a
            // responder put the request off without end.
            wait = *answer.wait;
        } else {
            wait.request = request;
            wait.peer = entry.peer;
        }
        if (++wait.rounds > m_limits.maxWaitRounds) {
            giveUp(request, "ACK_TIMER again and again");
            continue;
        }
        addWait(wait, tenths, decision);
    }
}

// Asks for one more message at most, however many are reported, since the next answer brings a new
// count. The chain length travels in queuedRounds, so a responder that keeps reporting more is
// left alone after maxQueuedMessageRounds fetches in a row.
void ReplyAssembler::keepFetching(const Entry& entry, const ReceivedResponse& response, ReplyDecision& decision)
{
    // The message count of an answer to GET QUEUED_MESSAGE says how many
    // more wait; the waits still open are fetched when due (tick).
    if (!entry.request.isFetch() || response.messageCount == 0)
        return;
    const int rounds = entry.queuedRounds + 1;
    if (rounds > m_limits.maxQueuedMessageRounds) {
        ASSEMBLER_LOG("queued messages past the bound", spdlog::level::debug,
            "Queued messages of {0} no longer fetched: more than {1} in a row", response.responder.toString(),
            m_limits.maxQueuedMessageRounds);
        return;
    }
    // One fetch at a time per responder, and a bound over all of them. The fetch just answered has
    // left the table and does not count.
    if (fetchOfOursPending(response.responder) || fetchesOfOursPending() >= m_limits.maxFetchesInFlight)
        return;
    decision.askLast.append(fetch(response.responder, entry.peer, rounds));
}

// ---------------------------------------------------------------- the wait list

ReplyDecision ReplyAssembler::tick()
{
    const qint64 nowMs = now();
    ReplyDecision decision;
    // First, because a lapsed fetch would otherwise still hold its place in the bound and block
    // its responder.
    expireAll(nowMs);
    int inFlight = fetchesOfOursPending();
    for (const Uid responder : m_waits.dueResponders(nowMs)) {
        if (inFlight >= m_limits.maxFetchesInFlight)
            break;
        // Its waits stay due and are taken up again once that fetch is answered or lapses.
        if (fetchOfOursPending(responder))
            continue;
        QVector<AckTimerWait> waits = m_waits.of(responder);
        std::optional<quint32> peer;
        for (int i = 0; i < waits.size();) {
            AckTimerWait& wait = waits[i];
            if (wait.dueMs > nowMs) {
                ++i;
                continue;
            }
            // With a bound of 3, a wait is asked for three times and given up when it falls due a
            // fourth time.
            if (wait.fetches >= m_limits.maxFetchesPerWait) {
                giveUp(wait.request, "its queued answer never came");
                waits.removeAt(i);
                continue;
            }
            // Asked for now; due again should this fetch bring another answer.
            ++wait.fetches;
            wait.dueMs = nowMs + m_limits.refetchMs;
            // Its notice goes out with this decision, so the next is moved on; noticesDue below
            // would otherwise report it twice.
            wait.noticeMs = nowMs + m_limits.noticeEveryMs;
            decision.waiting.append(wait.request);
            // One fetch serves all due waits of the responder and goes through the node of the
            // oldest that is kept.
            if (!peer)
                peer = wait.peer;
            ++i;
        }
        // Stored before the test for a peer: if every due wait was given up there is nothing to
        // fetch, yet their removal must still take effect.
        m_waits.replace(responder, waits);
        if (!peer)
            continue;
        decision.askLast.append(fetch(responder, *peer));
        ++inFlight;
    }
    decision.waiting.append(m_waits.noticesDue(nowMs));
    return decision;
}

// The earliest moment at which tick has work, or none when nothing is pending. It can lie at or
// before the present, which means at once.
std::optional<qint64> ReplyAssembler::nextTickMs() const
{
    const qint64 nowMs = now();
    std::optional<qint64> next = m_waits.nextEventMs(nowMs);
    const auto consider = [&next](qint64 at) {
        if (!next || at < *next)
            next = at;
    };
    for (auto it = m_outstanding.constBegin(); it != m_outstanding.constEnd(); ++it) {
        for (const Entry& entry : it.value()) {
            // A fetch of ours that lapses frees its place for others, which is worth waking up
            // for. Requests from the request queue add no time here; later calls clear them away.
            if (entry.ours)
                consider(entry.expiresAt);
        }
    }
    // A wait due already is fetched at once when nothing holds it back.
    if (fetchesOfOursPending() < m_limits.maxFetchesInFlight) {
        for (const Uid responder : m_waits.dueResponders(nowMs)) {
            if (!fetchOfOursPending(responder)) {
                consider(nowMs);
                break;
            }
        }
    }
    return next;
}

} // namespace Ostrel::RDMCore
