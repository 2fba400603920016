/*
 * Checks the network test bed itself over real links. Each test builds its own NetworkNamespace,
 * stops if it isn't valid, and compares what happened with the addresses, names and indexes the
 * bed reports for its links. Traffic is checked from the receiving end, and captures are started
 * before the traffic and stopped before their fields are read. Going out of scope ends a bed, so
 * no state passes from one test to the next.
 */
#include "NetworkNamespace.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

using Ostrel::Test::NetworkNamespace;

// The test bed the network tests stand on: links, peer sockets, peer
// processes, captures and the clean-up.
class tst_NetworkTestBed : public QObject {
    Q_OBJECT
private slots:
    void peerReachesTestSocketAndBack()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const auto& link = bed.link(0);

        QUdpSocket local;
        // The wildcard address matters: on Linux a socket bound to the link's own unicast address
        // would not get the broadcast sent below.
        QVERIFY(local.bind(QHostAddress(QHostAddress::AnyIPv4), 7100));
        auto peer = bed.openPeerSocket(7101);
        QVERIFY2(peer->isValid(), qPrintable(peer->errorString()));
        QCOMPARE(peer->port(), quint16(7101));

        QVERIFY(peer->send("ping", link.broadcast, 7100));
        // receiveDatagram() does not wait, so the event loop has to run until the ping is there.
        QTRY_VERIFY(local.hasPendingDatagrams());
        const QNetworkDatagram in = local.receiveDatagram();
        QCOMPARE(in.data(), QByteArray("ping"));
        QCOMPARE(in.senderAddress(), link.peerAddress);
        QCOMPARE(in.senderPort(), 7101);
        // The two ends of a link are separate devices: this side reports localIndex, the peer's
        // socket reports peerIndex.
        QCOMPARE(in.interfaceIndex(), uint(link.localIndex));

        QCOMPARE(local.writeDatagram("pong", link.peerAddress, 7101), qint64(4));
        const auto out = peer->receive(2000);
        QVERIFY(out.has_value());
        QCOMPARE(out->data, QByteArray("pong"));
        QCOMPARE(out->sender, link.localAddress);
        QCOMPARE(out->senderPort, quint16(7100));
        QCOMPARE(out->destination, link.peerAddress);
        QCOMPARE(out->interfaceIndex, link.peerIndex);
        // A second copy of the pong would turn up in this short wait.
        QVERIFY(!peer->receive(100).has_value());
    }

    void linksAreOwnedAndRemoved()
    {
        // Both names are kept outside the inner scope, because they are looked up again after the
        // bed is gone.
        QString nsName;
        QString second;
        {
            NetworkNamespace bed;
            QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
            nsName = bed.peerNamespace();
            QVERIFY(QFile::exists("/run/netns/" + nsName));
            // The bed starts with link 0, so the first added link gets position 1.
            const int i = bed.addLink();
            QCOMPARE(i, 1);
            second = bed.link(i).localName;
            QVERIFY(bed.link(1).localAddress != bed.link(0).localAddress);

            const auto iface = QNetworkInterface::interfaceFromName(second);
            QVERIFY(iface.isValid());
            QVERIFY(iface.flags().testFlag(QNetworkInterface::IsRunning));
            QVERIFY(bed.setLinkUp(i, false));
            // Looked up afresh, since a QNetworkInterface is a snapshot and `iface` would still
            // show the old flags.
            QVERIFY(!QNetworkInterface::interfaceFromName(second).flags().testFlag(QNetworkInterface::IsUp));
            QVERIFY(bed.setLinkUp(i, true));

            QByteArray addresses;
            QCOMPARE(bed.runInPeer({ "ip", "-o", "-4", "addr", "show" }, &addresses), 0);
            QVERIFY(addresses.contains(bed.link(1).peerAddress.toString().toLatin1()));

            // Sixty seconds far outlasts the test, so the process won't have ended by itself
            // before the bed goes.
            QProcess* sleeper = bed.startInPeer({ "sleep", "60" });
            QVERIFY(sleeper);
            QCOMPARE(sleeper->state(), QProcess::Running);
            // Left running on purpose: the destructor stops it.
        }
        QVERIFY(!QFile::exists("/run/netns/" + nsName));
        QVERIFY(!QNetworkInterface::interfaceFromName(second).isValid());
    }

    void captureReadsFieldsBack()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const auto& link = bed.link(0);
        auto peer = bed.openPeerSocket(7201);
        QVERIFY(peer->isValid());
        QUdpSocket local;
        QVERIFY(local.bind(QHostAddress(QHostAddress::AnyIPv4), 7200));

        QVERIFY(bed.startCapture({ link.localName }, "udp port 7201"));
        local.writeDatagram("abc", link.peerAddress, 7201);
        // Waiting for the arrival makes sure the packet has crossed the link before the capture
        // stops.
        QVERIFY(peer->receive(2000).has_value());
        QVERIFY(bed.stopCapture());

        const auto rows = bed.captureFields({ "ip.src", "udp.srcport", "udp.dstport", "data.data" });
        QCOMPARE(rows.size(), 1);
        // Columns follow the order of the requested fields; the payload comes as hex, so "abc"
        // reads 61 62 63.
        QCOMPARE(rows[0], (QStringList { link.localAddress.toString(), "7200", "7201", "616263" }));
        // The second argument filters the captured packets: the only one went to port 7201, so
        // port 9 leaves no rows.
        QCOMPARE(bed.captureFields({ "ip.src" }, "udp.dstport == 9").size(), 0);
    }

    void peerSideCaptureAndMulticast()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const auto& link = bed.link(0);
        const QHostAddress group("239.255.77.1");

        QUdpSocket local;
        QVERIFY(local.bind(QHostAddress(QHostAddress::AnyIPv4), 7300, QUdpSocket::ShareAddress));
        // Membership is tied to the link's interface; otherwise the system would choose one by its
        // routes.
        QVERIFY(local.joinMulticastGroup(group, QNetworkInterface::interfaceFromIndex(link.localIndex)));
        auto peer = bed.openPeerSocket(7300);
        QVERIFY(peer->isValid());

        QVERIFY(bed.startCapture({ link.peerName }, "udp port 7300", NetworkNamespace::Side::Peer));
        // A group address belongs to no link's subnet, so the peer's own interface index says
        // where to send.
        QVERIFY(peer->send("m", group, 7300, link.peerIndex));
        QTRY_VERIFY(local.hasPendingDatagrams());
        QCOMPARE(local.receiveDatagram().destinationAddress(), group);
        QVERIFY(bed.stopCapture());
        // One row with one column: the capture holds exactly the one multicast packet.
        QCOMPARE(bed.captureFields({ "ip.dst" }), (QVector<QStringList> { { group.toString() } }));
    }
};

QTEST_GUILESS_MAIN(tst_NetworkTestBed)
#include "tst_NetworkTestBed.moc"
