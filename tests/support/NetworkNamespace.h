#pragma once
// A network test bed: the test process in a private network namespace of its
// own, a peer namespace joined to it by veth links with private addresses,
// commands, long-running processes and UDP sockets inside the peer, and
// tshark captures. Everything is removed when the bed goes away, also when a
// check fails half-way.
//
// How a test uses it:
//
//   Ostrel::Test::NetworkNamespace bed;             // before any socket is opened
//   QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
//   const auto& link = bed.link(0);                 // ost0 10.77.0.1/24 <-> peer0 10.77.0.2/24
//   Ostrel::Network::InterfaceController::Init();   // now sees only the bed's links
//   auto peer = bed.openPeerSocket(6454);           // a plain UDP socket living in the peer
//   peer->send(bytes, link.broadcast, 6454);        // reaches the test's sockets via ost0
//   auto reply = peer->receive(2000);               // keeps the test's event loop running
//
// Isolation: the first bed of a process moves the calling thread (the test's
// GUI thread, where Qt opens its sockets) into a fresh network namespace that
// holds only loopback, so tests that CTest runs side by side never see each
// other's links in their interface lists. Sockets opened before that stay
// where they were: create the bed before any engine or socket. Needs root
// (scripts/test runs the suite as root inside scripts/netns-isolated).
//
// Peer sockets are made on a short-lived helper thread that enters the peer
// namespace with setns(2); a socket stays in the namespace it was created in,
// so the test then uses it from its own thread with plain system calls.
//
// Names: own-side links are "ost<k>", their peer ends "peer<k>", subnets
// 10.77.<k>.0/24 with <k> counted per process; the peer namespace is
// "ostrel-<pid>-<n>". Namespaces left by a crashed test are removed by the
// next bed once their process is gone.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <optional>

class QProcess;

namespace Ostrel::Test {

// One veth pair between the test's namespace and the peer namespace.
struct VethLink {
    int number = -1;          // <k> in the names and the subnet
    QString localName;        // "ost<k>", in the test's namespace
    QString peerName;         // "peer<k>", in the peer namespace
    QHostAddress localAddress; // 10.77.<k>.1
    QHostAddress peerAddress;  // 10.77.<k>.2
    QHostAddress broadcast;    // 10.77.<k>.255
    int prefixLength = 24;
    int localIndex = 0;       // interface index in the test's namespace
    int peerIndex = 0;        // interface index in the peer namespace
    bool deleted = false;
};

// A UDP socket inside the peer namespace (see the header comment), or a
// plain one in the test's own namespace (openLocalSocket). Blocking
// calls wait in small steps and keep the test's Qt event loop running, so the
// code under test can answer while the peer waits.
class PeerSocket {
public:
    struct Datagram {
        QByteArray data;
        QHostAddress sender;
        quint16 senderPort = 0;
        QHostAddress destination; // as addressed: unicast, broadcast or group
        int interfaceIndex = 0;   // peer-side link it came in on
    };

    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    int descriptor() const { return m_fd; }
    quint16 port() const { return m_port; }

    // One datagram; with interfaceIndex > 0 (a peer-side index) it leaves
    // through that link, which broadcasts and multicasts need when the peer
    // has several links.
    bool send(const QByteArray& data, const QHostAddress& to, quint16 port, int interfaceIndex = 0);
    // Joins or leaves a group on one peer-side link.
    bool joinMulticastGroup(const QHostAddress& group, int interfaceIndex);
    bool leaveMulticastGroup(const QHostAddress& group, int interfaceIndex);
    // The next datagram, or nothing after timeoutMs.
    std::optional<Datagram> receive(int timeoutMs = 2000);
    // Everything that arrives within windowMs.
    QVector<Datagram> collect(int windowMs);

private:
    friend class NetworkNamespace;
    PeerSocket() = default;
    void adopt(int fd);

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
};

class NetworkNamespace {
public:
    enum class Side { Local, Peer };

    // Creates the peer namespace and the first link.
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QString peerNamespace() const { return m_peerNs; }

    int linkCount() const { return m_links.size(); }
    const VethLink& link(int i) const { return m_links.at(i); }

    // Another veth pair in its own /24 into the same peer namespace; returns
    // its position for link(), or -1.
    int addLink();
    // Brings the test-side end down or up (the veth's carrier follows).
    bool setLinkUp(int i, bool up);
    // Removes the pair.
    bool deleteLink(int i);
    // Another address ("10.77.40.1/24") on one end of a link.
    bool addAddress(int i, Side side, const QString& cidr);

    // Moves the calling thread into a private namespace holding only
    // loopback, once per process; the constructor calls it.
    static bool isolateProcess(QString* error = nullptr);

    // Short commands, waited for; the exit code, or -1 when it could not run.
    static int runLocal(const QStringList& command, QByteArray* output = nullptr, int timeoutMs = 10000);
    int runInPeer(const QStringList& command, QByteArray* output = nullptr, int timeoutMs = 10000) const;

    // A long-running process inside the peer (e.g. olad), owned by the bed
    // and stopped by stopPeerProcess or the destructor.
    QProcess* startInPeer(const QStringList& command);
    void stopPeerProcess(QProcess* process);

    // A UDP socket in the peer bound to bindAddress:port (port 0 picks one).
    std::unique_ptr<PeerSocket> openPeerSocket(
        quint16 port, const QHostAddress& bindAddress = QHostAddress(QHostAddress::AnyIPv4));

    // The same kind of socket in the test's own namespace, for datagrams the
    // code under test must see as sent by this host (bound to one of the
    // bed's local addresses, sent through a link by its local index).
    static std::unique_ptr<PeerSocket> openLocalSocket(
        quint16 port, const QHostAddress& bindAddress = QHostAddress(QHostAddress::AnyIPv4));

    // A capture (tshark's dumpcap) on the named links of one side with a
    // capture filter; returns once it is capturing. One capture at a time.
    bool startCapture(const QStringList& interfaces, const QString& captureFilter, Side side = Side::Local);
    // Lets packets in flight reach the file (the kernel hands captured
    // packets over in blocks every 250 ms), then stops the capture.
    bool stopCapture(int settleMs = 400);
    // One row per captured packet that passes displayFilter, one column per
    // field (tshark -T fields); a field absent from a packet is empty.
    QVector<QStringList> captureFields(const QStringList& fields, const QString& displayFilter = QString()) const;
    QString capturePath() const;

private:
    bool fail(const QString& what);
    void removeEverything();
    static void removeStaleNamespaces();

    QString m_error;
    QString m_peerNs;
    QVector<VethLink> m_links;
    QVector<QProcess*> m_peerProcesses;
    QProcess* m_capture = nullptr;
    QTemporaryDir m_captureDir;
    bool m_nsCreated = false;
};

} // namespace Ostrel::Test
