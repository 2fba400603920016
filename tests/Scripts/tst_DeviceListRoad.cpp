// The whole road of a node of the family, over real sockets in a test bed:
// a fake node answers the polls, the hub hands the engine's events to the
// device-list script, and the script fills the real node list. Then the
// list follows the node offline and online, identify blinks it, a cell edit
// and the port settings panel become configuration writes the node gets.
// Times are checked within windows, never exactly.

#include "DeviceListHarness.h"

#include "Lua/LuaScript.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPortView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Ostrel;

namespace {

const QByteArray kMac = QByteArray::fromHex("02 00 5E 41 16 01");
const quint8 kType416 = 3;

// Block offsets in the writes below are those of the 416 layout.

} // namespace

class tst_DeviceListRoad : public QObject, public DeviceListHarness {
    Q_OBJECT

    std::unique_ptr<FakeCorvaneNode> m_node;

    QVector<FakeCorvaneNode::Received> serveNodes(int windowMs) override { return m_node->serve(windowMs); }

private slots:
    void initTestCase()
    {
        startRoad();
        if (QTest::currentTestFailed())
            return;

        if (!hasDeviceHostFunctions())
            QSKIP("the device host functions are not there yet");

        m_node = std::make_unique<FakeCorvaneNode>(*m_bed, m_clock, kMac, kType416, block416("Hall A"));
        QVERIFY2(m_node->isValid(), qPrintable(m_node->errorString()));
    }

    void cleanupTestCase()
    {
        m_node.reset();
        stopRoad();
    }

    void cleanup() { verifyNoMessageBoxes(); }

    void answeringNodeGetsARow()
    {
        QVERIFY(serveUntil([this] { return header() != nullptr; }, 4000));
        QTreeWidgetItem* row = header();
        QCOMPARE(row->text(1), QStringLiteral("Hall A"));
        QCOMPARE(row->text(2), QStringLiteral("Corvane 416 v2.5"));
        QCOMPARE(row->text(3), QStringLiteral("02:00:5E:41:16:01"));
        QCOMPARE(row->foreground(1).color(), QColor(255, 230, 210));
        QVERIFY(qobject_cast<QLabel*>(nodeTree()->itemWidget(row, 7)));  // model image
        QVERIFY(qobject_cast<QLabel*>(nodeTree()->itemWidget(row, 6)));  // identify lamp
        QCOMPARE(row->child(0)->text(1), QStringLiteral("Node Configuration"));
        QCOMPARE(row->child(0)->child(1)->text(2), QStringLiteral("10.0.0.11"));
        QTreeWidgetItem* portRow = row->child(1)->child(0);
        QVERIFY(qobject_cast<UI::DMXPortView*>(nodeTree()->itemWidget(portRow, 1)));
        QCOMPARE(nodeTree()->topLevelItemCount(), 1);
    }

    void identifyBlinksTheNode()
    {
        QTreeWidgetItem* row = header();
        QVERIFY(row);
        const QString data = row->data(5, Qt::UserRole).toMap().value("button_data").toString();
        QVERIFY(data.startsWith("identify_"));
        send("ButtonPress", [&] { m_script->push(data); });

        int identifies = 0;
        const qint64 end = m_clock.elapsed() + 1000;
        while (m_clock.elapsed() < end) {
            for (const auto& r : m_node->serve(50))
                identifies += r.isIdentify() ? 1 : 0;
        }
        // One request every 132 ms, with room for a loaded machine.
        QVERIFY2(identifies >= 3 && identifies <= 9, qPrintable(QString::number(identifies)));

        send("ButtonPress", [&] { m_script->push(data); });
        m_node->serve(300);
        int after = 0;
        for (const auto& r : m_node->serve(600))
            after += r.isIdentify() ? 1 : 0;
        QCOMPARE(after, 0);
    }

    // Through the list itself: a click on a label opens no editor; the next
    // click on the name opens one, and Enter ends the edit.
    void cellEditBecomesAConfigurationWrite()
    {
        UI::UIModularList* list = m_lists.value("corvaneModularList");
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QTreeWidget* tree = nodeTree();
        QTreeWidgetItem* nameRow = header()->child(0)->child(0);
        auto click = [&](int column) {
            tree->scrollToItem(nameRow);
            const QRect rect = tree->visualItemRect(nameRow);
            const int x = tree->header()->sectionViewportPosition(column) + tree->header()->sectionSize(column) / 2;
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
        };
        click(1); // "  Node Name"
        QVERIFY(!tree->findChild<QLineEdit*>());
        click(2);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = tree->findChild<QLineEdit*>()) != nullptr);
        editor->setText(QStringLiteral("Hall B"));
        QTest::keyClick(editor, Qt::Key_Return);

        const auto write = nextWrite();
        QVERIFY(write);
        QCOMPARE(write->mid(0, 8), QByteArray::fromHex("43 6F 72 76 61 6E 65 00"));
        QCOMPARE(write->mid(18, 6), kMac); // addressed to the node
        QCOMPARE(write->mid(kBlock + 4, 7), QByteArray("Hall B\0", 7));
        // The node takes the name; the list follows its next reply.
        m_node->setBlock(block416("Hall B"));
        QVERIFY(serveUntil([this] { return header()->text(1) == QLatin1String("Hall B"); }, 3000));
        list->hide();
    }

    void portPanelWritesUniverses()
    {
        QTreeWidgetItem* portRow = header()->child(1)->child(0);
        void* view = nodeTree()->itemWidget(portRow, 1);
        QVERIFY(view);
        portMouse("GLMousePress", view, 10);
        portMouse("GLMouseMove", view, 90);
        portMouse("GLMouseMove", view, 170);
        portMouse("GLMouseRelease", view, 170);
        QTreeWidgetItem* panel = panelTree()->topLevelItem(0);
        QCOMPARE(panel->text(0), QStringLiteral("Hall B"));
        QCOMPARE(panel->text(1), QStringLiteral("Sel: 3 Ports"));

        QTreeWidgetItem* universe = panel->child(1);
        QCOMPARE(universe->text(0), QStringLiteral("Universe"));
        QVERIFY(!universe->isHidden());
        editCell(universe, 1, QStringLiteral("10+1"));
        const auto write = nextWrite();
        QVERIFY(write);
        QCOMPARE(write->mid(kBlock + 52, 8), QByteArray::fromHex("0A 00 0B 00 0C 00 04 00")); // 10, 11, 12, port 4 kept

        QTreeWidgetItem* priority = panel->child(3);
        QCOMPARE(priority->text(0), QStringLiteral("Priority"));
        editCell(priority, 1, QStringLiteral("150"));
        const auto second = nextWrite();
        QVERIFY(second);
        QCOMPARE(second->mid(kBlock + 68, 4), QByteArray::fromHex("96 96 96 64")); // 150 on ports 1 to 3
    }

    void rowFollowsTheNodeOfflineAndOnline()
    {
        m_node->setSilent(true);
        QVERIFY(serveUntil([this] { return header()->foreground(1).color() == QColor(230, 0, 0); }, 7500));
        m_node->setSilent(false);
        QVERIFY(serveUntil([this] { return header()->foreground(1).color() == QColor(255, 230, 210); }, 3000));
        QCOMPARE(nodeTree()->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(tst_DeviceListRoad)
#include "tst_DeviceListRoad.moc"
