#pragma once

#include "Network/PacketNotifier.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkDatagram>
#include <QVector>

class QUdpSocket;

namespace Ostrel::Network {

// One UDP socket of the process.
struct SocketEntry {
    QUdpSocket* socket = nullptr; // never deleted
    bool bound = false;
    quint16 port = 0;
};

// One enabled link as a send sees it: its interface index and its address
// entries.
struct SendLink {
    int index = 0;
    QList<QNetworkAddressEntry> addresses;
};

// Owns every UDP socket of the process: one per local port, bound to all
// IPv4 addresses. GUI thread only.
class SocketController {
public:
    SocketController() = delete;

    // Makes sure a socket exists for the port and returns the notifier to
    // connect ReceivedPacket to. A port that cannot be bound is reported once
    // (error line and a critical box) and keeps an unbound entry.
    static PacketNotifier* CreateSocket(quint16 port);
    // Sends the datagram through the enabled interfaces ChooseLinks picks
    // (a unicast to a node on one of the networks by that network's link
    // alone, anything else once through every enabled interface), each copy
    // from that interface's address and with the source port equal to the
    // destination port. Overwrites the datagram's interface index and sender
    // (those of the last copy).
    static void SendDatagram(QNetworkDatagram& datagram);
    // Join or leave the group on the port's socket, on every listed
    // interface, enabled or not.
    static void JoinMulticastGroup(const QHostAddress& group, quint16 port);
    static void LeaveMulticastGroup(const QHostAddress& group, quint16 port);
    // Reads the pending datagrams of the socket, a bounded batch per call
    // (the socket signals again for the rest), and passes on those that
    // arrived through an enabled interface from another host. On Linux a
    // bound socket is read in batches straight from its descriptor, each
    // time it becomes readable; elsewhere through QUdpSocket at readyRead.
    // Every bound socket gets a receive buffer sized for a burst of a full
    // frame of 512 universes, as far as the system allows.
    static void ReceiveDatagram(QUdpSocket* socket);

    // The links a datagram to `destination` leaves by, as positions in
    // `links` (the enabled interfaces, in list order). A unicast to a host
    // inside a link's subnet leaves by that link alone: a copy through every
    // other link would reach the node a second time (an RDM SET applied
    // twice) or leak onto networks it has nothing to do with. Where several
    // links share that subnet, the one the host was last heard on
    // (`lastHeardIndex`, an interface index; 0 for not heard) carries it,
    // else the first. A broadcast (limited, or a subnet's directed one), a
    // multicast and a destination outside every link's subnet leave by every
    // link.
    static QVector<int> ChooseLinks(const QVector<SendLink>& links, const QHostAddress& destination, int lastHeardIndex);

    // The source address a copy sent through an interface with these address
    // entries carries: the first entry whose subnet holds the destination,
    // else the last entry of the destination's protocol, else null.
    static QHostAddress ChooseSourceAddress(
        const QList<QNetworkAddressEntry>& addresses, const QHostAddress& destination);

    // In order of creation, at most one per port; only grows.
    static QVector<SocketEntry>& sockets;
    static PacketNotifier& packetNotifier;
};

} // namespace Ostrel::Network
