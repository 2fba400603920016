#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>

namespace Ostrel::Network {

class PacketNotifier;

// What a protocol engine needs of the network: a port to listen on, a way
// to send, multicast groups. Engines are handed one at construction; the
// program's is SocketTransport (real UDP sockets through SocketController),
// a test's is a fake that records what is sent and delivers datagrams it is
// given, so an engine can be driven without ports or root.
class I_DatagramTransport {
public:
    virtual ~I_DatagramTransport() = default;

    // Opens the port for receiving (once; again is harmless) and returns the
    // notifier whose ReceivedPacket carries every received datagram, of any
    // open port: receivers filter by destination port. The transport hands
    // on only datagrams that came in through an enabled interface from
    // another host: it decides once per datagram whether a datagram is this
    // host's own (its broadcasts and multicasts loop back to it), and the
    // engines act on what it hands on without asking again.
    virtual PacketNotifier* CreateSocket(quint16 port) = 0;
    // Sends the datagram to its destination address and port.
    virtual void SendDatagram(QNetworkDatagram& datagram) = 0;
    virtual void JoinMulticastGroup(const QHostAddress& group, quint16 port) = 0;
    virtual void LeaveMulticastGroup(const QHostAddress& group, quint16 port) = 0;

protected:
    I_DatagramTransport() = default;
    I_DatagramTransport(const I_DatagramTransport&) = default;
    I_DatagramTransport& operator=(const I_DatagramTransport&) = default;
};

} // namespace Ostrel::Network
