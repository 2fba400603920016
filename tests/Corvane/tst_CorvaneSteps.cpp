// The node family's engine over a fake transport and a manual clock: no
// port, no namespace. Every packet it sends is read off the transport and
// compared with bytes written out here; replies are delivered one datagram
// at a time.
#include "CorvaneFixtures.h"
#include "FakeTransport.h"

#include "Config/I_DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "Time/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Ostrel::Corvane;
using CorvaneFixtures::hex;
using Ostrel::Test::FakeTransport;

namespace {

const QByteArray kMac = hex("00 50 C2 11 22 33");
const QHostAddress kNode(QStringLiteral("10.77.0.2"));
const QHostAddress kBroadcast(QStringLiteral("255.255.255.255"));

// A poll reply of a 416 named `name`.
QByteArray reply416(const QByteArray& name)
{
    QByteArray block = CorvaneFixtures::blockOf(CorvaneFixtures::layout416(), 684);
    block.replace(4, 32, name + QByteArray(32 - name.size(), '\0'));
    return CorvaneFixtures::pollReply(kMac, 3, block);
}

using Action = std::function<void(Corvane&)>;

} // namespace

Q_DECLARE_METATYPE(Action)

class tst_CorvaneSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTransport> transport;
    std::unique_ptr<Ostrel::Time::ManualClock> clock;
    std::unique_ptr<Corvane> engine;

    void deliver(const QByteArray& data)
    {
        transport->deliver(data, kNode, 6554);
    }
    I_CorvaneDevice* node() const { return engine->getDevices().value(0); }

private slots:
    void initTestCase() { Ostrel::Log::init(false); }
    void init()
    {
        transport = std::make_unique<FakeTransport>();
        clock = std::make_unique<Ostrel::Time::ManualClock>(10000);
        engine = std::make_unique<Corvane>(*transport, *clock);
        engine->pollTimer()->stop();
    }
    void cleanup()
    {
        // The engine leaves its nodes alone: they live as long as the process.
        const QList<I_CorvaneDevice*> nodes = engine->getDevices();
        engine.reset();
        qDeleteAll(nodes);
        clock.reset();
        transport.reset();
    }

    void opensItsPortsAndJoinsItsGroup()
    {
        QCOMPARE(transport->openPorts, (QList<quint16> { 6554, 5668 }));
        QCOMPARE(transport->joined, (QList<QPair<QHostAddress, quint16>> { { QHostAddress(QStringLiteral("239.255.0.0")), 5668 } }));
        QVERIFY(transport->sent.isEmpty());
    }

    // Every request the engine makes is one broadcast to port 6554.
    void requestsOnTheTransport_data()
    {
        QTest::addColumn<bool>("knownNode");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray header = hex("43 6F 72 76 61 6E 65 00"); // 0: "Corvane\0"
        QTest::newRow("poll tick") << false << Action([](Corvane& e) { e.sendPollPacket(); })
                                   << header + hex("00 30"      // 8: poll
                                                   "04 00"      // 10: protocol version
                                                   "00 00 00 00 00 00" // 12: sender MAC
                                                   "FF FF FF FF FF FF" // 18: every node
                                                   "0A 00"      // 24: payload length 10
                                                   "00 00");    // 26: device type 0
        QTest::newRow("identify") << false << Action([](Corvane& e) { e.sendIdentifyPacket(kMac); })
                                  << header + hex("00 30"      // 8: poll
                                                  "04 00"      // 10: protocol version
                                                  "00 00 00 00 00 00" // 12: sender MAC
                                                  "FF FF FF FF FF FF" // 18: every node
                                                  "0A 00"      // 24: payload length 10
                                                  "00 50 C2 11 22 33" // 26: the node's MAC
                                                  "00 00 00 00 00 00"); // 32: reserved
        QTest::newRow("command to a known 416") << true << Action([](Corvane& e) { e.sendConfigPacket(kMac, 4, 0x0102); })
                                                << header + hex("01 40" // 8: command
                                                                "04 00" // 10: protocol version
                                                                "00 00 00 00 00 00" // 12: sender MAC
                                                                "00 50 C2 11 22 33" // 18: the node
                                                                "04 00" // 24: payload length 4
                                                                "03 00" // 26: device type 416
                                                                "04 00" // 28: command 4
                                                                "02 01"); // 30: argument 0x0102
        QTest::newRow("command to an unknown MAC") << false << Action([](Corvane& e) { e.sendConfigPacket(kMac, 4, 0); })
                                                   << header + hex("01 40" // 8: command
                                                                   "04 00" // 10: protocol version
                                                                   "00 00 00 00 00 00" // 12: sender MAC
                                                                   "00 50 C2 11 22 33" // 18: the node
                                                                   "04 00" // 24: payload length 4
                                                                   "00 00" // 26: device type unknown
                                                                   "04 00" // 28: command 4
                                                                   "00 00"); // 30: argument 0
    }
    void requestsOnTheTransport()
    {
        QFETCH(bool, knownNode);
        QFETCH(Action, action);
        QFETCH(QByteArray, expected);
        if (knownNode)
            deliver(reply416("Hall A"));
        action(*engine);
        const QList<QNetworkDatagram> sent = transport->takeSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).data(), expected);
        QCOMPARE(sent.at(0).destinationAddress(), kBroadcast);
        QCOMPARE(sent.at(0).destinationPort(), 6554);
    }

    // A write goes out as one 540-byte datagram; the replies the node sends
    // in the next 1500 ms on the engine's clock leave the record alone.
    void writeThenSettleOnTheClock()
    {
        QSignalSpy changed(engine.get(), &I_Corvane::deviceConfigChanged);
        deliver(reply416("Hall A"));
        QVERIFY(node());
        node()->getRawConfig()->getField("Node_Name")->setData("Hall B");
        engine->sendCorvaneConfig(node());

        const QList<QNetworkDatagram> sent = transport->takeSent();
        QCOMPARE(sent.size(), 1);
        const QByteArray write = sent.at(0).data();
        QCOMPARE(write.size(), 540);
        QCOMPARE(write.left(28), hex("43 6F 72 76 61 6E 65 00" // 0: "Corvane\0"
                                     "01 30"                   // 8: configuration write
                                     "04 00"                   // 10: protocol version
                                     "00 00 00 00 00 00"       // 12: sender MAC
                                     "00 50 C2 11 22 33"       // 18: the node
                                     "00 02"                   // 24: payload length 512
                                     "03 00"));                // 26: device type 416
        QCOMPARE(write.mid(28, 4), hex("0D 60 F1 C0"));         // block 0: our validity marker
        QCOMPARE(write.mid(32, 32), QByteArray("Hall B") + QByteArray(26, '\0')); // block 4: Node_Name
        QCOMPARE(changed.count(), 1);

        clock->advance(1499);
        deliver(reply416("Hall A")); // sent before the node took the write
        QCOMPARE(node()->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Hall B"));
        QCOMPARE(changed.count(), 1);

        clock->advance(1);
        deliver(reply416("Hall C"));
        QCOMPARE(node()->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Hall C"));
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_CorvaneSteps)
#include "tst_CorvaneSteps.moc"
