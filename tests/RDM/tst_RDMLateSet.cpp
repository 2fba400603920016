// A SET answered ACK_TIMER, on each road. ACK_TIMER only says the answer will
// come; the answer fetched later decides. So nothing reports success before
// it, a refusal (NACK DATA_OUT_OF_RANGE: start address 510 with a 12-slot
// footprint) reaches the request queue and the raw-request dialog as a NACK
// with its reason, an acceptance as an ACK with the SET's own (empty) data,
// each under the SET's transaction number, once; and the SET is on the wire
// exactly once (a repeated SET would carry the change out again). Real
// time, estimate 0.3 s; the Art-Net road runs in the network test bed.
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

constexpr quint64 kUid = 0x7A7000000301ULL;
constexpr quint16 kEstimateTenths = 3;

} // namespace

class tst_RDMLateSet : public SlowPeerTest {
    Q_OBJECT

private slots:

    void setAnsweredLate_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<bool>("custom");        // the raw-request dialog's SET, or the configuration panel's
        QTest::addColumn<int>("address");        // DMX_START_ADDRESS asked for
        QTest::addColumn<bool>("accepted");      // what the queued answer says
        QTest::addColumn<QByteArray>("answer");  // its parameter data
        QTest::addColumn<int>("addressAfter");   // the fixture's start address afterwards
        QTest::addColumn<int>("estimate");       // tenths of a second; 0: answered at once
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "raw SET refused at once: NACK DATA_OUT_OF_RANGE"))
                << int(kind) << true << 510 << false << hex("0006") << 1 << 0;
            QTest::newRow(SlowPeerRoad::rowName(kind, "panel SET refused: NACK DATA_OUT_OF_RANGE"))
                << int(kind) << false << 510 << false << hex("0006") << 1 << int(kEstimateTenths);
            QTest::newRow(SlowPeerRoad::rowName(kind, "raw SET refused: NACK DATA_OUT_OF_RANGE"))
                << int(kind) << true << 510 << false << hex("0006") << 1 << int(kEstimateTenths);
            QTest::newRow(SlowPeerRoad::rowName(kind, "panel SET accepted"))
                << int(kind) << false << 7 << true << QByteArray() << 7 << int(kEstimateTenths);
            QTest::newRow(SlowPeerRoad::rowName(kind, "raw SET accepted"))
                << int(kind) << true << 5 << true << QByteArray() << 5 << int(kEstimateTenths);
        }
    }
    void setAnsweredLate()
    {
        QFETCH(int, road);
        QFETCH(bool, custom);
        QFETCH(int, address);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, answer);
        QFETCH(int, addressAfter);
        QFETCH(int, estimate);

        SlowResponder responder(kUid);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        if (estimate > 0)
            responder.answerLate(E120::SET_COMMAND, P::DMX_START_ADDRESS, quint16(estimate));
        ArtNet::ArtRdmDevice* device = r->record(responder);
        const QByteArray data = QByteArray(1, char(address >> 8)) + char(address & 0xFF);

        const qint64 sentAt = r->engineEvents().clock.elapsed();
        int sendID = -1;
        if (custom)
            sendID = r->processor()->SendCustomSet(device, P::DMX_START_ADDRESS, data);
        else
            r->processor()->SetRDMConfigInt(device, P::DMX_START_ADDRESS, address);
        auto setReplies = [&] {
            QVector<EngineEvents::Reply> out;
            for (const EngineEvents::Reply& reply : r->repliesAbout(responder, P::DMX_START_ADDRESS)) {
                if (!reply.isGet)
                    out.append(reply);
            }
            return out;
        };
        r->serveUntil([&] { return responder.queuedCount() == 0 && !setReplies().isEmpty(); }, 5000);
        r->serve(2500); // past the request queue's answer window: a SET sent again would show

        const QString heard = SlowPeerRoad::describeHeard(responder);
        const QString replies = SlowPeerRoad::describe(setReplies());
        QVERIFY2(responder.count(E120::SET_COMMAND, P::DMX_START_ADDRESS) == 1,
            qPrintable(QStringLiteral("the SET went out %1 times; heard %2").arg(responder.count(E120::SET_COMMAND, P::DMX_START_ADDRESS)).arg(heard)));
        QCOMPARE(int(responder.fixture().startAddress), addressAfter);
        const int tn = SlowPeerRoad::transactionOf(responder, E120::SET_COMMAND, P::DMX_START_ADDRESS, data);

        // The engine hands up the fetched answer once, under the SET's
        // number, and nothing before it.
        QVERIFY2(setReplies().size() == 1, qPrintable(QStringLiteral("engine replies to the SET (tn %1): %2").arg(tn).arg(replies)));
        const EngineEvents::Reply reply = setReplies().first();
        QVERIFY2(reply.ack == accepted && reply.data == answer && reply.transID == tn,
            qPrintable(QStringLiteral("engine replies to the SET (tn %1): %2").arg(tn).arg(replies)));
        QVERIFY2(reply.atMs - sentAt >= estimate * 100 - 50,
            qPrintable(QStringLiteral("answer handed up before the responder had it: %1").arg(replies)));

        if (custom) {
            const ProcessorEvents& events = r->processorEvents();
            QVERIFY2(events.timeoutsOf(sendID).isEmpty(), qPrintable(heard));
            const auto answers = events.answersTo(sendID);
            QVERIFY2(answers.size() == 1, qPrintable(QStringLiteral("%1 answers to the raw SET; engine: %2").arg(answers.size()).arg(replies)));
            QVERIFY(!answers.first().isGet);
            QCOMPARE(answers.first().pid, P::DMX_START_ADDRESS);
            QCOMPARE(answers.first().ack, accepted);
            QCOMPARE(answers.first().data, answer);
        }
    }
};

QTEST_GUILESS_MAIN(tst_RDMLateSet)
#include "tst_RDMLateSet.moc"
