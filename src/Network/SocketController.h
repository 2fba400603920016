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

// Owns every UDP socket of the process: one per local port, bound to all
// IPv4 addresses. GUI thread only.
class SocketController {
public:
    SocketController() = delete;

    // Makes sure a socket exists for the port and returns the notifier to
    // connect ReceivedPacket to. A port that cannot be bound is reported once
    // (error line and a critical box) and keeps an unbound entry.
    static PacketNotifier* CreateSocket(quint16 port);
    // Sends the datagram once through every enabled interface, from that
    // interface's address and with the source port equal to the destination
    // port. Overwrites the datagram's interface index and sender.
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
