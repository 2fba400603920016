// Queued answers fetched with GET QUEUED_MESSAGE, on each road, as E1.20
// 10.3.1 has them: the responder hands out the oldest first and says in the
// message count how many more wait, so the fetching goes on until every
// request waiting for its answer has it; an empty STATUS_MESSAGES means
// nothing is ready yet (a responder slower than its estimate), and the wait
// goes on. Each fetch is a request of its own with a transaction number of
// its own: one that repeats the number of a request still waiting for its
// queued answer, or of the fetch before, makes the answers ambiguous. Real
// time, estimates of 0.2 to 0.3 s; the Art-Net road runs in the network
// test bed.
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

constexpr quint64 kUid = 0x7A7000000501ULL;

// Three GETs the greeting never asks, and what the fixture answers.
struct Asked {
    quint16 pid;
    QByteArray answer;
};
const QVector<Asked> kThree = {
    { P::SOFTWARE_VERSION_LABEL, QByteArray("1.2.3") },
    { P::DMX_PERSONALITY, QByteArray::fromHex("0102") },    // personality 1 of 2
    { P::DMX_START_ADDRESS, QByteArray::fromHex("0001") },  // slot 1
};

} // namespace

class tst_RDMQueuedMessages : public SlowPeerTest {
    Q_OBJECT

    std::unique_ptr<SlowPeerRoad> road;
    std::unique_ptr<SlowResponder> responder;
    QVector<int> sendIDs;

    // A greeted responder; then the three GETs, each answered ACK_TIMER
    // `tenths` and ready `lateMs` after that, sent one after the other,
    // and served until each is answered or has timed out.
    void askThreeLate(int kind, quint16 tenths, int lateMs)
    {
        responder = std::make_unique<SlowResponder>(kUid);
        road = SlowPeerRoad::make(Kind(kind), { responder.get() });
        QVERIFY(road);
        QVERIFY2(road->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(*responder)));
        for (const Asked& a : kThree)
            responder->answerLate(E120::GET_COMMAND, a.pid, tenths, lateMs);
        sendIDs.clear();
        for (const Asked& a : kThree)
            sendIDs << road->processor()->SendCustomGet(road->record(*responder), a.pid, QByteArray());
        const ProcessorEvents& events = road->processorEvents();
        road->serveUntil(
            [&] {
                for (int id : qAsConst(sendIDs)) {
                    if (events.answersTo(id).isEmpty() && events.timeoutsOf(id).isEmpty())
                        return false;
                }
                return true;
            },
            tenths * 100 + lateMs + 4000);
        road->serve(600);
    }

private slots:
    void cleanup()
    {
        road.reset();
        responder.reset();
    }

    // Three answers waiting at once: fetched oldest first, each handed up
    // once with its own data, none timed out; and with the answers late
    // (an empty STATUS_MESSAGES to the first fetches) the same.
    void everyWaitingAnswerFetched_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("lateMs");
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "ready when announced")) << int(kind) << 0;
            QTest::newRow(SlowPeerRoad::rowName(kind, "ready a second after the estimate")) << int(kind) << 1000;
        }
    }
    void everyWaitingAnswerFetched()
    {
        QFETCH(int, road);
        QFETCH(int, lateMs);
        askThreeLate(road, 2, lateMs);
        QVERIFY(!QTest::currentTestFailed());

        const QString heard = SlowPeerRoad::describeHeard(*responder);
        const ProcessorEvents& events = this->road->processorEvents();
        QVector<int> order;
        for (const ProcessorEvents::Answer& a : events.answers)
            order << a.sendID;
        for (int i = 0; i < kThree.size(); ++i) {
            const int id = sendIDs.at(i);
            const QString what = QStringLiteral("GET 0x%1: ").arg(kThree.at(i).pid, 4, 16, QLatin1Char('0'));
            QVERIFY2(events.timeoutsOf(id).isEmpty(), qPrintable(what + QStringLiteral("timed out; heard ") + heard));
            const auto answers = events.answersTo(id);
            QVERIFY2(answers.size() == 1,
                qPrintable(what + QStringLiteral("%1 answers; heard %2").arg(answers.size()).arg(heard)));
            QVERIFY2(answers.first().ack && answers.first().data == kThree.at(i).answer && answers.first().pid == kThree.at(i).pid,
                qPrintable(what + QStringLiteral("answered %1").arg(QString::fromLatin1(answers.first().data.toHex()))));
            QVERIFY2(responder->count(E120::GET_COMMAND, kThree.at(i).pid) == 1, qPrintable(heard));
        }
        // In the order the responder handed them out: oldest first.
        QCOMPARE(order, sendIDs);
        QCOMPARE(responder->queuedCount(), 0);
        // A STATUS_MESSAGES is no answer: the late ones were fetched again.
        if (lateMs > 0)
            QVERIFY2(responder->count(E120::GET_COMMAND, P::QUEUED_MESSAGE) > kThree.size(), qPrintable(heard));
    }

    // The fetches of a chain carry transaction numbers of their own: no two
    // alike, and none that of a request still waiting for its queued answer.
    void fetchesCarryTheirOwnNumbers_data()
    {
        QTest::addColumn<int>("road");
        for (Kind kind : SlowPeerRoad::kinds())
            QTest::newRow(SlowPeerRoad::rowName(kind, "three answers fetched in a chain")) << int(kind);
    }
    void fetchesCarryTheirOwnNumbers()
    {
        QFETCH(int, road);
        askThreeLate(road, 3, 0);
        QVERIFY(!QTest::currentTestFailed());

        const QString heard = SlowPeerRoad::describeHeard(*responder);
        QVector<int> seen;
        int fetches = 0;
        for (const SlowResponder::Heard& h : responder->heard()) {
            if (h.commandClass != E120::GET_COMMAND || h.pid != P::QUEUED_MESSAGE)
                continue;
            ++fetches;
            QVERIFY2(!seen.contains(h.transaction),
                qPrintable(QStringLiteral("a second fetch with transaction number %1; heard %2").arg(h.transaction).arg(heard)));
            QVERIFY2(!h.waiting.contains(h.transaction),
                qPrintable(QStringLiteral("a fetch with transaction number %1, that of a request still waiting; heard %2")
                               .arg(h.transaction)
                               .arg(heard)));
            seen << h.transaction;
        }
        QVERIFY2(fetches >= kThree.size(), qPrintable(heard));
    }
};

QTEST_GUILESS_MAIN(tst_RDMQueuedMessages)
#include "tst_RDMQueuedMessages.moc"
