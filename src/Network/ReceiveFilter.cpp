#include "Network/ReceiveFilter.h"

#include "Network/InterfaceController.h"

#include <QAbstractSocket>

namespace Ostrel::Network {

namespace {
    // Senders remembered at most; a show network holds a few hundred nodes.
    constexpr int kMaxHeardSenders = 4096;

    quint32 maskOf(int prefixLength)
    {
        return prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
    }
} // namespace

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
    m_sharedSubnets.clear();
    m_lastHeard.clear();
    QVector<Subnet> seen; // each interface's subnets once, in list order
    for (const NetworkInterfaceEntry& entry : list) {
        // Enabled or not: a disabled interface's address is still ours.
        m_addressLists.append(entry.networkInterface.addressEntries());
        QVector<Subnet> own;
        for (const QNetworkAddressEntry& address : qAsConst(m_addressLists.last())) {
            if (address.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 ip = address.ip().toIPv4Address();
            m_localAddresses.append(ip);
            if (address.prefixLength() < 1 || address.prefixLength() > 32)
                continue;
            const quint32 mask = maskOf(address.prefixLength());
            const Subnet subnet { ip & mask, mask };
            if (!own.contains(subnet))
                own.append(subnet);
        }
        for (const Subnet& subnet : qAsConst(own)) {
            if (seen.contains(subnet) && !m_sharedSubnets.contains(subnet))
                m_sharedSubnets.append(subnet);
            seen.append(subnet);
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

void ReceiveFilter::noteSender(quint32 ipv4, int interfaceIndex)
{
    if (m_sharedSubnets.isEmpty())
        return;
    bool shared = false;
    for (const Subnet& subnet : qAsConst(m_sharedSubnets)) {
        if ((ipv4 & subnet.mask) == subnet.network) {
            shared = true;
            break;
        }
    }
    if (!shared)
        return;
    auto known = m_lastHeard.find(ipv4);
    if (known != m_lastHeard.end()) {
        known.value() = interfaceIndex;
        return;
    }
    if (m_lastHeard.size() >= kMaxHeardSenders)
        m_lastHeard.clear();
    m_lastHeard.insert(ipv4, interfaceIndex);
}

int ReceiveFilter::lastHeardOn(quint32 ipv4) const
{
    return m_lastHeard.value(ipv4, 0);
}

} // namespace Ostrel::Network
