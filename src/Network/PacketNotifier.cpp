/*
 * Routes a socket's readiness signal to SocketController's bounded read.
 */
#include "Network/PacketNotifier.h"

#include "Network/SocketController.h"

#include <QUdpSocket>

namespace Ostrel::Network {

void PacketNotifier::SocketRead()
{
    // Null without a signalling QUdpSocket, so nothing is read.
    if (auto* socket = qobject_cast<QUdpSocket*>(sender()))
        SocketController::ReceiveDatagram(socket);
}

} // namespace Ostrel::Network
