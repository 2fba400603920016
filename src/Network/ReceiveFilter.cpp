#include "Network/ReceiveFilter.h"

#include "Network/InterfaceController.h"

#include <QAbstractSocket>

namespace Ostrel::Network {

void ReceiveFilter::refresh()
{
    // Through a const reference: a non-const walk would detach the list.
    const QVector<NetworkInterfaceEntry>& list = InterfaceController::interfaces;
    m_enabledIndexes.clear();
    bool changed = list.size() != m_addressLists.size();
    for (int i = 0; i < list.size(); ++i) {
        const NetworkInterfaceEntry& entry = list[i];
        const int index = entry.networkInterface.index();
        // The first entry with an index decides its flag; index 0 means
        // "not reported" and is never enabled.
        bool listedBefore = false;
        for (int j = 0; j < i && !listedBefore; ++j)
            listedBefore = list[j].networkInterface.index() == index;
        if (entry.enabled && index > 0 && !listedBefore)
            m_enabledIndexes.append(index);
        // The same snapshot hands out the very list held here; any other
        // list (a new snapshot, even of the same addresses) rebuilds.
        if (!changed && !entry.networkInterface.addressEntries().isSharedWith(m_addressLists[i]))
            changed = true;
    }
    if (!changed)
        return;
    m_addressLists.clear();
    m_localAddresses.clear();
    for (const NetworkInterfaceEntry& entry : list) {
        // Enabled or not: a disabled interface's address is still ours.
        m_addressLists.append(entry.networkInterface.addressEntries());
        for (const QNetworkAddressEntry& address : qAsConst(m_addressLists.last())) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                m_localAddresses.append(address.ip().toIPv4Address());
        }
    }
}

bool ReceiveFilter::interfaceEnabled(int index) const
{
    return index > 0 && m_enabledIndexes.contains(index);
}

bool ReceiveFilter::isLocalAddress(quint32 ipv4) const
{
    return m_localAddresses.contains(ipv4);
}

} // namespace Ostrel::Network
