// The Art-Net engine on real sockets: this process in a namespace of its
// own, a peer namespace behind a veth link where a plain UDP socket plays an
// Art-Net node. Timing is checked with tolerance windows.
#include "ArtNet/ArtNetStream.h"
#include "ArtNetFixtures.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QHostAddress)

using namespace Ostrel;
using namespace Ostrel::Test::ArtNetFixture;
using Ostrel::ArtNet::ArtRdmDevice;
using Ostrel::ArtNet::I_ArtNet;
using Ostrel::ArtNet::I_ArtNetDevice;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::PeerSocket;
using Ostrel::Test::TestArtNet;

namespace {

const QByteArray kPeerMac = bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x02 });

struct Arrival {
    qint64 at; // ms since the clock started
    PeerSocket::Datagram datagram;
};

// Everything the peer receives within `windowMs`, with arrival times.
QVector<Arrival> arrivals(PeerSocket& peer, const QElapsedTimer& clock, int windowMs)
{
    QVector<Arrival> out;
    const qint64 end = clock.elapsed() + windowMs;
    while (clock.elapsed() < end) {
        if (auto d = peer.receive(int(end - clock.elapsed())))
            out.append({ clock.elapsed(), *d });
    }
    return out;
}

} // namespace

class tst_ArtNetNetwork : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<PeerSocket> m_peer;
    std::unique_ptr<StubCorvane> m_corvane;

    QHostAddress local() const { return m_bed->link(0).localAddress; }
    QHostAddress peerAddress() const { return m_bed->link(0).peerAddress; }
    QByteArray peerPollReply() const
    {
        const quint32 ip = peerAddress().toIPv4Address();
        return pollReply(kPeerMac, { int(ip >> 24), int(ip >> 16 & 0xFF), int(ip >> 8 & 0xFF), int(ip & 0xFF) });
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        qRegisterMetaType<QHostAddress>();
        qRegisterMetaType<ArtRdmDevice*>();
        qRegisterMetaType<I_ArtNetDevice*>();
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 1);
        m_peer = m_bed->openPeerSocket(6454);
        QVERIFY2(m_peer->isValid(), qPrintable(m_peer->errorString()));
    }
    void init()
    {
        m_corvane = std::make_unique<StubCorvane>();
        while (m_peer->receive(0)) { } // nothing left over from the last test
    }
    void cleanup() { m_corvane.reset(); }
    void cleanupTestCase()
    {
        m_peer.reset();
        m_bed.reset();
    }

    // A poll every 4 s, the first 4 s after start, broadcast from our
    // address with source port 6454; nothing else goes out on its own.
    void pollingCadence()
    {
        QElapsedTimer clock;
        clock.start();
        TestArtNet engine(m_corvane.get(), true);
        const QVector<Arrival> got = arrivals(*m_peer, clock, 8900);
        // One at once, then one every 4 s.
        QCOMPARE(got.size(), 3);
        for (const Arrival& a : got) {
            QCOMPARE(a.datagram.data, kArtPoll);
            QCOMPARE(a.datagram.sender, local());
            QCOMPARE(a.datagram.senderPort, quint16(6454));
            QCOMPARE(a.datagram.destination, QHostAddress(QStringLiteral("255.255.255.255")));
        }
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(got.at(0).at <= 600, qPrintable(QString::number(got.at(0).at)));
        QVERIFY2(got.at(1).at >= 3750 && got.at(1).at <= 4600, qPrintable(QString::number(got.at(1).at)));
        const qint64 gap = got.at(2).at - got.at(1).at;
        QVERIFY2(gap >= 3750 && gap <= 4300, qPrintable(QString::number(gap)));
    }

    // A node answering once is found with its name and ports, and reported
    // offline about 12 s after it falls silent.
    void discoveryAndWatchdog()
    {
        TestArtNet engine(m_corvane.get(), true);
        QSignalSpy added(&engine, &I_ArtNet::ArtDeviceAdded);
        QSignalSpy offline(&engine, &I_ArtNet::ArtDeviceOffline);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_peer->send(peerPollReply(), m_bed->link(0).broadcast, 6454));
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 2000);
        I_ArtNetDevice* node = added.at(0).at(0).value<I_ArtNetDevice*>();
        QCOMPARE(node->address, peerAddress());
        QCOMPARE(node->properties->getField(QStringLiteral("ShortName"))->getValueString(), QStringLiteral("Stage Left"));
        QCOMPARE(node->properties->getField(QStringLiteral("NumPorts"))->getValueInt(), 4);
        const qint64 lastReply = clock.elapsed();

        QTRY_COMPARE_WITH_TIMEOUT(offline.count(), 1, 15000);
        const qint64 silentFor = clock.elapsed() - lastReply;
        QVERIFY2(silentFor >= 11500 && silentFor <= 13500, qPrintable(QString::number(silentFor)));
        QCOMPARE(offline.at(0).at(0).value<I_ArtNetDevice*>(), node);
        QCOMPARE(added.count(), 1);

        // Back again: online, same node.
        QSignalSpy online(&engine, &I_ArtNet::ArtDeviceOnline);
        QVERIFY(m_peer->send(peerPollReply(), local(), 6454));
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 1, 2000);
        QCOMPARE(engine.getDevices().size(), 1);
    }

    // Datagrams sent from this host's own address come back on the
    // broadcast and are dropped, however valid.
    void ownDatagramsAreDropped()
    {
        TestArtNet engine(m_corvane.get());
        QSignalSpy added(&engine, &I_ArtNet::ArtDeviceAdded);
        QSignalSpy dmx(&engine, &I_ArtNet::ArtDmxData);
        QUdpSocket own;
        QVERIFY(own.bind(QHostAddress(local()), 0));
        own.writeDatagram(peerPollReply(), m_bed->link(0).broadcast, 6454);
        own.writeDatagram(artDmx(), m_bed->link(0).broadcast, 6454);
        QTest::qWait(300);
        QCOMPARE(added.count(), 0);
        QCOMPARE(dmx.count(), 0);
        // The same from the peer gets through.
        QVERIFY(m_peer->send(artDmx(), m_bed->link(0).broadcast, 6454));
        QTRY_COMPARE_WITH_TIMEOUT(dmx.count(), 1, 2000);
        QCOMPARE(dmx.at(0).at(2).value<QHostAddress>(), peerAddress());
        QCOMPARE(dmx.at(0).at(1).value<quint16>(), quint16(0x0123));
    }

    // A table of devices from the peer lists its responders; the engine asks
    // the node family's RDM ports and the RDM outputs the peer's poll reply
    // announces (Net 3, addresses 0x45 to 0x47) every second.
    void tablesOfDevices()
    {
        auto* family = m_corvane->addNode(Corvane::CorvaneDeviceType::Corvane1616, QHostAddress(QStringLiteral("10.99.0.5")));
        family->getRawConfig()->getField(QStringLiteral("PORT_COUNT"))->setData(2);
        family->getRawConfig()->getField(QStringLiteral("Port_State"))->setData(bytes({ 0x04, 0x04 }));
        family->getRawConfig()->getField(QStringLiteral("Port_Universe"))->setData(bytes({ 0x01, 0x00, 0x03, 0x00 }));

        QElapsedTimer clock;
        clock.start();
        TestArtNet engine(m_corvane.get(), true);
        engine.pollTimer().stop();
        QSignalSpy rdmAdded(&engine, &I_ArtNet::ArtRDMDeviceAdded);
        QVERIFY(m_peer->send(peerPollReply(), local(), 6454));
        QVERIFY(m_peer->send(todData(1, 0, 1, { kDummyUid0, kDummyUid1 }), local(), 6454));
        QTRY_COMPARE_WITH_TIMEOUT(rdmAdded.count(), 2, 2000);
        QCOMPARE(rdmAdded.at(1).at(0).value<ArtRdmDevice*>()->UID, kDummyUid1);

        QVector<Arrival> got = arrivals(*m_peer, clock, 2600);
        QCOMPARE(got.size(), 4);
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i).datagram.data, i % 2 == 0 ? todRequest(0, { 0x01, 0x03 }) : todRequest(3, { 0x45, 0x46, 0x47 }));
        const qint64 gap = got.at(2).at - got.at(0).at;
        QVERIFY2(gap >= 900 && gap <= 1300, qPrintable(QString::number(gap)));
    }

    // One packet leaves per 16 ms tick, in order, to the node's address.
    void sendQueuePacing()
    {
        TestArtNet engine(m_corvane.get(), true);
        engine.pollTimer().stop();
        QVERIFY(m_peer->send(peerPollReply(), local(), 6454));
        QVERIFY(m_peer->send(todData(1, 0, 1, { kDummyUid0 }), local(), 6454));
        QTRY_COMPARE_WITH_TIMEOUT(engine.GetRDMDevices().size(), 1, 2000);
        ArtRdmDevice* responder = engine.GetRDMDevices().first();

        engine.sendTimer().stop();
        QSignalSpy sent(&engine, &I_ArtNet::SentPacket);
        for (int i = 0; i < 20; ++i) {
            int sendID = -1;
            engine.RDM_GET(responder, 0x0060, QByteArray(), sendID, quint8(i));
        }
        QElapsedTimer clock;
        clock.start();
        engine.sendTimer().start();
        QVector<Arrival> got;
        while (got.size() < 20 && clock.elapsed() < 3000) {
            if (auto d = m_peer->receive(500))
                got.append({ clock.elapsed(), *d });
        }
        QCOMPARE(got.size(), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(got.at(i).datagram.data, rdmRequest(1, kDummyUid0, i, 0x20, 0x0060, QByteArray()));
            QCOMPARE(got.at(i).datagram.destination, peerAddress());
        }
        QCOMPARE(sent.count(), 20);
        // Nineteen gaps of 16 ms; timers may run late, never early.
        const qint64 span = got.last().at - got.first().at;
        QVERIFY2(span >= 19 * 16 - 40 && span <= 19 * 16 * 3, qPrintable(QString::number(span)));
    }

    // An output stream's ArtDmx goes straight out at the stream's own rate.
    void outputStream()
    {
        TestArtNet engine(m_corvane.get());
        QByteArray levels(512, '\0');
        for (int i = 0; i < 512; ++i)
            levels[i] = char(255 - (i & 0xFF));
        ArtNet::I_ArtNetStream* stream = engine.addArtNetStream(peerAddress(), 6454, 0x0102, 50,
            reinterpret_cast<quint8*>(levels.data()));
        QVERIFY(stream);
        QElapsedTimer clock;
        clock.start();
        stream->startStream();
        const QVector<Arrival> got = arrivals(*m_peer, clock, 1000);
        stream->stopStream();
        QVERIFY2(got.size() >= 12 && got.size() <= 21, qPrintable(QString::number(got.size())));
        const QByteArray expected = kID
            + bytes({ 0x00, 0x50, 0x00, 0x0E, 0x00, 0x00, 0x02, 0x01, 0x02, 0x00 }) // universe 0x0102
            + levels;
        for (const Arrival& a : got) {
            QCOMPARE(a.datagram.data, expected);
            QCOMPARE(a.datagram.senderPort, quint16(6454));
        }
        engine.removeStream(stream);
    }
};

QTEST_GUILESS_MAIN(tst_ArtNetNetwork)
#include "tst_ArtNetNetwork.moc"
