#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QVector>

namespace Ostrel::Network {

// Decides which received datagrams go on to the engines: those that came in
// through an enabled interface and were not sent from one of this host's
// own addresses (its broadcasts and multicasts loop back to it). Answers as
// InterfaceController::InterfaceEnabled and IsLocalAddr do, from a copy of
// the list taken once per batch of datagrams; the local addresses are
// gathered again only when the listed interfaces changed, instead of walking
// every interface's address entries for every datagram.
class ReceiveFilter {
public:
    // Takes the enabled flags as they are now, and the local addresses when
    // the listed interfaces changed since the last call. Call once per batch.
    void refresh();
    bool interfaceEnabled(int index) const;
    // For an IPv4 sender (the sockets are IPv4 only).
    bool isLocalAddress(quint32 ipv4) const;

private:
    // The listed interfaces' address entries as last gathered. A listed
    // interface is a snapshot whose entries never change, so an unchanged
    // list hands out the very same shared lists (recognised in constant
    // time), and holding them here keeps a replaced snapshot's list from
    // being mistaken for a new one at the same address.
    QVector<QList<QNetworkAddressEntry>> m_addressLists;
    QVector<quint32> m_localAddresses;
    QVector<int> m_enabledIndexes;
};

} // namespace Ostrel::Network
