// The one decision on what an RDM response means, below both transports:
// the UID type, matching against outstanding requests, ACK and NACK
// delivery, ACK_OVERFLOW gathering with its bounds, ACK_TIMER waits,
// queued-message follow-ups, and replies nobody asked for.
#include "ByteList.h"
#include "RDM/Core/ReplyAssembler.h"
#include "RDM/Core/Uid.h"

#include <QtTest>

using namespace Ostrel;
using Ostrel::RDM::ReceivedResponse;
using Ostrel::RDM::ReplyAssembler;
using Ostrel::RDM::ReplyDecision;
using Ostrel::RDM::SentRequest;
using Ostrel::RDM::Uid;
using Ostrel::Test::be16;
using Ostrel::Test::bytes;
using Action = ReplyDecision::Action;
namespace C = Ostrel::RDM::RdmCommand;

// QFETCH of a ReceivedResponse in unsolicitedIsDropped needs the type known to Qt's meta-type
// system. The macro specialises a Qt template, so it stands at global scope with the full name,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Ostrel::RDM::ReceivedResponse)

namespace {

// The two UIDs share their manufacturer part and differ in the last bit of the device part, so a
// match that compared less than the whole UID would take one for the other.
const Uid kResponder(0x7A70, 0xFFFFFF00);
const Uid kOther(0x7A70, 0xFFFFFF01);
constexpr quint16 DEVICE_INFO = 0x0060;
constexpr quint16 SUPPORTED_PARAMETERS = 0x0050;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;

// The fields are filled by position, so the order must follow SentRequest. The helper takes the
// transaction number before the data, the struct after it.
SentRequest get(quint16 pid, quint8 tn, const QByteArray& data = QByteArray(), Uid to = kResponder)
{
    return SentRequest { to, C::GET_COMMAND, pid, data, tn };
}
SentRequest set(quint16 pid, quint8 tn, const QByteArray& data, Uid to = kResponder)
{
    return SentRequest { to, C::SET_COMMAND, pid, data, tn };
}
// The defaults make a GET answer from kResponder with no messages waiting. A test that needs a
// message count must spell out isGet and from as well, since the count comes last.
ReceivedResponse response(quint8 type, quint16 pid, quint8 tn, const QByteArray& data = QByteArray(),
    bool isGet = true, Uid from = kResponder, quint8 messageCount = 0)
{
    return ReceivedResponse { from, tn, type, messageCount,
        isGet ? C::GET_COMMAND_RESPONSE : C::SET_COMMAND_RESPONSE, pid, data };
}

} // namespace

// Each assembler test builds a ReplyAssembler of its own, registers requests with requestSent and
// feeds it replies through decide, then checks the decision and how many requests are still
// outstanding. Time is just the last argument of both calls, in milliseconds, so nothing sleeps
// and waits of many seconds are checked at once. Within a test the times never run backwards. The
// UID tests need no assembler.
class tst_RDMReplyAssembler : public QObject {
    Q_OBJECT

private slots:
    // In the rows with valid false the other columns are only fillers: the test returns before it
    // looks at them.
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
        // A broadcast to one manufacturer's devices: the device part is all ones while the
        // manufacturer part stays specific, and it must count as broadcast just as the all-ones
        // UID does.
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
        // A wrong length leaves the optional empty, and dereferencing it below would be undefined
        // behaviour.
        if (!valid)
            return;
        QCOMPARE(uid->isNull(), isNull);
        QCOMPARE(uid->isBroadcast(), isBroadcast);
        // A UID names a single responder only if it is neither null nor broadcast, so the null row
        // expects false here although it is a valid UID.
        QCOMPARE(uid->isResponder(), !isNull && !isBroadcast);
        QCOMPARE(uid->toString(), text);
        QCOMPARE(uid->toBytes(), wire);
        // The way through the number must lose nothing, leading zero bytes included, as the null
        // row shows.
        QCOMPARE(Uid::fromNumber(uid->toNumber()), *uid);
    }

    void uidOrder()
    {
        QVERIFY(Uid(0x7A70, 1) < Uid(0x7A70, 2));
        // The manufacturer part outranks the device part: the highest device of 0x7A70 still sorts
        // before device 0 of 0x7A71.
        QVERIFY(Uid(0x7A70, 0xFFFFFFFF) < Uid(0x7A71, 0));
        // The upper 16 of the 48 bits are the manufacturer and the lower 32 the device: 0x0001 and
        // 0x00000002 make 0x000100000002.
        QVERIFY(Uid(1, 2) == Uid::fromNumber(0x000100000002ULL));
        QVERIFY(Uid::allDevices().isBroadcast());
        QCOMPARE(Uid::manufacturerBroadcast(0x7A70), Uid(0x7A70, 0xFFFFFFFF));
        QVERIFY(Uid().isNull());
    }

    // What nobody asked for is dropped, whatever its type: no follow-up.
    void unsolicitedIsDropped_data()
    {
        // The first three rows run with nothing outstanding. The other four run against a GET of
        // SUPPORTED_PARAMETERS with transaction number 7, and each differs from its proper answer
        // in one matching property: number, PID, sender or command class.
        QTest::addColumn<ReceivedResponse>("reply");
        QTest::newRow("ACK_OVERFLOW, nothing sent") << response(C::RESPONSE_TYPE_ACK_OVERFLOW, DEVICE_INFO, 5);
        QTest::newRow("ACK_TIMER, nothing sent") << response(C::RESPONSE_TYPE_ACK_TIMER, DEVICE_INFO, 5, be16(10));
        // A message count of 9 would be a reason to fetch more, but only if the reply answered a
        // request.
        QTest::newRow("QUEUED_MESSAGE with count")
            << response(C::RESPONSE_TYPE_ACK, C::QUEUED_MESSAGE, 0, QByteArray(), true, kResponder, 9);
        QTest::newRow("other transaction") << response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 6);
        QTest::newRow("other PID") << response(C::RESPONSE_TYPE_ACK_TIMER, DEVICE_INFO, 7, be16(1));
        QTest::newRow("other responder")
            << response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 7, QByteArray(), true, kOther);
        QTest::newRow("SET answer to a GET")
            << response(C::RESPONSE_TYPE_ACK, SUPPORTED_PARAMETERS, 7, QByteArray(), false);
    }
    void unsolicitedIsDropped()
    {
        QFETCH(ReceivedResponse, reply);
        ReplyAssembler assembler("TEST");
        // The rows are told apart by their tags, so a tag renamed in the data function must be
        // renamed here too; otherwise its row would run with a request outstanding and no longer
        // check what it says.
        if (QByteArray(QTest::currentDataTag()) != "ACK_OVERFLOW, nothing sent"
            && QByteArray(QTest::currentDataTag()) != "ACK_TIMER, nothing sent"
            && QByteArray(QTest::currentDataTag()) != "QUEUED_MESSAGE with count")
            assembler.requestSent(get(SUPPORTED_PARAMETERS, 7), 0);
        const int before = assembler.outstandingCount();
        // Repeating the reply shows that no number of strays adds up to a follow-up. The times run
        // from 0 to 3599 ms, so the request must also outlast that span for the count below to
        // stay the same.
        for (int i = 0; i < 3600; ++i) {
            const ReplyDecision decision = assembler.decide(reply, i);
            QCOMPARE(int(decision.action), int(Action::Drop));
            QVERIFY(!decision.hasFollowUp);
        }
        QCOMPARE(assembler.outstandingCount(), before);
    }

    void ackDeliversAndForgets()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(DEVICE_INFO, 3), 0);
        const ReplyDecision decision = assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 3, bytes({ 1, 2 })), 10);
        QCOMPARE(int(decision.action), int(Action::Deliver));
        QVERIFY(decision.ack);
        QCOMPARE(decision.data, bytes({ 1, 2 }));
        // The decision carries the request it answers, so the receiver of the decision can tell
        // what was asked after the assembler has forgotten it.
        QCOMPARE(decision.request.pid, DEVICE_INFO);
        QCOMPARE(decision.request.transactionNumber, quint8(3));
        QCOMPARE(assembler.outstandingCount(), 0);
        // The same answer again answers nothing.
        QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 3), 20).action), int(Action::Drop));
    }

    void nackDelivers()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(set(DMX_START_ADDRESS, 4, be16(100)), 0);
        // The last argument makes this a SET response; as a GET response it would not match the
        // request and would be dropped.
        const ReplyDecision decision
            = assembler.decide(response(C::RESPONSE_TYPE_NACK_REASON, DMX_START_ADDRESS, 4, be16(6), false), 1);
        // A refusal is still an answer: it is delivered, with ack false and the reason code, here
        // 6, as its data.
        QCOMPARE(int(decision.action), int(Action::Deliver));
        QVERIFY(!decision.ack);
        QCOMPARE(decision.data, be16(6));
    }

    void overflowGathersInOrder()
    {
        ReplyAssembler assembler("TEST");
        // The request has a data byte of its own so that the test can see it repeated in the
        // follow-up.
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 9, bytes({ 0x01 })), 0);
        ReplyDecision d = assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 9, bytes({ 0xAA })), 1);
        QCOMPARE(int(d.action), int(Action::AskAgain));
        QVERIFY(d.hasFollowUp);
        // The next part is asked for with the same PID, data and transaction number. The test
        // never registers this follow-up: the original request stays outstanding and matches the
        // later parts.
        QCOMPARE(d.followUp.pid, SUPPORTED_PARAMETERS);
        QCOMPARE(d.followUp.data, bytes({ 0x01 }));
        QCOMPARE(d.followUp.transactionNumber, quint8(9));
        QVERIFY(d.followUp.isGet());
        d = assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 9, bytes({ 0xBB })), 2);
        QCOMPARE(int(d.action), int(Action::AskAgain));
        d = assembler.decide(response(C::RESPONSE_TYPE_ACK, SUPPORTED_PARAMETERS, 9, bytes({ 0xCC })), 3);
        QCOMPARE(int(d.action), int(Action::Deliver));
        // The parts are joined in order of arrival, with the closing ACK's data last: AA, BB and
        // CC.
        QCOMPARE(d.data, bytes({ 0xAA, 0xBB, 0xCC }));
        QCOMPARE(assembler.outstandingCount(), 0);
    }

    // Parts belong to their request: a new request of the same PID starts
    // clean, and a reply about another PID never joins the transfer.
    void overflowPartsNeverJoinAnotherAnswer()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 1), 0);
        assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0xAA })), 1);
        // The transaction number fits the open transfer, but the PID does not, and that alone is
        // enough to drop the reply.
        QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 1, bytes({ 1 })), 2).action),
            int(Action::Drop));
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 2), 3);
        const ReplyDecision d = assembler.decide(response(C::RESPONSE_TYPE_ACK, SUPPORTED_PARAMETERS, 2, bytes({ 1, 2 })), 4);
        // Had the part gathered for number 1 been carried over, this would be AA 01 02.
        QCOMPARE(d.data, bytes({ 1, 2 }));
    }

    void overflowIsBounded()
    {
        ReplyAssembler assembler("TEST");
        // The bound is read from the assembler, so the test holds for whatever default is set.
        // With a bound of 3, the parts at 0, 1 and 2 ms are asked on and the fourth, at 3 ms, ends
        // the transfer.
        const int parts = assembler.limits().maxOverflowParts;
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 1), 0);
        for (int i = 0; i < parts; ++i) {
            QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ i })), i)
                             .action),
                int(Action::AskAgain));
        }
        const ReplyDecision d
            = assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0 })), parts);
        // Giving up is delivered as a failure, not dropped silently, so whoever asked isn't left
        // waiting for the rest.
        QCOMPARE(int(d.action), int(Action::Deliver));
        QVERIFY(!d.ack);
        QVERIFY(!d.hasFollowUp);
        QCOMPARE(assembler.outstandingCount(), 0);
    }

    // Gathering asks for the next part by sending the request again, which for a SET would carry
    // it out a second time. The overflow therefore ends the request.
    void overflowNeverRepeatsASet()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(set(DMX_START_ADDRESS, 2, be16(7)), 0);
        const ReplyDecision d
            = assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, DMX_START_ADDRESS, 2, QByteArray(), false), 1);
        QCOMPARE(int(d.action), int(Action::Deliver));
        QVERIFY(!d.hasFollowUp);
    }

    void oneTransferPerResponder()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 1), 0);
        // Both requests are outstanding at the same responder; it is the second one's ACK_OVERFLOW
        // that ends the first one's transfer.
        assembler.requestSent(get(0x00E1, 2, bytes({ 1 })), 0);
        assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0xAA })), 1);
        assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, 0x00E1, 2, bytes({ 0xBB })), 2);
        // The first transfer was abandoned: its continuation answers nothing.
        QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK, SUPPORTED_PARAMETERS, 1), 3).action),
            int(Action::Drop));
        QCOMPARE(assembler.decide(response(C::RESPONSE_TYPE_ACK, 0x00E1, 2, bytes({ 0xCC })), 4).data,
            bytes({ 0xBB, 0xCC }));
    }

    void lineEndsTransferAtAnyOtherReply()
    {
        ReplyAssembler::Limits limits;
        // The limits are given at construction. With this one set, a reply that doesn't belong to
        // the transfer does more than get dropped: it also ends the transfer. The DEVICE_INFO
        // reply has the matching number 1 but another PID, and nothing is outstanding after it.
        limits.endTransferOnOtherReply = true;
        ReplyAssembler assembler("TEST", limits);
        assembler.requestSent(get(SUPPORTED_PARAMETERS, 1), 0);
        assembler.decide(response(C::RESPONSE_TYPE_ACK_OVERFLOW, SUPPORTED_PARAMETERS, 1, bytes({ 0xAA })), 1);
        assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 1), 2);
        QCOMPARE(assembler.outstandingCount(), 0);
    }

    void ackTimerWaitsThenAsks()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(DEVICE_INFO, 12), 0);
        ReplyDecision d = assembler.decide(response(C::RESPONSE_TYPE_ACK_TIMER, DEVICE_INFO, 12, be16(30)), 100);
        QCOMPARE(int(d.action), int(Action::WaitThenAsk));
        // The estimate counts tenths of a second: 30 × 100 ms = 3000 ms.
        QCOMPARE(d.delayMs, qint64(3000));
        QCOMPARE(d.followUp.pid, C::QUEUED_MESSAGE);
        QCOMPARE(d.followUp.data, bytes({ C::STATUS_ERROR }));
        QCOMPARE(d.followUp.transactionNumber, quint8(12));
        // The request in the decision is the one still waiting, while followUp is the fetch to
        // send once the delay is over.
        QCOMPARE(d.request.pid, DEVICE_INFO);
        // Long after the answer window, the wait still holds the request.
        d = assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 12, bytes({ 5 })), 100 + 3000 + 29000);
        QCOMPARE(int(d.action), int(Action::Deliver));
        QCOMPARE(d.data, bytes({ 5 }));
        QCOMPARE(d.request.transactionNumber, quint8(12));
    }

    void ackTimerIsBounded()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(DEVICE_INFO, 12), 0);
        // The replies come 1 ms apart although each announces 100 ms, so it is the rounds that are
        // bounded here, not the time spent. One ACK_TIMER beyond maxWaitRounds ends the request.
        const int rounds = assembler.limits().maxWaitRounds;
        for (int i = 0; i < rounds; ++i)
            QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK_TIMER, DEVICE_INFO, 12, be16(1)), i).action),
                int(Action::WaitThenAsk));
        QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK_TIMER, DEVICE_INFO, 12, be16(1)), rounds).action),
            int(Action::Deliver));
        QCOMPARE(assembler.outstandingCount(), 0);
    }

    void queuedMessageFollowUpOnlyForARequest()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(C::QUEUED_MESSAGE, 20, bytes({ C::STATUS_ERROR })), 0);
        // A queued message comes back under its own PID; two more wait.
        ReplyDecision d = assembler.decide(
            response(C::RESPONSE_TYPE_ACK, DMX_START_ADDRESS, 20, be16(1), true, kResponder, 2), 1);
        // The PID differs from the one requested, yet the reply is accepted: a GET QUEUED_MESSAGE
        // may be answered by a message about another parameter. The count of 2 then calls for a
        // further fetch.
        QCOMPARE(int(d.action), int(Action::Deliver));
        QVERIFY(d.hasFollowUp);
        QCOMPARE(d.followUp.pid, C::QUEUED_MESSAGE);
        // The reply below has to use this number to be matched. The test doesn't register the
        // follow-up with requestSent; the assembler expects its answer by itself.
        QCOMPARE(d.followUp.transactionNumber, quint8(0));
        // The follow-up's answer is expected; a repeat of it asks once more at most.
        d = assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 0, QByteArray(), true, kResponder, 1), 2);
        QCOMPARE(int(d.action), int(Action::Deliver));
        QVERIFY(d.hasFollowUp);
        // Request 20 and the first follow-up have been answered, which leaves just the second
        // follow-up.
        QCOMPARE(assembler.outstandingCount(), 1);
    }

    void unansweredRequestsExpire()
    {
        ReplyAssembler assembler("TEST");
        assembler.requestSent(get(DEVICE_INFO, 1), 0);
        // The edge of the window is already too late: a request sent at 0 is gone when its age
        // equals answerWindowMs.
        const qint64 late = assembler.limits().answerWindowMs;
        QCOMPARE(int(assembler.decide(response(C::RESPONSE_TYPE_ACK, DEVICE_INFO, 1), late).action), int(Action::Drop));
        QCOMPARE(assembler.outstandingCount(), 0);
    }

    void trackingIsBounded()
    {
        ReplyAssembler::Limits limits;
        limits.maxPerResponder = 8;
        limits.maxTotal = 20;
        ReplyAssembler assembler("TEST", limits);
        // The requests differ in number and data, so each is one of its own and only the limit
        // keeps the count at 8.
        for (int i = 0; i < 100; ++i)
            assembler.requestSent(get(0x00E1, quint8(i), bytes({ i })), 0);
        QCOMPARE(assembler.outstandingCount(kResponder), 8);
        // Each request goes to another UID, none of them kResponder, so the limit per responder
        // never applies. Without the total limit, 8 + 100 = 108 would be outstanding.
        for (quint32 r = 0; r < 100; ++r)
            assembler.requestSent(get(DEVICE_INFO, 1, QByteArray(), Uid(0x7A70, r)), 0);
        QVERIFY(assembler.outstandingCount() <= 20);
        // Requests to broadcast addresses are never awaited.
        assembler.requestSent(get(DEVICE_INFO, 1, QByteArray(), Uid::allDevices()), 0);
        QCOMPARE(assembler.outstandingCount(Uid::allDevices()), 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_RDMReplyAssembler)
#include "tst_RDMReplyAssembler.moc"
