/*
 * Builds a private network for a test: the process moves into its own network namespace, a second,
 * named one plays the peer, and veth pairs join the two. The constructor does this in order and
 * ends by adding the first link. Links, addresses and routes are set up by running the ip tool,
 * whereas peer sockets are made on a helper thread that enters the peer namespace and are then
 * used from the test's own thread. Captures are written by dumpcap and read back through tshark.
 * Teardown stops the capture and the peer processes before it deletes links and namespace.
 */
#include "NetworkNamespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Ostrel::Test {

namespace {

    // Links are numbered per process: the number names both ends and picks
    // the /24, so two beds of one test never share a subnet.
    int s_nextLink = 0;
    // Keeps the beds of one process apart: in process 4321 the first namespace is ostrel-4321-0
    // and the next ostrel-4321-1.
    int s_nextNamespace = 0;

    QString systemError(const char* what)
    {
        return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    }

    // Runs work on a helper thread that has entered the named namespace.
    bool runInNamespace(const QString& ns, const std::function<void()>& work, QString* error)
    {
        bool entered = false;
        // setns moves only the calling thread, so a short-lived thread enters the namespace and
        // the caller stays where it is.
        std::thread helper([&] {
            const QByteArray path = QStringLiteral("/run/netns/%1").arg(ns).toLocal8Bit();
            const int nsFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (nsFd < 0) {
                *error = systemError("open namespace");
                return;
            }
            const int rc = ::setns(nsFd, CLONE_NEWNET);
            ::close(nsFd);
            if (rc != 0) {
                *error = systemError("setns");
                return;
            }
            entered = true;
            work();
        });
        // Waiting here lets work write to the caller's local variables by reference.
        helper.join();
        // Says only that the namespace was entered; whether work succeeded must be checked through
        // what it wrote.
        return entered;
    }

    // Waits a little while letting the code under test run.
    void pumpEvents(int ms)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    }

    QHostAddress toHostAddress(const in_addr& address)
    {
        return QHostAddress(ntohl(address.s_addr));
    }

    sockaddr_in toSockaddr(const QHostAddress& address, quint16 port)
    {
        sockaddr_in out {};
        out.sin_family = AF_INET;
        out.sin_port = htons(port);
        // An address without an IPv4 form converts to 0, which is 0.0.0.0.
        out.sin_addr.s_addr = htonl(address.toIPv4Address());
        return out;
    }

} // namespace

// ---------------------------------------------------------------- PeerSocket

void PeerSocket::adopt(int fd)
{
    // Asks the kernel for the bound port, so a socket opened with port 0 reports the port it was
    // really given. From here on the PeerSocket owns fd and closes it in its destructor.
    sockaddr_in bound {};
    socklen_t length = sizeof(bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_fd = fd;
    m_port = ntohs(bound.sin_port);
}

PeerSocket::~PeerSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PeerSocket::send(const QByteArray& data, const QHostAddress& to, quint16 port, int interfaceIndex)
{
    sockaddr_in target = toSockaddr(to, port);
    iovec iov { const_cast<char*>(data.constData()), static_cast<size_t>(data.size()) };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] {};
    msghdr message {};
    message.msg_name = &target;
    message.msg_namelen = sizeof(target);
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    // An IP_PKTINFO control message makes the datagram leave through the given interface. Without
    // it the routing table decides, which matters for multicast when several links exist.
    if (interfaceIndex > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        info.ipi_ifindex = interfaceIndex;
        std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    }
    // A datagram is sent whole or not at all, so any other result, including -1, is a failure.
    if (::sendmsg(m_fd, &message, 0) != data.size()) {
        m_error = systemError("sendmsg");
        return false;
    }
    return true;
}

static bool changeMembership(int fd, int option, const QHostAddress& group, int interfaceIndex, QString* error)
{
    // The kernel keeps a membership per group and interface, so leave with the index used to join.
    // Index 0 lets the kernel choose the interface.
    ip_mreqn request {};
    request.imr_multiaddr.s_addr = htonl(group.toIPv4Address());
    request.imr_ifindex = interfaceIndex;
    if (::setsockopt(fd, IPPROTO_IP, option, &request, sizeof(request)) != 0) {
        *error = systemError("multicast membership");
        return false;
    }
    return true;
}

bool PeerSocket::joinMulticastGroup(const QHostAddress& group, int interfaceIndex)
{
    return changeMembership(m_fd, IP_ADD_MEMBERSHIP, group, interfaceIndex, &m_error);
}

bool PeerSocket::leaveMulticastGroup(const QHostAddress& group, int interfaceIndex)
{
    return changeMembership(m_fd, IP_DROP_MEMBERSHIP, group, interfaceIndex, &m_error);
}

std::optional<PeerSocket::Datagram> PeerSocket::receive(int timeoutMs)
{
    // The code under test may live on this same thread, so the socket is polled without blocking
    // and events are processed between the polls. A timeout of 0 still checks the socket once.
    // Running out of time returns nullopt and leaves m_error as it was; only a failed recvmsg sets
    // it.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd waiting { m_fd, POLLIN, 0 };
        if (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN))
            break;
        if (clock.elapsed() >= timeoutMs)
            return std::nullopt;
        pumpEvents(5);
        // processEvents returns early when nothing is pending; the sleep keeps this loop from
        // spinning.
        QThread::usleep(2000);
    }

    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
    QByteArray buffer(65536, Qt::Uninitialized);
    sockaddr_in from {};
    iovec iov { buffer.data(), static_cast<size_t>(buffer.size()) };
    alignas(cmsghdr) char control[256];
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t size = ::recvmsg(m_fd, &message, 0);
    if (size < 0) {
        m_error = systemError("recvmsg");
        return std::nullopt;
    }
    Datagram datagram;
    datagram.data = buffer.left(static_cast<int>(size));
    datagram.sender = toHostAddress(from.sin_addr);
    datagram.senderPort = ntohs(from.sin_port);
    // makeUdpSocket turned IP_PKTINFO on, so the kernel reports the arrival interface and the
    // destination in the IP header. The latter tells a broadcast or multicast datagram from a
    // unicast one.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info {};
            std::memcpy(&info, CMSG_DATA(header), sizeof(info));
            datagram.interfaceIndex = info.ipi_ifindex;
            datagram.destination = toHostAddress(info.ipi_addr);
        }
    }
    return datagram;
}

QVector<PeerSocket::Datagram> PeerSocket::collect(int windowMs)
{
    QVector<Datagram> all;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Each wait gets only what remains of the window: with 200 ms in all and a datagram after
        // 50, the next receive may wait 150. Steady traffic therefore cannot stretch the window.
        const int left = windowMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            break;
        if (auto datagram = receive(left))
            all.append(*datagram);
    }
    return all;
}

// ---------------------------------------------------------- NetworkNamespace

bool NetworkNamespace::isolateProcess(QString* error)
{
    // The outcome is kept for the whole process. A second unshare would move the caller into
    // another empty namespace, away from the links of earlier beds, and a failure is reported
    // again rather than retried.
    static bool isolated = false;
    static QString failure;
    if (!isolated && failure.isEmpty()) {
        // unshare moves only the calling thread. Threads and child processes it starts later
        // inherit the new namespace, but threads already running stay in the old one, so the first
        // bed must be made before them.
        if (::unshare(CLONE_NEWNET) != 0) {
            failure = systemError("unshare(CLONE_NEWNET), the network tests need root");
        } else if (runLocal({ "ip", "link", "set", "lo", "up" }) != 0) {
            failure = QStringLiteral("cannot bring loopback up in the private namespace");
        } else {
            isolated = true;
        }
    }
    if (error)
        *error = failure;
    return isolated;
}

// Returns the command's exit code, or -1 if it is empty, does not start, crashes or overruns
// timeoutMs. It blocks without running the event loop. Output is filled even when the exit code is
// not 0, but stays untouched if the command never finished.
int NetworkNamespace::runLocal(const QStringList& command, QByteArray* output, int timeoutMs)
{
    if (command.isEmpty())
        return -1;
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (process.exitCode() != 0) {
        qWarning("NetworkNamespace: %s: %s", qPrintable(command.join(QLatin1Char(' '))),
            process.readAllStandardError().trimmed().constData());
    }
    return process.exitCode();
}

int NetworkNamespace::runInPeer(const QStringList& command, QByteArray* output, int timeoutMs) const
{
    return runLocal(QStringList { "ip", "netns", "exec", m_peerNs } + command, output, timeoutMs);
}

void NetworkNamespace::removeStaleNamespaces()
{
    // The captured number is the process that made the namespace: 4321 in ostrel-4321-0.
    static const QRegularExpression ours(QStringLiteral("^ostrel-(\\d+)-\\d+$"));
    const auto names = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        const auto match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t owner = match.captured(1).toInt();
        // Signal 0 only tests whether the process exists. ESRCH alone proves that it is gone;
        // another error, such as EPERM, means it is still there under another user. Namespaces of
        // this process are skipped because another bed may be using them.
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        runLocal({ "ip", "netns", "del", name });
    }
}

bool NetworkNamespace::fail(const QString& what)
{
    // Keeps the first message, since later failures often follow from the first.
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

NetworkNamespace::NetworkNamespace()
{
    QString error;
    if (!isolateProcess(&error)) {
        fail(error);
        return;
    }
    removeStaleNamespaces();
    m_peerNs = QStringLiteral("ostrel-%1-%2").arg(::getpid()).arg(s_nextNamespace++);
    if (runLocal({ "ip", "netns", "add", m_peerNs }) != 0) {
        fail(QStringLiteral("cannot create namespace %1").arg(m_peerNs));
        return;
    }
    // Set as soon as the namespace exists, so that teardown deletes it even if a later step fails.
    // Other methods read it as the sign that there is a peer to work with.
    m_nsCreated = true;
    if (runLocal({ "ip", "-n", m_peerNs, "link", "set", "lo", "up" }) != 0) {
        fail(QStringLiteral("cannot bring loopback up in %1").arg(m_peerNs));
        return;
    }
    addLink();
}

NetworkNamespace::~NetworkNamespace()
{
    removeEverything();
}

void NetworkNamespace::removeEverything()
{
    if (m_capture)
        stopCapture(0);
    // A copy, because stopPeerProcess takes each process out of m_peerProcesses during the loop.
    const auto processes = m_peerProcesses;
    for (QProcess* process : processes)
        stopPeerProcess(process);
    // A peer socket still open keeps the peer namespace alive after it is
    // deleted; removing the test-side ends makes the links vanish at once.
    for (VethLink& link : m_links) {
        if (!link.deleted)
            runLocal({ "ip", "link", "del", link.localName });
        // This mark, like clearing m_nsCreated below, makes a second teardown do nothing.
        link.deleted = true;
    }
    if (m_nsCreated)
        runLocal({ "ip", "netns", "del", m_peerNs });
    m_nsCreated = false;
}

int NetworkNamespace::addLink()
{
    if (!m_nsCreated)
        return -1;
    // The number becomes the third part of the address and must fit in one byte. Numbers are not
    // given back when links are deleted, so the limit counts every link made by the process.
    if (s_nextLink > 250) {
        fail(QStringLiteral("too many links in one test process"));
        return -1;
    }
    VethLink link;
    link.number = s_nextLink++;
    const QString k = QString::number(link.number);
    link.localName = QStringLiteral("ost") + k;
    link.peerName = QStringLiteral("peer") + k;
    link.localAddress = QHostAddress(QStringLiteral("10.77.%1.1").arg(k));
    link.peerAddress = QHostAddress(QStringLiteral("10.77.%1.2").arg(k));
    link.broadcast = QHostAddress(QStringLiteral("10.77.%1.255").arg(k));
    // The multicast routes of several links share one destination, so each needs its own metric.
    // The lowest wins: with links 0 and 1 up, multicast sent without a chosen interface leaves by
    // link 0.
    const QString metric = QString::number(100 + link.number);

    // The order matters: an address needs its device, and a route through a device needs it to be
    // up. The peer end is created directly inside the peer namespace, and "brd +" derives the
    // broadcast address from the prefix.
    const QVector<QStringList> steps {
        { "ip", "link", "add", link.localName, "type", "veth", "peer", "name", link.peerName, "netns", m_peerNs },
        { "ip", "addr", "add", link.localAddress.toString() + "/24", "brd", "+", "dev", link.localName },
        { "ip", "-n", m_peerNs, "addr", "add", link.peerAddress.toString() + "/24", "brd", "+", "dev", link.peerName },
        { "ip", "link", "set", link.localName, "up" },
        { "ip", "-n", m_peerNs, "link", "set", link.peerName, "up" },
        // Without a default route, multicast needs a route of its own.
        { "ip", "route", "add", "224.0.0.0/4", "dev", link.localName, "metric", metric },
        { "ip", "-n", m_peerNs, "route", "add", "224.0.0.0/4", "dev", link.peerName, "metric", metric },
    };
    for (const QStringList& step : steps) {
        if (runLocal(step) != 0) {
            m_links.append(link); // so the destructor removes what was made
            fail(QStringLiteral("failed: %1").arg(step.join(QLatin1Char(' '))));
            return -1;
        }
    }
    link.localIndex = static_cast<int>(::if_nametoindex(link.localName.toLocal8Bit().constData()));
    QString error;
    // Interface indexes belong to a namespace, so the peer's end has to be looked up from inside
    // its own.
    runInNamespace(m_peerNs, [&] {
        link.peerIndex = static_cast<int>(::if_nametoindex(link.peerName.toLocal8Bit().constData()));
    }, &error);
    m_links.append(link);
    if (link.localIndex <= 0 || link.peerIndex <= 0) {
        fail(QStringLiteral("no interface index for %1: %2").arg(link.localName, error));
        return -1;
    }

    // The veth reports carrier a moment after both ends are up.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QByteArray state;
        runLocal({ "ip", "-o", "link", "show", "dev", link.localName }, &state);
        if (state.contains("LOWER_UP"))
            break;
        if (clock.elapsed() > 3000) {
            fail(QStringLiteral("%1 has no carrier").arg(link.localName));
            return -1;
        }
        QThread::msleep(20);
    }
    // The position in m_links, not link.number: the first link of a second bed has index 0 even
    // though its number is higher.
    return m_links.size() - 1;
}

bool NetworkNamespace::setLinkUp(int i, bool up)
{
    if (i < 0 || i >= m_links.size() || m_links[i].deleted)
        return false;
    // Only the test's end is switched; taking it down also costs the peer's end its carrier, like
    // a pulled cable.
    return runLocal({ "ip", "link", "set", m_links[i].localName, up ? "up" : "down" }) == 0;
}

bool NetworkNamespace::deleteLink(int i)
{
    if (i < 0 || i >= m_links.size() || m_links[i].deleted)
        return false;
    // The entry stays in the list so that the indexes of other links do not shift. Deleting one
    // end of a veth pair removes the other end too.
    m_links[i].deleted = true;
    return runLocal({ "ip", "link", "del", m_links[i].localName }) == 0;
}

bool NetworkNamespace::addAddress(int i, Side side, const QString& cidr)
{
    if (i < 0 || i >= m_links.size() || m_links[i].deleted)
        return false;
    if (side == Side::Local)
        return runLocal({ "ip", "addr", "add", cidr, "brd", "+", "dev", m_links[i].localName }) == 0;
    return runLocal({ "ip", "-n", m_peerNs, "addr", "add", cidr, "brd", "+", "dev", m_links[i].peerName }) == 0;
}

QProcess* NetworkNamespace::startInPeer(const QStringList& command)
{
    if (!m_nsCreated || command.isEmpty())
        return nullptr;
    // The bed owns the process: end it with stopPeerProcess or leave it to teardown, but do not
    // delete it.
    auto* process = new QProcess;
    // "ip netns exec" replaces itself with the command: the process is the peer.
    process->start(QStringLiteral("ip"), QStringList { "netns", "exec", m_peerNs } + command);
    // Shows only that ip itself started; a command that ip cannot run ends the process shortly
    // afterwards.
    if (!process->waitForStarted(5000)) {
        delete process;
        return nullptr;
    }
    m_peerProcesses.append(process);
    return process;
}

void NetworkNamespace::stopPeerProcess(QProcess* process)
{
    // Null and processes no longer listed are ignored, so stopping one twice does not delete it
    // twice.
    if (!process || !m_peerProcesses.removeOne(process))
        return;
    // waitForFinished returns false for a process that has already ended, which would look like
    // one ignoring SIGTERM.
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    delete process;
}

namespace {
    // A plain UDP socket: broadcast allowed, receiving link and destination
    // reported with each datagram, address shared with the code under test.
    int makeUdpSocket(const QHostAddress& bindAddress, quint16 port, QString* error)
    {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = systemError("socket");
            return -1;
        }
        // Set before bind, because SO_REUSEADDR must be in place when the kernel checks whether
        // the port is taken.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
        const sockaddr_in local = toSockaddr(bindAddress, port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
            *error = systemError("bind");
            ::close(fd);
            return -1;
        }
        return fd;
    }
} // namespace

std::unique_ptr<PeerSocket> NetworkNamespace::openPeerSocket(quint16 port, const QHostAddress& bindAddress)
{
    // The result is never null; on failure it is a PeerSocket without a descriptor whose m_error
    // holds the reason.
    std::unique_ptr<PeerSocket> peer(new PeerSocket);
    if (!m_nsCreated) {
        peer->m_error = QStringLiteral("no peer namespace");
        return peer;
    }
    QString error;
    int fd = -1;
    // A socket stays in the namespace it was created in, while its descriptor belongs to the whole
    // process. The caller's thread can thus use it after the helper has ended, and its traffic
    // still starts at the peer.
    const bool entered = runInNamespace(m_peerNs, [&] { fd = makeUdpSocket(bindAddress, port, &error); }, &error);
    if (!entered || fd < 0) {
        peer->m_error = error;
        return peer;
    }
    peer->adopt(fd);
    return peer;
}

// Needs no peer namespace: the socket belongs to the namespace of the calling thread.
std::unique_ptr<PeerSocket> NetworkNamespace::openLocalSocket(quint16 port, const QHostAddress& bindAddress)
{
    std::unique_ptr<PeerSocket> local(new PeerSocket);
    QString error;
    const int fd = makeUdpSocket(bindAddress, port, &error);
    if (fd < 0) {
        local->m_error = error;
        return local;
    }
    local->adopt(fd);
    return local;
}

// One path per bed, so a new capture replaces the last; read its fields before starting another.
QString NetworkNamespace::capturePath() const
{
    return m_captureDir.filePath(QStringLiteral("capture.pcapng"));
}

bool NetworkNamespace::startCapture(const QStringList& interfaces, const QString& captureFilter, Side side)
{
    // One capture runs at a time. The interface names must exist on the chosen side, such as ost0
    // for Local and peer0 for Peer.
    if (m_capture || !m_captureDir.isValid() || interfaces.isEmpty())
        return false;
    QFile::remove(capturePath());
    QStringList command;
    if (side == Side::Peer)
        command << "ip" << "netns" << "exec" << m_peerNs;
    // dumpcap, tshark's capture engine, run directly: stopping tshark does
    // not wait for its dumpcap to finish writing the file.
    command << "dumpcap";
    // Given before the first "-i", the filter holds for every interface;
    // after one it would hold for that interface only.
    if (!captureFilter.isEmpty())
        command << "-f" << captureFilter;
    for (const QString& name : interfaces)
        command << "-i" << name;
    command << "-w" << capturePath() << "-q";

    m_capture = new QProcess;
    m_capture->start(command.first(), command.mid(1));
    if (!m_capture->waitForStarted(5000)) {
        delete m_capture;
        m_capture = nullptr;
        return false;
    }
    // Packets sent before tshark says it is capturing would be missed.
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("Capturing on")) {
        if (clock.elapsed() > 15000 || m_capture->state() == QProcess::NotRunning) {
            qWarning("NetworkNamespace: dumpcap did not start: %s", said.constData());
            stopCapture(0);
            return false;
        }
        m_capture->waitForReadyRead(100);
        // Collected across reads, as the awaited words may arrive in pieces.
        said += m_capture->readAllStandardError();
    }
    return true;
}

bool NetworkNamespace::stopCapture(int settleMs)
{
    if (!m_capture)
        return false;
    QElapsedTimer clock;
    clock.start();
    // Events keep running while the capture settles, so the code under test can still send and its
    // last packets reach the file.
    while (clock.elapsed() < settleMs)
        pumpEvents(10);
    m_capture->terminate(); // dumpcap ends the file cleanly on SIGTERM
    bool clean = m_capture->waitForFinished(5000);
    if (!clean) {
        m_capture->kill();
        m_capture->waitForFinished(2000);
    }
    delete m_capture;
    m_capture = nullptr;
    // False also when dumpcap had to be killed, in which case the file may be incomplete.
    return clean;
}

// Gives one row per packet and one cell per field, in the order asked. Call it after stopCapture,
// when the file is complete. displayFilter uses Wireshark's display syntax, not the capture syntax
// of startCapture. An empty result means that no packet matched or that tshark failed.
QVector<QStringList> NetworkNamespace::captureFields(const QStringList& fields, const QString& displayFilter) const
{
    // A field that occurs several times in a packet fills one cell, joined by commas: 1 and 2
    // become "1,2".
    QStringList command { "tshark", "-r", capturePath(), "-T", "fields", "-E", "separator=/t", "-E", "occurrence=a",
        "-E", "aggregator=," };
    for (const QString& field : fields)
        command << "-e" << field;
    if (!displayFilter.isEmpty())
        command << "-Y" << displayFilter;
    QByteArray output;
    QVector<QStringList> rows;
    if (runLocal(command, &output, 30000) != 0)
        return rows;
    auto lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // The output ends with a newline, which leaves one empty string after the split. Only that one
    // is dropped, since an empty line elsewhere is a packet without the single field asked for.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Empty parts are kept so that a field missing from a packet still takes its column.
    for (const QString& line : qAsConst(lines))
        rows.append(line.split(QLatin1Char('\t'), Qt::KeepEmptyParts));
    return rows;
}

} // namespace Ostrel::Test
