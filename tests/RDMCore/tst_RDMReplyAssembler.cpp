// The one decision on what an RDM response means, below both roads, on a
// manual clock: the UID type, matching against requests that left, ACK and
// NACK, ACK_OVERFLOW answers and their bounds, ACK_TIMER waits (several per
// responder) with their fetches, routing and notices, and what nobody asked
// for; and the step that turns a decision into what is handed up.
#include "ByteList.h"
#include "RDMCore/HandUp.h"
#include "RDMCore/ReplyAssembler.h"
#include "RDMCore/Uid.h"
#include "Time/ManualClock.h"

#include <QtTest>

using namespace Ostrel;
using Ostrel::RDMCore::ReceivedResponse;
using Ostrel::RDMCore::ReplyAssembler;
using Ostrel::RDMCore::ReplyDecision;
using Ostrel::RDMCore::SentRequest;
using Ostrel::RDMCore::Uid;
using Ostrel::Test::be16;
using Ostrel::Test::bytes;
namespace E = Ostrel::RDMCore::E120;

Q_DECLARE_METATYPE(Ostrel::RDMCore::ReceivedResponse)
Q_DECLARE_METATYPE(Ostrel::RDMCore::SentRequest)

namespace {

const Uid kResponder(0x7A70, 0xFFFFFF00);
const Uid kOther(0x7A70, 0xFFFFFF01);
constexpr quint16 DEVICE_INFO = 0x0060;
constexpr quint16 SUPPORTED_PARAMETERS = 0x0050;
constexpr quint16 DEVICE_LABEL = 0x0082;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;
constexpr quint16 SENSOR_VALUE = 0x0201;
constexpr quint8 ACK = E::RESPONSE_TYPE_ACK;
constexpr quint8 ACK_TIMER = E::RESPONSE_TYPE_ACK_TIMER;
constexpr quint8 NACK = E::RESPONSE_TYPE_NACK_REASON;
constexpr quint8 ACK_OVERFLOW = E::RESPONSE_TYPE_ACK_OVERFLOW;

SentRequest get(quint16 pid, quint8 tn, const QByteArray& data = QByteArray(), Uid to = kResponder)
{
    return SentRequest { to, E::GET_COMMAND, pid, data, tn };
}
SentRequest set(quint16 pid, quint8 tn, const QByteArray& data, Uid to = kResponder)
{
    return SentRequest { to, E::SET_COMMAND, pid, data, tn };
}
ReceivedResponse response(quint8 type, quint16 pid, quint8 tn, const QByteArray& data = QByteArray(),
    bool isGet = true, Uid from = kResponder, quint8 messageCount = 0)
{
    return ReceivedResponse { from, tn, type, messageCount,
        isGet ? E::GET_COMMAND_RESPONSE : E::SET_COMMAND_RESPONSE, pid, data };
}

// One road's decision on a clock the test moves.
struct Road {
    Time::ManualClock clock { 1000 };
    ReplyAssembler replies;

    explicit Road(const ReplyAssembler::Limits& limits = ReplyAssembler::Limits())
        : replies("TEST", clock, limits)
    {
    }
    // The request leaves now.
    void send(const SentRequest& request) { replies.requestLeft(request); }
    // The decision on `r`; the follow-ups it hands out leave at once.
    ReplyDecision answer(const ReceivedResponse& r)
    {
        const ReplyDecision d = replies.decide(r);
        leave(d);
        return d;
    }
    void leave(const ReplyDecision& d)
    {
        for (const SentRequest& next : d.askFirst + d.askLast)
            replies.requestLeft(next);
    }
    // `ms` of 100 ms ticks; every follow-up leaves at once.
    QVector<ReplyDecision> run(qint64 ms)
    {
        QVector<ReplyDecision> out;
        for (qint64 t = 0; t < ms; t += 100) {
            clock.advance(100);
            out.append(replies.tick());
            leave(out.last());
        }
        return out;
    }
    // The fetches the ticks of `ms` sent, oldest first.
    QVector<SentRequest> fetches(qint64 ms)
    {
        QVector<SentRequest> out;
        for (const ReplyDecision& d : run(ms))
            out += d.askLast;
        return out;
    }
};

QString describe(const ReplyDecision::Answer& a)
{
    return QStringLiteral("%1 %2 tn %3 %4 %5")
        .arg(a.request.isGet() ? "GET" : "SET")
        .arg(a.request.pid, 4, 16, QLatin1Char('0'))
        .arg(a.request.transactionNumber)
        .arg(a.ack ? "ACK" : "NACK")
        .arg(QString::fromLatin1(a.data.toHex()));
}
QStringList describe(const QVector<ReplyDecision::Answer>& answers)
{
    QStringList out;
    for (const auto& a : answers)
        out << describe(a);
    return out;
}

} // namespace

class tst_RDMReplyAssembler : public QObject {
    Q_OBJECT

private slots:
    void uidFromBytes_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<bool>("isBroadcast");
        QTest::addColumn<QString>("text");
        QTest::newRow("responder") << bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x00 }) << true << false << false
                                   << "7a70:ffffff00";
        QTest::newRow("all devices") << bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) << true << false << true
                                     << "ffff:ffffffff";
        QTest::newRow("manufacturer broadcast") << bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0xFF }) << true << false
                                                << true << "7a70:ffffffff";
        QTest::newRow("null") << bytes({ 0, 0, 0, 0, 0, 0 }) << true << true << false << "0000:00000000";
        QTest::newRow("one byte short") << bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF }) << false << false << false << "";
        QTest::newRow("one byte long") << bytes({ 0x7A, 0x70, 0xFF, 0xFF, 0xFF, 0x00, 0x00 }) << false << false
                                       << false << "";
        QTest::newRow("empty") << QByteArray() << false << false << false << "";
    }
    void uidFromBytes()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, valid);
        QFETCH(bool, isNull);
        QFETCH(bool, isBroadcast);
        QFETCH(QString, text);
        const auto uid = Uid::fromBytes(wire);
        QCOMPARE(uid.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(uid->isNull(), isNull);
        QCOMPARE(uid->isBroadcast(), isBroadcast);
        QCOMPARE(uid->isResponder(), !isNull && !isBroadcast);
        QCOMPARE(uid->toString(), text);
        QCOMPARE(uid->toBytes(), wire);
        QCOMPARE(Uid::fromNumber(uid->toNumber()), *uid);
    }

    void uidOrder()
    {
        QVERIFY(Uid(0x7A70, 1) < Uid(0x7A70, 2));
        QVERIFY(Uid(0x7A70, 0xFFFFFFFF) < Uid(0x7A71, 0));
        QVERIFY(Uid(1, 2) == Uid::fromNumber(0x000100000002ULL));
        QVERIFY(Uid::allDevices().isBroadcast());
        QCOMPARE(Uid::manufacturerBroadcast(0x7A70), Uid(0x7A70, 0xFFFFFFFF));
        QVERIFY(Uid().isNull());
    }

    // What nobody asked for is dropped, whatever its type: no follow-up,
    // no wait, nothing handed up.
    void unsolicitedIsDropped_data()
    {
        QTest::addColumn<ReceivedResponse>("reply");
        QTest::addColumn<bool>("asked");
        QTest::newRow("ACK_OVERFLOW, nothing sent") << response(ACK_OVERFLOW, DEVICE_INFO, 5) << false;
        QTest::newRow("ACK_TIMER, nothing sent") << response(ACK_TIMER, DEVICE_INFO, 5, be16(10)) << false;
        QTest::newRow("QUEUED_MESSAGE with count")
            << response(ACK, E::QUEUED_MESSAGE, 0, QByteArray(), true, kResponder, 9) << false;
        QTest::newRow("other transaction") << response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, 6) << true;
        QTest::newRow("other PID") << response(ACK_TIMER, DEVICE_INFO, 7, be16(1)) << true;
        QTest::newRow("other responder")
            << response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, 7, QByteArray(), true, kOther) << true;
        QTest::newRow("SET answer to a GET") << response(ACK, SUPPORTED_PARAMETERS, 7, QByteArray(), false) << true;
        QTest::newRow("response type 4") << response(4, SUPPORTED_PARAMETERS, 7) << true;
        QTest::newRow("ACK_TIMER without its estimate") << response(ACK_TIMER, SUPPORTED_PARAMETERS, 7, bytes({ 1 }))
                                                        << true;
    }
    void unsolicitedIsDropped()
    {
        QFETCH(ReceivedResponse, reply);
        QFETCH(bool, asked);
        Road road;
        if (asked)
            road.send(get(SUPPORTED_PARAMETERS, 7));
        const int before = road.replies.outstandingCount();
        for (int i = 0; i < 3600; ++i) {
            const ReplyDecision decision = road.replies.decide(reply);
            QVERIFY(!decision.matched);
            QVERIFY(decision.answers.isEmpty() && decision.waiting.isEmpty());
            QVERIFY(decision.askFirst.isEmpty() && decision.askLast.isEmpty());
        }
        QCOMPARE(road.replies.outstandingCount(), before);
        QCOMPARE(road.replies.waitCount(), 0);
    }

    // ACK and NACK_REASON hand on the answer to the request (a NACK with its
    // reason code), once.
    void ackAndNack_data()
    {
        QTest::addColumn<SentRequest>("request");
        QTest::addColumn<ReceivedResponse>("reply");
        QTest::addColumn<QString>("answer");
        QTest::newRow("ACK to GET") << get(DEVICE_INFO, 3) << response(ACK, DEVICE_INFO, 3, bytes({ 1, 2 }))
                                    << "GET 0060 tn 3 ACK 0102";
        QTest::newRow("NACK_REASON to SET") << set(DMX_START_ADDRESS, 4, be16(100))
                                            << response(NACK, DMX_START_ADDRESS, 4, be16(6), false)
                                            << "SET 00f0 tn 4 NACK 0006";
    }
    void ackAndNack()
    {
        QFETCH(SentRequest, request);
        QFETCH(ReceivedResponse, reply);
        QFETCH(QString, answer);
        Road road;
        road.send(request);
        const ReplyDecision d = road.answer(reply);
        QVERIFY(d.matched);
        QCOMPARE(describe(d.answers), QStringList { answer });
        QCOMPARE(road.replies.outstandingCount(), 0);
        QVERIFY(!road.replies.decide(reply).matched);
        // Handed up in the signals' form: the PID's bytes exchanged.
        const RDMCore::HandUp up = RDMCore::handUp(d);
        QCOMPARE(up.replies.size(), 1);
        QCOMPARE(up.replies.at(0).pid, quint16((request.pid << 8) | (request.pid >> 8)));
        QCOMPARE(up.replies.at(0).isGet, request.isGet());
        QCOMPARE(up.replies.at(0).transactionNumber, request.transactionNumber);
    }

    // A request is awaited from the moment it left, for the answer window.
    void answerWindowStartsWhenTheRequestLeaves()
    {
        Road road;
        road.clock.advance(60000); // queued long ago; leaves now
        road.send(get(DEVICE_INFO, 1));
        road.clock.advance(road.replies.limits().answerWindowMs - 1);
        QVERIFY(road.answer(response(ACK, DEVICE_INFO, 1)).matched);
        road.send(get(DEVICE_INFO, 2));
        road.clock.advance(road.replies.limits().answerWindowMs);
        QVERIFY(!road.answer(response(ACK, DEVICE_INFO, 2)).matched);
        QCOMPARE(road.replies.outstandingCount(), 0);
    }

    // The rest of an answer is asked for with the request that got the
    // part (a GET again, GET QUEUED_MESSAGE for a queued answer), each
    // under a fresh transaction number; the parts join in arrival order.
    void overflowContinuesWithTheRequestThatGotIt()
    {
        Road road;
        road.send(get(SUPPORTED_PARAMETERS, 9, bytes({ 0x01 })));
        ReplyDecision d = road.answer(response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, 9, bytes({ 0xAA })));
        QVERIFY(d.answers.isEmpty());
        QCOMPARE(d.askFirst.size(), 1);
        const SentRequest again = d.askFirst.at(0);
        QCOMPARE(again.pid, SUPPORTED_PARAMETERS);
        QCOMPARE(again.data, bytes({ 0x01 }));
        QVERIFY(again.isGet());
        QVERIFY(again.transactionNumber != 9);
        // An answer under the old number no longer continues it.
        QVERIFY(!road.answer(response(ACK, SUPPORTED_PARAMETERS, 9, bytes({ 0xBB }))).matched);
        d = road.answer(response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, again.transactionNumber, bytes({ 0xBB })));
        const quint8 third = d.askFirst.at(0).transactionNumber;
        QVERIFY(third != again.transactionNumber);
        d = road.answer(response(ACK, SUPPORTED_PARAMETERS, third, bytes({ 0xCC })));
        QCOMPARE(describe(d.answers), QStringList { "GET 0050 tn 9 ACK aabbcc" });
        QCOMPARE(road.replies.outstandingCount(), 0);
    }

    // Parts belong to their answer: another request's answer never picks
    // them up, and an answer broken off is never handed on, not even in
    // part (the last part alone is not the answer).
    void overflowPartsNeverJoinAnotherAnswer_data()
    {
        QTest::addColumn<int>("breakWith"); // response type to the continuation
        QTest::newRow("ACK_TIMER in the middle") << int(ACK_TIMER);
        QTest::newRow("another PID in the middle") << -1;
    }
    void overflowPartsNeverJoinAnotherAnswer()
    {
        QFETCH(int, breakWith);
        Road road;
        road.send(get(DEVICE_LABEL, 1));
        road.answer(response(ACK_TIMER, DEVICE_LABEL, 1, be16(1)));
        const SentRequest fetch = road.fetches(200).value(0);
        QVERIFY(fetch.isFetch());
        ReplyDecision d = road.answer(response(ACK_OVERFLOW, DEVICE_LABEL, fetch.transactionNumber, QByteArray("a1a1")));
        const SentRequest next = d.askFirst.value(0);
        QVERIFY(next.isFetch()); // a queued answer goes on with GET QUEUED_MESSAGE
        d = road.answer(response(ACK_OVERFLOW, DEVICE_LABEL, next.transactionNumber, QByteArray("b2b2")));
        const SentRequest third = d.askFirst.value(0);
        if (breakWith == int(ACK_TIMER))
            d = road.answer(response(ACK_TIMER, DEVICE_LABEL, third.transactionNumber, be16(1)));
        else
            d = road.answer(response(ACK, SENSOR_VALUE, third.transactionNumber, QByteArray("zz")));
        QVERIFY(d.matched);
        for (const auto& a : d.answers)
            QVERIFY2(a.request.pid != DEVICE_LABEL, qPrintable(describe(a)));
        QCOMPARE(road.replies.waitCount(), 0); // given up, not waited for again
    }

    // At most 32 parts, the last one (ACK) included, and 32 x 231 bytes:
    // past either the request fails and nothing of it is handed on. (Parts
    // come from frames of at most 231 bytes: the bytes follow the parts.)
    void overflowIsBounded_data()
    {
        QTest::addColumn<int>("overflows"); // ACK_OVERFLOW parts before the last
        QTest::addColumn<int>("partSize");
        QTest::addColumn<int>("lastSize");
        QTest::addColumn<bool>("fails");
        QTest::newRow("31 parts, then ACK: 32") << 31 << 4 << 4 << false;
        QTest::newRow("32 parts, then ACK: 33") << 32 << 4 << 4 << true;
        QTest::newRow("32 full parts in all") << 31 << 231 << 231 << false;
        QTest::newRow("empty parts for ever") << 40 << 0 << 0 << true;
    }
    void overflowIsBounded()
    {
        QFETCH(int, overflows);
        QFETCH(int, partSize);
        QFETCH(int, lastSize);
        QFETCH(bool, fails);
        Road road;
        road.send(get(SUPPORTED_PARAMETERS, 1));
        quint8 tn = 1;
        ReplyDecision d;
        int asked = 0;
        for (int i = 0; i < overflows; ++i) {
            d = road.answer(response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, tn, QByteArray(partSize, char(i))));
            if (d.askFirst.isEmpty())
                break;
            ++asked;
            tn = d.askFirst.at(0).transactionNumber;
        }
        if (asked == overflows)
            d = road.answer(response(ACK, SUPPORTED_PARAMETERS, tn, QByteArray(lastSize, '\x7F')));
        QCOMPARE(d.answers.size(), 1);
        QCOMPARE(d.answers.at(0).ack, !fails);
        QCOMPARE(d.answers.at(0).data.size(), fails ? 0 : overflows * partSize + lastSize);
        QVERIFY(d.askFirst.isEmpty());
        QCOMPARE(road.replies.outstandingCount(), 0);
    }

    void overflowNeverRepeatsASet()
    {
        Road road;
        road.send(set(DMX_START_ADDRESS, 2, be16(7)));
        const ReplyDecision d = road.answer(response(ACK_OVERFLOW, DMX_START_ADDRESS, 2, QByteArray(), false));
        QCOMPARE(describe(d.answers), QStringList { "SET 00f0 tn 2 NACK " });
        QVERIFY(d.askFirst.isEmpty() && d.askLast.isEmpty());
    }

    // On a network two answers of one responder may come in parts side by
    // side; each keeps its own.
    void overflowAnswersSideBySide()
    {
        Road road;
        road.send(get(SUPPORTED_PARAMETERS, 1));
        road.send(get(0x00E1, 2, bytes({ 1 })));
        const quint8 a = road.answer(response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0xAA }))).askFirst.at(0).transactionNumber;
        const quint8 b = road.answer(response(ACK_OVERFLOW, 0x00E1, 2, bytes({ 0xBB }))).askFirst.at(0).transactionNumber;
        QCOMPARE(describe(road.answer(response(ACK, 0x00E1, b, bytes({ 0xCC }))).answers),
            QStringList { "GET 00e1 tn 2 ACK bbcc" });
        QCOMPARE(describe(road.answer(response(ACK, SUPPORTED_PARAMETERS, a, bytes({ 0xDD }))).answers),
            QStringList { "GET 0050 tn 1 ACK aadd" });
    }

    void lineEndsTransferAtAnyOtherReply()
    {
        ReplyAssembler::Limits limits;
        limits.endTransferOnOtherReply = true;
        Road road(limits);
        road.send(get(SUPPORTED_PARAMETERS, 1));
        road.answer(response(ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0xAA })));
        road.send(get(DEVICE_INFO, 2));
        road.answer(response(ACK, DEVICE_INFO, 2));
        QCOMPARE(road.replies.outstandingCount(), 0);
    }

    // Several requests of one responder answered ACK_TIMER all wait; each
    // fetched answer (under the fetch's transaction number, with its own
    // PID and command class) goes to the oldest waiting request of that PID
    // and class. Fetching goes on while the message count says more wait.
    void fetchedAnswersFindTheirWait_data()
    {
        QTest::addColumn<QVector<SentRequest>>("waiting");
        QTest::addColumn<ReceivedResponse>("fetched"); // its transaction number is the fetch's
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("stillWaiting");
        QTest::addColumn<bool>("fetchAgainNow");
        const QVector<SentRequest> infoAndLabel { get(DEVICE_INFO, 1), get(DEVICE_LABEL, 2) };
        QTest::newRow("the later request's answer first, one more queued")
            << infoAndLabel << response(ACK, DEVICE_LABEL, 0, QByteArray("Spot"), true, kResponder, 1)
            << QStringList { "GET 0082 tn 2 ACK 53706f74" } << 1 << true;
        QTest::newRow("two waits of one PID: the oldest first")
            << QVector<SentRequest> { get(DEVICE_LABEL, 1), get(DEVICE_LABEL, 2) }
            << response(ACK, DEVICE_LABEL, 0, QByteArray("A")) << QStringList { "GET 0082 tn 1 ACK 41" } << 1 << false;
        QTest::newRow("a GET and a SET of one PID: the class decides")
            << QVector<SentRequest> { get(DMX_START_ADDRESS, 1), set(DMX_START_ADDRESS, 2, be16(513)) }
            << response(NACK, DMX_START_ADDRESS, 0, be16(6), false) << QStringList { "SET 00f0 tn 2 NACK 0006" } << 1
            << false;
        // Our own fetch asked for nobody in particular: what answers no
        // wait is not handed up (the request queue awaits no 0x0020).
        QTest::newRow("STATUS_MESSAGES: nothing queued yet")
            << infoAndLabel << response(ACK, E::STATUS_MESSAGES, 0) << QStringList {} << 2 << false;
        QTest::newRow("a queued message nobody waits for")
            << infoAndLabel << response(ACK, SENSOR_VALUE, 0, bytes({ 9 })) << QStringList {} << 2 << false;
    }
    void fetchedAnswersFindTheirWait()
    {
        QFETCH(QVector<SentRequest>, waiting);
        QFETCH(ReceivedResponse, fetched);
        QFETCH(QStringList, answers);
        QFETCH(int, stillWaiting);
        QFETCH(bool, fetchAgainNow);
        Road road;
        for (const SentRequest& request : waiting) {
            road.send(request);
            const ReplyDecision d = road.answer(
                response(ACK_TIMER, request.pid, request.transactionNumber, be16(5), request.isGet()));
            QCOMPARE(d.waiting, QVector<SentRequest> { request }); // the request queue hears at once
            QVERIFY(d.answers.isEmpty()); // nothing is answered yet, a SET neither
        }
        QCOMPARE(road.replies.waitCount(kResponder), waiting.size());
        QVERIFY(road.fetches(400).isEmpty()); // 0.5 s announced
        const QVector<SentRequest> fetches = road.fetches(200);
        QCOMPARE(fetches.size(), 1); // one fetch for the responder, not one per wait
        const SentRequest fetch = fetches.at(0);
        QVERIFY(fetch.isFetch());
        QCOMPARE(fetch.data, bytes({ E::STATUS_ERROR }));
        for (const SentRequest& request : waiting)
            QVERIFY(fetch.transactionNumber != request.transactionNumber);
        fetched.transactionNumber = fetch.transactionNumber;
        const ReplyDecision d = road.answer(fetched);
        QStringList expected = answers;
        expected.replaceInStrings(QStringLiteral("tn *"), QStringLiteral("tn %1").arg(fetch.transactionNumber));
        QCOMPARE(describe(d.answers), expected);
        QCOMPARE(road.replies.waitCount(kResponder), stillWaiting);
        QCOMPARE(d.askLast.size(), fetchAgainNow ? 1 : 0);
        if (fetchAgainNow)
            QVERIFY(d.askLast.at(0).isFetch() && d.askLast.at(0).transactionNumber != fetch.transactionNumber);
        // The waits left open are fetched again, within their bound.
        if (stillWaiting > 0 && !fetchAgainNow)
            QCOMPARE(road.fetches(road.replies.limits().refetchMs).size(), 1);
    }

    // An announced delay counts at most 25.5 s; a wait is told to the
    // request queue at once and every 20 s until answered or given up, and
    // asking stays bounded: fetches that bring nothing and ACK_TIMER again
    // give it up.
    void waitsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("fetchAnswer"); // "status", "timer", "silence"
        QTest::addColumn<int>("maxFetches");
        QTest::newRow("STATUS_MESSAGES for ever") << QByteArray("status") << ReplyAssembler::Limits().maxFetchesPerWait;
        QTest::newRow("ACK_TIMER 0xFFFF for ever") << QByteArray("timer") << ReplyAssembler::Limits().maxWaitRounds;
        QTest::newRow("fetches never answered") << QByteArray("silence") << ReplyAssembler::Limits().maxFetchesPerWait;
    }
    void waitsAreBounded()
    {
        QFETCH(QByteArray, fetchAnswer);
        QFETCH(int, maxFetches);
        Road road;
        road.send(get(DEVICE_INFO, 1));
        road.answer(response(ACK_TIMER, DEVICE_INFO, 1, be16(0xFFFF)));
        QVERIFY(road.fetches(25400).isEmpty());
        int fetches = 0;
        int notices = 0;
        qint64 firstFetchAt = -1;
        qint64 lastNoticeAt = road.clock.nowMs();
        qint64 longestSilence = 0;
        for (qint64 t = 0; t < 30 * 60 * 1000; t += 100) {
            road.clock.advance(100);
            const ReplyDecision d = road.replies.tick();
            road.leave(d);
            if (!d.waiting.isEmpty()) {
                ++notices;
                longestSilence = std::max(longestSilence, road.clock.nowMs() - lastNoticeAt);
                lastNoticeAt = road.clock.nowMs();
            }
            for (const SentRequest& f : d.askLast) {
                if (firstFetchAt < 0)
                    firstFetchAt = road.clock.nowMs();
                ++fetches;
                if (fetchAnswer == "status")
                    road.answer(response(ACK, E::STATUS_MESSAGES, f.transactionNumber));
                else if (fetchAnswer == "timer")
                    road.answer(response(ACK_TIMER, E::QUEUED_MESSAGE, f.transactionNumber, be16(0xFFFF)));
            }
        }
        QVERIFY2(firstFetchAt >= 0 && firstFetchAt <= 1000 + 25500 + 100, qPrintable(QString::number(firstFetchAt)));
        QVERIFY2(fetches >= 2 && fetches <= maxFetches + 1, qPrintable(QString::number(fetches)));
        QVERIFY(notices >= 2);
        QVERIFY2(longestSilence <= road.replies.limits().noticeEveryMs, qPrintable(QString::number(longestSilence)));
        QCOMPARE(road.replies.waitCount(), 0); // given up
        QCOMPARE(road.replies.outstandingCount(), 0);
        QVERIFY(!road.replies.nextTickMs());
    }

    // Our fetches carry transaction numbers of the road's own counter:
    // never the same one twice in a row, never one another request to the
    // responder still uses, never 0 for all.
    void followUpsTakeFreshTransactionNumbers()
    {
        Road road;
        QSet<int> inUse;
        for (int tn = 0x70; tn < 0x90; ++tn) {
            road.send(get(quint16(0x8000 + tn), quint8(tn)));
            inUse.insert(tn);
        }
        road.send(get(DEVICE_INFO, 1));
        road.answer(response(ACK_TIMER, DEVICE_INFO, 1, be16(0)));
        QSet<int> seen;
        SentRequest fetch = road.fetches(100).value(0);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(fetch.isFetch());
            QVERIFY2(!inUse.contains(fetch.transactionNumber), qPrintable(QString::number(fetch.transactionNumber)));
            QVERIFY(!seen.contains(fetch.transactionNumber));
            seen.insert(fetch.transactionNumber);
            // A queued message nobody waits for, and one more queued.
            const ReplyDecision d = road.answer(
                response(ACK, SENSOR_VALUE, fetch.transactionNumber, bytes({ i }), true, kResponder, 1));
            QCOMPARE(d.askLast.size(), 1);
            fetch = d.askLast.at(0);
        }
    }

    // No new request is refused because others fill the table: past the
    // bound the node holding the most gives way (its responder holding the
    // most, that one's oldest request), and per responder its own oldest.
    void tableIsSharedFairly()
    {
        ReplyAssembler::Limits limits;
        limits.maxPerResponder = 8;
        limits.maxTotal = 20;
        Road road(limits);
        for (int i = 0; i < 100; ++i)
            road.replies.requestLeft(get(quint16(0x8000 + i), quint8(i)), 2);
        QCOMPARE(road.replies.outstandingCount(kResponder), 8);
        for (quint32 r = 0; r < 100; ++r)
            road.replies.requestLeft(get(DEVICE_INFO, 1, QByteArray(), Uid(0x1234, r)), 2);
        QCOMPARE(road.replies.outstandingCount(), 20);
        // An honest responder behind another node is awaited, and stays so
        // while the hostile node keeps sending.
        const Uid honest(0x4242, 1);
        road.replies.requestLeft(get(DEVICE_INFO, 7, QByteArray(), honest), 9);
        for (quint32 r = 100; r < 200; ++r)
            road.replies.requestLeft(get(DEVICE_INFO, 1, QByteArray(), Uid(0x1234, r)), 2);
        QCOMPARE(road.replies.outstandingCount(), 20);
        QVERIFY(road.answer(response(ACK, DEVICE_INFO, 7, QByteArray(), true, honest)).matched);
        // Requests to broadcast addresses are never awaited.
        road.send(get(DEVICE_INFO, 1, QByteArray(), Uid::allDevices()));
        QCOMPARE(road.replies.outstandingCount(Uid::allDevices()), 0);
    }

    void waitsAreSharedFairly()
    {
        ReplyAssembler::Limits limits;
        limits.maxWaits = 16;
        Road road(limits);
        for (quint32 r = 0; r < 40; ++r) {
            const Uid hostile(0x1234, r);
            road.replies.requestLeft(get(DEVICE_INFO, 1, QByteArray(), hostile), 2);
            road.answer(response(ACK_TIMER, DEVICE_INFO, 1, be16(0xFFFF), true, hostile));
        }
        QCOMPARE(road.replies.waitCount(), 16);
        const Uid honest(0x4242, 1);
        road.replies.requestLeft(get(DEVICE_LABEL, 3, QByteArray(), honest), 9);
        road.answer(response(ACK_TIMER, DEVICE_LABEL, 3, be16(1), true, honest));
        QCOMPARE(road.replies.waitCount(honest), 1);
        QCOMPARE(road.replies.waitCount(), 16);
        const QVector<SentRequest> fetches = road.fetches(200);
        QCOMPARE(fetches.size(), 1);
        QCOMPARE(fetches.at(0).responder, honest);
    }
};

QTEST_GUILESS_MAIN(tst_RDMReplyAssembler)
#include "tst_RDMReplyAssembler.moc"
