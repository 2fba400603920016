#pragma once

#include <QNetworkInterface>

namespace Ostrel::Network {

// Whether two snapshots name the same interface. Several interfaces can share
// one hardware address (VLANs on one port, a bond and its members, macvlan
// links), so the address alone would take one for another: the system's
// index and name decide, and the hardware address only when neither is
// known (an index of 0 is "not reported").
inline bool sameInterface(const QNetworkInterface& a, const QNetworkInterface& b)
{
    if (a.index() > 0 && b.index() > 0)
        return a.index() == b.index() && a.name() == b.name();
    if (!a.name().isEmpty() && !b.name().isEmpty())
        return a.name() == b.name();
    return a.hardwareAddress() == b.hardwareAddress();
}

// One listed interface and whether the user lets the program use it.
// The interface is a snapshot taken when the entry was added: its index,
// name, flags and addresses are not refreshed while the entry stays listed.
struct NetworkInterfaceEntry {
    QNetworkInterface networkInterface;
    bool enabled = false;

    // Entries are the same interface by sameInterface; the enabled flags
    // are not compared.
    bool operator==(const NetworkInterfaceEntry& other) const
    {
        return sameInterface(networkInterface, other.networkInterface);
    }
    bool operator!=(const NetworkInterfaceEntry& other) const { return !(*this == other); }
};

// Stands in for an entry that a look-up did not find: an invalid interface
// (empty name, index 0) and a cleared flag.
extern const NetworkInterfaceEntry s_InvalidInterfaceEntry;
// What GetInterfaceFromIndex answers when no entry has the index.
extern const QNetworkInterface s_InvalidIface;

} // namespace Ostrel::Network
