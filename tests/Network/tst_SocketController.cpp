#include "Log/Log.h"
#include "Log/Notice.h"
#include "LogCapture.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "Network/InterfaceController.h"
#include "Network/SocketController.h"
#include "NetworkNamespace.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using Ostrel::Network::InterfaceController;
using Ostrel::Network::PacketNotifier;
using Ostrel::Network::SocketController;
using Ostrel::Test::NetworkNamespace;
using Ostrel::Test::PeerSocket;

namespace {

// Ports of the sockets the controller opens for the whole run.
constexpr quint16 kPortA = 7400;
constexpr quint16 kPortB = 7401;
// Nobody opens this one through the controller.
constexpr quint16 kPortWithoutSocket = 7402;

const QHostAddress kLimitedBroadcast(QStringLiteral("255.255.255.255"));
const QHostAddress kGroup(QStringLiteral("239.255.0.1"));

// The second subnet a test puts on link 0: 10.78.<link>.0/24.
QHostAddress secondSubnetAddress(const Ostrel::Test::VethLink& link, int host)
{
    return QHostAddress(QStringLiteral("10.78.%1.%2").arg(link.number).arg(host));
}

// Two links into one peer: link 0 also holds 10.78.<n>.1/24 (after its
// 10.77 address, so it is the last IPv4 entry), the peer 10.78.<n>.2/24.
// The interface list is built after the links exist.
bool makeTwoLinks(NetworkNamespace& bed)
{
    if (!bed.isValid() || bed.addLink() != 1)
        return false;
    const auto& link0 = bed.link(0);
    if (!bed.addAddress(0, NetworkNamespace::Side::Local, secondSubnetAddress(link0, 1).toString() + "/24")
        || !bed.addAddress(0, NetworkNamespace::Side::Peer, secondSubnetAddress(link0, 2).toString() + "/24"))
        return false;
    InterfaceController::Init();
    InterfaceController::updateTimer->stop();
    return InterfaceController::interfaces.size() == 2;
}

// An address entry written as "10.0.0.5/8".
QNetworkAddressEntry addressEntry(const QString& cidr)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(cidr.section('/', 0, 0)));
    entry.setPrefixLength(cidr.section('/', 1).toInt());
    return entry;
}

void setEnabled(const Ostrel::Test::VethLink& link, bool enabled)
{
    for (auto& entry : InterfaceController::interfaces) {
        if (entry.networkInterface.index() == link.localIndex)
            entry.enabled = enabled;
    }
}

int countPayload(const QSignalSpy& spy, const QByteArray& payload, QNetworkDatagram* last = nullptr)
{
    int count = 0;
    for (const auto& arguments : spy) {
        const auto datagram = arguments.at(0).value<QNetworkDatagram>();
        if (datagram.data() != payload)
            continue;
        ++count;
        if (last)
            *last = datagram;
    }
    return count;
}

QStringList multicastGroupsOf(const QString& device)
{
    QByteArray output;
    NetworkNamespace::runLocal({ "ip", "-4", "maddr", "show", "dev", device }, &output);
    QStringList groups;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "inet")
            groups << QString::fromLatin1(words[1]);
    }
    return groups;
}

// A UDP socket of another program on `port`, bound without sharing it: its
// descriptor, or -1 when it could not be bound.
int holdPort(quint16 port)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (holder < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(holder);
        return -1;
    }
    return holder;
}

} // namespace

// The sockets of the process over real links: what reaches ReceivedPacket,
// and what leaves through which link from which address.
class tst_SocketController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        Ostrel::Test::showNoticesAsBoxes();
        qRegisterMetaType<QNetworkDatagram>();
        QString error;
        // Before the first socket: the sockets must live where the links are.
        QVERIFY2(NetworkNamespace::isolateProcess(&error), qPrintable(error));
        PacketNotifier* notifier = SocketController::CreateSocket(kPortA);
        QCOMPARE(notifier, &SocketController::packetNotifier);
        QCOMPARE(SocketController::CreateSocket(kPortB), notifier);
    }

    void cleanup()
    {
        if (InterfaceController::updateTimer)
            InterfaceController::updateTimer->stop();
        InterfaceController::interfaces.clear();
    }

    void oneSocketPerPort()
    {
        const int before = SocketController::sockets.size();
        QCOMPARE(SocketController::CreateSocket(kPortA), &SocketController::packetNotifier);
        QCOMPARE(SocketController::sockets.size(), before);
        int forA = 0;
        for (const auto& entry : SocketController::sockets) {
            if (entry.port == kPortA) {
                ++forA;
                QVERIFY(entry.bound);
                QCOMPARE(entry.socket->localPort(), kPortA);
            }
        }
        QCOMPARE(forA, 1);
    }

    void receive_data()
    {
        QTest::addColumn<QString>("from");     // "peer" or "host" (a plain socket of this host)
        QTest::addColumn<QString>("source");   // the sender's bound address
        QTest::addColumn<QString>("target");   // where it is sent
        QTest::addColumn<int>("link");         // the link it travels, -1 for loopback
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("expected");     // emissions of ReceivedPacket

        QTest::newRow("peer broadcast on the enabled link") << "peer" << "any" << "broadcast" << 0 << int(kPortA) << 1;
        QTest::newRow("peer unicast on the enabled link") << "peer" << "any" << "local" << 0 << int(kPortA) << 1;
        QTest::newRow("peer, second socket's port") << "peer" << "any" << "broadcast" << 0 << int(kPortB) << 1;
        QTest::newRow("peer on the disabled link") << "peer" << "any" << "broadcast" << 1 << int(kPortA) << 0;
        QTest::newRow("peer, port without socket") << "peer" << "any" << "broadcast" << 0 << int(kPortWithoutSocket) << 0;
        QTest::newRow("this host, enabled link's address") << "host" << "local0" << "limited" << 0 << int(kPortA) << 0;
        QTest::newRow("this host, disabled link's address") << "host" << "local1" << "limited" << 0 << int(kPortA) << 0;
        QTest::newRow("loopback, not a listed interface") << "host" << "127.0.0.1" << "127.0.0.1" << -1 << int(kPortA)
                                                          << 0;
    }

    void receive()
    {
        QFETCH(QString, from);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, link);
        QFETCH(int, port);
        QFETCH(int, expected);

        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        setEnabled(bed.link(1), false);
        const auto& via = link >= 0 ? bed.link(link) : bed.link(0);

        const auto resolve = [&](const QString& key) {
            if (key == "any")
                return QHostAddress(QHostAddress::AnyIPv4);
            if (key == "broadcast")
                return via.broadcast;
            if (key == "local")
                return via.localAddress;
            if (key == "local0")
                return bed.link(0).localAddress;
            if (key == "local1")
                return bed.link(1).localAddress;
            if (key == "limited")
                return kLimitedBroadcast;
            return QHostAddress(key);
        };
        std::unique_ptr<PeerSocket> sender = from == "peer" ? bed.openPeerSocket(0, resolve(source))
                                                            : NetworkNamespace::openLocalSocket(0, resolve(source));
        QVERIFY2(sender->isValid(), qPrintable(sender->errorString()));
        // A second socket on the port shows that a broadcast did reach this
        // host (a unicast would go to one of the two only).
        const bool broadcast = target == "broadcast" || target == "limited";
        std::unique_ptr<PeerSocket> witness;
        if (broadcast) {
            witness = NetworkNamespace::openLocalSocket(quint16(port));
            QVERIFY2(witness->isValid(), qPrintable(witness->errorString()));
        }

        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        const QByteArray payload = QByteArray("receive: ") + QTest::currentDataTag();
        const int linkIndex = link < 0 ? 0 : (from == "peer" ? via.peerIndex : via.localIndex);
        QVERIFY2(sender->send(payload, resolve(target), quint16(port), linkIndex), qPrintable(sender->errorString()));

        if (witness) {
            const auto seen = witness->receive(2000);
            QVERIFY(seen.has_value());
            QCOMPARE(seen->data, payload);
        }
        if (expected > 0)
            QTRY_VERIFY(countPayload(received, payload) >= expected);
        QTest::qWait(200);
        QNetworkDatagram datagram;
        QCOMPARE(countPayload(received, payload, &datagram), expected);
        if (expected > 0) {
            QCOMPARE(datagram.destinationPort(), port);
            QCOMPARE(datagram.interfaceIndex(), uint(via.localIndex));
            QCOMPARE(datagram.senderAddress(), via.peerAddress);
            QCOMPARE(datagram.senderPort(), int(sender->port()));
        }
    }

    // Datagrams queued from several senders on both links are read many at
    // a time: each must keep its own link, sender, port, destination and
    // bytes (a read that took them from another slot of the batch, or cut a
    // large one short, shows here), and a datagram of this host's own in
    // the middle of a batch is dropped without shifting the others.
    void batchKeepsEachDatagramsOrigin()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        const auto& link1 = bed.link(1);
        struct Sender {
            std::unique_ptr<PeerSocket> socket;
            QHostAddress address;
            const Ostrel::Test::VethLink* link;
            bool broadcast;
        };
        std::vector<Sender> senders;
        senders.push_back({ bed.openPeerSocket(0, link0.peerAddress), link0.peerAddress, &link0, false });
        senders.push_back({ bed.openPeerSocket(0, secondSubnetAddress(link0, 2)), secondSubnetAddress(link0, 2),
            &link0, false });
        senders.push_back({ bed.openPeerSocket(0, link1.peerAddress), link1.peerAddress, &link1, false });
        senders.push_back({ bed.openPeerSocket(0, QHostAddress(QHostAddress::AnyIPv4)), link1.peerAddress, &link1, true });
        for (const Sender& sender : senders)
            QVERIFY2(sender.socket->isValid(), qPrintable(sender.socket->errorString()));
        auto own = NetworkNamespace::openLocalSocket(0, link0.localAddress);
        QVERIFY2(own->isValid(), qPrintable(own->errorString()));

        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        // All queued before the event loop runs, so they are read in batches.
        constexpr int kCount = 200;
        for (int i = 0; i < kCount; ++i) {
            const Sender& sender = senders[size_t(i) % senders.size()];
            QByteArray payload = QByteArray("batch ") + QByteArray::number(i) + ' ';
            // Now and then one far larger than a show protocol's datagram.
            payload.append(i % 50 == 7 ? 60000 : 20 + i, char('a' + i % 26));
            const QHostAddress target = sender.broadcast ? sender.link->broadcast
                : sender.address == secondSubnetAddress(link0, 2) ? secondSubnetAddress(link0, 1)
                                                                   : sender.link->localAddress;
            QVERIFY(sender.socket->send(payload, target, kPortA, sender.link->peerIndex));
            if (i % 40 == 20)
                QVERIFY(own->send("own datagram", link0.broadcast, kPortA, link0.localIndex));
        }

        QTRY_COMPARE(received.size(), kCount);
        QTest::qWait(100);
        QCOMPARE(received.size(), kCount);
        QSet<int> seen;
        for (const auto& arguments : received) {
            const auto datagram = arguments.at(0).value<QNetworkDatagram>();
            const QByteArray data = datagram.data();
            QVERIFY2(data.startsWith("batch "), data.left(40).constData());
            const int i = data.mid(6, data.indexOf(' ', 6) - 6).toInt();
            QVERIFY(i >= 0 && i < kCount && !seen.contains(i));
            seen.insert(i);
            const Sender& sender = senders[size_t(i) % senders.size()];
            const QByteArray tag = "datagram " + QByteArray::number(i);
            QVERIFY2(data.size() == data.indexOf(' ', 6) + 1 + (i % 50 == 7 ? 60000 : 20 + i), tag);
            QVERIFY2(data.endsWith(char('a' + i % 26)), tag);
            QVERIFY2(datagram.interfaceIndex() == uint(sender.link->localIndex), tag);
            QVERIFY2(datagram.senderAddress() == sender.address, tag);
            QVERIFY2(datagram.senderPort() == int(sender.socket->port()), tag);
            QVERIFY2(datagram.destinationPort() == int(kPortA), tag);
            const QHostAddress destination = sender.broadcast ? sender.link->broadcast
                : sender.address == secondSubnetAddress(link0, 2) ? secondSubnetAddress(link0, 1)
                                                                   : sender.link->localAddress;
            QVERIFY2(datagram.destinationAddress() == destination, tag);
        }
    }

    // A full frame of a 512-universe show arrives as one burst while the
    // GUI thread may be busy: the socket holds all of it until it is read
    // (the system's default buffer holds about a third).
    void burstOfAFullFrameIsKept()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        auto peer = bed.openPeerSocket(0, link0.peerAddress);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        // ArtDmx of 512 levels is 530 bytes; nothing reads while they are sent.
        constexpr int kUniverses = 512;
        for (int universe = 0; universe < kUniverses; ++universe) {
            QByteArray frame(530, char(universe));
            frame.replace(0, 6, "frame ");
            QVERIFY(peer->send(frame, link0.localAddress, kPortA, link0.peerIndex));
        }
        QTRY_COMPARE(received.size(), kUniverses);
        QTest::qWait(100);
        QCOMPARE(received.size(), kUniverses);
    }

    // A receiver that runs an event loop of its own while handling a
    // datagram (a modal box does) must not make the socket read the next
    // batch over the one still being handed on: every datagram arrives once,
    // whole.
    void receiverWithItsOwnEventLoop()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        auto peer = bed.openPeerSocket(0, link0.peerAddress);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        QStringList seen;
        int nested = 0;
        const auto connection = QObject::connect(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket,
            [&](const QNetworkDatagram& datagram) {
                seen << QString::fromLatin1(datagram.data());
                // Now and then, and while more are pending, wait as a box does.
                if (seen.size() % 30 == 1 && nested < 3) {
                    ++nested;
                    for (int i = 0; i < 20; ++i)
                        QVERIFY(peer->send("late " + QByteArray::number(nested * 100 + i), link0.localAddress,
                            kPortA, link0.peerIndex));
                    QEventLoop loop;
                    QTimer::singleShot(50, &loop, &QEventLoop::quit);
                    loop.exec();
                }
            });
        QStringList expected;
        for (int i = 0; i < 150; ++i) {
            const QByteArray payload = "early " + QByteArray::number(i);
            expected << QString::fromLatin1(payload);
            QVERIFY(peer->send(payload, link0.localAddress, kPortA, link0.peerIndex));
        }
        for (int n = 1; n <= 3; ++n) {
            for (int i = 0; i < 20; ++i)
                expected << QStringLiteral("late %1").arg(n * 100 + i);
        }
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= expected.size(), 5000);
        QTest::qWait(100);
        QObject::disconnect(connection);
        QCOMPARE(nested, 3);
        QStringList sortedSeen = seen;
        sortedSeen.sort();
        expected.sort();
        QCOMPARE(sortedSeen, expected);
    }

    // The user's choice of interfaces applies from the next datagram on,
    // also while datagrams keep coming.
    void enabledFlagTakesEffectAtOnce()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link1 = bed.link(1);
        auto peer = bed.openPeerSocket(0, link1.peerAddress);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        const bool steps[] = { true, false, true };
        for (int step = 0; step < 3; ++step) {
            const bool enabled = steps[step];
            setEnabled(link1, enabled);
            const QByteArray payload = "step " + QByteArray::number(step);
            QVERIFY(peer->send(payload, link1.localAddress, kPortA, link1.peerIndex));
            if (enabled)
                QTRY_COMPARE(countPayload(received, payload), 1);
            QTest::qWait(200);
            QCOMPARE(countPayload(received, payload), enabled ? 1 : 0);
        }
    }

    void send_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("link0Enabled");
        QTest::addColumn<bool>("link1Enabled");
        // One word per copy the peer sees: the peer link it came in on and
        // the source address: "0:first" (link 0's 10.77 address), "0:second"
        // (its 10.78 address, the last entry) or "1" (link 1's address).
        QTest::addColumn<QStringList>("copies");

        QTest::newRow("limited broadcast, two links")
            << "limited" << int(kPortA) << true << true << QStringList { "0:second", "1" };
        QTest::newRow("multicast, two links") << "group" << int(kPortA) << true << true << QStringList { "0:second", "1" };
        // A unicast into a link's subnet leaves by that link alone.
        QTest::newRow("unicast to the peer in link 0's first subnet")
            << "peer0" << int(kPortA) << true << true << QStringList { "0:first" };
        QTest::newRow("unicast into link 0's second subnet")
            << "second0" << int(kPortA) << true << true << QStringList { "0:second" };
        QTest::newRow("unicast to the peer on link 1") << "peer1" << int(kPortA) << true << true << QStringList { "1" };
        QTest::newRow("unicast into a disabled link's subnet: every enabled link")
            << "peer0" << int(kPortA) << false << true << QStringList { "1" };
        QTest::newRow("only link 1 enabled") << "limited" << int(kPortA) << false << true << QStringList { "1" };
        QTest::newRow("no link enabled") << "limited" << int(kPortA) << false << false << QStringList {};
        QTest::newRow("no socket for the port")
            << "limited" << int(kPortWithoutSocket) << true << true << QStringList {};
    }

    void send()
    {
        QFETCH(QString, target);
        QFETCH(int, port);
        QFETCH(bool, link0Enabled);
        QFETCH(bool, link1Enabled);
        QFETCH(QStringList, copies);

        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        const auto& link1 = bed.link(1);
        setEnabled(link0, link0Enabled);
        setEnabled(link1, link1Enabled);

        auto peer = bed.openPeerSocket(quint16(port));
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        QVERIFY(peer->joinMulticastGroup(kGroup, link0.peerIndex));
        QVERIFY(peer->joinMulticastGroup(kGroup, link1.peerIndex));

        QHostAddress destination = kLimitedBroadcast;
        if (target == "group")
            destination = kGroup;
        else if (target == "peer0")
            destination = link0.peerAddress;
        else if (target == "second0")
            destination = secondSubnetAddress(link0, 2);
        else if (target == "peer1")
            destination = link1.peerAddress;

        const QByteArray payload = QByteArray("send: ") + QTest::currentDataTag();
        QNetworkDatagram datagram(payload, destination, quint16(port));
        SocketController::SendDatagram(datagram);

        QStringList expected;
        for (const QString& copy : copies) {
            if (copy == "0:first")
                expected << QStringLiteral("%1 %2").arg(link0.peerIndex).arg(link0.localAddress.toString());
            else if (copy == "0:second")
                expected << QStringLiteral("%1 %2").arg(link0.peerIndex).arg(secondSubnetAddress(link0, 1).toString());
            else
                expected << QStringLiteral("%1 %2").arg(link1.peerIndex).arg(link1.localAddress.toString());
        }
        QStringList seen;
        for (const auto& copy : peer->collect(600)) {
            QCOMPARE(copy.data, payload);
            QCOMPARE(copy.senderPort, quint16(port)); // source port = destination port
            QCOMPARE(copy.destination, destination);
            seen << QStringLiteral("%1 %2").arg(copy.interfaceIndex).arg(copy.sender.toString());
        }
        seen.sort();
        expected.sort();
        QCOMPARE(seen, expected);

        // The caller's datagram carries the last copy's interface and sender.
        if (!copies.isEmpty()) {
            const auto& last = copies.last() == "1" ? link1 : link0;
            QCOMPARE(datagram.interfaceIndex(), uint(last.localIndex));
            QCOMPARE(datagram.senderPort(), port);
        }
    }

    // The same as seen on the wire on this side of each link.
    void sendCaptured()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        const auto& link1 = bed.link(1);
        QVERIFY(bed.startCapture({ link0.localName, link1.localName }, QStringLiteral("udp port %1").arg(kPortB)));

        QNetworkDatagram datagram(QByteArray("\x01\x02\x03", 3), kLimitedBroadcast, kPortB);
        SocketController::SendDatagram(datagram);
        QVERIFY(bed.stopCapture());

        QStringList rows;
        for (const QStringList& row :
            bed.captureFields({ "frame.interface_name", "ip.src", "ip.dst", "udp.srcport", "udp.dstport", "data.data" }))
            rows << row.join(' ');
        rows.sort();
        const QString port = QString::number(kPortB);
        QStringList expected {
            QStringList { link0.localName, secondSubnetAddress(link0, 1).toString(), "255.255.255.255", port, port, "010203" }
                .join(' '),
            QStringList { link1.localName, link1.localAddress.toString(), "255.255.255.255", port, port, "010203" }.join(' '),
        };
        expected.sort();
        QCOMPARE(rows.join('\n'), expected.join('\n'));
    }

    // Groups are joined on every listed link, enabled or not, only when
    // asked: a link listed later is not joined, and leaving leaves them all.
    void multicastMembership()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        const auto& link1 = bed.link(1);
        setEnabled(link1, false);
        const QHostAddress group(QStringLiteral("239.255.0.0"));
        QVERIFY(!multicastGroupsOf(link0.localName).contains(group.toString()));

        SocketController::JoinMulticastGroup(group, kPortA);
        SocketController::JoinMulticastGroup(group, kPortWithoutSocket); // no socket: nothing happens
        QVERIFY(multicastGroupsOf(link0.localName).contains(group.toString()));
        QVERIFY(multicastGroupsOf(link1.localName).contains(group.toString()));

        auto peer = bed.openPeerSocket(0);
        QVERIFY(peer->isValid());
        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        QVERIFY(peer->send("group via link 0", group, kPortA, link0.peerIndex));
        QVERIFY(peer->send("group via link 1", group, kPortA, link1.peerIndex));
        QTRY_COMPARE(countPayload(received, "group via link 0"), 1);
        QTest::qWait(200);
        QCOMPARE(countPayload(received, "group via link 0"), 1);
        QCOMPARE(countPayload(received, "group via link 1"), 0); // joined, but disabled

        const int later = bed.addLink();
        QVERIFY(later > 0);
        InterfaceController::UpdateInterfaces();
        QCOMPARE(InterfaceController::interfaces.size(), 3);
        QVERIFY(!multicastGroupsOf(bed.link(later).localName).contains(group.toString()));

        SocketController::LeaveMulticastGroup(group, kPortA);
        QVERIFY(!multicastGroupsOf(link0.localName).contains(group.toString()));
        QVERIFY(!multicastGroupsOf(link1.localName).contains(group.toString()));
    }

    // A link plugged in while running is used for sending once the refresh
    // has listed it, and a lost one no longer is.
    void reconciledLinksCarryTraffic()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        InterfaceController::Init();
        InterfaceController::updateTimer->stop();
        auto peer = bed.openPeerSocket(kPortA);
        QVERIFY(peer->isValid());

        const int added = bed.addLink();
        QVERIFY(added > 0);
        InterfaceController::UpdateInterfaces();
        QNetworkDatagram first(QByteArray("after adding"), kLimitedBroadcast, kPortA);
        SocketController::SendDatagram(first);
        QStringList links;
        for (const auto& copy : peer->collect(500))
            links << QString::number(copy.interfaceIndex);
        links.sort();
        QStringList expected { QString::number(bed.link(0).peerIndex), QString::number(bed.link(added).peerIndex) };
        expected.sort();
        QCOMPARE(links, expected);

        QVERIFY(bed.deleteLink(0));
        InterfaceController::UpdateInterfaces();
        QNetworkDatagram second(QByteArray("after removing"), kLimitedBroadcast, kPortA);
        SocketController::SendDatagram(second);
        const auto copies = peer->collect(500);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].interfaceIndex, bed.link(added).peerIndex);
    }

    void ownSendsAreNotPassedOn()
    {
        NetworkNamespace bed;
        QVERIFY2(makeTwoLinks(bed), qPrintable(bed.errorString()));
        auto witness = NetworkNamespace::openLocalSocket(kPortA);
        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        QNetworkDatagram datagram(QByteArray("own broadcast"), kLimitedBroadcast, kPortA);
        SocketController::SendDatagram(datagram);
        // They do come back to this host (and to every socket on the port).
        QVERIFY(witness->receive(2000).has_value());
        QTest::qWait(200);
        QCOMPARE(countPayload(received, "own broadcast"), 0);
    }

    // Two links on one subnet (each also on its own): a unicast to a host of
    // that subnet leaves by the link the host was last heard on, else by the
    // first; never by both.
    void unicastInASharedSubnet_data()
    {
        QTest::addColumn<QStringList>("heardOn");  // links the host sends through first, in order
        QTest::addColumn<bool>("link0Enabled");
        QTest::addColumn<int>("expectedLink");      // the one link the copy leaves by

        QTest::newRow("never heard: the first link") << QStringList {} << true << 0;
        QTest::newRow("heard on link 1") << QStringList { "1" } << true << 1;
        QTest::newRow("heard on link 1, then on link 0") << QStringList { "1", "0" } << true << 0;
        QTest::newRow("heard on link 0, first link disabled") << QStringList { "0" } << false << 1;
    }
    void unicastInASharedSubnet()
    {
        QFETCH(QStringList, heardOn);
        QFETCH(bool, link0Enabled);
        QFETCH(int, expectedLink);

        // 10.79.<n>.0/24 on both links: ours .1 on link 0 and .3 on link 1,
        // the host .2 at both peer ends, so either link reaches it.
        NetworkNamespace bed;
        QVERIFY2(bed.isValid() && bed.addLink() == 1, qPrintable(bed.errorString()));
        const auto& link0 = bed.link(0);
        const auto& link1 = bed.link(1);
        const auto shared = [&](int host) { return QHostAddress(QStringLiteral("10.79.%1.%2").arg(link0.number).arg(host)); };
        QVERIFY(bed.addAddress(0, NetworkNamespace::Side::Local, shared(1).toString() + "/24"));
        QVERIFY(bed.addAddress(1, NetworkNamespace::Side::Local, shared(3).toString() + "/24"));
        QVERIFY(bed.addAddress(0, NetworkNamespace::Side::Peer, shared(2).toString() + "/24"));
        QVERIFY(bed.addAddress(1, NetworkNamespace::Side::Peer, shared(2).toString() + "/24"));
        InterfaceController::Init();
        InterfaceController::updateTimer->stop();
        QCOMPARE(InterfaceController::interfaces.size(), 2);

        auto host = bed.openPeerSocket(kPortA, shared(2));
        QVERIFY2(host->isValid(), qPrintable(host->errorString()));
        QSignalSpy received(&SocketController::packetNotifier, &PacketNotifier::ReceivedPacket);
        for (const QString& link : heardOn) {
            const auto& through = link == "0" ? link0 : link1;
            const QByteArray hello = "hello through link " + link.toLatin1();
            const int before = countPayload(received, hello);
            QVERIFY(host->send(hello, link == "0" ? shared(1) : shared(3), kPortA, through.peerIndex));
            QTRY_COMPARE(countPayload(received, hello), before + 1);
        }
        setEnabled(link0, link0Enabled);

        const QByteArray payload = QByteArray("shared: ") + QTest::currentDataTag();
        QNetworkDatagram datagram(payload, shared(2), kPortA);
        SocketController::SendDatagram(datagram);
        const auto copies = host->collect(600);
        QCOMPARE(copies.size(), 1);
        const auto& expected = expectedLink == 0 ? link0 : link1;
        QCOMPARE(copies[0].interfaceIndex, expected.peerIndex);
        QCOMPARE(copies[0].sender, shared(expectedLink == 0 ? 1 : 3));
    }

    // Which enabled links a datagram leaves by, for links given by hand:
    // A (index 3) on 10.77.0.0/24 and 10.78.0.0/24, B (index 5) and
    // C (index 9) both on 10.77.1.0/24, D (index 11) on the /31 10.90.0.0.
    void chooseLinks_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("lastHeard"); // interface index, 0: not heard
        QTest::addColumn<QVector<int>>("links"); // positions: A 0, B 1, C 2, D 3

        const QVector<int> every { 0, 1, 2, 3 };
        QTest::newRow("unicast into A's first subnet") << "10.77.0.2" << 0 << QVector<int> { 0 };
        QTest::newRow("unicast into A's second subnet") << "10.78.0.200" << 0 << QVector<int> { 0 };
        QTest::newRow("shared subnet, not heard: the first of B and C") << "10.77.1.2" << 0 << QVector<int> { 1 };
        QTest::newRow("shared subnet, heard on C") << "10.77.1.2" << 9 << QVector<int> { 2 };
        QTest::newRow("shared subnet, heard on B") << "10.77.1.2" << 5 << QVector<int> { 1 };
        QTest::newRow("shared subnet, heard on A, outside it") << "10.77.1.2" << 3 << QVector<int> { 1 };
        QTest::newRow("shared subnet, heard on a link no longer listed") << "10.77.1.2" << 42 << QVector<int> { 1 };
        QTest::newRow("heard on C, unicast into A's subnet") << "10.77.0.2" << 9 << QVector<int> { 0 };
        QTest::newRow("both hosts of a /31 are hosts") << "10.90.0.1" << 0 << QVector<int> { 3 };
        QTest::newRow("limited broadcast") << "255.255.255.255" << 0 << every;
        QTest::newRow("limited broadcast, heard on C") << "255.255.255.255" << 9 << every;
        QTest::newRow("multicast") << "239.255.0.1" << 0 << every;
        QTest::newRow("directed broadcast of A's subnet") << "10.77.0.255" << 0 << every;
        QTest::newRow("directed broadcast of the shared subnet") << "10.77.1.255" << 5 << every;
        QTest::newRow("outside every subnet") << "172.16.0.1" << 0 << every;
        QTest::newRow("outside every subnet, heard on C") << "172.16.0.1" << 9 << every;
    }
    void chooseLinks()
    {
        QFETCH(QString, destination);
        QFETCH(int, lastHeard);
        QFETCH(QVector<int>, links);
        const auto entry = [](const char* cidr) { return addressEntry(QString::fromLatin1(cidr)); };
        const QVector<Ostrel::Network::SendLink> enabled {
            { 3, { entry("10.77.0.1/24"), entry("10.78.0.1/24"), entry("fe80::1/64") } },
            { 5, { entry("10.77.1.1/24") } },
            { 9, { entry("10.77.1.3/24") } },
            { 11, { entry("10.90.0.0/31") } },
        };
        QCOMPARE(SocketController::ChooseLinks(enabled, QHostAddress(destination), lastHeard), links);
        QCOMPARE(SocketController::ChooseLinks({}, QHostAddress(destination), lastHeard), QVector<int> {});
    }

    void sourceAddressChoice_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("source");

        const QStringList two { "10.0.0.5/8", "192.168.1.5/24" };
        QTest::newRow("first subnet") << two << "10.1.2.3" << "10.0.0.5";
        QTest::newRow("second subnet") << two << "192.168.1.77" << "192.168.1.5";
        QTest::newRow("no subnet: last entry") << two << "172.16.0.1" << "192.168.1.5";
        QTest::newRow("limited broadcast: last entry") << two << "255.255.255.255" << "192.168.1.5";
        QTest::newRow("multicast: last entry") << two << "239.255.0.1" << "192.168.1.5";
        QTest::newRow("directed broadcast lies in its subnet") << two << "10.255.255.255" << "10.0.0.5";
        QTest::newRow("first of overlapping subnets")
            << QStringList { "10.0.0.5/8", "10.1.0.5/16" } << "10.1.9.9" << "10.0.0.5";
        QTest::newRow("IPv6 last: last IPv4 entry")
            << QStringList { "10.0.0.5/8", "192.168.1.5/24", "fe80::1/64" } << "255.255.255.255" << "192.168.1.5";
        QTest::newRow("no entries: null") << QStringList {} << "255.255.255.255" << "";
        QTest::newRow("IPv6 only: null") << QStringList { "fe80::1/64" } << "255.255.255.255" << "";
    }

    void sourceAddressChoice()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, destination);
        QFETCH(QString, source);
        QList<QNetworkAddressEntry> addresses;
        for (const QString& cidr : entries)
            addresses << addressEntry(cidr);
        const QHostAddress chosen = SocketController::ChooseSourceAddress(addresses, QHostAddress(destination));
        QCOMPARE(chosen, source.isEmpty() ? QHostAddress() : QHostAddress(source));
    }

    // The bind failure is a notice the application shows: without its
    // reporter (a headless process) only the error line is written.
    void portThatCannotBeBoundHeadless()
    {
        constexpr quint16 held = 7498;
        const int holder = holdPort(held);
        QVERIFY(holder >= 0);

        Ostrel::Log::setNoticeReporter({});
        Ostrel::Test::MessageBoxCloser closer;
        Ostrel::Test::LogCapture log;
        log.attach(Ostrel::Log::getLogger("NETWORK"));
        QCOMPARE(SocketController::CreateSocket(held), &SocketController::packetNotifier);
        Ostrel::Test::showNoticesAsBoxes();
        QCOMPARE(closer.count(), 0);
        QCOMPARE(log.texts(), QStringList { "Couldn't bind socket 7498" });
        QCOMPARE(log.lines().at(0).level, spdlog::level::err);
        ::close(holder);
    }

    // Another program holds the port without sharing it: one box, one
    // entry, no retry, and the run goes on.
    void portThatCannotBeBound()
    {
        constexpr quint16 held = 7499;
        const int holder = holdPort(held);
        QVERIFY(holder >= 0);

        Ostrel::Test::MessageBoxCloser closer;
        QCOMPARE(SocketController::CreateSocket(held), &SocketController::packetNotifier);
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.boxes().at(0).text, QStringLiteral("Couldn't bind socket 7499"));
        QCOMPARE(closer.boxes().at(0).icon, int(QMessageBox::Critical));
        QVERIFY(!closer.boxes().at(0).title.isEmpty());

        QCOMPARE(SocketController::CreateSocket(held), &SocketController::packetNotifier);
        QCOMPARE(closer.count(), 1);
        int entries = 0;
        for (const auto& entry : SocketController::sockets) {
            if (entry.port == held) {
                ++entries;
                QVERIFY(!entry.bound);
            }
        }
        QCOMPARE(entries, 1);

        // Sending to that port still works without a crash.
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        InterfaceController::Init();
        QNetworkDatagram datagram(QByteArray("x"), kLimitedBroadcast, held);
        SocketController::SendDatagram(datagram);
        ::close(holder);
    }
};

int main(int argc, char** argv)
{
    // Qt 5.15's offscreen platform does not free its screen when the
    // application object is destroyed; keeping the application until the
    // process ends keeps that out of the leak report.
    auto* app = new QApplication(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
    tst_SocketController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SocketController.moc"
