// An answer that comes in ACK_OVERFLOW parts, on each road. Answered at
// once, each next part is asked for with the same GET again; queued after
// ACK_TIMER, each next part is fetched with GET QUEUED_MESSAGE again (asking
// the original GET again would start a new request, answered ACK_TIMER
// again). Either way the answer is handed up whole (a1a1a1a1 b2b2b2b2
// c3c3c3c3), once, under the request's own transaction number, and never a
// part of it as if it were the answer. Real time, estimate 0.3 s; the
// Art-Net road runs in the network test bed.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"
#include "SlowPeerTest.h"

#include <QtTest>

using namespace Ostrel;
using namespace Ostrel::Test;
using Kind = SlowPeerRoad::Kind;
namespace P = Ostrel::Test::RdmPids;

namespace {

constexpr quint64 kUid = 0x7A7000000401ULL;
constexpr quint16 kLongPid = 0x8001; // a parameter of the maker's own
const QList<QByteArray> kParts = { QByteArray::fromHex("a1a1a1a1"), QByteArray::fromHex("b2b2b2b2"),
    QByteArray::fromHex("c3c3c3c3") };

} // namespace

class tst_RDMQueuedParts : public SlowPeerTest {
    Q_OBJECT

private slots:

    void answerInParts_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("estimate"); // tenths; 0: answered at once
        QTest::addColumn<int>("gets");     // the GET on the wire
        QTest::addColumn<int>("fetches");  // GET QUEUED_MESSAGE on the wire, at least
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "answered at once in three parts")) << int(kind) << 0 << 3 << 0;
            QTest::newRow(SlowPeerRoad::rowName(kind, "queued after ACK_TIMER, in three parts")) << int(kind) << 3 << 1 << 3;
        }
    }
    void answerInParts()
    {
        QFETCH(int, road);
        QFETCH(int, estimate);
        QFETCH(int, gets);
        QFETCH(int, fetches);

        SlowResponder responder(kUid);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        responder.answerInParts(kLongPid, kParts);
        if (estimate > 0)
            responder.answerLate(E120::GET_COMMAND, kLongPid, quint16(estimate));

        const int sendID = r->processor()->SendCustomGet(r->record(responder), kLongPid, QByteArray());
        QVERIFY(sendID >= 0);
        const ProcessorEvents& events = r->processorEvents();
        r->serveUntil([&] { return !events.answersTo(sendID).isEmpty() || !events.timeoutsOf(sendID).isEmpty(); }, 5000);
        r->serve(800);

        const QByteArray whole = kParts.join();
        const QString heard = SlowPeerRoad::describeHeard(responder);
        const QVector<EngineEvents::Reply> replies = r->repliesAbout(responder, kLongPid);
        const QString engine = SlowPeerRoad::describe(replies);
        // Never a part handed up as the answer.
        for (const EngineEvents::Reply& reply : replies)
            QVERIFY2(reply.data == whole, qPrintable(QStringLiteral("engine handed up %1; heard %2").arg(engine, heard)));
        const int tn = SlowPeerRoad::transactionOf(responder, E120::GET_COMMAND, kLongPid, QByteArray());
        QVERIFY2(replies.size() == 1 && replies.first().ack && replies.first().transID == tn && replies.first().isGet,
            qPrintable(QStringLiteral("request tn %1; engine handed up %2; heard %3").arg(tn).arg(engine, heard)));
        QVERIFY2(events.timeoutsOf(sendID).isEmpty(), qPrintable(heard));
        const auto answers = events.answersTo(sendID);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().pid, kLongPid);
        QVERIFY(answers.first().ack);
        QCOMPARE(answers.first().data, whole);
        // How the parts were asked for.
        QVERIFY2(responder.count(E120::GET_COMMAND, kLongPid) == gets, qPrintable(heard));
        QVERIFY2(responder.count(E120::GET_COMMAND, P::QUEUED_MESSAGE) >= fetches, qPrintable(heard));
        QCOMPARE(responder.queuedCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RDMQueuedParts)
#include "tst_RDMQueuedParts.moc"
