#pragma once

#include "Network/I_DatagramTransport.h"

namespace Ostrel::Network {

// The program's transport: the process's UDP sockets, one per port, sending
// through every enabled interface (SocketController). GUI thread only.
class SocketTransport final : public I_DatagramTransport {
public:
    // The one the engines' getInstance() hands down; lives until the process
    // ends, as the sockets do.
    static SocketTransport& instance();

    PacketNotifier* CreateSocket(quint16 port) override;
    void SendDatagram(QNetworkDatagram& datagram) override;
    void JoinMulticastGroup(const QHostAddress& group, quint16 port) override;
    void LeaveMulticastGroup(const QHostAddress& group, quint16 port) override;
};

} // namespace Ostrel::Network
