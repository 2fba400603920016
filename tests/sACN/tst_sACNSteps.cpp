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

// Lets a QVariant carry a QHostAddress, which the last test relies on when it reads the sender
// back out of the recorded signal arguments.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

using Group = QPair<QHostAddress, quint16>;

// The port is part of the pair, so a join of the right address on a port other than 5568 fails the
// comparisons below.
Group group(const char* address)
{
    return { QHostAddress(QString::fromLatin1(address)), 5568 };
}

const QHostAddress kPeer(QStringLiteral("10.77.0.2"));

} // namespace

// Each test acts on the engine or on one of its streams, then compares what the fake transport
// recorded: open ports, joined and left groups, sent datagrams. Ticks are direct calls to
// streamSend() and datagrams come in through deliver(), so no test waits for a timer or a socket.
class tst_sACNSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTransport> transport;
    // Built on a reference to the transport, so it is declared after it: members are destroyed in
    // reverse order, and the engine goes first.
    std::unique_ptr<sACN> engine;

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        // QSignalSpy can only record an argument whose type is registered at run time.
        qRegisterMetaType<QHostAddress>();
    }
    // Runs before each data row, not just each test function. The rows about universe 0 and the
    // exact join lists depend on an engine that has joined nothing but discovery.
    void init()
    {
        transport = std::make_unique<FakeTransport>();
        engine = std::make_unique<sACN>(*transport);
    }
    void cleanup()
    {
        // Same order as the members' destruction: the engine must not outlive the transport it
        // refers to.
        engine.reset();
        transport.reset();
    }

    // There is no action here because init() has already built the engine; these are the effects
    // of construction alone. Whole lists are compared, so a second port or an extra group fails as
    // well.
    void opensItsPortAndJoinsDiscovery()
    {
        QCOMPARE(transport->openPorts, QList<quint16> { 5568 });
        QCOMPARE(transport->joined, QList<Group> { group("239.255.250.214") });
        QVERIFY(transport->sent.isEmpty());
    }

    // One universe's group at a time, beside the discovery group.
    void oneUniverseJoinedAtATime_data()
    {
        // "joined" leaves out the discovery group, which the test puts in front itself; "left" is
        // the complete list of groups left.
        QTest::addColumn<QList<int>>("universes");
        QTest::addColumn<QList<Group>>("joined");
        QTest::addColumn<QList<Group>>("left");
        QTest::newRow("universe 1") << QList<int> { 1 } << QList<Group> { group("239.255.0.1") } << QList<Group> {};
        // The high byte of the universe is the third part of the address and the low byte the
        // fourth: 0x0102 gives 239.255.1.2. Joining it must also leave the group of universe 1.
        QTest::newRow("1, then 0x0102")
            << QList<int> { 1, 0x0102 } << QList<Group> { group("239.255.1.2") } << QList<Group> { group("239.255.0.1") };
        // The second request must neither join again nor leave and rejoin, so one join is expected
        // and no leave.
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
        // The discovery join dates from construction, so it heads the list. As it is missing from
        // every "left" column, a universe change that dropped it would fail on the next line.
        QCOMPARE(transport->joined, QList<Group> { group("239.255.250.214") } + joined);
        QCOMPARE(transport->left, left);
    }

    // Each tick of a stream puts one 638-byte packet on the transport, to
    // port 5568 of the stream's address, its sequence number one more than
    // the last.
    void oneDataPacketPerStreamTick()
    {
        QByteArray levels = rampLevels();
        // The stream is never started: streamSend() is called by hand, so exactly one tick happens
        // per turn of the loop.
        auto* stream = engine->addsACNStream(QHostAddress(QStringLiteral("239.255.0.7")), 7, 33,
            reinterpret_cast<uchar*>(levels.data()));
        // The CID is the stream's own and differs between streams, so the expected packet has to
        // take it from the stream.
        const QByteArray cid = stream->CID().toRfc4122();
        for (int tick = 0; tick < 3; ++tick) {
            stream->streamSend();
            // Taken inside the loop so that each tick is checked alone; a packet left over from
            // the tick before would make the size 2.
            const QList<QNetworkDatagram> sent = transport->takeSent();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).destinationAddress(), QHostAddress(QStringLiteral("239.255.0.7")));
            QCOMPARE(sent.at(0).destinationPort(), 5568);
            // The tick doubles as the expected sequence number, 0, 1 and 2, and universe 7 is
            // passed as the bytes 0x00 and 0x07.
            QCOMPARE(sent.at(0).data(), join(dataPacketRows(cid, ourSourceName(), 100, tick, 0x00, 0x07, 0x00, levels)));
        }
        engine->removeStream(stream);
    }

    // A stream that stops sending a universe (Stop, a universe change while
    // it sends, its removal) sends three packets with the Stream_Terminated
    // option to where its last packet went, with the next sequence numbers
    // and the last levels, so receivers release the universe at once. Each
    // step: "send" (one tick, "send*N" N ticks), "start", "stop",
    // "uni N", "ip A" (the generator sets the address first), "remove".
    // Each packet: "data|term <address> <universe> <sequence>".
    void streamTermination_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("packets");

        // Builds the three terminating packets expected from sequence number `first` on. The
        // remainder keeps the number in one byte: 254 gives 254, 255, 0.
        const auto terms = [](const char* address, int universe, int first) {
            QStringList out;
            for (int i = 0; i < 3; ++i)
                out << QStringLiteral("term %1 %2 %3").arg(QLatin1String(address)).arg(universe).arg((first + i) % 256);
            return out;
        };
        // Starting sends nothing by itself. The two ticks use 0 and 1, so the termination takes 2,
        // 3 and 4.
        QTest::newRow("stop after two packets")
            << QStringList { "start", "send", "send", "stop" }
            << (QStringList { "data 239.255.0.1 1 0", "data 239.255.0.1 1 1" } + terms("239.255.0.1", 1, 2));
        // Termination depends on a packet having gone out, not on the stream having been started.
        QTest::newRow("stop before the first packet") << QStringList { "start", "stop" } << QStringList {};
        // The first stop has already released the universe, so the second adds no packets. It also
        // shows that ticks made by hand count without a start.
        QTest::newRow("stop twice") << QStringList { "send", "stop", "stop" }
                                    << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1));
        // The address has already changed when the universe does, yet the termination must still
        // go to 239.255.0.1. The stream therefore has to remember where its last packet went. The
        // terminating packets use 1 to 3, so the new universe begins at 4.
        QTest::newRow("universe change, the generator's way: address, then universe")
            << QStringList { "send", "ip 239.255.0.2", "uni 2", "send" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1) + QStringList { "data 239.255.0.2 2 4" });
        QTest::newRow("universe change alone")
            << QStringList { "send", "uni 2", "send" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1) + QStringList { "data 239.255.0.1 2 4" });
        // Universe 2 never had a packet on the wire, so leaving it for 3 has nothing to terminate.
        QTest::newRow("two universe changes between packets: the one left is terminated once")
            << QStringList { "send", "uni 2", "uni 3", "send" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1) + QStringList { "data 239.255.0.1 3 4" });
        QTest::newRow("changed and changed back before the next packet: released, then sent again")
            << QStringList { "send", "uni 2", "uni 1", "send" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1) + QStringList { "data 239.255.0.1 1 4" });
        QTest::newRow("the same universe again") << QStringList { "send", "uni 1", "send" }
                                                 << QStringList { "data 239.255.0.1 1 0", "data 239.255.0.1 1 1" };
        // The stop has done the termination; later changes of universe and address must not repeat
        // it.
        QTest::newRow("universe change while stopped")
            << QStringList { "send", "stop", "uni 2", "ip 239.255.0.2" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1));
        QTest::newRow("address change alone: the universe goes on")
            << QStringList { "send", "ip 10.77.0.9", "send" }
            << QStringList { "data 239.255.0.1 1 0", "data 10.77.0.9 1 1" };
        // Sequence numbers run on through stop and start: data 0, termination 1 to 3, data 4,
        // termination 5 to 7.
        QTest::newRow("started again after a stop")
            << QStringList { "send", "stop", "start", "send", "stop" }
            << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1) + QStringList { "data 239.255.0.1 1 4" }
                   + terms("239.255.0.1", 1, 5));
        QTest::newRow("removed while sending") << QStringList { "send", "remove" }
                                               << (QStringList { "data 239.255.0.1 1 0" } + terms("239.255.0.1", 1, 1));
        QTest::newRow("removed idle") << QStringList { "remove" } << QStringList {};
        // 254 ticks use the numbers 0 to 253, which leaves 254, 255 and 0 for the termination and
        // puts the wrap inside it.
        QStringList wrapped;
        for (int i = 0; i < 254; ++i)
            wrapped << QStringLiteral("data 239.255.0.1 1 %1").arg(i);
        QTest::newRow("termination numbers wrap like any") << QStringList { "send*254", "stop" }
                                                           << (wrapped + terms("239.255.0.1", 1, 254));
    }
    void streamTermination()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, packets);

        QByteArray levels = rampLevels();
        Ostrel::sACN::I_sACNStream* stream = engine->addsACNStream(
            QHostAddress(QStringLiteral("239.255.0.1")), 1, 33, reinterpret_cast<uchar*>(levels.data()));
        // Copied before the steps run, because "remove" destroys the stream while the packets are
        // still to be checked.
        const QByteArray cid = stream->CID().toRfc4122();
        int sends = 0;
        connect(stream, &Ostrel::sACN::I_sACNStream::send, this, [&sends] { ++sends; });
        int ticks = 0;
        for (const QString& step : steps) {
            // The text after the first space: "2" for "uni 2", empty for a step without an
            // argument. The count of "send*254" follows a star instead and is cut out separately.
            const QString argument = step.section(' ', 1);
            if (step.startsWith(QLatin1String("send"))) {
                const int count = step.contains('*') ? step.section('*', 1).toInt() : 1;
                for (int i = 0; i < count; ++i)
                    stream->streamSend();
                ticks += count;
            } else if (step == "start") {
                stream->startStream();
            } else if (step == "stop") {
                stream->stopStream();
            } else if (step.startsWith(QLatin1String("uni "))) {
                stream->setUni(quint16(argument.toInt()));
            } else if (step.startsWith(QLatin1String("ip "))) {
                stream->setIP(QHostAddress(argument));
            } else if (step == "remove") {
                engine->removeStream(stream);
                // Marks the stream as gone, so the end of the test does not remove it a second
                // time.
                stream = nullptr;
            }
        }
        const QList<QNetworkDatagram> sent = transport->takeSent();
        QStringList seen;
        for (const QNetworkDatagram& d : sent) {
            const QByteArray data = d.data();
            // Checked before the bytes at 111 to 114 are read, which a shorter packet would not
            // have.
            QCOMPARE(data.size(), 638);
            QCOMPARE(d.destinationPort(), 5568);
            // Rebuilds the notation of the "packets" column from the bytes: sequence number at
            // 111, options at 112, universe at 113 and 114 with the high byte first.
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(QLatin1String(quint8(data.at(112)) == 0x40 ? "term" : "data"), d.destinationAddress().toString())
                        .arg((quint8(data.at(113)) << 8) | quint8(data.at(114)))
                        .arg(quint8(data.at(111)));
        }
        // A mismatch ends the test here, so the loop below can rely on both lists having the same
        // length.
        QCOMPARE(seen, packets);
        // Whole packets against the hand-written layout: the stream's CID, the
        // last levels, Options 0x40 on the terminating ones.
        for (int i = 0; i < sent.size(); ++i) {
            const QStringList want = packets.at(i).split(' ');
            const int universe = want.at(2).toInt();
            QCOMPARE(sent.at(i).data(), join(dataPacketRows(cid, ourSourceName(), 100, want.at(3).toInt(), universe >> 8,
                                            universe & 0xFF, 0x00, levels, want.at(0) == "term" ? 0x40 : 0x00)));
        }
        // Only the stream's own ticks are announced: the terminating packets
        // are not levels a monitor should show.
        QCOMPARE(sends, ticks);
        if (stream)
            engine->removeStream(stream);
    }

    // What reaches the engine through the transport and what it hands on.
    void receivedThroughTheTransport_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("handedOn");
        // Sequence number 0x2A and universe 0x0102 are told apart easily in the checks below. The
        // source name is 12 characters plus 52 zeros, which fills its 64 bytes.
        const QByteArray full = join(dataPacketRows(peerCid(), QByteArray("Peer Console") + zeros(52), 150, 0x2A, 0x01,
            0x02, 0x00, rampLevels()));
        QTest::newRow("data packet") << full << 5568 << true;
        // The bytes are the same as in the row above, so only the destination port can be the
        // reason to ignore them.
        QTest::newRow("data packet to the Art-Net port") << full << 6454 << false;
        // The START code is the byte at offset 125, so 126 bytes just include it and carry no
        // level at all. The packet still has to be handed on at full size.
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
        // Has to exist before the delivery, since it records only what is emitted after it
        // connects. The count is read straight after deliver(), so the signal must come within
        // that call.
        QSignalSpy spy(engine.get(), &I_sACN::sACNDmxData);
        transport->deliver(data, kPeer, quint16(port), QHostAddress(QStringLiteral("239.255.1.2")));
        QCOMPARE(spy.count(), handedOn ? 1 : 0);
        if (!handedOn)
            return;
        const QList<QVariant> args = spy.at(0);
        // One START code and 512 levels, also for the row whose packet ends at the START code.
        QCOMPARE(args.at(0).toByteArray().size(), 513);
        QCOMPARE(args.at(1).value<quint16>(), quint16(0x0102));
        QCOMPARE(args.at(2).toByteArray(), peerCid());
        QCOMPARE(args.at(4).value<uchar>(), uchar(0x2A));
        QCOMPARE(args.at(5).value<uchar>(), uchar(150));
        // The address handed on is the sender's, not the multicast group the datagram was sent to.
        QCOMPARE(args.at(6).value<QHostAddress>(), kPeer);
    }
};

QTEST_GUILESS_MAIN(tst_sACNSteps)
#include "tst_sACNSteps.moc"
