// The sACN output stream and the engine's stream list, without a peer: the
// engine is built with no interface listed, so nothing leaves the process.
#include "Log/Log.h"
#include "sACN/sACN.h"
#include "sACN/sACNStream.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QPointer>

using Ostrel::sACN::I_sACNStream;
using Ostrel::sACN::sACN;
using Ostrel::sACN::sACNStream;

namespace {

QByteArray ramp(int size)
{
    QByteArray levels(size, '\0');
    for (int i = 0; i < size; ++i)
        levels[i] = char(i & 0xFF);
    return levels;
}

// The engine takes the levels as a raw pointer to 512 bytes.
uchar* rampData()
{
    static QByteArray levels = ramp(512);
    return reinterpret_cast<uchar*>(levels.data());
}

const QHostAddress kUniverse1(QStringLiteral("239.255.0.1"));

} // namespace

class tst_sACNStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Ostrel::Log::init(false); }

    // Universe 0 reads as "already joined" while no group is: nothing is
    // joined. Runs before any other join of this process.
    void joinUniverseZeroFirstDoesNothing()
    {
        sACN::getInstance()->sACNJoinUniverse(0);
        QVERIFY(sACN::getInstance()->joinedGroup().isNull());
    }

    // The sequence number a packet carries, seen from the `send` signal,
    // which runs right after the packet has left.
    void sequenceNumbers_data()
    {
        QTest::addColumn<int>("packet");   // 1 = first packet of a new stream
        QTest::addColumn<int>("sequence"); // what that packet carries
        QTest::newRow("first packet") << 1 << 0;
        QTest::newRow("second packet") << 2 << 1;
        QTest::newRow("256th packet") << 256 << 255;
        QTest::newRow("257th packet wraps to 0") << 257 << 0;
        QTest::newRow("258th packet") << 258 << 1;
        QTest::newRow("513th packet wraps again") << 513 << 0;
    }
    void sequenceNumbers()
    {
        QFETCH(int, packet);
        QFETCH(int, sequence);

        auto* stream = sACN::getInstance()->addsACNStream(kUniverse1, 1, 33, rampData());
        int seenDuringSend = -1;
        int sends = 0;
        connect(stream, &I_sACNStream::send, this, [&](const I_sACNStream& s) {
            ++sends;
            QCOMPARE(&s, stream);
            seenDuringSend = s.Sequence();
        });
        for (int i = 0; i < packet; ++i)
            stream->streamSend();
        QCOMPARE(sends, packet);
        QCOMPARE(seenDuringSend, sequence);
        // After the signal the stream is ready for the next packet.
        QCOMPARE(int(stream->Sequence()), (sequence + 1) % 256);
        sACN::getInstance()->removeStream(stream);
    }

    // Stopping keeps the sequence going: the three packets that terminate
    // the universe take the next numbers (receivers drop a packet whose
    // number does not move on); a new stream starts again at 0.
    void stoppedStreamKeepsItsSequence()
    {
        auto* engine = sACN::getInstance();
        auto* stream = engine->addsACNStream(kUniverse1, 1, 33, rampData());
        stream->startStream();
        stream->streamSend();
        stream->streamSend();
        stream->stopStream();
        QCOMPARE(int(stream->Sequence()), 2 + 3);
        stream->startStream();
        QCOMPARE(int(stream->Sequence()), 2 + 3);
        stream->stopStream(); // nothing went out since the start: nothing to terminate
        QCOMPARE(int(stream->Sequence()), 2 + 3);

        auto* fresh = engine->addsACNStream(kUniverse1, 1, 33, rampData());
        QCOMPARE(int(fresh->Sequence()), 0);
        engine->removeStream(stream);
        engine->removeStream(fresh);
    }

    // Receivers tell sources apart by CID: every stream has its own, and
    // keeps it for its whole life.
    void eachStreamHasItsOwnCid()
    {
        auto* engine = sACN::getInstance();
        QList<I_sACNStream*> streams;
        QSet<QUuid> cids;
        for (int i = 0; i < 8; ++i) {
            streams << engine->addsACNStream(kUniverse1, 1, 33, rampData());
            QVERIFY(!streams.last()->CID().isNull());
            QCOMPARE(streams.last()->CID().version(), QUuid::Random);
            cids.insert(streams.last()->CID());
        }
        QCOMPARE(cids.size(), streams.size());

        const QUuid before = streams.first()->CID();
        streams.first()->setUni(7);
        streams.first()->setIP(QHostAddress(QStringLiteral("10.0.0.9")));
        streams.first()->UpdateDMXData(QByteArray(512, '\x10'));
        for (int i = 0; i < 300; ++i)
            streams.first()->streamSend();
        QCOMPARE(streams.first()->CID(), before);
        for (auto* s : streams)
            engine->removeStream(s);
    }

    // The stream always holds exactly one universe, whatever it is handed.
    void levelsAreOneUniverse_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("512 levels") << ramp(512) << ramp(512);
        QTest::newRow("none") << QByteArray() << QByteArray(512, '\0');
        QTest::newRow("ten, rest dark") << QByteArray(10, '\xFF') << (QByteArray(10, '\xFF') + QByteArray(502, '\0'));
        QTest::newRow("600, cut to 512") << ramp(600) << ramp(512);
    }
    void levelsAreOneUniverse()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, held);

        sACNStream built(kUniverse1, 1, 33, given);
        QCOMPARE(built.getDmxData(), held);

        auto* stream = sACN::getInstance()->addsACNStream(kUniverse1, 1, 33, rampData());
        stream->UpdateDMXData(given);
        QCOMPARE(stream->getDmxData(), held);
        sACN::getInstance()->removeStream(stream);
    }

    void addStreamCopiesItsSettings()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels = ramp(512);
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("10.1.2.3")), 0x1234, 40,
            reinterpret_cast<uchar*>(levels.data()));
        levels.fill('\x55'); // the stream keeps its own copy
        QCOMPARE(stream->getIP(), QHostAddress(QStringLiteral("10.1.2.3")));
        QCOMPARE(int(stream->getUni()), 0x1234);
        QCOMPARE(int(stream->getSendRate()), 40);
        QCOMPARE(int(stream->getPort()), 5568);
        QCOMPARE(stream->getDmxData(), ramp(512));
        QVERIFY(engine->streams().contains(stream));
        QVERIFY(!static_cast<sACNStream*>(stream)->isSending());

        stream->setPort(6000);
        QCOMPARE(int(stream->getPort()), 6000);
        engine->removeStream(stream);

        // No levels at all: a dark universe, never a read from nowhere.
        auto* dark = engine->addsACNStream(kUniverse1, 1, 33, nullptr);
        QCOMPARE(dark->getDmxData(), QByteArray(512, '\0'));
        engine->removeStream(dark);
    }

    void removeStreamOnlyTouchesItsOwn()
    {
        auto* engine = sACN::getInstance();
        auto* listed = engine->addsACNStream(kUniverse1, 1, 33, rampData());
        QPointer<QObject> listedAlive(listed);
        auto* foreign = new sACNStream(kUniverse1, 1, 33, ramp(512));
        QPointer<QObject> foreignAlive(foreign);
        const int before = engine->streams().size();

        engine->removeStream(foreign);
        engine->removeStream(nullptr);
        QVERIFY(foreignAlive);
        QCOMPARE(engine->streams().size(), before);

        engine->removeStream(listed);
        QVERIFY(!listedAlive);
        QCOMPARE(engine->streams().size(), before - 1);
        delete foreign;
    }

    // A listener may remove the stream from inside its own `send`.
    void removeStreamFromItsSendSignal()
    {
        auto* engine = sACN::getInstance();
        auto* stream = engine->addsACNStream(kUniverse1, 1, 33, rampData());
        QPointer<QObject> alive(stream);
        connect(stream, &I_sACNStream::send, this, [engine, stream](const I_sACNStream&) {
            engine->removeStream(stream);
        });
        stream->streamSend();
        QVERIFY(!alive);
        QVERIFY(!engine->streams().contains(stream));
    }

    // The period is taken when the stream starts; a running stream keeps
    // its period until the next start.
    void sendRateTakesEffectAtStart()
    {
        auto* engine = sACN::getInstance();
        auto* stream = static_cast<sACNStream*>(engine->addsACNStream(kUniverse1, 1, 33, rampData()));
        stream->startStream();
        QVERIFY(stream->isSending());
        QCOMPARE(stream->timerInterval(), 33);
        stream->setSendRate(100);
        QCOMPARE(int(stream->getSendRate()), 100);
        QCOMPARE(stream->timerInterval(), 33);
        stream->startStream();
        QCOMPARE(stream->timerInterval(), 100);
        stream->stopStream();
        QVERIFY(!stream->isSending());
        engine->removeStream(stream);
    }

    // Stopped: nothing, however often the levels change. Started: the first
    // packet one period later, then one per period.
    void timerDrivesTheStream()
    {
        auto* engine = sACN::getInstance();
        auto* stream = engine->addsACNStream(kUniverse1, 1, 150, rampData());
        QSignalSpy sent(stream, &I_sACNStream::send);
        for (int i = 0; i < 10; ++i)
            stream->UpdateDMXData(QByteArray(512, char(i)));
        QTest::qWait(400);
        QCOMPARE(sent.count(), 0);

        QElapsedTimer clock;
        clock.start();
        stream->startStream();
        QVERIFY(sent.wait(2000));
        QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 3, 3000);
        stream->stopStream();
        const int atStop = sent.count();
        QTest::qWait(400);
        QCOMPARE(sent.count(), atStop);
        engine->removeStream(stream);
    }

    // One universe joined at a time; the group follows the last request.
    void joinUniverseGroup_data()
    {
        QTest::addColumn<QList<int>>("requests");
        QTest::addColumn<QString>("group");
        QTest::newRow("universe 1") << QList<int> { 1 } << QStringLiteral("239.255.0.1");
        QTest::newRow("1 then 2") << QList<int> { 1, 2 } << QStringLiteral("239.255.0.2");
        QTest::newRow("universe 0x1234") << QList<int> { 0x1234 } << QStringLiteral("239.255.18.52");
        QTest::newRow("universe 63999") << QList<int> { 63999 } << QStringLiteral("239.255.249.255");
        QTest::newRow("2 then 0") << QList<int> { 2, 0 } << QStringLiteral("239.255.0.0");
    }
    void joinUniverseGroup()
    {
        QFETCH(QList<int>, requests);
        QFETCH(QString, group);
        for (int universe : requests)
            sACN::getInstance()->sACNJoinUniverse(quint16(universe));
        QCOMPARE(sACN::getInstance()->joinedGroup(), QHostAddress(group));
    }
};

QTEST_GUILESS_MAIN(tst_sACNStream)
#include "tst_sACNStream.moc"
