// The settings window's network page over real links: a test bed namespace
// with several veth links, the interface list built from them, and clicks on
// the table's rows.

#include "Log/Log.h"
#include "LogCapture.h"
#include "LuaEventRecorder.h"
#include "Lua/I_Lua.h"
#include "Network/InterfaceController.h"
#include "NetworkNamespace.h"
#include "Resource/ResourceManager.h"
#include "StubCorvane.h"
#include "UI/Config/UIConfig.h"
#include "UI/Config/UIConfigForm.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using namespace Ostrel;
using Network::InterfaceController;
using Ostrel::Test::LogCapture;
using Ostrel::Test::NetworkNamespace;

namespace {

// Counts the node-family polls the page sends.
class PollCounter : public Test::StubCorvane {
public:
    // Replaces the stub's method, so a click on the page raises a counter and no packet leaves
    // from here.
    void sendPollPacket() override { ++polls; }
    int polls = 0;
};

// A cell without a brush still reports a default colour, so the style is tested first. An invalid
// QColor then means "no background set" and cannot be mistaken for a real colour.
QColor backgroundOf(const QTableWidgetItem* cell)
{
    return cell->background().style() == Qt::NoBrush ? QColor() : cell->background().color();
}

} // namespace

// The tests share one bed and the static InterfaceController::interfaces, and run in the order
// they are declared. Those that change the list put it back before they end.
// rowsFollowLinksThatComeAndGo deletes links for good, so tests that need links 1 and 2 must stand
// before it.
class tst_UIConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    Test::LuaEventRecorder m_lua;
    PollCounter m_corvane;

    // Clears both recorders before building the page, so the counts start at construction. A
    // single poll after the first click therefore also shows that construction sent none. The
    // caller owns the page and holds it in a QScopedPointer.
    UI::UIConfig* makePage()
    {
        m_lua.events.clear();
        m_corvane.polls = 0;
        return new UI::UIConfig(*Resource::ResourceManager::getInstance(), m_lua, m_corvane, nullptr);
    }

    // Texts of one table column from top to bottom, so that a single comparison checks content,
    // row order and row count.
    static QStringList column(const UI::UIConfig& page, int col)
    {
        QStringList texts;
        for (int row = 0; row < page.form()->netifTable->rowCount(); ++row)
            texts << page.form()->netifTable->item(row, col)->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        // addLink returns the new link's number. The bed starts with link 0, so these are 1 and 2.
        QCOMPARE(m_bed->addLink(), 1);
        QCOMPARE(m_bed->addLink(), 2);
        // A second IPv4 address and an IPv6 one on the first link.
        QVERIFY(m_bed->addAddress(0, NetworkNamespace::Side::Local, QStringLiteral("10.77.40.1/24")));
        // "nodad" skips duplicate address detection, so the address is usable at once. It is there
        // to show that the page leaves IPv6 out of the address column.
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "-6", "addr", "add", "fd00:77::1/64", "dev", m_bed->link(0).localName, "nodad" }), 0);
        // Comes after the links and addresses are set up, because the tracked list is built from
        // what exists at this point.
        InterfaceController::Init();
        InterfaceController::updateTimer->stop(); // the test drives the refresh
        QCOMPARE(InterfaceController::interfaces.size(), 3);
    }

    void cleanupTestCase()
    {
        m_bed.reset();
    }

    void listsEveryTrackedLink()
    {
        QScopedPointer<UI::UIConfig> page(makePage());
        QCOMPARE(page->windowTitle(), QStringLiteral("Varnick Ostrel 2 Setup"));
        QCOMPARE(page->windowModality(), Qt::ApplicationModal);
        // The page would delete itself on close, while the QScopedPointer deletes it too. A test
        // that closes the page must release the pointer first.
        QVERIFY(page->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(page->form()->categoryNameLabel->text(), QStringLiteral("Network Configuration"));
        QCOMPARE(page->form()->configList->count(), 1);
        QCOMPARE(page->form()->configList->item(0)->text(), QStringLiteral("Network"));
        QCOMPARE(page->form()->configStack->currentWidget()->objectName(), QStringLiteral("networkSettingsPage"));

        const QStringList names { m_bed->link(0).localName, m_bed->link(1).localName, m_bed->link(2).localName };
        // The page puts a blank before the name in the first column, so the expected texts carry
        // one as well.
        QCOMPARE(column(*page, 0), (QStringList { " " + names[0], " " + names[1], " " + names[2] }));
        // IPv4 only, in the interface's order, joined without blanks.
        QCOMPARE(column(*page, 1),
            (QStringList { "10.77.0.1,10.77.40.1", m_bed->link(1).localAddress.toString(), m_bed->link(2).localAddress.toString() }));
        // Read from Qt and not from the tracked list, as a separate source for the expected
        // addresses.
        QStringList macs;
        for (const QString& name : names)
            macs << QNetworkInterface::interfaceFromName(name).hardwareAddress();
        QCOMPARE(column(*page, 2), macs);
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 3"));
        for (const UI::NetworkConfigRow& row : page->rows())
            QCOMPARE(backgroundOf(row.ip), UI::UIConfig::enabledColour());
    }

    // The signal is emitted directly, so no window has to be shown. One click must flip the flag,
    // recolour the row, update the label, send one script event and one poll, and emit the page's
    // signal once. The second click undoes the first, which leaves link 1 enabled for the tests
    // that follow.
    void clickTogglesTellsTheScriptsAndPolls()
    {
        LogCapture log;
        log.attach(Log::getLogger("NETWORK"));
        QScopedPointer<UI::UIConfig> page(makePage());
        QSignalSpy changed(page.data(), &UI::UIConfig::net_interface_selection_changed);
        const QString name = m_bed->link(1).localName;

        // Any cell of the row: here the MAC column.
        emit page->form()->netifTable->cellClicked(1, 2);
        QVERIFY(!InterfaceController::interfaces.at(1).enabled);
        QCOMPARE(InterfaceController::EnabledInterfaceCount(), 2);
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 2"));
        QCOMPARE(backgroundOf(page->rows().at(1).name), UI::UIConfig::disabledColour());
        // The neighbouring row keeps its colour, so the click reached the clicked row alone.
        QCOMPARE(backgroundOf(page->rows().at(0).name), UI::UIConfig::enabledColour());
        QCOMPARE(m_lua.events, QStringList { "NetworkInterfaceSelectionChanged" });
        QCOMPARE(m_corvane.polls, 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(log.texts().contains("Disabling interface: " + name));

        emit page->form()->netifTable->cellClicked(1, 0);
        QVERIFY(InterfaceController::interfaces.at(1).enabled);
        QCOMPARE(backgroundOf(page->rows().at(1).mac), UI::UIConfig::enabledColour());
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 3"));
        QCOMPARE(m_corvane.polls, 2);
        QCOMPARE(m_lua.events.size(), 2);
        QVERIFY(log.texts().contains("Enabling interface: " + name));
    }

    void rowOfADisabledInterfaceHasNoBackgroundUntilClicked()
    {
        // Set before the page is built, so the row is created for an interface that is already
        // disabled.
        InterfaceController::interfaces[2].enabled = false;
        QScopedPointer<UI::UIConfig> page(makePage());
        QCOMPARE(backgroundOf(page->rows().at(2).ip), QColor());
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 2"));
        emit page->form()->netifTable->cellClicked(2, 1);
        QCOMPARE(backgroundOf(page->rows().at(2).ip), UI::UIConfig::enabledColour());
        // A row disabled by a click gets the disabled colour, unlike one that was disabled when
        // the page was built. This click leaves the flag off, so it is switched back on below.
        emit page->form()->netifTable->cellClicked(2, 1);
        QCOMPARE(backgroundOf(page->rows().at(2).ip), UI::UIConfig::disabledColour());
        InterfaceController::interfaces[2].enabled = true;
    }

    void clickOnARowWhoseInterfaceHasGoneDoesNothingAndRefreshes()
    {
        QScopedPointer<UI::UIConfig> page(makePage());
        // A copy of the whole list. The removal below does not touch it, and the end of the test
        // restores from it.
        const QVector<Network::NetworkInterfaceEntry> saved = InterfaceController::interfaces;
        // The interface left the tracked list; the page has not heard yet.
        InterfaceController::interfaces.removeAt(1);

        // Row 1 still shows link 1, but index 1 of the tracked list is now link 2. A page that
        // used the row as an index would switch the wrong link here.
        emit page->form()->netifTable->cellClicked(1, 0);
        QCOMPARE(m_corvane.polls, 0);
        QVERIFY(m_lua.events.isEmpty());
        QCOMPARE(InterfaceController::interfaces.at(0).enabled, saved.at(0).enabled);
        // After the removal, the entry at index 1 is the one saved at index 2, hence the shifted
        // index.
        QCOMPARE(InterfaceController::interfaces.at(1).enabled, saved.at(2).enabled);
        // The stale row is gone; the others keep their order.
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(page->form()->netifTable->rowCount(), 2);
        QCOMPARE(column(*page, 0), (QStringList { " " + m_bed->link(0).localName, " " + m_bed->link(2).localName }));
        // Clicks past the last row are ignored too.
        emit page->form()->netifTable->cellClicked(5, 0);
        // A negative row must be turned away as well as one past the end.
        emit page->form()->netifTable->cellClicked(-1, 0);
        QCOMPARE(m_corvane.polls, 0);
        InterfaceController::interfaces = saved;
    }

    void rowsFollowLinksThatComeAndGo()
    {
        QScopedPointer<UI::UIConfig> page(makePage());
        QCOMPARE(page->rows().size(), 3);
        const QString first = m_bed->link(0).localName;

        // Two links go at once: both rows go in one update.
        QVERIFY(m_bed->deleteLink(1));
        // Removing two neighbouring rows in one update exposes a loop that skips a row after each
        // removal.
        QVERIFY(m_bed->deleteLink(2));
        // The periodic refresh is stopped, so the page hears of the change through this call.
        InterfaceController::UpdateInterfaces();
        QCOMPARE(column(*page, 0), QStringList { " " + first });
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 1"));

        // A link plugged in while the window is open is the last row,
        // coloured by its flag.
        const int fresh = m_bed->addLink();
        QVERIFY(fresh >= 0);
        InterfaceController::UpdateInterfaces();
        QCOMPARE(column(*page, 0), (QStringList { " " + first, " " + m_bed->link(fresh).localName }));
        QCOMPARE(backgroundOf(page->rows().at(1).name), UI::UIConfig::enabledColour());
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 2"));
    }

    // The page must also build without any tracked interface: no rows, and a label that counts 0.
    void emptyListShowsNoRows()
    {
        const QVector<Network::NetworkInterfaceEntry> saved = InterfaceController::interfaces;
        InterfaceController::interfaces.clear();
        QScopedPointer<UI::UIConfig> page(makePage());
        QCOMPARE(page->form()->netifTable->rowCount(), 0);
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 0"));
        // Puts the tracked entries back, since the list is static and outlives this test.
        InterfaceController::interfaces = saved;
    }
};

// Supplies the main function with the QApplication that the widgets need. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_UIConfig)
#include "tst_UIConfig.moc"
