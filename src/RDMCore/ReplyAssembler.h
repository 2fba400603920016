#pragma once
// What an RDM GET or SET response means, decided in one place for every
// transport (the Art-Net engine's ArtRdm path and each USB worker's serial
// line): an answer to hand on, the rest of an ACK_OVERFLOW answer to ask
// for, a late answer to wait for (ACK_TIMER), or nothing.
//
// A response is acted on only when it answers a request still outstanding
// to that responder: a request is awaited from the moment its frame left,
// and matched by PID, command class and transaction number. An answer to
// GET QUEUED_MESSAGE carries the fetch's transaction number and the queued
// message's own PID and command class: it is matched by the fetch, then
// handed to the oldest request of that responder waiting on ACK_TIMER with
// that PID and command class (AckTimerWaits). Everything else (a late
// answer, a storm of ACK_OVERFLOW, ACK_TIMER or QUEUED_MESSAGE nobody
// asked for) costs one rate-limited log line and nothing more.
//
// The follow-ups made here (GET QUEUED_MESSAGE, the rest of an ACK_OVERFLOW
// answer) carry fresh transaction numbers of the road's own counter, none
// that another request to the responder still uses. Everything is bounded:
// the requests and waits kept (shared fairly, FairShare.h), the parts and
// bytes of one answer, the time an ACK_TIMER may claim, the rounds of
// asking, and the fetches in flight. An answer some of whose parts were
// lost is never handed on, and a SET is never sent twice.
//
// How a road uses it:
//   1. requestLeft() for every GET or SET frame as it leaves (the request
//      queue's and the follow-ups this hands out alike);
//   2. decide() for every GET/SET response it decoded from a responder it
//      lists, tick() now and then (every 100 ms, or at nextTickMs());
//   3. each decision through handUp() (HandUp.h), the same for every road.
// Not thread-safe: each road owns one and uses it on one thread.

#include "Log/RateLimiter.h"
#include "RDMCore/AckTimerWaits.h"
#include "RDMCore/Message.h"
#include "RDMCore/Uid.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <optional>

namespace Ostrel::Time {
class Clock;
}

namespace Ostrel::RDMCore {

struct ReplyDecision {
    // An answer to hand on, to the request it answers (the request queue
    // knows it by that request's PID, command class and transaction number;
    // a queued answer is handed to the request that waited for it).
    struct Answer {
        SentRequest request;
        bool ack = false; // false: NACK_REASON (`data` holds the reason) or a refused answer
        QByteArray data;
    };
    // The response answered a request outstanding (false: dropped).
    bool matched = false;
    QVector<Answer> answers;
    // Requests waiting on ACK_TIMER: the request queue hears (again) that
    // they are waited for.
    QVector<SentRequest> waiting;
    // Follow-ups: the rest of an ACK_OVERFLOW answer goes ahead of every
    // other request; GET QUEUED_MESSAGE at the end of the queue.
    QVector<SentRequest> askFirst;
    QVector<SentRequest> askLast;
};

// The bounds of one road.
struct ReplyAssemblerLimits {
    // A request awaits its answer this long after it left.
    qint64 answerWindowMs = 30000;
    // A follow-up of ours awaits its answer this long after it left; one
    // that never leaves (its road stopped) is forgotten after answerWindowMs.
    qint64 followUpWindowMs = 2000;
    // Requests awaited, per responder and in all.
    int maxPerResponder = 256;
    int maxTotal = 16384;
    // One ACK_OVERFLOW answer: at most this many parts (the last, ACK, one
    // included) and bytes.
    int maxOverflowParts = 32;
    int maxOverflowBytes = 32 * 231;
    // Waits kept, per responder and in all.
    int maxWaitsPerResponder = 256;
    int maxWaits = 4096;
    // The most an ACK_TIMER's estimate counts: the 25.5 s the request queue
    // grants per notice. A responder may announce up to 6553.5 s.
    qint64 maxAckTimerDelayMs = 25500;
    // ACK_TIMER answers one request may get, and fetches that bring no
    // answer for it (STATUS_MESSAGES, another message, silence); past
    // either it is given up.
    int maxWaitRounds = 8;
    int maxFetchesPerWait = 8;
    // A wait whose fetch brought no answer for it is fetched again after this.
    qint64 refetchMs = 2000;
    // The request queue hears of a running wait this often.
    qint64 noticeEveryMs = 20000;
    // GET QUEUED_MESSAGE of ours in flight at once, across all responders
    // (one per responder at most).
    int maxFetchesInFlight = 16;
    // Fetches in a row made because the message count said more wait.
    int maxQueuedMessageRounds = 32;
    // A line that carries one request at a time (a USB interface) ends an
    // ACK_OVERFLOW answer at any other reply of its responder; on a network
    // several requests to one responder may be in flight.
    bool endTransferOnOtherReply = false;
};

class ReplyAssembler {
public:
    using Limits = ReplyAssemblerLimits;

    // `logger` names the road's logger ("ARTNET", "USB"); every line goes
    // through a rate limiter. `clock` must outlive the assembler.
    ReplyAssembler(const char* logger, Time::Clock& clock, const Limits& limits = Limits());

    // A GET or SET frame left through `peer` (the node's address; 0 for a
    // line of its own).
    void requestLeft(const SentRequest& request, quint32 peer = 0);
    ReplyDecision decide(const ReceivedResponse& response);
    // Fetches now due, notices owed, follow-ups given up.
    ReplyDecision tick();
    // When tick() has work next; none while nothing waits.
    std::optional<qint64> nextTickMs() const;
    // Forgets everything outstanding to `responder` (it moved or went away).
    void forgetResponder(Uid responder);

    // For tests: requests awaited and waits kept, in all and per responder.
    int outstandingCount() const { return m_total; }
    int outstandingCount(Uid responder) const { return m_outstanding.value(responder).size(); }
    int waitCount() const { return m_waits.count(); }
    int waitCount(Uid responder) const { return m_waits.count(responder); }
    const Limits& limits() const { return m_limits; }

private:
    // An answer being gathered and whom it goes to.
    struct Answer {
        QVector<SentRequest> to;
        // `to` holds only a fetch of ours: nobody asked for what it brought
        // (STATUS_MESSAGES, a message the responder queued by itself), so
        // nothing is handed up.
        bool toOurFetchOnly = false;
        quint16 pid = 0; // the PID its parts come under
        QByteArray parts;
        int partCount = 0;
        std::optional<AckTimerWait> wait; // the wait it answers, if any
    };
    struct Entry {
        SentRequest request; // as it went (or goes) out
        quint32 peer = 0;
        bool ours = false; // a follow-up made here
        bool left = false; // its frame left: an answer may come
        qint64 expiresAt = 0;
        quint64 order = 0;
        std::optional<Answer> answer; // set once the first part came
        int queuedRounds = 0;         // fetches in a row on a message count
    };

    qint64 now() const;
    // Keeps `entry`, making room first: the responder's own oldest past
    // maxPerResponder, the fair victim's oldest past maxTotal.
    void add(Entry entry);
    // Forgets the entries of `list` whose time is up.
    void expire(QVector<Entry>& list, qint64 nowMs);
    void expireAll(qint64 nowMs);
    int match(const QVector<Entry>& entries, const ReceivedResponse& response) const;
    quint8 freshTransaction(Uid responder);
    bool fetchOfOursPending(Uid responder) const;
    int fetchesOfOursPending() const;
    // Hands out a follow-up: awaited once it leaves.
    SentRequest followUp(const SentRequest& request, quint32 peer, const std::optional<Answer>& answer, int queuedRounds);
    SentRequest fetch(Uid responder, quint32 peer, int queuedRounds = 0);
    // Whom a queued answer fetched by `entry` goes to.
    Answer route(const Entry& entry, const ReceivedResponse& response);
    static void deliver(const Answer& answer, bool ack, const QByteArray& data, ReplyDecision& decision);
    // ACK_TIMER to `entry`: its requests wait (again).
    void waitAgain(const Answer& answer, const Entry& entry, const ReceivedResponse& response, ReplyDecision& decision);
    // More queued messages said to wait: fetched next.
    void keepFetching(const Entry& entry, const ReceivedResponse& response, ReplyDecision& decision);
    void addWait(AckTimerWait wait, quint16 tenths, ReplyDecision& decision);
    void giveUp(const SentRequest& request, const char* reason);
    void giveUpAnswer(const Answer& answer, Uid responder, const char* reason);
    ReplyDecision drop(const ReceivedResponse& response, const char* reason);

    const char* m_logger;
    Time::Clock& m_clock;
    Limits m_limits;
    QHash<Uid, QVector<Entry>> m_outstanding;
    int m_total = 0;
    quint64 m_order = 0;
    AckTimerWaits m_waits;
    // The road's own transaction numbers: half way round from where the
    // request queue's counter starts.
    quint8 m_nextTransaction = 0x80;
    Log::RateLimiter m_log;
};

} // namespace Ostrel::RDMCore
