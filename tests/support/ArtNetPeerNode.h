#pragma once
// An Art-Net node of the tests' own with RDM responders behind it, written
// from the Art-Net 4 packet layouts independently of the code under test.
// It answers ArtPoll with an ArtPollReply that announces one RDM-capable
// output port, ArtTodRequest and ArtTodControl flushes with ArtTodData
// listing its responders (200 UIDs a packet at most, one table per
// Port-Address), and hands the RDM message of each ArtRdm to the responder
// it is addressed to, wrapping the answer in an ArtRdm back to the sender.
//
// The node's logic works on datagrams (receive); serve() plays it on a UDP
// socket in the network test bed's peer namespace, and a test driving an
// engine over a fake transport delivers what receive() returns itself.
//
//   Ostrel::Test::SlowResponder fixture(0x7A7000000101);
//   Ostrel::Test::ArtNetPeerNode node(bed.link(0).peerAddress, mac);
//   node.addResponder(&fixture);
//   auto socket = bed.openPeerSocket(6454);
//   node.serve(*socket, 2000); // while the engine polls and asks

#include <QByteArray>
#include <QHash>
#include <functional>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QVector>

namespace Ostrel::Test {

class PeerSocket;
class SlowResponder;

class ArtNetPeerNode {
public:
    // `portAddress`: the Port-Address of the output port its poll reply
    // announces (Net, Sub-Net, Universe), where responders are listed by
    // default.
    ArtNetPeerNode(const QHostAddress& address, const QByteArray& mac, quint16 portAddress = 0x0001);

    QHostAddress address() const { return m_address; }
    quint16 portAddress() const { return m_portAddress; }

    // A responder behind the node: the RDM message of an ArtRdm addressed to
    // it in (from the sub-start code), its response out (empty: none).
    using Answer = std::function<QByteArray(const QByteArray& message)>;
    // Lists `uid` on `portAddress`, the node's own port by default. Ports
    // other than the announced one are listed in the tables the node sends
    // when asked for any of its ports.
    void addResponder(const QByteArray& uid, Answer answer, int portAddress = -1);
    // The same for a slow responder (not owned).
    void addResponder(SlowResponder* responder, int portAddress = -1);
    // How many table requests it answers from now on (-1: all).
    void setTableAnswers(int count) { m_tableAnswers = count; }

    // What the node sends back, to the sender, for one datagram received.
    QVector<QByteArray> receive(const QByteArray& datagram);
    // What it sends unasked when it comes up: its poll reply and tables.
    QVector<QByteArray> announce() const;
    // Plays the node on `socket` for `ms`, keeping the caller's event loop
    // running.
    void serve(PeerSocket& socket, int ms);

    // ArtRdm requests taken, and those no responder it lists answers
    // (broadcasts, other UIDs, messages that do not check).
    int rdmRequests() const { return m_rdmRequests; }
    int strayRdmRequests() const { return m_strayRdmRequests; }

    // Built from the layouts below (tests check them against hand-written bytes).
    QByteArray pollReply() const;
    static QList<QByteArray> todData(quint16 portAddress, const QList<QByteArray>& uids);
    static QByteArray artRdm(quint16 portAddress, const QByteArray& rdmMessage);

private:
    // Every port's table, when a request asks for any port of the node.
    QVector<QByteArray> tables(const QVector<quint16>& asked);
    QVector<QByteArray> allTables() const;

    QHostAddress m_address;
    QByteArray m_mac;
    quint16 m_portAddress;
    struct Listed {
        QByteArray uid;
        Answer answer;
        quint16 portAddress;
    };
    QMap<quint16, QList<QByteArray>> m_ports; // the UIDs of each Port-Address, in order
    QHash<QByteArray, Listed> m_byUid;
    int m_tableAnswers = -1;
    int m_rdmRequests = 0;
    int m_strayRdmRequests = 0;
};

} // namespace Ostrel::Test
