// Every model of the node family the list knows, at once, over real sockets:
// one peer socket in the test bed plays a node of each model and answers
// every poll with one reply per node. Each node gets its row with the cells
// and port boxes of its model; an edited name, universe and priority reach
// the node in a configuration write that leaves every other slot of its
// block as the node sent it; the rows follow the nodes offline and online;
// identify sends its requests at the lamp's blink rate. Times are checked
// within windows, never exactly.

#include "../Corvane/CorvaneFixtures.h"
#include "DeviceListHarness.h"

#include "Corvane/Corvane.h"
#include "Lua/LuaScript.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "UI/PortView/DMXPortView.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QtTest>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Ostrel;
using CorvaneFixtures::Row;
using Ostrel::Test::NetworkNamespace;

namespace {

// One node of the set: who it is and the block it reports.
struct Model {
    const char* id;
    quint8 typeCode;    // byte 26 of its poll replies
    QByteArray mac;
    QVector<Row> rows;  // the slots of its layout
    int blockSize;
    bool cvn;           // one byte per port universe, no 16-bit ones
    bool led;           // the panel's priority row is the DMX start address
    QByteArray block;   // as the node holds it now
};

const Row* slotOf(const QVector<Row>& rows, const char* field)
{
    for (const Row& row : rows) {
        if (row.field == QLatin1String(field))
            return &row;
    }
    return nullptr;
}

void setSlot(QVector<Row>& rows, const char* field, const QByteArray& bytes)
{
    for (Row& row : rows) {
        if (row.field == QLatin1String(field))
            row.slot = bytes + QByteArray(row.slot.size() - bytes.size(), '\0');
    }
}

Model makeModel(const char* id, quint8 typeCode, int macByte, QVector<Row> rows, int blockSize,
    const QByteArray& name, const QByteArray& defaultName, const QByteArray& typeText, quint8 source)
{
    setSlot(rows, "Node_Name", name);
    setSlot(rows, "Default_Name", defaultName);
    setSlot(rows, "DEVICE_TYPE", typeText);
    setSlot(rows, "DMX_Source", QByteArray(1, char(source)));
    Model m { id, typeCode, QByteArray::fromHex("02 00 5E 4D 00 00"), rows, blockSize, false, false, {} };
    m.mac[5] = char(macByte);
    return m;
}

// The nodes of the set, one per model the device profiles cover. Blocks are
// the layouts' fixtures with a name, a model text and a protocol of their
// own; unused bytes hold 0xEE.
QVector<Model> makeModels()
{
    using namespace CorvaneFixtures;
    QVector<Model> models;

    Model m416 = makeModel("416", 3, 1, layout416(), 684, "N 416", "Corvane 416", "416", 0);
    setSlot(m416.rows, "DMX_Rate", hex("02")); // 30 FPS
    models << m416;

    // Port 2 on universe 0 while the node listens to sACN: a warning.
    Model m44 = makeModel("44", 7, 2, layout44DR(), 684, "N 44", "Corvane 44", "4u4o", 1);
    setSlot(m44.rows, "Port_Universe", hex("10 00 00 00 12 00 13 00"));
    setSlot(m44.rows, "DMX_Rate", hex("03")); // 40 FPS
    models << m44;

    Model micro = makeModel("Micro", 8, 3, layout44DR(), 684, "N Micro", "Corvane Micro", "2u2o", 0);
    setSlot(micro.rows, "DMX_Rate", hex("00")); // Adaptive
    models << micro;

    Model m1616 = makeModel("1616", 4, 4, layout1616(), 684, "N 1616", "Corvane 1616", "1616", 2);
    setSlot(m1616.rows, "DMX_Rate", hex("01")); // 20 FPS
    models << m1616;

    // A 1616 block whose default name marks the mini node.
    Model mini = makeModel("Mini", 4, 5, layout1616("Kestin One+ Mini"), 684, "N Mini", "Kestin One+ Mini", "4u4o", 2);
    setSlot(mini.rows, "DMX_Rate", hex("02")); // 30 FPS
    models << mini;

    Model cvn = makeModel("New", 6, 6, layoutNew(), 328, "N New", "Kestin One", "8u8o", 1);
    cvn.cvn = true;
    models << cvn;

    Model rgbx6 = makeModel("RGBX6", 11, 7, layoutRGBX6(), 638, "N RGBX6", "Corvane RGBX6", "RGBX6", 0);
    rgbx6.led = true;
    models << rgbx6;

    Model brisel = makeModel("Brisel", 9, 8, layoutBrisel(), 698, "N Brisel", "Brisel 4", "Brisel 4", 1);
    brisel.led = true;
    models << brisel;

    for (Model& m : models)
        m.block = CorvaneFixtures::blockOf(m.rows, m.blockSize);
    return models;
}

// One peer socket on the node port playing every node of the set: each poll
// gets one reply per node that is not silent; everything else the
// controller sends is kept for the test.
class NodeSet {
public:
    NodeSet(NetworkNamespace& bed, const QElapsedTimer& clock, QVector<Model> models)
        : m_socket(bed.openPeerSocket(6554))
        , m_clock(clock)
        , m_models(std::move(models))
    {
    }

    bool isValid() const { return m_socket && m_socket->isValid(); }
    QString errorString() const { return m_socket ? m_socket->errorString() : QStringLiteral("no socket"); }
    QVector<Model>& models() { return m_models; }
    Model& model(const QString& id)
    {
        for (Model& m : m_models) {
            if (QLatin1String(m.id) == id)
                return m;
        }
        qFatal("no such model");
    }
    void setSilent(bool silent) { m_silent = silent; }

    static QByteArray pollReply(const Model& m)
    {
        QByteArray reply = QByteArray::fromHex("43 6F 72 76 61 6E 65 00"); // "Corvane\0"
        reply += QByteArray::fromHex("10 30");                            // poll reply
        reply += QByteArray::fromHex("04 00");                            // protocol version 4
        reply += m.mac;                                                   // sender MAC
        reply += QByteArray::fromHex("00 00 00 00 00 00");                // target MAC
        reply += QByteArray::fromHex("00 00");                            // payload length, not read
        reply += char(m.typeCode);                                        // device type
        reply += char(0);
        return reply + m.block;
    }

    QVector<FakeCorvaneNode::Received> serve(int windowMs)
    {
        QVector<FakeCorvaneNode::Received> arrived;
        const qint64 end = m_clock.elapsed() + windowMs;
        for (qint64 left = windowMs; left > 0; left = end - m_clock.elapsed()) {
            auto datagram = m_socket->receive(int(left));
            if (!datagram)
                continue;
            FakeCorvaneNode::Received r { datagram->data, datagram->sender, datagram->senderPort,
                datagram->destination, m_clock.elapsed() };
            if (r.opcode() == 0x3010)
                continue;
            arrived.append(r);
            // A node takes a write addressed to it at once, as a real one
            // does, so its next reply already carries what it was sent.
            if (r.data.size() == 540 && r.opcode() == 0x3001) {
                for (Model& m : m_models) {
                    if (r.data.mid(18, 6) == m.mac)
                        m.block.replace(0, std::min(512, m.block.size()), r.data.mid(28, std::min(512, m.block.size())));
                }
            }
            if (r.isPoll() && !m_silent) {
                for (const Model& m : m_models)
                    m_socket->send(pollReply(m), datagram->sender, 6554);
            }
        }
        return arrived;
    }

private:
    std::unique_ptr<Ostrel::Test::PeerSocket> m_socket;
    const QElapsedTimer& m_clock;
    QVector<Model> m_models;
    bool m_silent = false;
};

QString macText(const QByteArray& mac)
{
    return QString::fromLatin1(mac.toHex(':')).toUpper();
}

bool sameImage(QWidget* cell, const QString& name)
{
    auto* label = qobject_cast<QLabel*>(cell);
    if (!label)
        return false;
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    const QImage expected = QPixmap(QStringLiteral(":/img/") + name + QStringLiteral(".png")).toImage();
    return !expected.isNull() && shown == expected;
}

} // namespace

class tst_DeviceListModels : public QObject, public DeviceListHarness {
    Q_OBJECT

    std::unique_ptr<NodeSet> m_nodes;

    QVector<FakeCorvaneNode::Received> serveNodes(int windowMs) override { return m_nodes->serve(windowMs); }

    QTreeWidgetItem* headerOf(const Model& m) const
    {
        const QString mac = macText(m.mac);
        for (int i = 0; i < nodeTree()->topLevelItemCount(); ++i) {
            if (nodeTree()->topLevelItem(i)->text(3) == mac)
                return nodeTree()->topLevelItem(i);
        }
        return nullptr;
    }

    UI::DMXPortView* portViewOf(QTreeWidgetItem* header) const
    {
        QTreeWidgetItem* ports = header->child(header->childCount() - 1);
        if (!ports || ports->text(1) != QLatin1String("Node Ports") || !ports->childCount())
            return nullptr;
        return qobject_cast<UI::DMXPortView*>(nodeTree()->itemWidget(ports->child(0), 1));
    }

    // Checks a write against the node's block: the header names the node,
    // every slot inside the 512 bytes holds what the node sent except the
    // changed ones, which hold `changed`; the validity word is the marker
    // and bytes outside every slot are zero. `before` is the node's block
    // before the edit.
    void checkWrite(const Model& m, const QByteArray& before, const QByteArray& write,
        const QMap<QString, QByteArray>& changed)
    {
        QCOMPARE(write.mid(0, 8), QByteArray::fromHex("43 6F 72 76 61 6E 65 00"));
        QCOMPARE(write.mid(8, 2), QByteArray::fromHex("01 30"));          // configuration write
        QCOMPARE(write.mid(18, 6), m.mac);                                // to this node
        QCOMPARE(write.mid(26, 2), QByteArray(1, char(m.typeCode)) + '\0'); // of its model

        const QByteArray sent = write.mid(kBlock, 512);
        QByteArray covered(512, '\0');
        for (const Row& row : qAsConst(m.rows)) {
            const int width = row.slot.size();
            if (row.offset + width > 512)
                continue;
            covered.replace(row.offset, width, QByteArray(width, '\1'));
            const QByteArray got = sent.mid(row.offset, width);
            if (row.validity) {
                const QByteArray marker = QByteArray::fromHex("0D 60 F1 C0").left(width);
                QVERIFY2(got == marker, qPrintable(m.id + QStringLiteral(": validity word ") + got.toHex(' ')));
                continue;
            }
            const QByteArray expected = changed.contains(row.field)
                ? changed.value(row.field)
                : before.mid(row.offset, width);
            QVERIFY2(got == expected,
                qPrintable(QStringLiteral("%1: %2 at %3 is %4, not %5")
                               .arg(m.id, row.field)
                               .arg(row.offset)
                               .arg(QString::fromLatin1(got.toHex(' ')), QString::fromLatin1(expected.toHex(' ')))));
        }
        for (int i = 0; i < 512; ++i) {
            if (!covered.at(i))
                QVERIFY2(sent.at(i) == '\0', qPrintable(QStringLiteral("%1: unused byte %2 sent").arg(m.id).arg(i)));
        }
    }

    void panelEdit(int panelRow, const QString& text)
    {
        editCell(panelTree()->topLevelItem(0)->child(panelRow), 1, text);
    }

private slots:
    void initTestCase()
    {
        startRoad();
        if (QTest::currentTestFailed())
            return;

        m_nodes = std::make_unique<NodeSet>(*m_bed, m_clock, makeModels());
        QVERIFY2(m_nodes->isValid(), qPrintable(m_nodes->errorString()));
        QVERIFY(serveUntil([this] { return nodeTree()->topLevelItemCount() == m_nodes->models().size(); }, 5000));
    }

    void cleanupTestCase()
    {
        m_nodes.reset();
        stopRoad();
    }

    void cleanup() { verifyNoMessageBoxes(); }

    void eachModelGetsItsRow_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("version");     // header column 2
        QTest::addColumn<QString>("image");       // header column 7
        QTest::addColumn<bool>("identify");       // button and lamp
        QTest::addColumn<QString>("protocol");    // configuration row 1, column 4
        QTest::addColumn<QString>("row5Label");   // configuration row 5, column 3
        QTest::addColumn<QString>("row5Value");   // configuration row 5, column 4
        QTest::addColumn<bool>("row3Hidden");
        QTest::addColumn<int>("ports");
        QTest::addColumn<QStringList>("universes"); // first and last port box
        QTest::addColumn<bool>("twoRows");

        const QString rate = QStringLiteral("  DMX Refresh Rate");
        QTest::newRow("416") << "416" << "Corvane 416 v2.5" << "16PORT" << true << "ArtNet" << rate << "30 FPS"
                             << false << 4 << QStringList { "1", "4" } << false;
        QTest::newRow("44") << "44" << "Corvane 44 v2.5" << "4SPORT" << true << "sACN" << rate << "40 FPS"
                            << false << 4 << QStringList { "16", "19" } << false;
        QTest::newRow("Micro") << "Micro" << "Corvane Micro v2.5" << "MICRO" << true << "ArtNet" << rate << "Adaptive"
                               << false << 2 << QStringList { "16", "17" } << false;
        QTest::newRow("1616") << "1616" << "Corvane 1616 v2.5" << "16PORT" << true << "ArtNet and sACN" << rate
                              << "20 FPS" << false << 16 << QStringList { "8480", "16190" } << true;
        QTest::newRow("Mini") << "Mini" << "Kestin One+ Mini v2.5" << "4PORT_SCREEN" << true << "ArtNet and sACN" << rate
                              << "30 FPS" << false << 4 << QStringList { "8480", "10022" } << false;
        QTest::newRow("New") << "New" << "Kestin One 8 v1.7/v1.3" << "8PORT" << true << "sACN" << rate
                             << "40 FPS" << false << 8 << QStringList { "1", "8" } << false;
        QTest::newRow("RGBX6") << "RGBX6" << "Corvane RGBX6 v3.0" << "6PORT_LED" << false << "ArtNet" << QString()
                               << QString() << true << 6 << QStringList { "256", "261" } << false;
        QTest::newRow("Brisel") << "Brisel" << "Brisel 4 v1.2" << "BRISEL" << true << "sACN" << "  PSU Voltage"
                                << "24.0V" << true << 4 << QStringList { "32", "35" } << false;
    }

    void eachModelGetsItsRow()
    {
        QFETCH(QString, model);
        const Model& m = m_nodes->model(model);
        QTreeWidgetItem* header = headerOf(m);
        QVERIFY(header);
        QTreeWidget* tree = nodeTree();

        QCOMPARE(header->text(1), QString::fromLatin1(slotOf(m.rows, "Node_Name")->slot).remove(QChar('\0')));
        QTEST(header->text(2), "version");
        QCOMPARE(header->foreground(1).color(), QColor(255, 230, 210)); // online
        QFETCH(QString, image);
        QVERIFY2(sameImage(tree->itemWidget(header, 7), image), qPrintable(image));
        QFETCH(bool, identify);
        auto* button = qobject_cast<QPushButton*>(tree->itemWidget(header, 5));
        QCOMPARE(button != nullptr, identify);
        if (button)
            QCOMPARE(button->text(), QStringLiteral("ID"));
        QCOMPARE(sameImage(tree->itemWidget(header, 6), QStringLiteral("LAMPOFF")), identify);

        QTreeWidgetItem* config = header->child(0);
        QCOMPARE(config->text(1), QStringLiteral("Node Configuration"));
        QCOMPARE(config->childCount(), 5);
        QCOMPARE(config->child(0)->text(1), QStringLiteral("  Node Name"));
        QCOMPARE(config->child(0)->text(2), header->text(1));
        QCOMPARE(config->child(0)->text(3), QStringLiteral("  Protocol"));
        QTEST(config->child(0)->text(4), "protocol");
        QCOMPARE(config->child(1)->text(1), QStringLiteral("  IP Address"));
        QCOMPARE(config->child(1)->text(2), QString::fromLatin1(m.cvn ? "10.0.0.4" : "10.0.0.11"));
        QTEST(config->child(4)->text(3), "row5Label");
        QTEST(config->child(4)->text(4), "row5Value");
        QTEST(config->child(2)->isHidden(), "row3Hidden");

        UI::DMXPortView* view = portViewOf(header);
        QVERIFY(view);
        const QList<UI::DMXPort*> boxes = view->getDMXPorts();
        QFETCH(int, ports);
        QCOMPARE(boxes.size(), ports);
        QFETCH(QStringList, universes);
        QCOMPARE(boxes.first()->portUniText(), universes.first());
        QCOMPARE(boxes.last()->portUniText(), universes.last());
        QFETCH(bool, twoRows);
        QCOMPARE(boxes.last()->position().y() > boxes.first()->position().y(), twoRows);
        if (m.led) {
            QVERIFY(boxes.first()->isAddressShown());
            QCOMPARE(boxes.first()->dmxAddress(), 1);
        }
    }

    // A base-profile node on sACN with a port on universe 0 warns in its
    // header and colours that port's box.
    void sACNUniverseZeroWarns()
    {
        QTreeWidgetItem* header = headerOf(m_nodes->model("44"));
        QVERIFY(header);
        QCOMPARE(header->text(0), QStringLiteral("1 sACN Universe Warnings\n- Port 2 Universe is 0!"));
        const QList<UI::DMXPort*> boxes = portViewOf(header)->getDMXPorts();
        QCOMPARE(boxes.at(1)->bgColor(), QColor(255, 160, 0));
        QCOMPARE(boxes.at(0)->bgColor(), QColor(200, 200, 200));
        QCOMPARE(headerOf(m_nodes->model("416"))->text(0), QString());
    }

    void editsBecomeWritesOfTheWholeBlock_data()
    {
        QTest::addColumn<QString>("model");
        for (const Model& m : m_nodes->models())
            QTest::newRow(m.id) << QString::fromLatin1(m.id);
    }

    // The name through its configuration cell; universe and priority (the
    // start address on LED nodes) through the port panel, on ports 1 and 2.
    void editsBecomeWritesOfTheWholeBlock()
    {
        QFETCH(QString, model);
        Model& m = m_nodes->model(model);
        QTreeWidgetItem* header = headerOf(m);
        QVERIFY(header);
        Corvane::Corvane::getInstance()->setPollInterval(250);
        auto normalPolls = qScopeGuard([] { Corvane::Corvane::getInstance()->setPollInterval(1000); });

        QByteArray before = m.block;
        const QByteArray newName = QStringLiteral("E %1").arg(model).toLatin1();
        editCell(header->child(0)->child(0), 2, QString::fromLatin1(newName));
        auto write = nextWrite(m.mac);
        QVERIFY(write);
        const int nameWidth = slotOf(m.rows, "Node_Name")->slot.size();
        checkWrite(m, before, *write, { { "Node_Name", newName + QByteArray(nameWidth - newName.size(), '\0') } });
        if (QTest::currentTestFailed())
            return;

        void* view = portViewOf(header);
        QVERIFY(view);
        portMouse("GLMousePress", view, 10);
        portMouse("GLMouseMove", view, 90);
        portMouse("GLMouseRelease", view, 90);
        QTreeWidgetItem* panel = panelTree()->topLevelItem(0);
        QCOMPARE(panel->text(0), QString::fromLatin1(newName));
        QCOMPARE(panel->text(1), QStringLiteral("Sel: 2 Ports"));

        // Universes 10 and 11 on ports 1 and 2.
        before = m.block;
        panelEdit(1, QStringLiteral("10+1"));
        write = nextWrite(m.mac);
        QVERIFY(write);
        QByteArray universes = before.mid(slotOf(m.rows, "Port_Universe")->offset, slotOf(m.rows, "Port_Universe")->slot.size());
        universes.replace(0, m.cvn ? 2 : 4, m.cvn ? QByteArray::fromHex("0A 0B") : QByteArray::fromHex("0A 00 0B 00"));
        checkWrite(m, before, *write, { { "Port_Universe", universes } });
        if (QTest::currentTestFailed())
            return;

        // Priority 150 on both; on LED nodes their start address.
        before = m.block;
        panelEdit(3, QStringLiteral("150"));
        write = nextWrite(m.mac);
        QVERIFY(write);
        const char* field = m.led ? "Port_Address" : "sACN_Priority";
        QByteArray priorities = before.mid(slotOf(m.rows, field)->offset, slotOf(m.rows, field)->slot.size());
        priorities.replace(0, m.led ? 4 : 2, m.led ? QByteArray::fromHex("96 00 96 00") : QByteArray::fromHex("96 96"));
        checkWrite(m, before, *write, { { field, priorities } });
        if (QTest::currentTestFailed())
            return;

        // The node reports what it took; the row shows it.
        QVERIFY(serveUntil([&] { return header->text(1) == QLatin1String(newName); }, 3000));
        QCOMPARE(portViewOf(header)->getDMXPorts().at(1)->portUniText(), QStringLiteral("11"));
        send("ClearPortSelection");
    }

    void identifyBlinksAtItsRate()
    {
        const Model& m = m_nodes->model("New");
        QTreeWidgetItem* header = headerOf(m);
        QVERIFY(header);
        const QString data = header->data(5, Qt::UserRole).toMap().value("button_data").toString();
        QVERIFY(data.startsWith("identify_"));
        send("ButtonPress", [&] { m_script->push(data); });

        QVector<qint64> at;
        const qint64 end = m_clock.elapsed() + 1500;
        bool lampOn = false;
        while (m_clock.elapsed() < end) {
            for (const auto& r : m_nodes->serve(20)) {
                if (r.isIdentify()) {
                    QCOMPARE(r.data.mid(26, 6), m.mac); // the node's MAC in the request
                    at << r.at;
                }
            }
            lampOn = lampOn || !sameImage(nodeTree()->itemWidget(header, 6), QStringLiteral("LAMPOFF"));
        }
        send("ButtonPress", [&] { m_script->push(data); });
        QVERIFY(sameImage(nodeTree()->itemWidget(header, 6), QStringLiteral("LAMPOFF")));
        QVERIFY(lampOn);

        // One request every 132 ms, with room for a loaded machine.
        QVERIFY2(at.size() >= 6 && at.size() <= 16, qPrintable(QString::number(at.size())));
        const double mean = double(at.last() - at.first()) / (at.size() - 1);
        QVERIFY2(mean >= 100 && mean <= 200, qPrintable(QString::number(mean)));
        for (int i = 1; i < at.size(); ++i)
            QVERIFY2(at[i] - at[i - 1] >= 40, qPrintable(QString::number(at[i] - at[i - 1])));

        m_nodes->serve(300);
        int after = 0;
        for (const auto& r : m_nodes->serve(600))
            after += r.isIdentify() ? 1 : 0;
        QCOMPARE(after, 0);
    }

    void rowsFollowTheNodesOfflineAndOnline()
    {
        auto all = [this](const QColor& colour) {
            for (const Model& m : m_nodes->models()) {
                QTreeWidgetItem* header = headerOf(m);
                if (!header || header->foreground(1).color() != colour)
                    return false;
            }
            return true;
        };
        m_nodes->setSilent(true);
        QVERIFY(serveUntil([&] { return all(QColor(230, 0, 0)); }, 8000));
        m_nodes->setSilent(false);
        QVERIFY(serveUntil([&] { return all(QColor(255, 230, 210)); }, 3000));
        QCOMPARE(nodeTree()->topLevelItemCount(), m_nodes->models().size());
    }
};

QTEST_MAIN(tst_DeviceListModels)
#include "tst_DeviceListModels.moc"
