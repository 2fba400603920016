// Names a node announces or a user types that look like the device
// profiles' placeholders, like the escapes that stand for them in the
// profiles' code, or like the type marks of a saved configuration file. A
// fake node in the test bed announces each name; the real engine, hub,
// scripts and lists show it, the port panel takes it, an edit writes it back
// to the node as typed, and the node's record keeps it through its text
// form. No name may raise an error box.

#include "DeviceListHarness.h"

#include "Config/DynamicConfig.h"
#include "Corvane/Corvane.h"

#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace Ostrel;

namespace {

const QByteArray kMac = QByteArray::fromHex("02 00 5E 41 16 02");
const quint8 kType416 = 3;
const int kNameOffset = 4; // Node_Name: 32 bytes of text at offset 4 of the 416 block

} // namespace

class tst_DeviceListNames : public QObject, public DeviceListHarness {
    Q_OBJECT

    std::unique_ptr<FakeCorvaneNode> m_node;

    QVector<FakeCorvaneNode::Received> serveNodes(int windowMs) override { return m_node->serve(windowMs); }

    Corvane::I_CorvaneDevice* engineNode() const
    {
        for (Corvane::I_CorvaneDevice* device : Corvane::Corvane::getInstance()->getDevices()) {
            if (device->getMACAddress() == kMac)
                return device;
        }
        return nullptr;
    }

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
        QVERIFY(serveUntil([this] { return header() && header()->text(1) == QLatin1String("Hall A"); }, 4000));
    }

    void cleanupTestCase()
    {
        m_node.reset();
        stopRoad();
    }

    void cleanup()
    {
        verifyNoMessageBoxes();
        m_closer->clear();
    }

    void nameStaysText_data()
    {
        QTest::addColumn<QString>("name");

        // The "[" of a placeholder inside a value is written as an escape;
        // a digit after it must stay a digit.
        QTest::newRow("placeholder and digit") << "prop:[1]";
        QTest::newRow("ends in placeholder and digit") << "Rack prop:[1]";
        QTest::newRow("placeholder and three digits") << "prop:[255]x";
        QTest::newRow("expression placeholder and digit") << "loadstring:[9";
        QTest::newRow("ends in expression placeholder and digit") << "Truss loadstring:[9";
        QTest::newRow("both placeholders") << "prop:[0]loadstring:[12]";
        // Control bytes are escaped too.
        QTest::newRow("control byte and digit") << QString::fromLatin1("a\x01" "2\x1f" "9");
        QTest::newRow("control byte before a placeholder") << QString::fromLatin1("\x01prop:[7]");
        // Type marks of the saved file's lines.
        QTest::newRow("ends in a type mark") << "Rack#1:";
        QTest::newRow("only a type mark") << "#1:";
        QTest::newRow("type mark inside") << "A#2:B";
        QTest::newRow("a line of the saved file") << "Node_Name#0:x";
    }

    void nameStaysText()
    {
        QFETCH(QString, name);
        const QByteArray bytes = name.toUtf8();
        QVERIFY(bytes.size() < 32);

        // The node announces the name; the list shows it.
        m_node->setBlock(block416(bytes));
        QVERIFY(serveUntil([&] { return header()->text(1) == name; }, 4000));
        QTreeWidgetItem* nameRow = header()->child(0)->child(0);
        QCOMPARE(nameRow->text(1).trimmed(), QStringLiteral("Node Name"));
        QCOMPARE(nameRow->text(2), name);

        // A port selected: the panel's title is the node's name.
        QTreeWidgetItem* portRow = header()->child(1)->child(0);
        void* view = nodeTree()->itemWidget(portRow, 1);
        QVERIFY(view);
        portMouse("GLMousePress", view, 10);
        portMouse("GLMouseRelease", view, 10);
        QCOMPARE(panelTree()->topLevelItem(0)->text(0), name);
        send("ClearPortSelection");

        // The user types the same text: it reaches the node as the name.
        editCell(nameRow, 2, name);
        const auto write = nextWrite(kMac);
        QVERIFY(write);
        QCOMPARE(write->mid(kBlock + kNameOffset, bytes.size() + 1), bytes + '\0');

        // The node's record keeps the name through its text form (a control
        // byte comes back as a blank), and so does every other field.
        Corvane::I_CorvaneDevice* node = engineNode();
        QVERIFY(node);
        const QString text = node->getRawConfig()->toString();
        Config::DynamicConfig loaded(text);
        QString saved = name;
        for (QChar& c : saved) {
            if (c.unicode() < 0x20)
                c = QLatin1Char(' ');
        }
        QCOMPARE(loaded.getField(QStringLiteral("Node_Name"))->getValueString(), saved);
        QCOMPARE(loaded.toString(), text);
    }
};

QTEST_MAIN(tst_DeviceListNames)
#include "tst_DeviceListNames.moc"
