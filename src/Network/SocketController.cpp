#include "Network/SocketController.h"

#include "Log/Log.h"
#include "Log/Notice.h"
#include "Network/InterfaceController.h"

#include <QUdpSocket>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Ostrel::Network {

namespace {
    const char* const kLogger = "NETWORK";
    // Datagrams read per readyRead (see ReceiveDatagram).
    constexpr int kDatagramsPerRead = 64;

    // Writes one copy through the interface and from the source address the
    // datagram names. Qt's own write honours the interface but lets the
    // kernel pick the interface's primary address, so nodes would see the
    // wrong sender on an interface with several addresses; the packet-info
    // control message sets both.
    void writeThroughInterface(QUdpSocket* socket, const QNetworkDatagram& datagram)
    {
        const qintptr fd = socket->socketDescriptor();
        const QHostAddress destination = datagram.destinationAddress();
        if (fd < 0 || destination.protocol() != QAbstractSocket::IPv4Protocol) {
            // An unbound socket (its bind failed) binds itself on first write.
            socket->writeDatagram(datagram);
            return;
        }
        const QByteArray payload = datagram.data();
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<quint16>(datagram.destinationPort()));
        target.sin_addr.s_addr = htonl(destination.toIPv4Address());
        iovec iov { const_cast<char*>(payload.constData()), static_cast<size_t>(payload.size()) };

        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] {};
        msghdr message {};
        message.msg_name = &target;
        message.msg_namelen = sizeof(target);
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        info.ipi_ifindex = datagram.interfaceIndex();
        const QHostAddress source = datagram.senderAddress();
        if (source.protocol() == QAbstractSocket::IPv4Protocol)
            info.ipi_spec_dst.s_addr = htonl(source.toIPv4Address());
        std::memcpy(CMSG_DATA(header), &info, sizeof(info));
        // A copy the socket refuses (full buffer, no route) is lost, as any
        // UDP datagram may be; the protocols repeat what matters.
        ::sendmsg(static_cast<int>(fd), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
} // namespace

// Never destroyed: the sockets live until the process ends, and engines stay
// connected to the notifier until then.
QVector<SocketEntry>& SocketController::sockets = *new QVector<SocketEntry>;
PacketNotifier& SocketController::packetNotifier = *new PacketNotifier;

PacketNotifier* SocketController::CreateSocket(quint16 port)
{
    // Receivers may take the datagrams through queued connections or spies.
    qRegisterMetaType<QNetworkDatagram>();
    for (const SocketEntry& entry : sockets) {
        if (entry.port == port)
            return &packetNotifier;
    }
    auto* socket = new QUdpSocket;
    const bool bound = socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    // Listed before the box below runs its event loop, so a second request
    // for the port meanwhile finds it and shows no second box.
    sockets.append(SocketEntry { socket, bound, port });
    if (bound) {
        QObject::connect(socket, &QUdpSocket::readyRead, &packetNotifier, &PacketNotifier::SocketRead);
        LOG_INFO(kLogger, "Creating Socket on Port: {0}", port);
        return &packetNotifier;
    }
    LOG_ERROR(kLogger, "Couldn't bind socket {0}", port);
    // The application shows it as a critical box; headless callers have the log line.
    Log::reportNotice(Log::NoticeKind::Critical, QObject::tr("Network Error"), QObject::tr("Couldn't bind socket %1").arg(port));
    return &packetNotifier;
}

QHostAddress SocketController::ChooseSourceAddress(
    const QList<QNetworkAddressEntry>& addresses, const QHostAddress& destination)
{
    // Broadcast and multicast destinations lie in no subnet and take the
    // fallback. The fallback keeps to the destination's protocol: the
    // platform lists an interface's IPv6 link-local address last, and an
    // IPv4 datagram cannot leave from it.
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
            writeThroughInterface(entry.socket, datagram);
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
    // A batch per readyRead, then back to the event loop: under a flood
    // (a gigabit link carries about 210,000 ArtDmx a second) the socket is
    // never empty, and reading until it is would starve every timer and
    // window of the GUI thread. The socket signals again for what is left;
    // what the kernel's buffer cannot hold meanwhile it drops.
    for (int batch = 0; batch < kDatagramsPerRead && socket->hasPendingDatagrams(); ++batch) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break; // the read failed; readyRead comes again for what is left
        // Index 0 (not reported) is on no listed interface.
        if (!InterfaceController::InterfaceEnabled(datagram.interfaceIndex()))
            continue;
        // Our own broadcasts and multicasts come back to us; no receiver has
        // a use for them.
        if (InterfaceController::IsLocalAddr(datagram.senderAddress()))
            continue;
        emit packetNotifier.ReceivedPacket(datagram);
    }
}

} // namespace Ostrel::Network
