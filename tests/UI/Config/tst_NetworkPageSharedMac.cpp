// The network page with two links that share one hardware address (as VLANs
// on one port, a bond or macvlan links do; here a second veth given the first
// one's address): one present at start, one that comes while the page is
// open. Both are listed and polled by the real node-family engine, each row
// switches its own link, and the polls stop only on the link switched off.

#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "LuaEventRecorder.h"
#include "Network/InterfaceController.h"
#include "Network/SocketTransport.h"
#include "NetworkNamespace.h"
#include "Resource/ResourceManager.h"
#include "Time/Clock.h"
#include "UI/Config/UIConfig.h"
#include "UI/Config/UIConfigForm.h"

#include <QLabel>
#include <QSet>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace Ostrel;
using Network::InterfaceController;
using Ostrel::Test::LogCapture;
using Ostrel::Test::NetworkNamespace;

class tst_NetworkPageSharedMac : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespace> m_bed;
    std::unique_ptr<Corvane::Corvane> m_engine;
    std::unique_ptr<Test::PeerSocket> m_peer;
    Test::LuaEventRecorder m_lua;

    // The bed's links (by number) on whose peer end a node-family poll
    // arrived within the window.
    QSet<int> polledLinks(int windowMs)
    {
        QSet<int> links;
        for (const auto& datagram : m_peer->collect(windowMs)) {
            // The 28-byte poll: "Corvane\0", then the opcode 0x3000 little-endian.
            if (datagram.data.size() != 28 || !datagram.data.startsWith(QByteArray("Corvane\0", 8))
                || datagram.data.mid(8, 2) != QByteArray::fromHex("0030"))
                continue;
            for (int i = 0; i < m_bed->linkCount(); ++i) {
                if (m_bed->link(i).peerIndex == datagram.interfaceIndex)
                    links << i;
            }
        }
        return links;
    }

    static QColor backgroundOf(const QTableWidgetItem* cell)
    {
        return cell->background().style() == Qt::NoBrush ? QColor() : cell->background().color();
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        m_bed = std::make_unique<NetworkNamespace>();
        QVERIFY2(m_bed->isValid(), qPrintable(m_bed->errorString()));
        InterfaceController::Init();
        InterfaceController::updateTimer->stop(); // the test drives the refresh
        QCOMPARE(InterfaceController::interfaces.size(), 1);
        m_peer = m_bed->openPeerSocket(6554);
        QVERIFY2(m_peer && m_peer->isValid(), m_peer ? qPrintable(m_peer->errorString()) : "no peer socket");
        m_engine = std::make_unique<Corvane::Corvane>(Network::SocketTransport::instance(), Time::Clock::steady());
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_peer.reset();
        m_bed.reset();
    }

    void eachRowSwitchesItsOwnLink()
    {
        QScopedPointer<UI::UIConfig> page(
            new UI::UIConfig(*Resource::ResourceManager::getInstance(), m_lua, *m_engine, nullptr));
        QTableWidget* table = page->form()->netifTable;
        QCOMPARE(table->rowCount(), 1);

        // A second link, given the first one's hardware address, comes up.
        const QString first = m_bed->link(0).localName;
        const QString firstMac = QNetworkInterface::interfaceFromName(first).hardwareAddress();
        const int twin = m_bed->addLink();
        QVERIFY(twin > 0);
        const QString second = m_bed->link(twin).localName;
        QCOMPARE(NetworkNamespace::runLocal({ "ip", "link", "set", "dev", second, "address", firstMac.toLower() }), 0);
        QTRY_COMPARE(InterfaceController::GetAllInterfaces().size(), 2);
        InterfaceController::UpdateInterfaces();

        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), " " + first);
        QCOMPARE(table->item(1, 0)->text(), " " + second);
        QCOMPARE(table->item(1, 2)->text(), firstMac);
        QCOMPARE(table->item(0, 2)->text(), firstMac);
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 2"));

        // The engine's regular polls (every second) leave on both links.
        QCOMPARE(polledLinks(2300), (QSet<int> { 0, twin }));

        // The second row switches the second link off, and only it.
        LogCapture log;
        log.attach(Log::getLogger("NETWORK"));
        emit table->cellClicked(1, 0);
        QVERIFY(InterfaceController::interfaces.at(0).enabled);
        QVERIFY(!InterfaceController::interfaces.at(1).enabled);
        QCOMPARE(InterfaceController::interfaces.at(1).networkInterface.name(), second);
        QCOMPARE(backgroundOf(page->rows().at(0).name), UI::UIConfig::enabledColour());
        QCOMPARE(backgroundOf(page->rows().at(1).name), UI::UIConfig::disabledColour());
        QVERIFY(log.texts().contains("Disabling interface: " + second));
        QCOMPARE(polledLinks(2300), QSet<int> { 0 });

        // The first row switches the first link off; the second row back on.
        emit table->cellClicked(0, 2);
        emit table->cellClicked(1, 2);
        QVERIFY(!InterfaceController::interfaces.at(0).enabled);
        QVERIFY(InterfaceController::interfaces.at(1).enabled);
        QCOMPARE(backgroundOf(page->rows().at(0).ip), UI::UIConfig::disabledColour());
        QCOMPARE(backgroundOf(page->rows().at(1).ip), UI::UIConfig::enabledColour());
        QVERIFY(log.texts().contains("Disabling interface: " + first));
        QVERIFY(log.texts().contains("Enabling interface: " + second));
        QCOMPARE(page->form()->selectedInterfacesLabel->text(), QStringLiteral("Selected Network Interfaces: 1"));
        QCOMPARE(polledLinks(2300), QSet<int> { twin });
    }
};

QTEST_MAIN(tst_NetworkPageSharedMac)
#include "tst_NetworkPageSharedMac.moc"
