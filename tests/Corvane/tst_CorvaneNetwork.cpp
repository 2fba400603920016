// The engine against a fake node in a peer namespace, over real sockets:
// polls on the wire, nodes appearing, changing, going silent and coming
// back, and the exact bytes of writes, identify requests and commands.
// Times are checked within windows, never exactly.
#include "CorvaneFixtures.h"
#include "FakeCorvaneNode.h"
#include "NetworkNamespace.h"

#include "Config/I_DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "Network/SocketTransport.h"
#include "Time/Clock.h"

#include <QUdpSocket>
#include <QtTest>
#include <memory>
#include <random>

using namespace Ostrel::Corvane;
using Ostrel::Test::NetworkNamespace;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray block416(const QByteArray& name)
{
    QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout416(), 684);
    block.replace(4, 32, name + QByteArray(32 - name.size(), '\0'));
    return block;
}

// What the engine reported, with the time and the node's MAC address.
struct Event {
    QString what;
    QByteArray mac;
    qint64 at;
};

} // namespace

class tst_CorvaneNetwork : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<Corvane> m_engine;
    QElapsedTimer m_clock;
    QVector<Event> m_events;

    void record(const char* what, I_CorvaneDevice* device)
    {
        m_events.append({ QString::fromLatin1(what), device->getMACAddress(), m_clock.elapsed() });
    }

    QVector<Event> eventsOf(const QByteArray& mac) const
    {
        QVector<Event> out;
        for (const Event& e : m_events) {
            if (e.mac == mac)
                out.append(e);
        }
        return out;
    }

    QStringList namesOf(const QByteArray& mac) const
    {
        QStringList out;
        for (const Event& e : eventsOf(mac))
            out << e.what;
        return out;
    }

    I_CorvaneDevice* node(const QByteArray& mac) const
    {
        for (I_CorvaneDevice* d : m_engine->getDevices()) {
            if (d->compareMACAddress(mac))
                return d;
        }
        return nullptr;
    }

    std::unique_ptr<FakeCorvaneNode> fakeNode(const QByteArray& mac, quint8 type, const QByteArray& block)
    {
        auto fake = std::make_unique<FakeCorvaneNode>(*m_bed, m_clock, mac, type, block);
        return fake;
    }

    // The next datagram the fake node gets that is not a poll.
    std::optional<FakeCorvaneNode::Received> nextNonPoll(FakeCorvaneNode& fake, int windowMs = 1500)
    {
        const qint64 end = m_clock.elapsed() + windowMs;
        while (m_clock.elapsed() < end) {
            for (const auto& r : fake.serve(50)) {
                if (!r.isPoll())
                    return r;
            }
        }
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        m_clock.start();
        // The bed first: it moves this test into a namespace of its own
        // before any socket is opened.
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        Ostrel::Network::InterfaceController::Init();
        QCOMPARE(Ostrel::Network::InterfaceController::EnabledInterfaceCount(), 1);

        m_engine = std::make_unique<Corvane>(Ostrel::Network::SocketTransport::instance(), Ostrel::Time::Clock::steady());
        connect(m_engine.get(), &I_Corvane::deviceAdded, this, [this](I_CorvaneDevice* d) { record("added", d); });
        connect(m_engine.get(), &I_Corvane::deviceOnline, this, [this](I_CorvaneDevice* d) { record("online", d); });
        connect(m_engine.get(), &I_Corvane::deviceOffline, this, [this](I_CorvaneDevice* d) { record("offline", d); });
        connect(m_engine.get(), &I_Corvane::deviceConfigChanged, this,
            [this](I_CorvaneDevice* d) { record("changed", d); });
    }

    void cleanupTestCase()
    {
        if (m_engine) {
            const auto devices = m_engine->getDevices();
            m_engine.reset();
            qDeleteAll(devices);
        }
        m_bed.reset();
    }

    // One 28-byte poll per second from the test's side of the link.
    void pollsEverySecond()
    {
        auto fake = fakeNode(hex("02 00 00 00 00 01"), 3, block416("P"));
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        fake->setSilent(true);

        const QByteArray expected = hex("43 6F 72 76 61 6E 65 00") // "Corvane\0"
            + hex("00 30")                                          // opcode 0x3000
            + hex("04 00")                                          // protocol version 4
            + hex("00 00 00 00 00 00")                              // sender MAC
            + hex("FF FF FF FF FF FF")                              // every node
            + hex("0A 00")                                          // payload length 10
            + hex("00 00");                                         // device type 0

        QVector<qint64> times;
        for (const auto& r : fake->serve(4300)) {
            if (r.data.size() == 28 && r.opcode() == 0x3000) {
                QCOMPARE(r.data.toHex(' '), expected.toHex(' '));
                QCOMPARE(r.sender, m_bed->link(0).localAddress);
                QCOMPARE(int(r.senderPort), 6554);
                QCOMPARE(r.destination, QHostAddress(QHostAddress::Broadcast));
                times << r.at;
            }
        }
        QVERIFY2(times.size() >= 3 && times.size() <= 5, qPrintable(QString::number(times.size())));
        for (int i = 1; i < times.size(); ++i) {
            const qint64 gap = times[i] - times[i - 1];
            QVERIFY2(gap > 750 && gap < 1250, qPrintable(QString::number(gap)));
        }

        m_engine->setPollInterval(2000);
        times.clear();
        for (const auto& r : fake->serve(4300)) {
            if (r.isPoll())
                times << r.at;
        }
        m_engine->setPollInterval(1000);
        QVERIFY2(times.size() >= 1 && times.size() <= 3, qPrintable(QString::number(times.size())));
        for (int i = 1; i < times.size(); ++i) {
            const qint64 gap = times[i] - times[i - 1];
            QVERIFY2(gap > 1750 && gap < 2250, qPrintable(QString::number(gap)));
        }
    }

    // Added once, unchanged replies change nothing, one change reported
    // once, silence reported once after 5 s, and back online.
    void nodeLife()
    {
        const QByteArray mac = hex("02 00 00 00 00 02");
        auto fake = fakeNode(mac, 3, block416("Hall A"));
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));

        fake->serve(3200);
        QVERIFY(fake->replies() >= 2);
        QCOMPARE(namesOf(mac), QStringList { "added" });
        I_CorvaneDevice* n = node(mac);
        QVERIFY(n);
        QCOMPARE(n->getIPAddress(), m_bed->link(0).peerAddress);
        QCOMPARE(n->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Hall A"));
        QCOMPARE(n->getRawConfig()->getField("NetworkInterfaceName")->getValueString(), m_bed->link(0).localName);
        QCOMPARE(n->getRawConfig()->getField("DEVICE_CLASS")->getValueString(), QStringLiteral("corvane416"));

        fake->setBlock(block416("Hall B"));
        fake->serve(3200);
        QCOMPARE(namesOf(mac), QStringList({ "added", "changed" }));
        QCOMPARE(n->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Hall B"));

        fake->setSilent(true);
        fake->serve(7000);
        QCOMPARE(namesOf(mac), QStringList({ "added", "changed", "changed", "offline" }));
        const qint64 silentFor = eventsOf(mac).last().at - fake->lastReplyAt();
        QVERIFY2(silentFor > 4500 && silentFor < 6000, qPrintable(QString::number(silentFor)));
        QVERIFY(!n->isOnline());
        fake->serve(2500); // the watchdog runs on: nothing more
        QCOMPARE(eventsOf(mac).size(), 4);

        fake->setSilent(false);
        fake->serve(1500);
        // Back online; its responder counts return with the reply.
        QCOMPARE(namesOf(mac), QStringList({ "added", "changed", "changed", "offline", "online", "changed" }));
        QVERIFY(n->isOnline());
        QCOMPARE(m_engine->getDevices().count(n), 1);
    }

    // A configuration write: the header addressed to the node, then the
    // first 512 bytes of its block.
    void configurationWrite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("nameSlot");
        QTest::newRow("Stage Right") << "Stage Right" << QByteArray("Stage Right") + QByteArray(21, '\0');
        QTest::newRow("name longer than its slot") << QString(40, 'L') << QByteArray(31, 'L') + '\0';
    }
    void configurationWrite()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, nameSlot);
        const QByteArray mac = hex("02 00 00 00 00 03");
        auto fake = fakeNode(mac, 3, block416("Hall A"));
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        const qint64 start = m_clock.elapsed();
        while (!node(mac) && m_clock.elapsed() - start < 3000)
            fake->serve(100);
        I_CorvaneDevice* n = node(mac);
        QVERIFY(n);
        fake->setSilent(true);
        m_events.clear();

        n->getRawConfig()->getField("Node_Name")->setData(name);
        m_engine->sendCorvaneConfig(n);
        QCOMPARE(namesOf(mac), QStringList { "changed" });

        const auto write = nextNonPoll(*fake);
        QVERIFY(write);
        QCOMPARE(write->data.size(), 540);
        const QByteArray header = hex("43 6F 72 76 61 6E 65 00") // "Corvane\0"
            + hex("01 30")                                        // configuration write
            + hex("04 00")                                        // protocol version
            + hex("00 00 00 00 00 00")                            // sender MAC
            + mac                                                 // the node
            + hex("00 02")                                        // 512 bytes follow
            + hex("03 00");                                       // a 416
        QCOMPARE(write->data.left(28).toHex(' '), header.toHex(' '));

        // The block: every slot of the fixture below 512 as the node sent
        // it, the new name, the marker, zero elsewhere.
        QByteArray block(512, '\0');
        for (const auto& row : CorvaneFixtures::layout416()) {
            if (row.offset < 512)
                block.replace(row.offset, row.slot.size(), row.slot);
        }
        const quint32 marker = kConfigValidMarker;
        block.replace(0, 4, QByteArray(reinterpret_cast<const char*>(&marker), 4));
        block.replace(4, 32, nameSlot);
        QCOMPARE(write->data.mid(28).toHex(' '), block.toHex(' '));
        QCOMPARE(write->data.mid(28 + 36, 4), hex("0A 00 00 0B")); // the address is untouched
    }

    void identifyAndReset()
    {
        const QByteArray mac = hex("82 00 00 00 00 04");
        auto fake = fakeNode(mac, 7, CorvaneFixtures::blockOf(CorvaneFixtures::layout44DR(), 684));
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        const qint64 start = m_clock.elapsed();
        while (!node(mac) && m_clock.elapsed() - start < 3000)
            fake->serve(100);
        QVERIFY(node(mac));
        fake->setSilent(true);

        m_engine->sendIdentifyPacket(node(mac)->getMACAddress());
        auto identify = nextNonPoll(*fake);
        QVERIFY(identify);
        QCOMPARE(identify->data.toHex(' '),
            (hex("43 6F 72 76 61 6E 65 00")   // "Corvane\0"
                + hex("00 30")                // opcode shared with the poll
                + hex("04 00")                // protocol version
                + hex("00 00 00 00 00 00")    // sender MAC
                + hex("FF FF FF FF FF FF")    // every node
                + hex("0A 00")                // payload length 10
                + mac                         // 26: the node to identify
                + hex("00 00 00 00 00 00"))   // 32: reserved
                .toHex(' '));

        m_engine->sendConfigPacket(mac, 4, 0);
        auto reset = nextNonPoll(*fake);
        QVERIFY(reset);
        QCOMPARE(reset->data.toHex(' '),
            (hex("43 6F 72 76 61 6E 65 00")   // "Corvane\0"
                + hex("01 40")                // command
                + hex("04 00")                // protocol version
                + hex("00 00 00 00 00 00")    // sender MAC
                + mac                         // the node
                + hex("04 00")                // payload length 4
                + hex("07 00")                // its type: a 44DR
                + hex("04 00")                // command 4: reset configuration
                + hex("00 00"))               // argument 0
                .toHex(' '));

        // A MAC address no node has: device type 0.
        m_engine->sendConfigPacket(hex("02 FF FF FF FF 09"), 4, 0);
        auto unknown = nextNonPoll(*fake);
        QVERIFY(unknown);
        QCOMPARE(unknown->data.mid(26, 2), hex("00 00"));
        QCOMPARE(unknown->data.mid(18, 6), hex("02 FF FF FF FF 09"));
    }

    // A write to a Brisel carries no byte from 512 on; one to a model
    // without a layout carries 512 zero bytes.
    void writeWithoutLayout()
    {
        auto fake = fakeNode(hex("02 00 00 00 00 05"), 5, QByteArray());
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        const QByteArray mac = hex("02 00 00 00 00 05");
        const qint64 start = m_clock.elapsed();
        while (!node(mac) && m_clock.elapsed() - start < 3000)
            fake->serve(100);
        QVERIFY(node(mac));
        QCOMPARE(node(mac)->getDeviceType(), CorvaneDeviceType::Type5);
        fake->setSilent(true);
        m_engine->sendCorvaneConfig(node(mac));
        auto write = nextNonPoll(*fake);
        QVERIFY(write);
        QCOMPARE(write->data.size(), 540);
        QCOMPARE(write->data.mid(26, 2), hex("05 00"));
        QCOMPARE(write->data.mid(28), QByteArray(512, '\0'));
    }

    // A reply addressed to the family's group carries 16 more bytes before
    // its block.
    void replyToGroup()
    {
        const QByteArray mac = hex("02 00 00 00 00 06");
        auto fake = fakeNode(mac, 3, block416("Balcony"));
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        fake->replyToGroup(QHostAddress("239.255.0.0"));
        fake->serve(2200);
        QVERIFY(node(mac));
        QCOMPARE(node(mac)->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Balcony"));
    }

    // Replies that must be dropped whole on the wire, beside one that must not.
    void malformedOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("listed");
        const QByteArray full = block416("Wire");
        QTest::newRow("whole block") << full << true;
        QTest::newRow("block and 1000 bytes more") << full + QByteArray(1000, '\x33') << true;
        QTest::newRow("block one byte short") << full.left(683) << false;
        QTest::newRow("header alone") << QByteArray() << false;
    }
    void malformedOnTheWire()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, listed);
        static int serial = 0x10;
        const QByteArray mac = hex("02 00 00 00 01") + char(serial++);
        auto fake = fakeNode(mac, 3, block);
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        fake->serve(2200);
        QVERIFY(fake->replies() >= 1);
        QCOMPARE(node(mac) != nullptr, listed);
    }

    // Random datagrams from the peer, some with a valid header in front:
    // no crash, no sanitizer report, and no node made from a broken block.
    void randomDatagrams()
    {
        auto fake = fakeNode(hex("02 00 00 00 00 07"), 3, QByteArray());
        QVERIFY2(fake->isValid(), qPrintable(fake->errorString()));
        fake->setSilent(true);
        std::mt19937 random(20240611);
        const int before = m_engine->getDevices().size();
        for (int i = 0; i < 300; ++i) {
            QByteArray data(int(random() % 800), '\0');
            for (auto& b : data)
                b = char(random());
            if (i % 2) // a valid header, then short or random blocks
                data = hex("43 6F 72 76 61 6E 65 00 10 30 04 00") + hex("02 00 00 00 02") + char(i)
                    + QByteArray(8, '\0') + char(3) + char(0) + data.left(600);
            fake->sendRaw(data, m_bed->link(0).localAddress);
            if (i % 50 == 0)
                fake->serve(20);
        }
        fake->serve(300);
        QCOMPARE(m_engine->getDevices().size(), before);
    }

    // Our own address sends nothing we read, even with a valid reply.
    void ownAddressIgnored()
    {
        const QByteArray mac = hex("02 00 00 00 00 08");
        FakeCorvaneNode shape(*m_bed, m_clock, mac, 3, block416("Mirror"));
        QUdpSocket own;
        QVERIFY(own.bind(m_bed->link(0).localAddress, 0));
        own.writeDatagram(shape.pollReply(), m_bed->link(0).localAddress, 6554);
        QTest::qWait(300);
        QVERIFY(!node(mac));

        // The same bytes from the peer are read.
        shape.sendRaw(shape.pollReply(), m_bed->link(0).localAddress);
        QTRY_VERIFY_WITH_TIMEOUT(node(mac) != nullptr, 2000);
    }
};

QTEST_GUILESS_MAIN(tst_CorvaneNetwork)
#include "tst_CorvaneNetwork.moc"
