// The protocol engines over the process's own sockets with two links into
// one peer namespace: which link each datagram leaves by, and which
// received datagrams the engines act on. Copies are counted where they
// arrive, at peer sockets on both links.
#include "ArtNet/I_ArtNetStream.h"
#include "ArtNetFixtures.h"
#include "CorvaneFixtures.h"
#include "Corvane/Corvane.h"
#include "FakeTransport.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "Network/SocketTransport.h"
#include "NetworkNamespace.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Time/Clock.h"
#include "sACN/sACN.h"
#include "sACNFixtures.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::PeerSocket;
using Ostrel::Test::StubCorvane;
using Ostrel::Test::TestArtNet;

namespace AF = Ostrel::Test::ArtNetFixture;

namespace {

const QByteArray kMacA = AF::bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x0A });
const QByteArray kMacB = AF::bytes({ 0x02, 0x00, 0x0A, 0x4D, 0x00, 0x0B });

QByteArray pollReplyFrom(const QByteArray& mac, const QHostAddress& address)
{
    const quint32 ip = address.toIPv4Address();
    return AF::pollReply(mac, { int(ip >> 24), int(ip >> 16 & 0xFF), int(ip >> 8 & 0xFF), int(ip & 0xFF) });
}

// A valid sACN data packet of universe 1 from a console on another computer.
QByteArray sacnFromPeer()
{
    return sACNFixture::join(sACNFixture::dataPacketRows(sACNFixture::peerCid(),
        QByteArray("Peer Console") + sACNFixture::zeros(52), 100, 0x11, 0x00, 0x01, 0x00, sACNFixture::rampLevels()));
}

// A poll reply of a 416 node of the family, with a MAC address of its own.
QByteArray corvaneReply(const QByteArray& mac)
{
    return CorvaneFixtures::pollReply(mac, 3, CorvaneFixtures::blockOf(CorvaneFixtures::layout416(), 684));
}

// One engine as the tests below need it: built over a transport, with one
// valid datagram of its protocol, and able to say whether it acted on it.
// Members go in reverse order: the spy, the engine, then its stand-in.
struct EngineUnderTest {
    quint16 port = 0;
    QByteArray datagram;
    std::shared_ptr<StubCorvane> corvane;
    std::shared_ptr<QObject> engine;
    std::shared_ptr<QSignalSpy> spy; // signals emitted for datagrams it took
    int acted() const { return spy->count(); }
};

EngineUnderTest makeEngine(const QString& name, Network::I_DatagramTransport& transport, int variant)
{
    EngineUnderTest e;
    if (name == "Art-Net") {
        e.corvane = std::make_shared<StubCorvane>();
        auto engine = std::make_shared<TestArtNet>(e.corvane.get(), false, Time::Clock::steady(), transport);
        e.spy = std::make_shared<QSignalSpy>(engine.get(), &ArtNet::I_ArtNet::ArtDmxData);
        e.engine = engine;
        e.port = 6454;
        e.datagram = AF::artDmx(0x01, 0x23, variant);
    } else if (name == "sACN") {
        auto engine = std::make_shared<sACN::sACN>(transport);
        e.spy = std::make_shared<QSignalSpy>(engine.get(), &sACN::I_sACN::sACNDmxData);
        e.engine = engine;
        e.port = 5568;
        e.datagram = sacnFromPeer();
    } else {
        auto engine = std::shared_ptr<Corvane::Corvane>(
            new Corvane::Corvane(transport, Time::Clock::steady()), [](Corvane::Corvane* c) {
                // The engine leaves its nodes alone: they live as long as the process.
                const auto nodes = c->getDevices();
                delete c;
                qDeleteAll(nodes);
            });
        engine->pollTimer()->stop();
        e.spy = std::make_shared<QSignalSpy>(engine.get(), &Corvane::I_Corvane::deviceAdded);
        e.engine = engine;
        e.port = 6554;
        e.datagram = corvaneReply(AF::bytes({ 0x00, 0x50, 0xC2, 0x11, 0x22, variant }));
    }
    return e;
}

} // namespace

class tst_EngineLinks : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;

    const Test::VethLink& link(int i) const { return m_bed->link(i); }
    // 0 or 1 for a peer-side interface index, -1 for another.
    int linkOfPeerIndex(int peerIndex) const
    {
        for (int i = 0; i < 2; ++i) {
            if (link(i).peerIndex == peerIndex)
                return i;
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        QCOMPARE(m_bed->addLink(), 1);
        InterfaceController::Init();
        InterfaceController::updateTimer->stop();
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 2);
    }
    void cleanupTestCase() { m_bed.reset(); }

    // A datagram to one node leaves by the link the node is on: one copy on
    // the wire per RDM request and per ArtDmx of a stream to it. Polls and
    // broadcast streams still go out on both links.
    void artNetCopiesPerLink_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("opCode");
        QTest::addColumn<QList<int>>("links"); // the link of each copy the peer sees, sorted

        QTest::newRow("RDM GET to a responder of the node on link 0") << "get A" << 0x8300 << QList<int> { 0 };
        QTest::newRow("RDM SET to a responder of the node on link 1") << "set B" << 0x8300 << QList<int> { 1 };
        QTest::newRow("three ArtDmx of a stream to the node on link 0") << "stream A" << 0x5000 << QList<int> { 0, 0, 0 };
        QTest::newRow("three ArtDmx of a stream to the node on link 1") << "stream B" << 0x5000 << QList<int> { 1, 1, 1 };
        QTest::newRow("ArtDmx of a stream to the limited broadcast") << "stream all" << 0x5000 << QList<int> { 0, 1 };
        QTest::newRow("ArtPoll") << "poll" << 0x2000 << QList<int> { 0, 1 };
    }
    void artNetCopiesPerLink()
    {
        QFETCH(QString, what);
        QFETCH(int, opCode);
        QFETCH(QList<int>, links);

        auto peer = m_bed->openPeerSocket(6454);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        StubCorvane corvane;
        TestArtNet engine(&corvane);
        QSignalSpy rdmAdded(&engine, &ArtNet::I_ArtNet::ArtRDMDeviceAdded);
        // Node A behind link 0, node B behind link 1, one responder each.
        QVERIFY(peer->send(pollReplyFrom(kMacA, link(0).peerAddress), link(0).localAddress, 6454));
        QVERIFY(peer->send(AF::todData(1, 0, 1, { AF::kDummyUid0 }), link(0).localAddress, 6454));
        QVERIFY(peer->send(pollReplyFrom(kMacB, link(1).peerAddress), link(1).localAddress, 6454));
        QVERIFY(peer->send(AF::todData(1, 0, 1, { AF::kDummyUid1 }), link(1).localAddress, 6454));
        QTRY_COMPARE(rdmAdded.count(), 2);
        QCOMPARE(engine.getDevices().size(), 2);

        int sendID = -1;
        QByteArray levels(512, '\x40');
        if (what == "get A") {
            engine.RDM_GET(engine.responder(AF::kDummyUid0), 0x0060, QByteArray(), sendID, 1);
            engine.sendFunc();
        } else if (what == "set B") {
            engine.RDM_SET(engine.responder(AF::kDummyUid1), 0x1000, AF::bytes({ 0x01 }), sendID, 2);
            engine.sendFunc();
        } else if (what == "poll") {
            engine.ArtPollSend();
            engine.sendFunc();
        } else {
            const QHostAddress to = what == "stream A" ? link(0).peerAddress
                : what == "stream B"                  ? link(1).peerAddress
                                                      : QHostAddress(QHostAddress::Broadcast);
            ArtNet::I_ArtNetStream* stream =
                engine.addArtNetStream(to, 6454, 1, 33, reinterpret_cast<quint8*>(levels.data()));
            for (int i = 0; i < links.size() / (what == "stream all" ? 2 : 1); ++i)
                stream->timerSlot();
            engine.removeStream(stream);
        }

        QList<int> seen;
        for (const PeerSocket::Datagram& copy : peer->collect(600)) {
            if (AF::opCodeOf(copy.data) == opCode)
                seen << linkOfPeerIndex(copy.interfaceIndex);
        }
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen, links);
    }

    // A datagram sent from one of this host's own addresses, on either link,
    // is never acted on by any engine (the socket layer decides that once);
    // the same datagram from a peer on either link is.
    void ownDatagramsIgnored_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("from"); // "own" or "peer"
        QTest::addColumn<int>("onLink");
        for (const char* engine : { "Art-Net", "sACN", "node family" }) {
            for (const char* from : { "own", "peer" }) {
                for (int onLink : { 0, 1 }) {
                    QTest::addRow("%s, %s address on link %d", engine, from, onLink)
                        << QString::fromLatin1(engine) << QString::fromLatin1(from) << onLink;
                }
            }
        }
    }
    void ownDatagramsIgnored()
    {
        QFETCH(QString, engine);
        QFETCH(QString, from);
        QFETCH(int, onLink);

        static int variant = 0;
        EngineUnderTest e = makeEngine(engine, Network::SocketTransport::instance(), ++variant);
        // Sees every datagram that reaches this host on the port, ours too.
        auto witness = NetworkNamespace::openLocalSocket(e.port);
        QVERIFY2(witness->isValid(), qPrintable(witness->errorString()));
        const Test::VethLink& through = link(onLink);

        if (from == "own") {
            auto own = NetworkNamespace::openLocalSocket(0, through.localAddress);
            QVERIFY2(own->isValid(), qPrintable(own->errorString()));
            QVERIFY(own->send(e.datagram, through.broadcast, e.port, through.localIndex));
            const auto back = witness->receive(2000);
            QVERIFY2(back.has_value(), "our own broadcast did not come back to this host");
            QCOMPARE(back->sender, through.localAddress);
            QTest::qWait(300);
            QCOMPARE(e.acted(), 0);
        } else {
            auto peer = m_bed->openPeerSocket(0);
            QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
            QVERIFY(peer->send(e.datagram, through.broadcast, e.port, through.peerIndex));
            QTRY_COMPARE(e.acted(), 1);
        }
    }

    // The engines take the transport's word on whether a datagram is a
    // peer's: what it hands on is acted on, even with a sender that the
    // interface list names as ours. They look nothing up themselves.
    void enginesActOnWhatTheTransportHandsOn_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("Art-Net") << "Art-Net";
        QTest::newRow("sACN") << "sACN";
        QTest::newRow("node family") << "node family";
    }
    void enginesActOnWhatTheTransportHandsOn()
    {
        QFETCH(QString, engine);
        QVERIFY(InterfaceController::IsLocalAddr(link(1).localAddress));
        Test::FakeTransport transport;
        EngineUnderTest e = makeEngine(engine, transport, 0x42);
        transport.deliver(e.datagram, link(1).localAddress, e.port, link(1).broadcast, link(1).localIndex);
        QCOMPARE(e.acted(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_EngineLinks)
#include "tst_EngineLinks.moc"
