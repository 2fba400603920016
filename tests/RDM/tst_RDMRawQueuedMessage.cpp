// The user's own GET QUEUED_MESSAGE from the raw-request dialog, on each
// road: it is a request like any other and its answer goes back to the
// dialog under the PID the dialog asked for (0x0020), whatever the
// responder hands out: the empty STATUS_MESSAGES when nothing is queued, or
// a message it queued itself (a start address changed at its front panel).
// Real time; the Art-Net road runs in the network test bed.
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

constexpr quint64 kUid = 0x7A7000000601ULL;

} // namespace

class tst_RDMRawQueuedMessage : public SlowPeerTest {
    Q_OBJECT

private slots:

    void userFetchAnswered_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<bool>("queued");     // a message waits at the responder
        QTest::addColumn<QByteArray>("answer");
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "nothing queued: empty STATUS_MESSAGES"))
                << int(kind) << false << QByteArray();
            QTest::newRow(SlowPeerRoad::rowName(kind, "a start address set at the fixture"))
                << int(kind) << true << QByteArray::fromHex("0021");
        }
    }
    void userFetchAnswered()
    {
        QFETCH(int, road);
        QFETCH(bool, queued);
        QFETCH(QByteArray, answer);

        SlowResponder responder(kUid);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        if (queued)
            responder.queueMessage(E120::GET_COMMAND_RESPONSE, P::DMX_START_ADDRESS, answer);

        // The dialog's "1 Byte" tab with 0x04: status type STATUS_ERROR.
        const int sendID = r->processor()->SendCustomGet(r->record(responder), P::QUEUED_MESSAGE, QByteArray(1, '\x04'));
        QVERIFY(sendID >= 0);
        const ProcessorEvents& events = r->processorEvents();
        r->serveUntil([&] { return !events.answersTo(sendID).isEmpty() || !events.timeoutsOf(sendID).isEmpty(); }, 4000);
        r->serve(300);

        const QString heard = SlowPeerRoad::describeHeard(responder);
        QVERIFY2(events.timeoutsOf(sendID).isEmpty(),
            qPrintable(QStringLiteral("the dialog got a time-out; engine replies %1; heard %2")
                           .arg(SlowPeerRoad::describe(r->engineEvents().replies), heard)));
        const auto answers = events.answersTo(sendID);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().pid, P::QUEUED_MESSAGE);
        QVERIFY(answers.first().ack);
        QCOMPARE(answers.first().data, answer);
        QCOMPARE(responder.count(E120::GET_COMMAND, P::QUEUED_MESSAGE), 1);
        QCOMPARE(responder.queuedCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RDMRawQueuedMessage)
#include "tst_RDMRawQueuedMessage.moc"
