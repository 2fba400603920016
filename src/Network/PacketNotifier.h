#pragma once

#include <QNetworkDatagram>
#include <QObject>

namespace Ostrel::Network {

// The one object every received datagram leaves through, whatever its port.
// Each engine connects to ReceivedPacket and filters by destination port
// itself.
class PacketNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Once per datagram that arrived through an enabled interface, emitted
    // synchronously while the socket is read. The datagram keeps its sender,
    // destination port and receiving interface index.
    void ReceivedPacket(QNetworkDatagram datagram);

public slots:
    // Connected to a bound socket's readyRead where the socket is read
    // through QUdpSocket (see SocketController::ReceiveDatagram).
    void SocketRead();
};

} // namespace Ostrel::Network
