/*
 * Checks which network links the interface list takes in, which of them start enabled, and how the
 * list follows links that come, go or change. Two table-driven tests feed plain values to the
 * static rules. The others build veth links in a private namespace, call Init() to fill the static
 * list, alter the links, and call UpdateInterfaces() by hand to compare names, flags and
 * InterfacesUpdated signals. The list and its timer are static and shared by the tests, so
 * cleanup() empties the one and stops the other after each test. The process must be isolated
 * before the first link is made, which initTestCase() sees to.
 */
#include "Log/Log.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using Ostrel::Network::InterfaceController;
using Ostrel::Network::NetworkInterfaceEntry;
using Ostrel::Test::NetworkNamespace;

namespace {

// Names come in list order, so comparing them checks the order too. They are read from the stored
// entries, not from the system, so a link that is already deleted still shows its name here until
// a refresh drops it.
QStringList listedNames()
{
    QStringList names;
    for (const NetworkInterfaceEntry& entry : InterfaceController::interfaces)
        names << entry.networkInterface.name();
    return names;
}

// Runs over the same list in the same order as listedNames(), so position i in both results
// belongs to one entry.
QList<bool> listedFlags()
{
    QList<bool> flags;
    for (const NetworkInterfaceEntry& entry : InterfaceController::interfaces)
        flags << entry.enabled;
    return flags;
}

QList<QNetworkAddressEntry> addressEntries(const QStringList& cidrs)
{
    QList<QNetworkAddressEntry> entries;
    for (const QString& cidr : cidrs) {
        QNetworkAddressEntry entry;
        entry.setIp(QHostAddress(cidr.section('/', 0, 0)));
        entry.setPrefixLength(cidr.section('/', 1).toInt());
        entries << entry;
    }
    return entries;
}

// Asks the system anew at each call, so it shows an address that was just changed with the ip
// tool. An unknown name gives an empty string.
QString hardwareAddressOf(const QString& name)
{
    return QNetworkInterface::interfaceFromName(name).hardwareAddress();
}

} // namespace

// The list of usable interfaces, checked against real links in a private
// namespace; the refresh is driven by calling it, not by waiting 4 s.
class tst_InterfaceController : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the other tests. If it fails, QtTest runs none of them, so no test goes on
    // to change links in a process that was not isolated.
    void initTestCase()
    {
        Ostrel::Log::init(false);
        QString error;
        QVERIFY2(NetworkNamespace::isolateProcess(&error), qPrintable(error));
    }

    // QtTest calls this after every test and after every data row, also when one failed. Entries
    // left in the static list would otherwise be there when the next test starts.
    void cleanup()
    {
        // The rule tests never call Init(), so there may be no timer yet. A timer left running
        // could start a refresh while a later test waits in the event loop.
        if (InterfaceController::updateTimer)
            InterfaceController::updateTimer->stop();
        InterfaceController::interfaces.clear();
    }

    // The rows after "ethernet" change one thing each against it, the type, a flag or the
    // addresses, so a failing row names the condition that broke.
    void usableInterfaceRule_data()
    {
        // Type and flags travel as int columns and are cast back to the Qt enums where the rule is
        // called.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("usable");

        // The full set of flags a healthy link reports. Rows clear a single flag with & ~, so "no
        // carrier" keeps IsUp, CanMulticast and CanBroadcast and lacks only IsRunning.
        const int good = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast
            | QNetworkInterface::CanBroadcast;
        const QStringList v4 { "10.77.0.1/24" };
        QTest::newRow("ethernet") << int(QNetworkInterface::Ethernet) << good << v4 << true;
        QTest::newRow("wi-fi") << int(QNetworkInterface::Wifi) << good << v4 << true;
        QTest::newRow("virtual") << int(QNetworkInterface::Virtual) << good << v4 << true;
        QTest::newRow("unknown type") << int(QNetworkInterface::Unknown) << good << v4 << true;
        QTest::newRow("loopback") << int(QNetworkInterface::Loopback) << good << v4 << false;
        QTest::newRow("point-to-point") << int(QNetworkInterface::Ppp) << good << v4 << false;
        QTest::newRow("serial line") << int(QNetworkInterface::Slip) << good << v4 << false;
        QTest::newRow("CAN bus") << int(QNetworkInterface::CanBus) << good << v4 << false;
        QTest::newRow("cellular") << int(QNetworkInterface::Phonet) << good << v4 << false;
        QTest::newRow("down") << int(QNetworkInterface::Ethernet) << (good & ~QNetworkInterface::IsUp) << v4 << false;
        QTest::newRow("no carrier") << int(QNetworkInterface::Ethernet) << (good & ~QNetworkInterface::IsRunning) << v4
                                    << false;
        QTest::newRow("no multicast") << int(QNetworkInterface::Ethernet) << (good & ~QNetworkInterface::CanMulticast)
                                      << v4 << false;
        // CanBroadcast is part of the full set but not a condition: a link without it is still
        // usable.
        QTest::newRow("no broadcast is fine") << int(QNetworkInterface::Ethernet)
                                              << (good & ~QNetworkInterface::CanBroadcast) << v4 << true;
        QTest::newRow("no address") << int(QNetworkInterface::Ethernet) << good << QStringList() << false;
        QTest::newRow("IPv6 only") << int(QNetworkInterface::Ethernet) << good << QStringList { "fe80::1/64" } << false;
        // One IPv4 address anywhere in the list is enough. This row fails if only the first
        // address is looked at.
        QTest::newRow("IPv6 first, then IPv4")
            << int(QNetworkInterface::Ethernet) << good << QStringList { "fe80::1/64", "10.77.0.1/24" } << true;
    }

    // The rule takes plain values and needs no real link, so types such as a CAN bus or a serial
    // line can be checked without having one.
    void usableInterfaceRule()
    {
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(QStringList, addresses);
        QFETCH(bool, usable);
        QCOMPARE(InterfaceController::IsUsableInterface(QNetworkInterface::InterfaceType(type),
                     QNetworkInterface::InterfaceFlags(flags), addressEntries(addresses)),
            usable);
    }

    // Covers the four types that usableInterfaceRule_data() expects to be usable. Of these only
    // Wi-Fi is listed switched off.
    void startsEnabled_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ethernet") << int(QNetworkInterface::Ethernet) << true;
        QTest::newRow("wi-fi starts off") << int(QNetworkInterface::Wifi) << false;
        QTest::newRow("virtual") << int(QNetworkInterface::Virtual) << true;
        QTest::newRow("unknown") << int(QNetworkInterface::Unknown) << true;
    }

    void startsEnabled()
    {
        QFETCH(int, type);
        QFETCH(bool, enabled);
        QCOMPARE(InterfaceController::StartsEnabled(QNetworkInterface::InterfaceType(type)), enabled);
    }

    // The rule applied to what the system reports: loopback, a link that is
    // down, one without IPv4 and one without multicast stay out; a link with
    // two IPv4 addresses is listed once.
    void initListsUsableLinksOnly()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        // The bed comes with link 0, so four more give the indexes 0 to 4 used below. addLink()
        // returns the index of the new link, which is therefore above 0 on success.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(bed.addLink() > 0, qPrintable(bed.errorString()));
        const QString ok = bed.link(0).localName;
        const QString down = bed.link(1).localName;
        const QString noIPv4 = bed.link(2).localName;
        const QString noMulticast = bed.link(3).localName;
        const QString twoAddresses = bed.link(4).localName;
        // Links 1 to 3 are each spoiled in one way, and link 4 gets a second address. Links 0 and
        // 4 are left as the usable ones.
        QVERIFY(bed.setLinkUp(1, false));
        // The -4 limits the flush to IPv4 addresses; the link itself is not taken down.
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "-4", "addr", "flush", "dev", noIPv4 }), 0);
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "set", noMulticast, "multicast", "off" }), 0);
        QVERIFY(bed.addAddress(4, NetworkNamespace::Side::Local, "10.78.4.1/24"));

        // GetAllInterfaces() already applies the rule, so it is checked by itself before Init()
        // builds entries from the same links.
        QStringList usable;
        for (const QNetworkInterface& iface : InterfaceController::GetAllInterfaces())
            usable << iface.name();
        QCOMPARE(usable, (QStringList { ok, twoAddresses }));

        InterfaceController::Init();
        QCOMPARE(listedNames(), (QStringList { ok, twoAddresses }));
        QCOMPARE(listedFlags(), (QList<bool> { true, true }));
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 2);

        // Init() also starts the periodic refresh. It has to repeat, since a single-shot timer
        // would look for changes only once.
        QVERIFY(InterfaceController::updateTimer);
        QVERIFY(InterfaceController::updateTimer->isActive());
        QCOMPARE(InterfaceController::updateTimer->interval(), 4000);
        QVERIFY(!InterfaceController::updateTimer->isSingleShot());

        // A second start-up builds the same list, not a doubled one.
        InterfaceController::Init();
        QCOMPARE(listedNames(), (QStringList { ok, twoAddresses }));
    }

    // Finds entries by system index, with one entry enabled and one disabled. The interface is
    // found either way; only InterfaceEnabled() depends on the flag.
    void lookUps()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        QVERIFY(bed.addLink() > 0);
        const auto& enabled = bed.link(0);
        const auto& disabled = bed.link(1);
        InterfaceController::Init();
        QCOMPARE(InterfaceController::interfaces.size(), 2);
        // The list follows the order in which the links were made, so entry 1 is link 1. The flag
        // is set directly in the static list.
        InterfaceController::interfaces[1].enabled = false;

        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 1);
        QCOMPARE(InterfaceController::GetInterfaceFromIndex(enabled.localIndex).name(), enabled.localName);
        QCOMPARE(InterfaceController::GetInterfaceFromIndex(disabled.localIndex).humanReadableName(),
            disabled.localName);
        QVERIFY(InterfaceController::InterfaceEnabled(enabled.localIndex));
        QVERIFY(!InterfaceController::InterfaceEnabled(disabled.localIndex));

        // Indexes no entry has: not reported (0), loopback, unknown.
        for (int index : { 0, -1, 1, 9999 }) {
            QVERIFY(!InterfaceController::InterfaceEnabled(index));
            const QNetworkInterface& none = InterfaceController::GetInterfaceFromIndex(index);
            // Compares addresses, not values: a failed look-up must return a reference to the one
            // shared invalid interface, so the caller can still call methods such as
            // humanReadableName() on the result.
            QVERIFY(&none == &Ostrel::Network::s_InvalidIface);
            QVERIFY(none.humanReadableName().isEmpty());
        }
        // The shared invalid entry must stay disabled and hold no real interface, so that code
        // which gets it for an unknown index does not take it for a link in use.
        QVERIFY(!Ostrel::Network::s_InvalidInterfaceEntry.enabled);
        QVERIFY(!Ostrel::Network::s_InvalidInterfaceEntry.networkInterface.isValid());
    }

    void isLocalAddr_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("local");
        QTest::newRow("enabled link's address") << "enabled" << true;
        QTest::newRow("disabled link's address") << "disabled" << true;
        QTest::newRow("second address of a link") << "second" << true;
        QTest::newRow("the peer") << "peer" << false;
        QTest::newRow("link's broadcast") << "broadcast" << false;
        QTest::newRow("loopback, not listed") << "127.0.0.1" << false;
        QTest::newRow("null") << "" << false;
    }

    void isLocalAddr()
    {
        QFETCH(QString, which);
        QFETCH(bool, local);
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        QVERIFY(bed.addLink() > 0);
        // Built from the link's number: number 3 would give 10.78.3.1. It lies in another subnet
        // than the link's first address, so the test shows that all addresses of an entry are
        // searched.
        const QString second = QStringLiteral("10.78.%1.1").arg(bed.link(0).number);
        QVERIFY(bed.addAddress(0, NetworkNamespace::Side::Local, second + "/24"));
        InterfaceController::Init();
        QCOMPARE(InterfaceController::interfaces.size(), 2);
        // Switches link 1 off for the "disabled" row, whose address must still be recognised as
        // our own.
        InterfaceController::interfaces[1].enabled = false;

        QHostAddress address;
        if (which == "enabled")
            address = bed.link(0).localAddress;
        else if (which == "disabled")
            address = bed.link(1).localAddress;
        else if (which == "second")
            address = QHostAddress(second);
        else if (which == "peer")
            address = bed.link(0).peerAddress;
        else if (which == "broadcast")
            address = bed.link(0).broadcast;
        else if (!which.isEmpty())
            address = QHostAddress(which);
        QCOMPARE(InterfaceController::IsLocalAddr(address), local);
    }

    // The entry is a snapshot: an address changed while the count stays the
    // same is not seen.
    void changedAddressIsNotSeen()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const auto& link = bed.link(0);
        InterfaceController::Init();
        const QString renumbered = QStringLiteral("10.78.%1.9").arg(link.number);
        // The old address goes and a new one comes before the refresh, so the link is usable again
        // by then and the count is still 1. Refreshing between the two steps would find no usable
        // link and drop the entry.
        QCOMPARE(NetworkNamespace::runLocal(
                     { "ip", "addr", "del", link.localAddress.toString() + "/24", "dev", link.localName }),
            0);
        QVERIFY(bed.addAddress(0, NetworkNamespace::Side::Local, renumbered + "/24"));

        InterfaceController::UpdateInterfaces();
        // The entry still holds the address read by Init(), so the old one is taken for local and
        // the one the link really has is not.
        QVERIFY(InterfaceController::IsLocalAddr(link.localAddress));
        QVERIFY(!InterfaceController::IsLocalAddr(QHostAddress(renumbered)));
    }

    // Only a changed count starts a reconciliation: one link replaced by
    // another goes unnoticed until a third one arrives.
    void refreshComparesCountOnly()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        QVERIFY(bed.addLink() > 0);
        const QString a = bed.link(0).localName;
        const QString b = bed.link(1).localName;
        InterfaceController::Init();
        QCOMPARE(listedNames(), (QStringList { a, b }));
        InterfaceController::interfaces[1].enabled = false; // the user's choice, kept below
        QSignalSpy updated(InterfaceController::GetInterfaceNotifier(),
            &Ostrel::Network::InterfaceNotifier::InterfacesUpdated);

        // One link goes and one comes with no refresh between them: two entries are listed and two
        // links are usable, so UpdateInterfaces() changes nothing and sends no signal.
        QVERIFY(bed.deleteLink(0));
        const int c = bed.addLink();
        QVERIFY(c > 0);
        InterfaceController::UpdateInterfaces();
        QCOMPARE(listedNames(), (QStringList { a, b }));
        QCOMPARE(listedFlags(), (QList<bool> { true, false }));
        QCOMPARE(updated.count(), 0);
        // The deleted link's entry is still listed, and its address with it.
        QVERIFY(InterfaceController::IsLocalAddr(bed.link(0).localAddress));

        // Now two entries stand against three usable links, b, c and d. The refresh drops a, keeps
        // b in front with its flag still false, and appends c and d enabled. One signal covers all
        // three changes.
        const int d = bed.addLink();
        QVERIFY(d > 0);
        InterfaceController::UpdateInterfaces();
        QCOMPARE(listedNames(), (QStringList { b, bed.link(c).localName, bed.link(d).localName }));
        QCOMPARE(listedFlags(), (QList<bool> { false, true, true }));
        QCOMPARE(updated.count(), 1);

        // Three entries and three links agree, so a further refresh sends no second signal.
        InterfaceController::UpdateInterfaces();
        QCOMPARE(updated.count(), 1);
    }

    // Two links that are not neighbours in the list vanish before one refresh, which must take the
    // count from 3 to 1 in a single pass and signal once. Removing entries while walking the list
    // must not skip any.
    void severalLostAtOnce()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        QVERIFY(bed.addLink() > 0);
        QVERIFY(bed.addLink() > 0);
        InterfaceController::Init();
        QCOMPARE(InterfaceController::interfaces.size(), 3);
        QSignalSpy updated(InterfaceController::GetInterfaceNotifier(),
            &Ostrel::Network::InterfaceNotifier::InterfacesUpdated);

        // The bed's indexes do not shift when a link is deleted, so link 2 is still the third one
        // after link 0 has gone.
        QVERIFY(bed.deleteLink(0));
        QVERIFY(bed.deleteLink(2));
        InterfaceController::UpdateInterfaces();
        QCOMPARE(listedNames(), QStringList { bed.link(1).localName });
        QCOMPARE(updated.count(), 1);
        QVERIFY(!InterfaceController::IsLocalAddr(bed.link(0).localAddress));
    }

    // The link still exists in the system but is no longer usable, and the list treats that just
    // like a deleted link: 2 entries become 1.
    void linkGoingDownIsLost()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        QVERIFY(bed.addLink() > 0);
        InterfaceController::Init();
        QSignalSpy updated(InterfaceController::GetInterfaceNotifier(),
            &Ostrel::Network::InterfaceNotifier::InterfacesUpdated);

        QVERIFY(bed.setLinkUp(0, false));
        InterfaceController::UpdateInterfaces();
        QCOMPARE(listedNames(), QStringList { bed.link(1).localName });
        QCOMPARE(updated.count(), 1);

        // Back up: listed again, at the end and enabled.
        QVERIFY(bed.setLinkUp(0, true));
        // A link needs a moment to report itself running after it is set up. A refresh before that
        // would still count one link against one entry and do nothing.
        QTRY_COMPARE(InterfaceController::GetAllInterfaces().size(), 2);
        InterfaceController::UpdateInterfaces();
        // The old entry was removed when the link went down, so its place at the front is not
        // restored: link 0 now follows link 1.
        QCOMPARE(listedNames(), (QStringList { bed.link(1).localName, bed.link(0).localName }));
        QCOMPARE(listedFlags(), (QList<bool> { true, true }));
        QCOMPARE(updated.count(), 2);
    }

    // Links that share a hardware address (VLANs on one port, a bond,
    // macvlan; here a second veth given the first one's address) are
    // interfaces of their own: one present at start and one that comes while
    // the program runs are both listed, each keeps its own flag, and each
    // goes alone when it goes.
    void sharedHardwareAddress()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const QString first = bed.link(0).localName;
        InterfaceController::Init();
        QSignalSpy updated(InterfaceController::GetInterfaceNotifier(),
            &Ostrel::Network::InterfaceNotifier::InterfacesUpdated);

        const int twin = bed.addLink();
        QVERIFY(twin > 0);
        const QString second = bed.link(twin).localName;
        QCOMPARE(NetworkNamespace::runLocal(
                     { "ip", "link", "set", "dev", second, "address", hardwareAddressOf(first).toLower() }),
            0);
        // The refresh compares counts, so it must wait until the second link is usable; with one
        // link against one entry it would add nothing.
        QTRY_COMPARE(InterfaceController::GetAllInterfaces().size(), 2);
        // Makes sure the two links really share the address, without which the rest of the test
        // would prove nothing.
        QCOMPARE(hardwareAddressOf(second), hardwareAddressOf(first));

        InterfaceController::UpdateInterfaces();
        QCOMPARE(listedNames(), (QStringList { first, second }));
        QCOMPARE(listedFlags(), (QList<bool> { true, true }));
        QCOMPARE(updated.count(), 1);
        // Counts agree now: nothing more to reconcile.
        InterfaceController::UpdateInterfaces();
        QCOMPARE(updated.count(), 1);

        // Gives the two entries different flags, so a look-up or a refresh that mixed them up by
        // hardware address would show.
        InterfaceController::interfaces[0].enabled = false;
        QVERIFY(!InterfaceController::InterfaceEnabled(bed.link(0).localIndex));
        QVERIFY(InterfaceController::InterfaceEnabled(bed.link(twin).localIndex));

        // The one present at start goes; the other stays with its flag.
        QVERIFY(bed.deleteLink(0));
        QTRY_COMPARE(InterfaceController::GetAllInterfaces().size(), 1);
        InterfaceController::UpdateInterfaces();
        // The remaining entry must be the second link with its flag still true. Matching by
        // hardware address could have kept the first entry instead, with its false flag, since a
        // link with that address is still there.
        QCOMPARE(listedNames(), QStringList { second });
        QCOMPARE(listedFlags(), QList<bool> { true });
        QCOMPARE(updated.count(), 2);
    }

    // Both present at start: two entries.
    void sharedHardwareAddressAtStart()
    {
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const int twin = bed.addLink();
        QVERIFY(twin > 0);
        // The address is changed before Init(), so here the first build of the list meets the
        // duplicate, not a later refresh.
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "set", "dev", bed.link(twin).localName, "address",
                     hardwareAddressOf(bed.link(0).localName).toLower() }),
            0);
        InterfaceController::Init();
        QCOMPARE(listedNames(), (QStringList { bed.link(0).localName, bed.link(twin).localName }));
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 2);
    }

    // Index and name decide; the hardware address only when neither is known.
    void sameInterfaceRule()
    {
        using Ostrel::Network::sameInterface;
        NetworkNamespace bed;
        QVERIFY2(bed.isValid(), qPrintable(bed.errorString()));
        const int twin = bed.addLink();
        const int other = bed.addLink();
        QVERIFY(twin > 0 && other > 0);
        const QString name = bed.link(0).localName;
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "set", "dev", bed.link(twin).localName, "address",
                     hardwareAddressOf(name).toLower() }),
            0);
        // These objects are snapshots, so they are taken after the twin got its new address; a and
        // aTwin then carry the same hardware address.
        const auto a = QNetworkInterface::interfaceFromName(name);
        const auto aTwin = QNetworkInterface::interfaceFromName(bed.link(twin).localName);
        const auto b = QNetworkInterface::interfaceFromName(bed.link(other).localName);
        const QNetworkInterface none;

        QVERIFY(sameInterface(a, a));
        // Two separate look-ups of one link, by name and by index, must compare equal; being the
        // same object is not required.
        QVERIFY(sameInterface(a, QNetworkInterface::interfaceFromIndex(a.index())));
        QVERIFY(!sameInterface(a, aTwin)); // one hardware address, two links
        QVERIFY(!sameInterface(a, b));
        QVERIFY(!sameInterface(a, none));
        // Two invalid interfaces have neither index nor name, and they count as the same.
        QVERIFY(sameInterface(none, none));

        // The entries compare the same way, whatever their flags.
        QVERIFY((NetworkInterfaceEntry { a, true } == NetworkInterfaceEntry { a, false }));
        // The flags are equal here, so only the interface can make the entries differ; the line
        // above tests the reverse.
        QVERIFY((NetworkInterfaceEntry { a, true } != NetworkInterfaceEntry { aTwin, true }));

        // A link made again under the same name is a new interface (new index).
        const QString otherName = bed.link(other).localName;
        // The old link must go first to free its name. The snapshot b keeps the old index, which
        // is what the new link is compared with.
        QVERIFY(bed.deleteLink(other));
        // Made with the ip tool and not through the bed, so the test has to delete it itself at
        // the end. The other end gets the same name plus "x", and Linux allows at most 15
        // characters for an interface name.
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "add", otherName, "type", "veth", "peer", "name", otherName + "x" }), 0);
        const auto again = QNetworkInterface::interfaceFromName(otherName);
        QVERIFY(again.isValid());
        // Confirms that the system gave out a new index, so the next check compares two links with
        // equal names and different indexes.
        QVERIFY(again.index() != b.index());
        QVERIFY(!sameInterface(b, again));
        // Deleting one end of a veth pair removes the other end as well.
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "del", otherName }), 0);
    }
};

// Runs the tests under a QCoreApplication with no GUI, which gives the refresh timer and the
// QTRY_COMPARE waits their event loop.
QTEST_GUILESS_MAIN(tst_InterfaceController)
#include "tst_InterfaceController.moc"
