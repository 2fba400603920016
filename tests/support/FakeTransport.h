#pragma once
// A datagram transport for engine tests that opens no port: it notes the
// ports an engine opens and the groups it joins, keeps every datagram the
// engine sends, and hands the engine the datagrams a test delivers, as the
// socket layer would. No namespace, socket or root needed. Header-only, so
// benchmarks and fuzz targets can use it too.

#include "Network/I_DatagramTransport.h"
#include "Network/PacketNotifier.h"

#include <QList>
#include <QNetworkDatagram>
#include <QPair>

namespace Ostrel::Test {

class FakeTransport final : public Network::I_DatagramTransport {
public:
    Network::PacketNotifier* CreateSocket(quint16 port) override
    {
        if (!openPorts.contains(port))
            openPorts.append(port);
        return &notifier;
    }
    void SendDatagram(QNetworkDatagram& datagram) override { sent.append(datagram); }
    void JoinMulticastGroup(const QHostAddress& group, quint16 port) override { joined.append({ group, port }); }
    void LeaveMulticastGroup(const QHostAddress& group, quint16 port) override
    {
        joined.removeAll({ group, port });
        left.append({ group, port });
    }

    // Hands `data` to every engine listening, as received from `sender`
    // (same port) on `destination:port`, through interface `interfaceIndex`:
    // what the socket layer hands on once it has found the datagram to be
    // another host's, whatever `sender` is.
    void deliver(const QByteArray& data, const QHostAddress& sender, quint16 port,
        const QHostAddress& destination = QHostAddress(QStringLiteral("10.77.0.1")), int interfaceIndex = 0)
    {
        QNetworkDatagram datagram(data, destination, port);
        datagram.setSender(sender, port);
        datagram.setInterfaceIndex(uint(interfaceIndex));
        emit notifier.ReceivedPacket(datagram);
    }

    // The datagrams sent since the last call, oldest first.
    QList<QNetworkDatagram> takeSent()
    {
        QList<QNetworkDatagram> out;
        out.swap(sent);
        return out;
    }

    Network::PacketNotifier notifier;
    QList<quint16> openPorts;
    QList<QPair<QHostAddress, quint16>> joined; // groups joined and not left
    QList<QPair<QHostAddress, quint16>> left;
    QList<QNetworkDatagram> sent;
};

} // namespace Ostrel::Test
