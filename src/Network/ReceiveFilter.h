#pragma once

#include <QHash>
#include <QList>
#include <QNetworkAddressEntry>
#include <QVector>

namespace Ostrel::Network {

// Decides which received datagrams go on to the engines: those that came in
// through an enabled interface and were not sent from one of this host's
// own addresses (its broadcasts and multicasts loop back to it). This is the
// process's one decision on whether a datagram is its own: the engines act
// on what it passes on and do not ask again. Answers as
// InterfaceController::InterfaceEnabled and IsLocalAddr do, from a copy of
// the list taken once per batch of datagrams; the local addresses are
// gathered again only when the listed interfaces changed, instead of walking
// every interface's address entries for every datagram.
//
// It also remembers, for senders in a subnet that several listed interfaces
// share, the interface each was last heard on: a unicast back to such a
// sender leaves by that interface alone (SocketController::ChooseLinks).
class ReceiveFilter {
public:
    // Takes the enabled flags as they are now, and the local addresses when
    // the listed interfaces changed since the last call. Call once per batch.
    void refresh();
    bool interfaceEnabled(int index) const;
    // For an IPv4 sender (the sockets are IPv4 only).
    bool isLocalAddress(quint32 ipv4) const;

    // A datagram that passed the filter came from `ipv4` through the
    // interface with this index. Noted only when the sender lies in a subnet
    // that several listed interfaces share (elsewhere there is no choice to
    // make); costs one comparison otherwise.
    void noteSender(quint32 ipv4, int interfaceIndex);
    // The index of the interface `ipv4` was last heard on; 0 when it was not
    // noted.
    int lastHeardOn(quint32 ipv4) const;

private:
    // The listed interfaces' address entries as last gathered. A listed
    // interface is a snapshot whose entries never change, so an unchanged
    // list hands out the very same shared lists (recognised in constant
    // time), and holding them here keeps a replaced snapshot's list from
    // being mistaken for a new one at the same address.
    QVector<QList<QNetworkAddressEntry>> m_addressLists;
    QVector<quint32> m_localAddresses;
    QVector<int> m_enabledIndexes;

    struct Subnet {
        quint32 network = 0;
        quint32 mask = 0;
        bool operator==(const Subnet& other) const { return network == other.network && mask == other.mask; }
    };
    // IPv4 subnets that more than one listed interface has an address in.
    QVector<Subnet> m_sharedSubnets;
    // Sender -> interface index it was last heard on, for senders in a
    // shared subnet. Bounded: a flood of made-up senders empties it rather
    // than growing it without end (a forgotten node falls back to the first
    // link until it is heard again).
    QHash<quint32, int> m_lastHeard;
};

} // namespace Ostrel::Network
