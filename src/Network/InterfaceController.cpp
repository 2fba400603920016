/*
 * Keeps the shared list of usable network interfaces in step with what Qt reports, and answers
 * lookups from that list. Init fills it and starts a repeating timer; each timeout runs
 * UpdateInterfaces, which takes a new report and merges it in when the counts differ.
 * GetAllInterfaces supplies both paths, so the same usability rule applies at start-up and later.
 * The lookups scan the list without asking the system, so until Init has run they find nothing.
 */
#include "Network/InterfaceController.h"

#include "Log/Log.h"

#include <QAbstractSocket>
#include <QTimer>

namespace Ostrel::Network {

namespace {
    constexpr int kRefreshIntervalMs = 4000;
    const char* const kLogger = "NETWORK";

    const char* yesNo(bool value) { return value ? "true" : "false"; }
} // namespace

const NetworkInterfaceEntry s_InvalidInterfaceEntry {};
// GetInterfaceFromIndex returns this by reference when nothing matches, so it must outlive every
// call; callers can tell it by isValid() being false.
const QNetworkInterface s_InvalidIface {};

QVector<NetworkInterfaceEntry> InterfaceController::interfaces;
// Never destroyed: engines and widgets stay connected to it until exit.
InterfaceNotifier& InterfaceController::interfaceNotifier = *new InterfaceNotifier;
QTimer* InterfaceController::updateTimer = nullptr;

bool InterfaceController::IsUsableInterface(QNetworkInterface::InterfaceType type,
    QNetworkInterface::InterfaceFlags flags, const QList<QNetworkAddressEntry>& addresses)
{
    switch (type) {
    case QNetworkInterface::Ethernet:
    case QNetworkInterface::Wifi:
    case QNetworkInterface::Virtual:
    case QNetworkInterface::Unknown:
        break;
    default:
        return false;
    }
    // All three flags are required together: an interface that is up and running but cannot
    // multicast is refused.
    const auto needed = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast;
    if ((flags & needed) != needed)
        return false;
    for (const QNetworkAddressEntry& entry : addresses) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return true;
    }
    return false;
}

bool InterfaceController::StartsEnabled(QNetworkInterface::InterfaceType type)
{
    // A laptop's Wi-Fi is usually the venue's or the office's network, not
    // the show network: the user turns it on deliberately.
    return type != QNetworkInterface::Wifi;
}

QVector<QNetworkInterface> InterfaceController::GetAllInterfaces()
{
    QVector<QNetworkInterface> usable;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        const auto type = iface.type();
        const auto flags = iface.flags();
        const bool ethernetOrWifi = type == QNetworkInterface::Ethernet || type == QNetworkInterface::Wifi;
        const bool upRunningMulticast = flags.testFlag(QNetworkInterface::IsUp)
            && flags.testFlag(QNetworkInterface::IsRunning) && flags.testFlag(QNetworkInterface::CanMulticast);
        // Logged before the filter, so refused interfaces show up too. The first flag covers only
        // Ethernet and Wi-Fi: a virtual interface logs "false" there and can still be listed.
        LOG_INFO(kLogger, "Detected interface: {0}, {1}, {2}", iface.humanReadableName(), yesNo(ethernetOrWifi),
            yesNo(upRunningMulticast));
        if (IsUsableInterface(type, flags, iface.addressEntries()))
            usable.append(iface);
    }
    return usable;
}

void InterfaceController::Init()
{
    LOG_INFO(kLogger, "Initializing Network Interfaces!");
    // Built from scratch, so a second call cannot list an interface twice.
    interfaces.clear();
    // Rebuilding also resets each enabled flag to its StartsEnabled value, dropping changes made
    // since the last build.
    const auto usable = GetAllInterfaces();
    for (const QNetworkInterface& iface : usable) {
        interfaces.append(NetworkInterfaceEntry { iface, StartsEnabled(iface.type()) });
        LOG_INFO(kLogger, "Adding interface: {0}", iface.humanReadableName());
    }
    // Creating and connecting the timer once keeps a second Init from doubling the refreshes; it
    // only restarts the period.
    if (!updateTimer) {
        updateTimer = new QTimer;
        QObject::connect(updateTimer, &QTimer::timeout, [] { UpdateInterfaces(); });
    }
    updateTimer->start(kRefreshIntervalMs);
}

void InterfaceController::UpdateInterfaces()
{
    LOG_INFO(kLogger, "Refreshing network interfaces");
    const auto usable = GetAllInterfaces();
    // Only a changed count starts a reconciliation: an interface replaced by
    // another within one period stays listed until the count changes.
    if (usable.size() == interfaces.size())
        return;
    // With A and B listed and A, C and D usable, 2 differs from 3: C and D are appended, then B is
    // removed. The signal follows both steps, so receivers see the finished list.
    AddNewInterfaces(usable);
    RemoveLostInterfaces(usable);
    emit interfaceNotifier.InterfacesUpdated();
}

void InterfaceController::AddNewInterfaces(const QVector<QNetworkInterface>& usable)
{
    for (const QNetworkInterface& iface : usable) {
        const NetworkInterfaceEntry candidate { iface, true };
        // A listed interface is skipped, not replaced, so its entry keeps the flag the user chose.
        if (interfaces.contains(candidate))
            continue;
        // Plugged in while running: the user means to use it, Wi-Fi or not.
        interfaces.append(candidate);
        LOG_WARN(kLogger, "Adding interface {0}", iface.humanReadableName());
    }
}

void InterfaceController::RemoveLostInterfaces(const QVector<QNetworkInterface>& usable)
{
    // The index advances only past entries that stay. If B is lost from A, B, C, removing it at 1
    // moves C to 1, which must be checked next.
    for (int i = 0; i < interfaces.size();) {
        bool present = false;
        for (const QNetworkInterface& iface : usable) {
            if (sameInterface(interfaces[i].networkInterface, iface)) {
                present = true;
                break;
            }
        }
        if (present) {
            ++i;
            continue;
        }
        LOG_WARN(kLogger, "Removing interface {0}", interfaces[i].networkInterface.humanReadableName());
        interfaces.removeAt(i);
    }
}

InterfaceNotifier* InterfaceController::GetInterfaceNotifier()
{
    return &interfaceNotifier;
}

const QNetworkInterface& InterfaceController::GetInterfaceFromIndex(int index)
{
    // The returned reference points into the list, so it must not be held across a refresh or
    // another Init, which can move or remove entries.
    for (const NetworkInterfaceEntry& entry : interfaces) {
        if (entry.networkInterface.index() == index)
            return entry.networkInterface;
    }
    return s_InvalidIface;
}

bool InterfaceController::InterfaceEnabled(int index)
{
    // Index 0 means the platform did not say where a datagram came in; no
    // listed interface has it, but say so plainly.
    if (index <= 0)
        return false;
    for (const NetworkInterfaceEntry& entry : interfaces) {
        if (entry.networkInterface.index() == index)
            return entry.enabled;
    }
    return false;
}

bool InterfaceController::IsLocalAddr(const QHostAddress& address)
{
    // Compares against the addresses each entry was stored with; a refresh does not renew entries
    // that stay listed.
    for (const NetworkInterfaceEntry& entry : interfaces) {
        const auto entries = entry.networkInterface.addressEntries();
        for (const QNetworkAddressEntry& addressEntry : entries) {
            if (addressEntry.ip() == address)
                return true;
        }
    }
    return false;
}

int InterfaceController::EnabledInterfaceCount()
{
    // Counted anew on each call because the flags are changed directly in the list, where a stored
    // total would miss it.
    int count = 0;
    for (const NetworkInterfaceEntry& entry : interfaces) {
        if (entry.enabled)
            ++count;
    }
    return count;
}

} // namespace Ostrel::Network
