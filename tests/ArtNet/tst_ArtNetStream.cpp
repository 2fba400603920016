// The Art-Net output stream: its settings and timer, the ArtDmx packets the
// engine sends for it as a peer receives them, and OLA's Art-Net plugin
// taking our levels, with tshark decoding the link.
#include "ArtNet/ArtNetStream.h"
#include "ByteList.h"
#include "StubCorvane.h"
#include "TestArtNet.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "OlaPeer.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QPointer>

#include <initializer_list>
#include <memory>

using Ostrel::ArtNet::ArtNetStream;
using Ostrel::ArtNet::I_ArtNetStream;
using Ostrel::Network::InterfaceController;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::OlaPeer;
using Ostrel::Test::PeerSocket;

using Ostrel::Test::bytes;

namespace {

// 512 levels counting 0, 1, 2, ... 255, 0, 1, ...
QByteArray rampLevels()
{
    QByteArray levels(512, '\0');
    for (int i = 0; i < levels.size(); ++i)
        levels[i] = char(i & 0xFF);
    return levels;
}

// The ArtDmx of an output stream, 530 bytes, written out field by field.
QByteArray artDmx(int subUni, int net, const QByteArray& levels)
{
    QByteArray p;
    p += QByteArray("Art-Net\0", 8);  // 0   ID
    p += bytes({ 0x00, 0x50 });        // 8   OpCode 0x5000, little-endian
    p += bytes({ 0x00, 0x0E });        // 10  ProtVer 14
    p += bytes({ 0x00 });              // 12  Sequence: not used
    p += bytes({ 0x00 });              // 13  Physical
    p += bytes({ subUni });            // 14  SubUni: low byte of the Port-Address
    p += bytes({ net });               // 15  Net: high byte
    p += bytes({ 0x02, 0x00 });        // 16  Length 512, high byte first
    p += levels;                       // 18  levels
    return p;
}

bool isArtDmx(const QByteArray& datagram)
{
    return datagram.size() >= 10 && datagram.startsWith(QByteArray("Art-Net\0", 8))
        && uchar(datagram.at(8)) == 0x00 && uchar(datagram.at(9)) == 0x50;
}

} // namespace

class tst_ArtNetStream : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<Ostrel::Test::StubCorvane> m_corvane;
    std::unique_ptr<Ostrel::Test::TestArtNet> m_engine; // timers stopped: no polls on the link
    std::unique_ptr<PeerSocket> m_peer;                 // port 6454 in the peer namespace

    const Ostrel::Test::VethLink& link() const { return m_bed->link(0); }

    I_ArtNetStream* addStream(const QHostAddress& address, quint16 universe, quint16 rate, QByteArray levels)
    {
        return m_engine->addArtNetStream(address, 6454, universe, rate, reinterpret_cast<quint8*>(levels.data()));
    }

    // The ArtDmx packets that reach the peer within the window; polls and
    // other Art-Net traffic are left out.
    QVector<PeerSocket::Datagram> collectArtDmx(int windowMs)
    {
        QVector<PeerSocket::Datagram> dmx;
        for (const auto& d : m_peer->collect(windowMs)) {
            if (isArtDmx(d.data))
                dmx.append(d);
        }
        return dmx;
    }

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        qRegisterMetaType<I_ArtNetStream*>();
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        m_corvane = std::make_unique<Ostrel::Test::StubCorvane>();
        m_engine = std::make_unique<Ostrel::Test::TestArtNet>(m_corvane.get());
        QCOMPARE(Ostrel::ArtNet::ArtNet::getInstance(), m_engine.get());
        m_peer = m_bed->openPeerSocket(6454);
        QVERIFY2(m_peer->isValid(), qPrintable(m_peer->errorString()));
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        m_engine.reset();
        m_corvane.reset();
        m_bed.reset();
    }

    void constructionKeepsTheSettings()
    {
        QByteArray levels = rampLevels();
        auto* stream = m_engine->addArtNetStream(QHostAddress(QStringLiteral("255.255.255.255")), 6454, 0x0102, 33,
            reinterpret_cast<quint8*>(levels.data()));
        levels.fill('\x55'); // the stream holds its own copy
        QCOMPARE(stream->getIP(), QHostAddress(QStringLiteral("255.255.255.255")));
        QCOMPARE(int(stream->getPort()), 6454);
        QCOMPARE(int(stream->getUni()), 0x0102);
        QCOMPARE(int(stream->getSendRate()), 33);
        QCOMPARE(stream->getDmxData(), rampLevels());
        QVERIFY(!static_cast<ArtNetStream*>(stream)->isSending());

        stream->setIP(QHostAddress(QStringLiteral("10.1.2.3")));
        stream->setPort(6455);
        stream->setUni(7);
        QCOMPARE(stream->getIP(), QHostAddress(QStringLiteral("10.1.2.3")));
        QCOMPARE(int(stream->getPort()), 6455);
        QCOMPARE(int(stream->getUni()), 7);
        m_engine->removeStream(stream);
    }

    // The stream always holds exactly one universe, whatever it is handed.
    void levelsAreOneUniverse_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("512 levels") << rampLevels() << rampLevels();
        QTest::newRow("none") << QByteArray() << QByteArray(512, '\0');
        QTest::newRow("ten, rest dark") << QByteArray(10, '\xFF') << (QByteArray(10, '\xFF') + QByteArray(502, '\0'));
        QTest::newRow("600, cut to 512") << (rampLevels() + QByteArray(88, '\x11')) << rampLevels();
    }
    void levelsAreOneUniverse()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, held);

        ArtNetStream built(link().peerAddress, 6454, 1, 33, given);
        QCOMPARE(built.getDmxData(), held);
        built.updateDmxData(rampLevels());
        built.updateDmxData(given);
        QCOMPARE(built.getDmxData(), held);
    }

    // The packet for each kind of destination, exactly as the peer gets it:
    // 530 bytes from our link address and port 6454.
    void packetOnTheWire_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("universe");
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unicast, universe 1")
            << "10.77.0.2" << 1 << rampLevels() << artDmx(0x01, 0x00, rampLevels());
        QTest::newRow("Net 1, Sub-Net and Universe 0x23")
            << "10.77.0.2" << 0x0123 << QByteArray(512, '\xFF') << artDmx(0x23, 0x01, QByteArray(512, '\xFF'));
        QTest::newRow("subnet broadcast")
            << "10.77.0.255" << 0 << rampLevels() << artDmx(0x00, 0x00, rampLevels());
        QTest::newRow("limited broadcast, as the generator sends")
            << "255.255.255.255" << 1 << QByteArray(512, '\0') << artDmx(0x01, 0x00, QByteArray(512, '\0'));
    }
    void packetOnTheWire()
    {
        QFETCH(QString, to);
        QFETCH(int, universe);
        QFETCH(QByteArray, levels);
        QFETCH(QByteArray, expected);

        auto* stream = addStream(QHostAddress(to), quint16(universe), 33, levels);
        QSignalSpy sent(stream, &I_ArtNetStream::send);
        stream->timerSlot();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<I_ArtNetStream*>(), stream);
        const auto got = collectArtDmx(300);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).sender, link().localAddress);
        QCOMPARE(int(got.at(0).senderPort), 6454);
        QCOMPARE(got.at(0).data.size(), 530);
        QCOMPARE(got.at(0).data, expected);
        m_engine->removeStream(stream);
    }

    // The engine's connection comes first: a listener of `send` runs when
    // the packet has already left.
    void engineSendsBeforeOtherListeners()
    {
        auto* stream = addStream(link().peerAddress, 1, 33, rampLevels());
        bool packetWasOut = false;
        connect(stream, &I_ArtNetStream::send, this, [&](I_ArtNetStream*) {
            const auto got = m_peer->receive(1000);
            packetWasOut = got.has_value() && isArtDmx(got->data);
        });
        stream->timerSlot();
        QVERIFY(packetWasOut);
        m_engine->removeStream(stream);
    }

    // Address, universe and levels take effect with the next packet.
    void changesApplyToNextPacket()
    {
        auto* stream = addStream(QHostAddress(QStringLiteral("10.77.0.99")), 1, 33, rampLevels());
        stream->setIP(link().peerAddress);
        stream->setUni(0x0205);
        stream->updateDmxData(QByteArray(512, '\x42'));
        stream->timerSlot();
        const auto got = collectArtDmx(300);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).data, artDmx(0x05, 0x02, QByteArray(512, '\x42')));
        m_engine->removeStream(stream);
    }

    // The period is taken at start; a running stream keeps its period until
    // the next start.
    void sendRateTakesEffectAtStart()
    {
        auto* stream = static_cast<ArtNetStream*>(addStream(link().peerAddress, 1, 33, rampLevels()));
        stream->startStream();
        QCOMPARE(stream->timerInterval(), 33);
        stream->setSendRate(100);
        QCOMPARE(int(stream->getSendRate()), 100);
        QCOMPARE(stream->timerInterval(), 33);
        stream->startStream();
        QCOMPARE(stream->timerInterval(), 100);
        stream->stopStream();
        QVERIFY(!stream->isSending());
        m_engine->removeStream(stream);
        (void)collectArtDmx(200);
    }

    // Stopped: nothing, however often the levels change. Started: the first
    // packet one period later, then about one per period.
    void timerDrivesTheStream()
    {
        auto* stream = addStream(link().peerAddress, 1, 150, rampLevels());
        for (int i = 0; i < 10; ++i)
            stream->updateDmxData(QByteArray(512, char(i)));
        QCOMPARE(collectArtDmx(400).size(), 0);

        QSignalSpy sent(stream, &I_ArtNetStream::send);
        QElapsedTimer clock;
        clock.start();
        stream->startStream();
        QVERIFY(sent.wait(2000));
        QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
        const auto got = collectArtDmx(1500);
        stream->stopStream();
        // About 10 periods in the window; wide margins for a loaded machine.
        QVERIFY2(got.size() >= 5 && got.size() <= 12, qPrintable(QString::number(got.size())));
        (void)collectArtDmx(200);
        QCOMPARE(collectArtDmx(400).size(), 0);
        m_engine->removeStream(stream);
    }

    // OLA's Art-Net input on Port-Address 1 holds what our stream sends to
    // the limited broadcast address, and tshark decodes every packet.
    void olaReceivesOurStream()
    {
        const QString unavailable = OlaPeer::unavailable({ "ola_recorder", "tshark" });
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        m_peer.reset(); // OLA takes port 6454 in the peer namespace

        OlaPeer ola(*m_bed);
        ola.enableArtNet("OLA peer", "OLA peer node");
        QVERIFY2(ola.start(), qPrintable(ola.errorString()));
        const int artnet = ola.deviceId(QStringLiteral("Art"));
        QVERIFY2(artnet >= 0, ola.deviceListing().constData());
        QVERIFY(ola.patch(artnet, 0, OlaPeer::Input, 1));

        QVERIFY(m_bed->startCapture({ link().localName }, QStringLiteral("udp port 6454")));
        QByteArray levels(512, '\0');
        for (int i = 0; i < levels.size(); ++i)
            levels[i] = char((i * 5 + 3) & 0xFF);
        auto* stream = addStream(QHostAddress(QStringLiteral("255.255.255.255")), 1, 33, levels);
        stream->startStream();
        QTest::qWait(300);

        QString failed;
        const QStringList got = ola.recordUniverse(1, 1000, &failed);
        stream->stopStream();
        m_engine->removeStream(stream);
        QVERIFY(m_bed->stopCapture());
        ola.stop();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(!got.isEmpty(), "OLA recorded nothing on universe 1");
        QCOMPARE(got.size(), 512);
        for (int i = 0; i < 512; ++i)
            QVERIFY2(got.at(i).toInt() == uchar(levels.at(i)), qPrintable(QStringLiteral("slot %1: %2").arg(i + 1).arg(got.at(i))));

        // Every packet on the link decodes without a complaint; ours are
        // ArtDmx for universe 1 with 512 levels.
        const QStringList read { "tshark", "-r", m_bed->capturePath(), "-T", "fields", "-E", "separator=/t" };
        QByteArray output;
        QCOMPARE(NetworkNamespace::runLocal(read
                + QStringList { "-Y", "_ws.malformed || _ws.expert.severity >= \"warning\"", "-e", "frame.number",
                      "-e", "_ws.col.Info" },
                     &output, 60000),
            0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
        QCOMPARE(NetworkNamespace::runLocal(read
                + QStringList { "-Y", "artnet.output && ip.src == " + link().localAddress.toString(),
                      "-e", "artnet.output.universe", "-e", "artnet.output.length" },
                     &output, 60000),
            0);
        const QList<QByteArray> rows = output.trimmed().split('\n');
        QVERIFY2(rows.size() > 10, output.constData());
        for (const QByteArray& row : rows)
            QCOMPARE(row, QByteArray("1\t512"));
    }
};

QTEST_GUILESS_MAIN(tst_ArtNetStream)
#include "tst_ArtNetStream.moc"
