// Requests to one responder, each answered ACK_TIMER, on each road: each
// gets its own answer once the responder has it, fetched with GET
// QUEUED_MESSAGE and handed up under the request's own PID and transaction
// number; nothing times out and nothing is asked twice. A responder may keep
// any number of answers waiting (E1.20 10.3.1), so a second wait must not
// replace the first. Real time, estimates of 0.3 s; the Art-Net road runs in
// the network test bed.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ByteList.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"
#include "SlowPeerTest.h"

#include <QtTest>

using namespace Ostrel;
using namespace Ostrel::Test;
using Kind = SlowPeerRoad::Kind;
namespace P = Ostrel::Test::RdmPids;

namespace {

constexpr quint64 kUid = 0x7A7000000101ULL;
constexpr quint16 kEstimateTenths = 3;

// A raw request of the dialog, answered ACK_TIMER, and its final answer.
struct Request {
    quint8 commandClass;
    quint16 pid;
    QByteArray data;
    QByteArray answer;
};
struct Case {
    const char* name;
    QVector<Request> requests; // sent one after the other
};

const QVector<Case>& cases()
{
    static const Request version { E120::GET_COMMAND, P::SOFTWARE_VERSION_LABEL, {}, "1.2.3" };
    static const QVector<Case> table = {
        // One wait at a time, as the program handles it already.
        { "one GET", { version } },
        { "two parameters",
            { version, { E120::GET_COMMAND, P::DMX_PERSONALITY, {}, hex("01 02") } } }, // personality 1 of 2
        { "one parameter twice",
            { { E120::GET_COMMAND, P::DMX_PERSONALITY_DESCRIPTION, hex("01"), hex("01 000c") + "12-channel wash" },
                { E120::GET_COMMAND, P::DMX_PERSONALITY_DESCRIPTION, hex("02"), hex("02 0004") + "4-channel dimmer" } } },
        { "a GET and a SET", { version, { E120::SET_COMMAND, P::DEVICE_LABEL, "Renamed", {} } } },
    };
    return table;
}

} // namespace

class tst_RDMLateAnswers : public SlowPeerTest {
    Q_OBJECT

private slots:

    void everyRequestAnswered_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("row");
        for (Kind kind : SlowPeerRoad::kinds()) {
            for (int i = 0; i < cases().size(); ++i)
                QTest::newRow(SlowPeerRoad::rowName(kind, cases().at(i).name)) << int(kind) << i;
        }
    }
    void everyRequestAnswered()
    {
        QFETCH(int, road);
        QFETCH(int, row);
        const Case& c = cases().at(row);

        SlowResponder responder(kUid);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        for (const Request& q : c.requests)
            responder.answerLate(q.commandClass, q.pid, kEstimateTenths);
        ArtNet::ArtRdmDevice* device = r->record(responder);
        RDM::RDMProcessor* queue = r->processor();

        // The greeting may have asked the same parameters already (the
        // personality descriptions): only what is asked from here counts.
        const int greeting = responder.heard().size();
        QVector<int> sendIDs;
        for (const Request& q : c.requests) {
            sendIDs << (q.commandClass == E120::GET_COMMAND ? queue->SendCustomGet(device, q.pid, q.data)
                                                           : queue->SendCustomSet(device, q.pid, q.data));
            QVERIFY(sendIDs.last() >= 0);
        }
        const ProcessorEvents& events = r->processorEvents();
        r->serveUntil(
            [&] {
                for (int id : qAsConst(sendIDs)) {
                    if (events.answersTo(id).isEmpty() && events.timeoutsOf(id).isEmpty())
                        return false;
                }
                return true;
            },
            5000);
        r->serve(600); // anything handed up twice, or late

        const QString heard = SlowPeerRoad::describeHeard(responder);
        // Each answer once, with its own data; no time-out.
        for (int i = 0; i < c.requests.size(); ++i) {
            const Request& q = c.requests.at(i);
            const int id = sendIDs.at(i);
            const QString what = QStringLiteral("%1 0x%2: ")
                                     .arg(q.commandClass == E120::GET_COMMAND ? QStringLiteral("GET") : QStringLiteral("SET"))
                                     .arg(q.pid, 4, 16, QLatin1Char('0'));
            const auto answers = events.answersTo(id);
            QVERIFY2(events.timeoutsOf(id).isEmpty(), qPrintable(what + QStringLiteral("timed out; heard ") + heard));
            QVERIFY2(answers.size() == 1, qPrintable(what + QStringLiteral("%1 answers; heard %2").arg(answers.size()).arg(heard)));
            QCOMPARE(answers.first().pid, q.pid);
            QVERIFY(answers.first().ack);
            QCOMPARE(answers.first().data, q.answer);
            QCOMPARE(answers.first().isGet, q.commandClass == E120::GET_COMMAND);
            // On the wire once; the engine hands the answer up under the
            // request's own transaction number.
            int sent = 0;
            for (const SlowResponder::Heard& h : responder.heard().mid(greeting))
                sent += h.commandClass == q.commandClass && h.pid == q.pid && h.data == q.data ? 1 : 0;
            QVERIFY2(sent == 1, qPrintable(what + heard));
            const int tn = SlowPeerRoad::transactionOf(responder, q.commandClass, q.pid, q.data, greeting);
            int underItsNumber = 0;
            for (const EngineEvents::Reply& reply : r->repliesAbout(responder, q.pid))
                underItsNumber += reply.transID == tn && reply.ack && reply.data == q.answer ? 1 : 0;
            QVERIFY2(underItsNumber == 1,
                qPrintable(what + QStringLiteral("request tn %1, engine replies %2").arg(tn).arg(SlowPeerRoad::describe(r->repliesAbout(responder, q.pid)))));
            if (q.commandClass == E120::SET_COMMAND && q.pid == P::DEVICE_LABEL)
                QCOMPARE(responder.fixture().deviceLabel, q.data);
        }
        QCOMPARE(responder.queuedCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RDMLateAnswers)
#include "tst_RDMLateAnswers.moc"
