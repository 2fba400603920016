// Two requests to one responder, both answered ACK_TIMER, on each road: each
// gets its own answer once the responder has it, fetched with GET
// QUEUED_MESSAGE and handed up under the request's own PID and transaction
// number; nothing times out and nothing is asked twice. A responder may keep
// any number of answers waiting (E1.20 10.3.1), so a second wait must not
// replace the first. Real time, estimates of 0.3 s; the Art-Net road runs in
// the network test bed.
#include "ArtNet/Device/ArtRdmDevice.h"
#include "Log/Log.h"
#include "RDM/RDMProtocol.h"
#include "RdmPids.h"
#include "SlowPeerRoad.h"

#include <QtTest>

using namespace Ostrel;
using namespace Ostrel::Test;
using Kind = SlowPeerRoad::Kind;
namespace P = Ostrel::Test::RdmPids;

namespace {

constexpr quint64 kUid = 0x7A7000000101ULL;
constexpr quint16 kEstimateTenths = 3;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class tst_RDMLateAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        RDM::RDMProtocol::Init();
        QString error;
        QVERIFY2(SlowPeerRoad::prepareNetwork(&error), qPrintable(error));
    }
    void cleanupTestCase() { SlowPeerRoad::releaseNetwork(); }

    void twoRequestsBothAnswered_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("firstClass");
        QTest::addColumn<int>("firstPid");
        QTest::addColumn<QByteArray>("firstData");
        QTest::addColumn<QByteArray>("firstAnswer");
        QTest::addColumn<int>("secondClass");
        QTest::addColumn<int>("secondPid");
        QTest::addColumn<QByteArray>("secondData");
        QTest::addColumn<QByteArray>("secondAnswer");
        for (Kind kind : SlowPeerRoad::kinds()) {
            QTest::newRow(SlowPeerRoad::rowName(kind, "two parameters"))
                << int(kind) << int(E120::GET_COMMAND) << int(P::SOFTWARE_VERSION_LABEL) << QByteArray()
                << QByteArray("1.2.3")                                                     // the version label
                << int(E120::GET_COMMAND) << int(P::DMX_PERSONALITY) << QByteArray() << hex("01 02"); // 1 of 2
            QTest::newRow(SlowPeerRoad::rowName(kind, "one parameter twice"))
                << int(kind) << int(E120::GET_COMMAND) << int(P::DMX_PERSONALITY_DESCRIPTION) << hex("01")
                << hex("01 000c") + "12-channel wash"                                       // personality, footprint, text
                << int(E120::GET_COMMAND) << int(P::DMX_PERSONALITY_DESCRIPTION) << hex("02")
                << hex("02 0004") + "4-channel dimmer";
            QTest::newRow(SlowPeerRoad::rowName(kind, "a GET and a SET"))
                << int(kind) << int(E120::GET_COMMAND) << int(P::SOFTWARE_VERSION_LABEL) << QByteArray()
                << QByteArray("1.2.3") << int(E120::SET_COMMAND) << int(P::DEVICE_LABEL) << QByteArray("Renamed")
                << QByteArray();
        }
    }
    void twoRequestsBothAnswered()
    {
        QFETCH(int, road);
        QFETCH(int, firstClass);
        QFETCH(int, firstPid);
        QFETCH(QByteArray, firstData);
        QFETCH(QByteArray, firstAnswer);
        QFETCH(int, secondClass);
        QFETCH(int, secondPid);
        QFETCH(QByteArray, secondData);
        QFETCH(QByteArray, secondAnswer);

        SlowResponder responder(kUid);
        auto r = SlowPeerRoad::make(Kind(road), { &responder });
        QVERIFY(r);
        QVERIFY2(r->waitForGreetings(10000), qPrintable(SlowPeerRoad::describeHeard(responder)));
        responder.answerLate(quint8(firstClass), quint16(firstPid), kEstimateTenths);
        responder.answerLate(quint8(secondClass), quint16(secondPid), kEstimateTenths);
        ArtNet::ArtRdmDevice* device = r->record(responder);
        RDM::RDMProcessor* queue = r->processor();

        auto send = [&](int cc, int pid, const QByteArray& data) {
            return cc == E120::GET_COMMAND ? queue->SendCustomGet(device, ushort(pid), data)
                                           : queue->SendCustomSet(device, ushort(pid), data);
        };
        const int first = send(firstClass, firstPid, firstData);
        const int second = send(secondClass, secondPid, secondData);
        QVERIFY(first >= 0 && second >= 0);

        const ProcessorEvents& events = r->processorEvents();
        auto settled = [&](int id) { return !events.answersTo(id).isEmpty() || !events.timeoutsOf(id).isEmpty(); };
        r->serveUntil([&] { return settled(first) && settled(second); }, 5000);
        r->serve(600); // anything handed up twice, or late

        const QString heard = SlowPeerRoad::describeHeard(responder);
        // Each answer once, with its own data; no time-out.
        struct Expected {
            int id;
            int cc;
            int pid;
            QByteArray data;
            QByteArray answer;
        };
        for (const Expected& e : { Expected { first, firstClass, firstPid, firstData, firstAnswer },
                 Expected { second, secondClass, secondPid, secondData, secondAnswer } }) {
            const auto answers = events.answersTo(e.id);
            QVERIFY2(events.timeoutsOf(e.id).isEmpty(),
                qPrintable(QStringLiteral("PID 0x%1 timed out; the responder heard %2").arg(e.pid, 4, 16, QLatin1Char('0')).arg(heard)));
            QVERIFY2(answers.size() == 1,
                qPrintable(QStringLiteral("PID 0x%1: %2 answers; the responder heard %3")
                               .arg(e.pid, 4, 16, QLatin1Char('0'))
                               .arg(answers.size())
                               .arg(heard)));
            QCOMPARE(int(answers.first().pid), e.pid);
            QVERIFY(answers.first().ack);
            QCOMPARE(answers.first().data, e.answer);
            QCOMPARE(answers.first().isGet, e.cc == E120::GET_COMMAND);
            // On the wire once; the engine hands the answer up under the
            // request's own transaction number.
            int sent = 0;
            for (const SlowResponder::Heard& h : responder.heard())
                sent += h.commandClass == e.cc && h.pid == e.pid && h.data == e.data ? 1 : 0;
            QVERIFY2(sent == 1, qPrintable(heard));
            const int tn = SlowPeerRoad::transactionOf(responder, quint8(e.cc), quint16(e.pid), e.data);
            int underItsNumber = 0;
            for (const EngineEvents::Reply& reply : r->repliesAbout(responder, quint16(e.pid)))
                underItsNumber += reply.transID == tn && reply.ack && reply.data == e.answer ? 1 : 0;
            QVERIFY2(underItsNumber == 1,
                qPrintable(QStringLiteral("request tn %1, engine replies %2")
                               .arg(tn)
                               .arg(SlowPeerRoad::describe(r->repliesAbout(responder, quint16(e.pid))))));
        }
        if (secondClass == E120::SET_COMMAND)
            QCOMPARE(responder.fixture().deviceLabel, secondData);
        QCOMPARE(responder.queuedCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RDMLateAnswers)
#include "tst_RDMLateAnswers.moc"
