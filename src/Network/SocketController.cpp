#include "Network/SocketController.h"

#include "Log/Log.h"
#include "Log/Notice.h"
#include "Network/InterfaceController.h"
#include "Network/ReceiveFilter.h"

#include <QHash>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <cstring>
#include <memory>
#include <numeric>
#include <netinet/in.h>
#include <sys/socket.h>

#ifdef __linux__
#include "Network/DatagramReader.h"
#endif

namespace Ostrel::Network {

namespace {
    const char* const kLogger = "NETWORK";
    // Datagrams read per readyRead (see ReceiveDatagram).
    constexpr int kDatagramsPerRead = 64;

    // A full frame of a large show (512 universes of ArtDmx, or of sACN)
    // arrives as one burst, while the GUI thread may be busy painting for
    // several milliseconds. The kernel charges each queued datagram its
    // buffer's true size, up to about 2.3 KiB for a 530-byte ArtDmx on common
    // network drivers; the default buffer (208 KiB) holds barely a third of
    // such a frame.
    constexpr int kFrameUniverses = 512;
    constexpr int kChargePerDatagram = 2304;
    constexpr int kWantedReceiveBuffer = kFrameUniverses * kChargePerDatagram;

    // Asks for the buffer (SO_RCVBUFFORCE where the process may exceed the
    // system's cap, else SO_RCVBUF, which the kernel caps at
    // net.core.rmem_max) and logs what the kernel granted.
    void enlargeReceiveBuffer(const QUdpSocket* socket, quint16 port)
    {
        const int fd = static_cast<int>(socket->socketDescriptor());
        int wanted = kWantedReceiveBuffer;
#ifdef SO_RCVBUFFORCE
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted)) != 0)
#endif
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
        int granted = 0;
        socklen_t length = sizeof(granted);
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
            return;
        // Linux reports twice what it grants (the other half is its own
        // bookkeeping); other systems report what they grant.
        if (granted >= wanted) {
            LOG_INFO(kLogger, "Receive buffer of port {0}: {1} bytes", port, granted);
            return;
        }
        LOG_WARN(kLogger,
            "Receive buffer of port {0}: {1} bytes, less than the {2} a frame of {3} universes needs; "
            "the system caps it (net.core.rmem_max)",
            port, granted, wanted, kFrameUniverses);
    }

    // Which datagrams go on; shared by every socket, brought up to date once
    // per batch.
    ReceiveFilter& receiveFilter()
    {
        static ReceiveFilter* filter = new ReceiveFilter;
        return *filter;
    }

#ifdef __linux__
    // The batched read of one bound socket, through a socket notifier on a
    // duplicate of its descriptor. QUdpSocket's own read notifier fires at
    // most twice: nobody reads through QUdpSocket, so it switches itself
    // off at its second notification.
    struct BatchedSocket {
        explicit BatchedSocket(QUdpSocket* udp, quint16 localPort)
            : reader(static_cast<int>(udp->socketDescriptor()))
            , port(localPort)
        {
        }
        DatagramReader reader;
        quint16 port;
        std::unique_ptr<QSocketNotifier> notifier;
        // Set while the batch is handed on: a receiver that runs an event
        // loop of its own (a modal box) must not read the next batch into
        // the buffers still being handed on.
        bool busy = false;
        bool paused = false;
        // Most datagrams of a show come from a few senders to one address:
        // the last ones are reused rather than built again for each datagram.
        quint32 lastSender = 0;
        QHostAddress lastSenderAddress;
        quint32 lastDestination = 0;
        QHostAddress lastDestinationAddress;

        const QHostAddress& senderAddress(quint32 ipv4)
        {
            if (ipv4 != lastSender || lastSenderAddress.isNull()) {
                lastSender = ipv4;
                lastSenderAddress = QHostAddress(ipv4);
            }
            return lastSenderAddress;
        }
        QHostAddress destinationAddress(quint32 ipv4)
        {
            if (ipv4 == 0)
                return QHostAddress(); // the kernel did not say
            if (ipv4 != lastDestination || lastDestinationAddress.isNull()) {
                lastDestination = ipv4;
                lastDestinationAddress = QHostAddress(ipv4);
            }
            return lastDestinationAddress;
        }
    };

    QHash<const QUdpSocket*, BatchedSocket*>& batchedSockets()
    {
        static auto* sockets = new QHash<const QUdpSocket*, BatchedSocket*>;
        return *sockets;
    }

    void readBatch(BatchedSocket& socket, PacketNotifier& notifier)
    {
        if (socket.busy) {
            // Resumed when the outer batch is done (the socket is level
            // triggered: what is pending is signalled again).
            socket.notifier->setEnabled(false);
            socket.paused = true;
            return;
        }
        socket.busy = true;
        const int count = socket.reader.read();
        ReceiveFilter& filter = receiveFilter();
        if (count > 0)
            filter.refresh();
        for (int i = 0; i < count; ++i) {
            const DatagramReader::Datagram& read = socket.reader.at(i);
            // Index 0 (not reported) is on no listed interface.
            if (!filter.interfaceEnabled(read.interfaceIndex))
                continue;
            // Our own broadcasts and multicasts come back to us; no receiver
            // has a use for them.
            if (filter.isLocalAddress(read.sender))
                continue;
            filter.noteSender(read.sender, read.interfaceIndex);
            QNetworkDatagram datagram(
                QByteArray(read.data, read.size), socket.destinationAddress(read.destination), socket.port);
            datagram.setSender(socket.senderAddress(read.sender), read.senderPort);
            datagram.setInterfaceIndex(static_cast<uint>(read.interfaceIndex));
            if (read.hopLimit >= 0)
                datagram.setHopLimit(read.hopLimit);
            emit notifier.ReceivedPacket(std::move(datagram));
        }
        socket.busy = false;
        if (socket.paused) {
            socket.paused = false;
            socket.notifier->setEnabled(true);
        }
    }

    // False when the descriptor could not be duplicated: the socket is then
    // read through QUdpSocket.
    bool startBatchedReading(QUdpSocket* udp, quint16 port, PacketNotifier& packetNotifier)
    {
        auto batched = std::make_unique<BatchedSocket>(udp, port);
        if (batched->reader.descriptor() < 0)
            return false;
        BatchedSocket* socket = batched.release(); // lives as long as the socket
        // QUdpSocket watches its descriptor too, from a notifier below it,
        // until it has signalled twice without being read. Switched off now,
        // it leaves the event loop's poll one descriptor shorter for every
        // socket (nothing here reads through QUdpSocket, which is what would
        // switch it on again).
        const auto own = udp->findChildren<QSocketNotifier*>();
        for (QSocketNotifier* notifier : own) {
            if (notifier->type() == QSocketNotifier::Read)
                notifier->setEnabled(false);
        }
        socket->notifier = std::make_unique<QSocketNotifier>(socket->reader.descriptor(), QSocketNotifier::Read);
        QObject::connect(socket->notifier.get(), &QSocketNotifier::activated, &packetNotifier,
            [socket, &packetNotifier] { readBatch(*socket, packetNotifier); });
        batchedSockets().insert(udp, socket);
        return true;
    }
#endif

    // Whether `destination` is one host inside the subnet of one of these
    // address entries: not a multicast, not the limited broadcast, and not
    // the subnet's directed broadcast, which reaches every host of it.
    bool holdsHost(const QList<QNetworkAddressEntry>& addresses, const QHostAddress& destination)
    {
        if (destination.protocol() != QAbstractSocket::IPv4Protocol || destination.isMulticast())
            return false;
        const quint32 host = destination.toIPv4Address();
        for (const QNetworkAddressEntry& entry : addresses) {
            const int prefix = entry.prefixLength();
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix < 1 || prefix > 32)
                continue;
            const quint32 mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
            if ((host & mask) != (entry.ip().toIPv4Address() & mask))
                continue;
            // /31 and /32 links have no broadcast address of their own.
            if (prefix < 31 && (host | mask) == 0xFFFFFFFFu)
                continue;
            return true;
        }
        return false;
    }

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
        enlargeReceiveBuffer(socket, port);
#ifdef __linux__
        if (!startBatchedReading(socket, port, packetNotifier))
#endif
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

QVector<int> SocketController::ChooseLinks(
    const QVector<SendLink>& links, const QHostAddress& destination, int lastHeardIndex)
{
    QVector<int> inSubnet;
    for (int i = 0; i < links.size(); ++i) {
        if (holdsHost(links[i].addresses, destination))
            inSubnet.append(i);
    }
    if (inSubnet.isEmpty()) {
        QVector<int> every(links.size());
        std::iota(every.begin(), every.end(), 0);
        return every;
    }
    if (lastHeardIndex > 0) {
        for (int i : qAsConst(inSubnet)) {
            if (links[i].index == lastHeardIndex)
                return { i };
        }
    }
    return { inSubnet.first() };
}

void SocketController::SendDatagram(QNetworkDatagram& datagram)
{
    const int port = datagram.destinationPort();
    for (const SocketEntry& entry : sockets) {
        if (entry.port != port)
            continue;
        QVector<SendLink> links;
        for (const NetworkInterfaceEntry& iface : qAsConst(InterfaceController::interfaces)) {
            if (iface.enabled)
                links.append(SendLink { iface.networkInterface.index(), iface.networkInterface.addressEntries() });
        }
        const QHostAddress destination = datagram.destinationAddress();
        const int lastHeard = destination.protocol() == QAbstractSocket::IPv4Protocol
            ? receiveFilter().lastHeardOn(destination.toIPv4Address())
            : 0;
        for (int i : ChooseLinks(links, destination, lastHeard)) {
            datagram.setInterfaceIndex(static_cast<uint>(links[i].index));
            datagram.setSender(ChooseSourceAddress(links[i].addresses, destination), static_cast<quint16>(port));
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
#ifdef __linux__
    if (BatchedSocket* batched = batchedSockets().value(socket)) {
        readBatch(*batched, packetNotifier);
        return;
    }
#endif
    // A batch per readyRead, then back to the event loop: under a flood
    // (a gigabit link carries about 210,000 ArtDmx a second) the socket is
    // never empty, and reading until it is would starve every timer and
    // window of the GUI thread. The socket signals again for what is left;
    // what the kernel's buffer cannot hold meanwhile it drops.
    ReceiveFilter& filter = receiveFilter();
    filter.refresh();
    for (int batch = 0; batch < kDatagramsPerRead && socket->hasPendingDatagrams(); ++batch) {
        QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break; // the read failed; readyRead comes again for what is left
        // Index 0 (not reported) is on no listed interface.
        if (!filter.interfaceEnabled(static_cast<int>(datagram.interfaceIndex())))
            continue;
        // Our own broadcasts and multicasts come back to us; no receiver has
        // a use for them.
        const QHostAddress sender = datagram.senderAddress();
        if (sender.protocol() == QAbstractSocket::IPv4Protocol) {
            if (filter.isLocalAddress(sender.toIPv4Address()))
                continue;
            filter.noteSender(sender.toIPv4Address(), static_cast<int>(datagram.interfaceIndex()));
        }
        emit packetNotifier.ReceivedPacket(std::move(datagram));
    }
}

} // namespace Ostrel::Network
