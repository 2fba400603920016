// The sACN engine on real sockets: this process in a namespace of its own,
// a peer namespace behind a veth link that sends and receives E1.31.
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "Network/SocketController.h"
#include "NetworkNamespace.h"
#include "sACN/sACN.h"
#include "sACN/sACNStream.h"
#include "sACNFixtures.h"

#include <QtTest>

#include <QFile>
#include <QtEndian>

#include <memory>

Q_DECLARE_METATYPE(QHostAddress)

using namespace sACNFixture;
using Ostrel::Network::InterfaceController;
using Ostrel::sACN::I_sACN;
using Ostrel::sACN::I_sACNStream;
using Ostrel::sACN::sACN;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::PeerSocket;

namespace {

const QHostAddress kDiscovery(QStringLiteral("239.255.250.214"));

// The IPv4 multicast groups joined on one interface of this thread's
// namespace, as the kernel lists them.
QSet<QString> joinedGroups(const QString& device)
{
    QSet<QString> groups;
    QFile igmp(QStringLiteral("/proc/thread-self/net/igmp"));
    if (!igmp.open(QIODevice::ReadOnly))
        return groups;
    QString current;
    const auto lines = QString::fromLatin1(igmp.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char('\t'))) {
            // "5	ost0      :     2      V3": a device header
            current = parts.size() > 1 ? parts.at(1) : QString();
            continue;
        }
        if (current != device)
            continue;
        // The group as the kernel holds it, network order bytes read as a
        // host integer and printed in hex.
        bool ok = false;
        const quint32 raw = parts.at(0).toUInt(&ok, 16);
        if (!ok)
            continue;
        uchar wire[4];
        qToUnaligned(raw, wire);
        groups.insert(QHostAddress(qFromBigEndian<quint32>(wire)).toString());
    }
    return groups;
}

QSet<QString> sacnGroups(const QString& device)
{
    QSet<QString> groups;
    for (const QString& g : joinedGroups(device)) {
        if (g.startsWith(QLatin1String("239.255.")))
            groups.insert(g);
    }
    return groups;
}

QByteArray peerPacket(int priority, int sequence, int universeHi, int universeLo, int startCode,
    const QByteArray& levels)
{
    return join(dataPacketRows(peerCid(), QByteArray("Peer Console") + zeros(52), priority, sequence,
        universeHi, universeLo, startCode, levels));
}

} // namespace

class tst_sACNNetwork : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<PeerSocket> m_peer; // bound to 5568 in the peer namespace

    const Ostrel::Test::VethLink& link() const { return m_bed->link(0); }

    // Lets datagrams in flight arrive.
    static void settle(int ms = 300) { QTest::qWait(ms); }

    // What a stream that was sending sends when it is stopped or removed:
    // three packets with the Stream_Terminated option, for each of `streams`.
    void takeTerminations(int streams = 1)
    {
        const auto got = m_peer->collect(300);
        QCOMPARE(got.size(), 3 * streams);
        for (const auto& d : got)
            QCOMPARE(int(uchar(d.data.at(112))), 0x40);
    }

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        qRegisterMetaType<QHostAddress>();
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 1);
        sACN::getInstance(); // binds 5568 and joins the discovery group on ost0
        m_peer = m_bed->openPeerSocket(5568);
        QVERIFY2(m_peer->isValid(), qPrintable(m_peer->errorString()));
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        m_bed.reset();
    }

    void discoveryGroupJoinedAtStart()
    {
        QVERIFY2(joinedGroups(link().localName).contains(kDiscovery.toString()),
            qPrintable(QStringList(joinedGroups(link().localName).values()).join(QLatin1Char(' '))));
    }

    // One universe at a time: each request leaves the group before and
    // joins the new one; the same universe again changes nothing. The steps
    // build on each other, in order.
    void joinAndLeaveUniverses()
    {
        struct Step {
            int universe;
            const char* joined; // the data group on the link afterwards
        };
        const Step steps[] = {
            { 1, "239.255.0.1" },
            { 1, "239.255.0.1" },
            { 2, "239.255.0.2" },
            { 258, "239.255.1.2" },
            { 63999, "239.255.249.255" },
            { 0, "239.255.0.0" },
            { 1, "239.255.0.1" },
        };
        for (const Step& step : steps) {
            sACN::getInstance()->sACNJoinUniverse(quint16(step.universe));
            const QSet<QString> expected { kDiscovery.toString(), QString::fromLatin1(step.joined) };
            const QSet<QString> got = sacnGroups(link().localName);
            QVERIFY2(got == expected,
                qPrintable(QStringLiteral("after universe %1: %2").arg(step.universe)
                               .arg(QStringList(got.values()).join(QLatin1Char(' ')))));
        }
    }

    // What a sender in the peer namespace gets through to sACNDmxData.
    void receiveFromPeer_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("dmxData");

        QTest::newRow("universe 1 to its group")
            << peerPacket(120, 9, 0x00, 0x01, 0x00, rampLevels()) << "239.255.0.1"
            << true << 1 << 120 << 9 << (bytes({ 0x00 }) + rampLevels());
        QTest::newRow("per-channel priority START code 0xDD")
            << peerPacket(100, 10, 0x00, 0x01, 0xDD, QByteArray(512, '\xC8')) << "239.255.0.1"
            << true << 1 << 100 << 10 << (bytes({ 0xDD }) + QByteArray(512, '\xC8'));
        QTest::newRow("unicast for a universe not joined is passed on")
            << peerPacket(100, 0, 0x00, 0x05, 0x00, rampLevels()) << "10.77.0.1"
            << true << 5 << 100 << 0 << (bytes({ 0x00 }) + rampLevels());
        QTest::newRow("24 levels, the rest read as 0")
            << peerPacket(100, 3, 0x00, 0x01, 0x00, rampLevels()).left(126 + 24) << "239.255.0.1"
            << true << 1 << 100 << 3 << (bytes({ 0x00 }) + rampLevels().left(24) + zeros(488));
        QTest::newRow("universe discovery")
            << discoveryPacket(peerCid()) << kDiscovery.toString()
            << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("cut before the START code")
            << peerPacket(100, 3, 0x00, 0x01, 0x00, rampLevels()).left(125) << "239.255.0.1"
            << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("group of a universe not joined")
            << peerPacket(100, 3, 0x00, 0x02, 0x00, rampLevels()) << "239.255.0.2"
            << false << 0 << 0 << 0 << QByteArray();
    }
    void receiveFromPeer()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, to);
        QFETCH(bool, emitted);

        sACN::getInstance()->sACNJoinUniverse(1);
        QSignalSpy spy(sACN::getInstance(), &I_sACN::sACNDmxData);
        QVERIFY(m_peer->send(datagram, QHostAddress(to), 5568, link().peerIndex));
        if (!emitted) {
            settle();
            QCOMPARE(spy.count(), 0);
            return;
        }
        QFETCH(int, universe);
        QFETCH(int, priority);
        QFETCH(int, sequence);
        QFETCH(QByteArray, dmxData);
        QTRY_COMPARE(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        QCOMPARE(args.at(0).toByteArray(), dmxData);
        QCOMPARE(int(args.at(1).value<quint16>()), universe);
        QCOMPARE(args.at(2).toByteArray(), peerCid());
        QCOMPARE(args.at(3).toByteArray(), QByteArray("Peer Console") + zeros(52));
        QCOMPARE(int(args.at(4).value<uchar>()), sequence);
        QCOMPARE(int(args.at(5).value<uchar>()), priority);
        QCOMPARE(args.at(6).value<QHostAddress>(), link().peerAddress);
        settle(100);
        QCOMPARE(spy.count(), 0); // exactly once
    }

    // The receive slot's own filter, fed directly: other ports never get
    // through. Whether a datagram is this host's own is the transport's
    // decision, made before the slot (ownStreamIsNotReceived).
    void receiveSlotFilters_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("peer, port 5568") << "10.77.0.2" << 5568 << true;
        QTest::newRow("our own link address, left to the transport") << "10.77.0.1" << 5568 << true;
        QTest::newRow("peer, Art-Net port") << "10.77.0.2" << 6454 << false;
        QTest::newRow("peer, node-family port") << "10.77.0.2" << 6554 << false;
    }
    void receiveSlotFilters()
    {
        QFETCH(QString, sender);
        QFETCH(int, port);
        QFETCH(bool, emitted);
        QNetworkDatagram datagram(peerPacket(100, 1, 0x00, 0x01, 0x00, rampLevels()));
        datagram.setSender(QHostAddress(sender), quint16(port));
        datagram.setDestination(QHostAddress(QStringLiteral("239.255.0.1")), quint16(port));
        datagram.setInterfaceIndex(uint(link().localIndex));
        QSignalSpy spy(sACN::getInstance(), &I_sACN::sACNDmxData);
        sACN::getInstance()->sacn_receive_packet(datagram);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
    }

    // A datagram that reaches the shared notifier for another port is not
    // sACN, whatever it holds.
    void otherPortIsIgnored()
    {
        Ostrel::Network::SocketController::CreateSocket(5569);
        QSignalSpy spy(sACN::getInstance(), &I_sACN::sACNDmxData);
        QVERIFY(m_peer->send(peerPacket(100, 1, 0x00, 0x01, 0x00, rampLevels()), link().localAddress, 5569,
            link().peerIndex));
        settle();
        QCOMPARE(spy.count(), 0);
    }

    // Our own stream on the joined universe loops back to our socket; the
    // engine never hands our own packets on, though the peer gets them.
    void ownStreamIsNotReceived()
    {
        auto* engine = sACN::getInstance();
        engine->sACNJoinUniverse(1);
        QVERIFY(m_peer->joinMulticastGroup(QHostAddress(QStringLiteral("239.255.0.1")), link().peerIndex));
        QSignalSpy spy(engine, &I_sACN::sACNDmxData);
        QByteArray levels = rampLevels();
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("239.255.0.1")), 1, 33,
            reinterpret_cast<uchar*>(levels.data()));
        stream->streamSend();
        const auto got = m_peer->receive(2000);
        QVERIFY(got.has_value());
        QCOMPARE(got->sender, link().localAddress);
        settle();
        QCOMPARE(spy.count(), 0);
        engine->removeStream(stream);
        takeTerminations();
        m_peer->leaveMulticastGroup(QHostAddress(QStringLiteral("239.255.0.1")), link().peerIndex);
    }

    // Every packet of a stream, as the peer receives it: 638 bytes from port
    // 5568, the stream's CID, universe and levels, and sequence numbers
    // 0, 1, ... 255, 0, 1.
    void streamPacketsOnTheWire()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\0');
        levels[0] = char(0xFF);
        levels[511] = char(0x7F);
        auto* stream = engine->addsACNStream(link().peerAddress, 0x0102, 33, reinterpret_cast<uchar*>(levels.data()));
        const QByteArray cid = stream->CID().toRfc4122();

        // One at a time, so the peer's receive buffer never overflows.
        for (int i = 0; i < 258; ++i) {
            stream->streamSend();
            const auto d = m_peer->receive(2000);
            QVERIFY2(d.has_value(), qPrintable(QStringLiteral("packet %1 missing").arg(i)));
            const QByteArray expected = join(dataPacketRows(cid, ourSourceName(), 100, i % 256, 0x01, 0x02, 0x00, levels));
            QCOMPARE(d->sender, link().localAddress);
            QCOMPARE(int(d->senderPort), 5568);
            QCOMPARE(d->data.size(), 638);
            QVERIFY2(d->data == expected, qPrintable(QStringLiteral("packet %1").arg(i)));
        }
        QCOMPARE(m_peer->collect(200).size(), 0);
        engine->removeStream(stream);
        takeTerminations();
    }

    // Address, universe and levels take effect with the next packet; the
    // stream's port never changes where sACN goes.
    void streamChangesApplyToNextPacket()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\x01');
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("10.77.0.99")), 1, 33,
            reinterpret_cast<uchar*>(levels.data()));
        stream->setIP(link().peerAddress);
        stream->setUni(7);
        stream->setPort(6000);
        stream->UpdateDMXData(QByteArray(512, '\x42'));
        stream->streamSend();
        const auto got = m_peer->receive(2000);
        QVERIFY(got.has_value());
        QCOMPARE(got->data,
            join(dataPacketRows(stream->CID().toRfc4122(), ourSourceName(), 100, 0, 0x00, 0x07, 0x00,
                QByteArray(512, '\x42'))));
        engine->removeStream(stream);
        takeTerminations();
    }

    // Two streams side by side: each its own CID and its own count.
    void twoStreamsTwoSources()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\0');
        auto* a = engine->addsACNStream(link().peerAddress, 1, 33, reinterpret_cast<uchar*>(levels.data()));
        auto* b = engine->addsACNStream(link().peerAddress, 1, 33, reinterpret_cast<uchar*>(levels.data()));
        a->streamSend();
        a->streamSend();
        b->streamSend();
        const auto got = m_peer->collect(600);
        QCOMPARE(got.size(), 3);
        const QByteArray cidA = got.at(0).data.mid(22, 16);
        QCOMPARE(cidA, a->CID().toRfc4122());
        QCOMPARE(got.at(1).data.mid(22, 16), cidA);
        QCOMPARE(got.at(2).data.mid(22, 16), b->CID().toRfc4122());
        QVERIFY(cidA != got.at(2).data.mid(22, 16));
        QCOMPARE(int(uchar(got.at(0).data.at(111))), 0);
        QCOMPARE(int(uchar(got.at(1).data.at(111))), 1);
        QCOMPARE(int(uchar(got.at(2).data.at(111))), 0);
        engine->removeStream(a);
        engine->removeStream(b);
        takeTerminations(2);
    }

    // A running stream sends about one packet per period, in order; a
    // stopped one sends nothing.
    void runningStreamRate()
    {
        auto* engine = sACN::getInstance();
        QByteArray levels(512, '\0');
        auto* stream = engine->addsACNStream(link().peerAddress, 1, 50, reinterpret_cast<uchar*>(levels.data()));
        stream->startStream();
        const auto got = m_peer->collect(1000);
        stream->stopStream();
        // 20 periods in the window; wide margins for a loaded machine.
        QVERIFY2(got.size() >= 10 && got.size() <= 22, qPrintable(QString::number(got.size())));
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(int(uchar(got.at(i).data.at(111))), i);
        // A packet in flight at stop, then the three that end the stream.
        const auto tail = m_peer->collect(300);
        QVERIFY2(tail.size() == 3 || tail.size() == 4, qPrintable(QString::number(tail.size())));
        for (int i = tail.size() - 3; i < tail.size(); ++i)
            QCOMPARE(int(uchar(tail.at(i).data.at(112))), 0x40);
        QCOMPARE(m_peer->collect(400).size(), 0);
        engine->removeStream(stream);
    }
};

QTEST_GUILESS_MAIN(tst_sACNNetwork)
#include "tst_sACNNetwork.moc"
