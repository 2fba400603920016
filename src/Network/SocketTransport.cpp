/*
 * Forwards each I_DatagramTransport call to the static SocketController function of the same name,
 * so code that holds the interface reaches the process's shared sockets; the object itself keeps
 * no state.
 */
#include "Network/SocketTransport.h"

#include "Network/SocketController.h"

namespace Ostrel::Network {

SocketTransport& SocketTransport::instance()
{
    // Never deleted, so it stays valid for static destructors that run at exit.
    static SocketTransport* transport = new SocketTransport;
    return *transport;
}

PacketNotifier* SocketTransport::CreateSocket(quint16 port)
{
    return SocketController::CreateSocket(port);
}

void SocketTransport::SendDatagram(QNetworkDatagram& datagram)
{
    SocketController::SendDatagram(datagram);
}

void SocketTransport::JoinMulticastGroup(const QHostAddress& group, quint16 port)
{
    SocketController::JoinMulticastGroup(group, port);
}

void SocketTransport::LeaveMulticastGroup(const QHostAddress& group, quint16 port)
{
    SocketController::LeaveMulticastGroup(group, port);
}

} // namespace Ostrel::Network
