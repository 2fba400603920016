// The sACN engine over a fake transport: no port, no namespace. Groups are
// read off the transport, packets are sent one stream tick at a time and
// received one datagram at a time.
#include "FakeTransport.h"
#include "Log/Log.h"
#include "sACN/sACN.h"
#include "sACN/sACNStream.h"
#include "sACNFixtures.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace sACNFixture;
using Ostrel::sACN::I_sACN;
using Ostrel::sACN::sACN;
using Ostrel::Test::FakeTransport;

Q_DECLARE_METATYPE(QHostAddress)

namespace {

using Group = QPair<QHostAddress, quint16>;

Group group(const char* address)
{
    return { QHostAddress(QString::fromLatin1(address)), 5568 };
}

const QHostAddress kPeer(QStringLiteral("10.77.0.2"));

} // namespace

class tst_sACNSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTransport> transport;
    std::unique_ptr<sACN> engine;

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        qRegisterMetaType<QHostAddress>();
    }
    void init()
    {
        transport = std::make_unique<FakeTransport>();
        engine = std::make_unique<sACN>(*transport);
    }
    void cleanup()
    {
        engine.reset();
        transport.reset();
    }

    void opensItsPortAndJoinsDiscovery()
    {
        QCOMPARE(transport->openPorts, QList<quint16> { 5568 });
        QCOMPARE(transport->joined, QList<Group> { group("239.255.250.214") });
        QVERIFY(transport->sent.isEmpty());
    }

    // One universe's group at a time, beside the discovery group.
    void oneUniverseJoinedAtATime_data()
    {
        QTest::addColumn<QList<int>>("universes");
        QTest::addColumn<QList<Group>>("joined");
        QTest::addColumn<QList<Group>>("left");
        QTest::newRow("universe 1") << QList<int> { 1 } << QList<Group> { group("239.255.0.1") } << QList<Group> {};
        QTest::newRow("1, then 0x0102")
            << QList<int> { 1, 0x0102 } << QList<Group> { group("239.255.1.2") } << QList<Group> { group("239.255.0.1") };
        QTest::newRow("the same universe twice") << QList<int> { 7, 7 } << QList<Group> { group("239.255.0.7") }
                                                 << QList<Group> {};
        // A null group reads as universe 0: "already joined" before any join.
        QTest::newRow("universe 0 first") << QList<int> { 0 } << QList<Group> {} << QList<Group> {};
        QTest::newRow("back to universe 0") << QList<int> { 5, 0 } << QList<Group> { group("239.255.0.0") }
                                            << QList<Group> { group("239.255.0.5") };
    }
    void oneUniverseJoinedAtATime()
    {
        QFETCH(QList<int>, universes);
        QFETCH(QList<Group>, joined);
        QFETCH(QList<Group>, left);
        for (int universe : universes)
            engine->sACNJoinUniverse(quint16(universe));
        QCOMPARE(transport->joined, QList<Group> { group("239.255.250.214") } + joined);
        QCOMPARE(transport->left, left);
    }

    // Each tick of a stream puts one 638-byte packet on the transport, to
    // port 5568 of the stream's address, its sequence number one more than
    // the last.
    void oneDataPacketPerStreamTick()
    {
        QByteArray levels = rampLevels();
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("239.255.0.7")), 7, 33,
            reinterpret_cast<uchar*>(levels.data()));
        const QByteArray cid = stream->CID().toRfc4122();
        for (int tick = 0; tick < 3; ++tick) {
            stream->streamSend();
            const QList<QNetworkDatagram> sent = transport->takeSent();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).destinationAddress(), QHostAddress(QStringLiteral("239.255.0.7")));
            QCOMPARE(sent.at(0).destinationPort(), 5568);
            QCOMPARE(sent.at(0).data(), join(dataPacketRows(cid, ourSourceName(), 100, tick, 0x00, 0x07, 0x00, levels)));
        }
        engine->removeStream(stream);
    }

    // What reaches the engine through the transport and what it hands on.
    void receivedThroughTheTransport_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("handedOn");
        const QByteArray full = join(dataPacketRows(peerCid(), QByteArray("Peer Console") + zeros(52), 150, 0x2A, 0x01,
            0x02, 0x00, rampLevels()));
        QTest::newRow("data packet") << full << 5568 << true;
        QTest::newRow("data packet to the Art-Net port") << full << 6454 << false;
        QTest::newRow("up to the START code") << full.left(126) << 5568 << true;
        QTest::newRow("one byte short of the START code") << full.left(125) << 5568 << false;
        QTest::newRow("universe discovery") << discoveryPacket(peerCid()) << 5568 << false;
        QTest::newRow("empty") << QByteArray() << 5568 << false;
    }
    void receivedThroughTheTransport()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, port);
        QFETCH(bool, handedOn);
        QSignalSpy spy(engine.get(), &I_sACN::sACNDmxData);
        transport->deliver(data, kPeer, quint16(port), QHostAddress(QStringLiteral("239.255.1.2")));
        QCOMPARE(spy.count(), handedOn ? 1 : 0);
        if (!handedOn)
            return;
        const QList<QVariant> args = spy.at(0);
        QCOMPARE(args.at(0).toByteArray().size(), 513);
        QCOMPARE(args.at(1).value<quint16>(), quint16(0x0102));
        QCOMPARE(args.at(2).toByteArray(), peerCid());
        QCOMPARE(args.at(4).value<uchar>(), uchar(0x2A));
        QCOMPARE(args.at(5).value<uchar>(), uchar(150));
        QCOMPARE(args.at(6).value<QHostAddress>(), kPeer);
    }
};

QTEST_GUILESS_MAIN(tst_sACNSteps)
#include "tst_sACNSteps.moc"
