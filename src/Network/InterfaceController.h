#pragma once

#include "Network/InterfaceNotifier.h"
#include "Network/NetworkInterfaceEntry.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QVector>

class QTimer;

namespace Ostrel::Network {

// The process-wide list of usable network interfaces, each with the flag
// that says whether the program receives and sends through it. Built once
// at start-up and refreshed every 4000 ms. GUI thread only.
class InterfaceController {
public:
    InterfaceController() = delete;

    // Builds the list (Wi-Fi starts disabled, everything else enabled) and
    // starts the refresh timer. Called once at start-up, before any socket.
    static void Init();
    // The usable interfaces at this moment; changes nothing.
    static QVector<QNetworkInterface> GetAllInterfaces();
    // The refresh: when the number of usable interfaces differs from the
    // number of entries, new interfaces are appended (enabled), lost ones
    // removed, and InterfacesUpdated is emitted once. An interface is known
    // by its index and name (sameInterface), not by its hardware address.
    static void UpdateInterfaces();
    static InterfaceNotifier* GetInterfaceNotifier();

    // The interface of the first entry with this index, enabled or not;
    // s_InvalidIface when none has it.
    static const QNetworkInterface& GetInterfaceFromIndex(int index);
    // The flag of the first entry with this index; false when none has it
    // (a datagram whose receiving interface is unknown reports index 0).
    static bool InterfaceEnabled(int index);
    // True when any listed interface, enabled or not, holds this address.
    static bool IsLocalAddr(const QHostAddress& address);
    static int EnabledInterfaceCount();

    // The rules behind the list, apart from the operating system's report so
    // they can be checked case by case.
    // Ethernet, Wi-Fi, virtual or unknown; up, running, multicast-capable;
    // and at least one IPv4 address.
    static bool IsUsableInterface(QNetworkInterface::InterfaceType type,
        QNetworkInterface::InterfaceFlags flags, const QList<QNetworkAddressEntry>& addresses);
    // The flag an interface gets at start-up: Wi-Fi off, everything else on.
    static bool StartsEnabled(QNetworkInterface::InterfaceType type);

    // In the order the interfaces were added. The settings page toggles the
    // flags here directly, finding its entry by sameInterface.
    static QVector<NetworkInterfaceEntry> interfaces;
    static InterfaceNotifier& interfaceNotifier;
    // Created by Init; lives until the process ends.
    static QTimer* updateTimer;

private:
    static void AddNewInterfaces(const QVector<QNetworkInterface>& usable);
    static void RemoveLostInterfaces(const QVector<QNetworkInterface>& usable);
};

} // namespace Ostrel::Network
