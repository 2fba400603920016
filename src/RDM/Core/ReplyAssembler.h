#pragma once
// What an RDM GET or SET response means, decided in one place for every
// transport (the Art-Net engine's ArtRdm path and each USB worker's serial
// line): deliver it, ask again at once (ACK_OVERFLOW), wait and then ask for
// the queued answer (ACK_TIMER), or drop it.
//
// A response is acted on only when it answers a request still outstanding
// to that responder: same source UID, same PID, same transaction number.
// Everything else (a late answer, a storm of ACK_OVERFLOW, ACK_TIMER or
// QUEUED_MESSAGE from a listed UID nobody asked) costs one rate-limited log
// line and nothing more, so no peer can fill a transport's queue with
// follow-ups. Per outstanding request there is at most one re-request or
// wait at a time, an ACK_OVERFLOW transfer is bounded in parts and bytes,
// a SET is never sent again, and the table of outstanding requests is
// bounded per responder and in all.
//
// How a transport uses it:
//   1. For every GET or SET it sends on behalf of the request queue, call
//      requestSent() (when it queues or sends the frame).
//   2. For every GET/SET response it decodes, call decide() and act:
//      - Deliver: hand `data` and `ack` on to the request queue as the answer
//        to `request` (report request.pid and request.transactionNumber, not
//        the frame's: a queued answer fetched after ACK_TIMER carries the
//        follow-up's transaction number). When `hasFollowUp`, send
//        `followUp` afterwards, at the end of the queue.
//      - AskAgain: send `followUp` now, ahead of other requests (the rest of
//        an ACK_OVERFLOW transfer). Nothing is handed on yet.
//      - WaitThenAsk: the responder answered ACK_TIMER. Tell the request
//        queue (and for a SET hand on an ACK: it was accepted and must not be
//        sent again), then send `followUp` (GET QUEUED_MESSAGE) after
//        `delayMs`. Keep at most one waiting follow-up per responder: a
//        newer one replaces the older.
//      - Drop: nothing; the assembler has logged it.
//   Follow-ups are already expected: do not report them with requestSent().
//
// Not thread-safe: each transport owns one and uses it on one thread.

#include "Log/RateLimiter.h"
#include "RDM/Core/Uid.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <QtGlobal>

namespace Ostrel::RDM {

// E1.20 values the decision rests on.
namespace RdmCommand {
constexpr quint8 GET_COMMAND = 0x20;
constexpr quint8 GET_COMMAND_RESPONSE = 0x21;
constexpr quint8 SET_COMMAND = 0x30;
constexpr quint8 SET_COMMAND_RESPONSE = 0x31;
constexpr quint8 RESPONSE_TYPE_ACK = 0x00;
constexpr quint8 RESPONSE_TYPE_ACK_TIMER = 0x01;
constexpr quint8 RESPONSE_TYPE_NACK_REASON = 0x02;
constexpr quint8 RESPONSE_TYPE_ACK_OVERFLOW = 0x03;
constexpr quint16 QUEUED_MESSAGE = 0x0020;
constexpr quint8 STATUS_ERROR = 0x04; // QUEUED_MESSAGE's status type
} // namespace RdmCommand

// A GET or SET as it goes to a responder.
struct SentRequest {
    Uid responder;
    quint8 commandClass = RdmCommand::GET_COMMAND; // GET_COMMAND or SET_COMMAND
    quint16 pid = 0;                               // host order
    QByteArray data;                               // parameter data, wire order
    quint8 transactionNumber = 0;

    bool isGet() const { return commandClass == RdmCommand::GET_COMMAND; }
};

// A GET or SET response as a transport decoded it from its frame.
struct ReceivedResponse {
    Uid responder; // the frame's source UID
    quint8 transactionNumber = 0;
    quint8 responseType = 0;
    quint8 messageCount = 0;
    quint8 commandClass = 0; // GET_COMMAND_RESPONSE or SET_COMMAND_RESPONSE
    quint16 pid = 0;         // host order
    QByteArray data;         // parameter data
};

struct ReplyDecision {
    enum class Action { Deliver, AskAgain, WaitThenAsk, Drop };
    Action action = Action::Drop;
    // Deliver: the answer's parameter data (the ACK_OVERFLOW parts in
    // arrival order, then the last reply's) and ACK (true) or NACK (false).
    bool ack = false;
    QByteArray data;
    // Deliver, WaitThenAsk: the request the response answers.
    SentRequest request;
    // AskAgain, WaitThenAsk, and Deliver when hasFollowUp: what to send.
    bool hasFollowUp = false;
    SentRequest followUp;
    // WaitThenAsk: the responder's estimate, in milliseconds.
    qint64 delayMs = 0;
};

// The bounds of one assembler.
struct ReplyAssemblerLimits {
    // An unanswered request is forgotten this long after it was sent
    // (or after the wait an ACK_TIMER announced has passed).
    qint64 answerWindowMs = 30000;
    // Requests tracked per responder and in all; past them the oldest of
    // the responder go first, and nothing new is tracked in all.
    int maxPerResponder = 256;
    int maxTotal = 16384;
    // One ACK_OVERFLOW transfer: at most this many parts and bytes.
    int maxOverflowParts = 32;
    int maxOverflowBytes = 32 * 231;
    // ACK_TIMER answered by ACK_TIMER again, and QUEUED_MESSAGE answers
    // saying more messages wait: at most this many rounds per request.
    int maxWaitRounds = 8;
    int maxQueuedMessageRounds = 32;
    // A line that carries one request at a time (a USB interface) ends an
    // ACK_OVERFLOW transfer at any other reply of its responder; on a
    // network several requests to one responder may be in flight, so
    // there a transfer ends only when another one of it starts. Parts
    // belong to their request either way and never join another answer.
    bool endTransferOnOtherReply = false;
};

class ReplyAssembler {
public:
    using Limits = ReplyAssemblerLimits;

    // `logger` names the transport's logger ("ARTNET", "USB"); every line
    // goes through the rate limiter, per responder and reason.
    explicit ReplyAssembler(const char* logger, const Limits& limits = Limits(), Log::RateLimiter::Clock logClock = {});

    void requestSent(const SentRequest& request, qint64 nowMs);
    ReplyDecision decide(const ReceivedResponse& response, qint64 nowMs);
    // Forgets everything outstanding to `responder` (it moved or went away).
    void forgetResponder(Uid responder);

    // For tests: requests tracked, in all and for one responder.
    int outstandingCount() const { return m_total; }
    int outstandingCount(Uid responder) const;
    const Limits& limits() const { return m_limits; }

private:
    enum class State { Sent, Overflow, Waiting };
    struct Entry {
        SentRequest request;
        qint64 expiresAt = 0;
        State state = State::Sent;
        QByteArray parts; // ACK_OVERFLOW data gathered so far
        int rounds = 0;   // overflow parts, ACK_TIMER rounds or queued-message rounds
        // A QUEUED_MESSAGE request: answered under the PID of the message it
        // fetches.
        bool anyPid = false;
        // ACK_TIMER: the transaction number the follow-up carries.
        quint8 followUpTransaction = 0;
    };

    // The entry `response` answers, or -1.
    int match(const QVector<Entry>& entries, const ReceivedResponse& response) const;
    void expire(QVector<Entry>& entries, qint64 nowMs);
    void add(const Entry& entry, qint64 nowMs);
    void removeAt(QVector<Entry>& entries, int index);
    ReplyDecision drop(const ReceivedResponse& response, const char* reason);

    const char* m_logger;
    Limits m_limits;
    QHash<Uid, QVector<Entry>> m_outstanding;
    int m_total = 0;
    Log::RateLimiter m_log;
};

} // namespace Ostrel::RDM
