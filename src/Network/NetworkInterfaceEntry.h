#pragma once

#include <QNetworkInterface>

namespace Ostrel::Network {

// One listed interface and whether the user lets the program use it.
// The interface is a snapshot taken when the entry was added: its index,
// name, flags and addresses are not refreshed while the entry stays listed.
struct NetworkInterfaceEntry {
    QNetworkInterface networkInterface;
    bool enabled = false;

    // Entries are the same interface when their hardware addresses match;
    // the enabled flags are not compared.
    bool operator==(const NetworkInterfaceEntry& other) const
    {
        return networkInterface.hardwareAddress() == other.networkInterface.hardwareAddress();
    }
    bool operator!=(const NetworkInterfaceEntry& other) const { return !(*this == other); }
};

// Stands in for an entry that a look-up did not find: an invalid interface
// (empty name, index 0) and a cleared flag.
extern const NetworkInterfaceEntry s_InvalidInterfaceEntry;
// What GetInterfaceFromIndex answers when no entry has the index.
extern const QNetworkInterface s_InvalidIface;

} // namespace Ostrel::Network
