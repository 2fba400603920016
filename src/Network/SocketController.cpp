#include "Network/SocketController.h"

#include "Log/Log.h"
#include "Network/InterfaceController.h"

#include <QApplication>
#include <QMessageBox>
#include <QUdpSocket>

namespace Ostrel::Network {

namespace {
    const char* const kLogger = "NETWORK";
} // namespace

// Never destroyed: the sockets live until the process ends, and engines stay
// connected to the notifier until then.
QVector<SocketEntry>& SocketController::sockets = *new QVector<SocketEntry>;
PacketNotifier& SocketController::packetNotifier = *new PacketNotifier;

PacketNotifier* SocketController::CreateSocket(quint16 port)
{
    for (const SocketEntry& entry : sockets) {
        if (entry.port == port)
            return &packetNotifier;
    }
    auto* socket = new QUdpSocket;
    const bool bound = socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (bound) {
        QObject::connect(socket, &QUdpSocket::readyRead, &packetNotifier, &PacketNotifier::SocketRead);
        LOG_INFO(kLogger, "Creating Socket on Port: {0}", port);
    } else {
        LOG_ERROR(kLogger, "Couldn't bind socket {0}", port);
        // Only a widget application can show the box; headless callers have the log line.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QMessageBox box(QMessageBox::Critical, QObject::tr("Network Error"),
                QObject::tr("Couldn't bind socket %1").arg(port), QMessageBox::Ok);
            box.exec();
        }
    }
    sockets.append(SocketEntry { socket, bound, port });
    return &packetNotifier;
}

QHostAddress SocketController::ChooseSourceAddress(
    const QList<QNetworkAddressEntry>& addresses, const QHostAddress& destination)
{
    for (const QNetworkAddressEntry& entry : addresses) {
        if (entry.ip().protocol() == destination.protocol()
            && destination.isInSubnet(entry.ip(), entry.prefixLength()))
            return entry.ip();
    }
    for (int i = addresses.size() - 1; i >= 0; --i) {
        if (addresses[i].ip().protocol() == destination.protocol())
            return addresses[i].ip();
    }
    return QHostAddress();
}

void SocketController::SendDatagram(QNetworkDatagram& datagram)
{
    const int port = datagram.destinationPort();
    for (const SocketEntry& entry : sockets) {
        if (entry.port != port)
            continue;
        for (const NetworkInterfaceEntry& iface : InterfaceController::interfaces) {
            if (!iface.enabled)
                continue;
            datagram.setInterfaceIndex(static_cast<uint>(iface.networkInterface.index()));
            datagram.setSender(ChooseSourceAddress(iface.networkInterface.addressEntries(), datagram.destinationAddress()),
                static_cast<quint16>(port));
            entry.socket->writeDatagram(datagram);
        }
    }
}

void SocketController::JoinMulticastGroup(const QHostAddress& group, quint16 port)
{
    for (const SocketEntry& entry : sockets) {
        if (entry.port != port)
            continue;
        for (const NetworkInterfaceEntry& iface : InterfaceController::interfaces)
            entry.socket->joinMulticastGroup(group, iface.networkInterface);
    }
}

void SocketController::LeaveMulticastGroup(const QHostAddress& group, quint16 port)
{
    for (const SocketEntry& entry : sockets) {
        if (entry.port != port)
            continue;
        for (const NetworkInterfaceEntry& iface : InterfaceController::interfaces)
            entry.socket->leaveMulticastGroup(group, iface.networkInterface);
    }
}

void SocketController::ReceiveDatagram(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!InterfaceController::InterfaceEnabled(datagram.interfaceIndex()))
            continue;
        emit packetNotifier.ReceivedPacket(datagram);
    }
}

} // namespace Ostrel::Network
