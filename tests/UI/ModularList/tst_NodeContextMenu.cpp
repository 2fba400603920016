// The per-node actions of a list's context menu: saving one node's
// configuration to a ".cfg" file, loading one, and resetting the node. The
// node lives in the node-family engine's own list; the engine binds its
// ports, so this runs in the test namespace and never beside another
// protocol test.

#include "../PortView/FakeHub.h"
#include "Config/DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Config/GlobalConfig.h"
#include "Log/Log.h"
#include "ArtNet/ArtNet.h"
#include "HostFunctions/HostFunctions.h"
#include "ProgramHost.h"
#include "ScriptRecorder.h"
#include "TempFolder.h"
#include "UI/ModularList/UIModularList.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Ostrel;
using Ostrel::Test::ScriptRecorder;
using UI::UIModularList;

namespace {

// The six bytes init() gives the node, 00 1a 2b 3c 4d 5e, as the save writes them into a file
// name: upper-case pairs joined by points. Saving as "stage.cfg" thus gives
// "stage_00.1A.2B.3C.4D.5E.cfg". It has to change together with the two fromHex() values in
// init().
const char* const kMacText = "00.1A.2B.3C.4D.5E";

// Answers the next modal dialog: a file dialog with `fileName` (empty:
// cancel), a question box with `button`.
class DialogAnswer : public QObject {
public:
    // Create it before the action that opens the dialog: trigger() does not return while the
    // dialog is open, and only the timer, running in the dialog's own event loop, can close it.
    // The timer repeats every 10 ms until this object dies, so a file dialog followed by a
    // question box gets both answered.
    DialogAnswer(QString fileName, QMessageBox::StandardButton button = QMessageBox::No)
        : m_fileName(std::move(fileName))
        , m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswer::answer);
        m_timer.start(10);
    }
    QStringList questions;

private:
    void answer()
    {
        // The list under test is a visible top-level widget too; it fails both casts and is passed
        // over.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                if (m_fileName.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(m_fileName);
                    // QFileDialog's accept() is protected, QDialog's is public. The call is
                    // virtual, so it still runs the file dialog's own version, which takes over
                    // the selected file.
                    static_cast<QDialog*>(dialog)->accept();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                // Noted before the click, since the click ends the box. Tests compare the whole
                // list, so a question nobody expected fails them as well. The box must offer
                // m_button: QMessageBox::button() returns null for a button it lacks.
                questions << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(m_button)->click();
            }
        }
    }

    QString m_fileName;
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

// Paths are relative to `folder` and sorted, because QDirIterator promises no order. Folders are
// left out, so the empty "show.v1" that save() creates does not show up in the result.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Every test gets a new node, entered in the engine's list, and a new widget with one row that
// refers to it. The tests go through the real menu and dialogs, then check the node's record, the
// files written and the engine's signal.
class tst_NodeContextMenu : public QObject {
    Q_OBJECT

private:
    Test::FakeHub m_hub;
    // Owned by the fixture; the engine's list and the row only refer to it.
    Corvane::CorvaneDevice* m_node = nullptr;
    UIModularList* m_list = nullptr;
    QTreeWidgetItem* m_row = nullptr;

    // The node's live record, not a copy: what a test sets here is what the menu actions read and
    // write.
    Config::I_DynamicConfig* record() { return m_node->getRawConfig(); }

    // Opens the node row's menu and triggers the action with that text.
    void trigger(const QString& text)
    {
        // The menu is made for the row under the requested position, so the point has to lie
        // inside the node's row, in viewport coordinates.
        const QPoint at = m_list->getContent()->visualItemRect(m_row).center();
        emit m_list->getContent()->customContextMenuRequested(at);
        QMenu* menu = m_list->getContent()->findChild<QMenu*>();
        QVERIFY(menu);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                chosen = action;
        }
        QVERIFY2(chosen, qPrintable(text));
        // The menu may already be gone when the action returns, as dialogs run an event loop
        // inside it. The QPointer then reads null and close() is skipped.
        QPointer<QMenu> open(menu);
        chosen->trigger();
        if (open)
            open->close();
        // A closed menu is deleted only through a deferred-delete event. Sending those now makes
        // sure that the next trigger() finds its own new menu and not this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
        ScriptRecorder::install();
    }

    void init()
    {
        // Read-only mode drops the save, load and reset entries from the menu, and trigger() would
        // not find them.
        GlobalConfig::READ_ONLY = false;
        m_node = new Corvane::CorvaneDevice(Corvane::CorvaneDeviceType::Corvane416, 4, false);
        m_node->setMACAddress(QByteArray::fromHex("001a2b3c4d5e"));
        // Empties the record so that it holds just the six fields set below;
        // saveAndLoadKeepTheName() counts them. getField() adds a field that is not there yet.
        record()->getAllFields().clear();
        record()->getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("stage"));
        record()->getField(QStringLiteral("DEVICE_TYPE"))->setData(QStringLiteral("corvane416"));
        record()->getField(QStringLiteral("DEVICE_CLASS"))->setData(QStringLiteral("corvane416"));
        record()->getField(QStringLiteral("MACAddress"))->setData(QByteArray::fromHex("001a2b3c4d5e"));
        record()->getField(QStringLiteral("Port_Universe"))->setData(QByteArray::fromHex("01000200"));
        // A virtual node announces its configuration instead of sending it.
        record()->getField(QStringLiteral("VIRTUAL"))->setData(1);
        m_node->setEngine(Corvane::Corvane::getInstance());
        // The actions work only on nodes in this list; nodeNoLongerListed() takes the node out
        // again to show it.
        Corvane::Corvane::getInstance()->getDevices().append(m_node);

        m_list = new UIModularList;
        Ostrel::Test::useProgramHost(m_list);
        m_list->setNodeEngine(Corvane::Corvane::getInstance());
        m_row = m_list->createItem(nullptr);
        m_list->setItemColumnText(m_row, 1, QStringLiteral("stage"));
        // The row knows its node only by this address, stored as an integer in column 0's data
        // map.
        m_row->setData(0, Qt::UserRole, QVariantMap { { "corvane_device", quint64(quintptr(m_node)) } });
        m_list->resize(600, 200);
        m_list->show();
    }

    void cleanup()
    {
        // The list goes first because its row holds the node's address, then the engine's entry,
        // and the node last. removeAll() does nothing when nodeNoLongerListed() has already taken
        // the node out.
        delete m_list;
        Corvane::Corvane::getInstance()->getDevices().removeAll(m_node);
        delete m_node;
    }

    void save_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("files");
        const QString mac = QString::fromLatin1(kMacText);
        QTest::newRow("stage.cfg") << "stage.cfg" << QStringList { "stage_" + mac + ".cfg" };
        QTest::newRow("only the last extension goes") << "a.b.cfg" << QStringList { "a.b_" + mac + ".cfg" };
        QTest::newRow("no extension: the name whole, then .cfg") << "stage" << QStringList { "stage_" + mac + ".cfg" };
        QTest::newRow("a point in a folder is no extension")
            << "show.v1/stage" << QStringList { "show.v1/stage_" + mac + ".cfg" };
        QTest::newRow("folder with a point") << "show.v1/stage.cfg" << QStringList { "show.v1/stage_" + mac + ".cfg" };
        QTest::newRow("cancelled") << "" << QStringList {};
    }

    void save()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, files);
        Test::TempFolder folder;
        QVERIFY(folder.makeFolder(QStringLiteral("show.v1")));
        {
            // A cancelled row has to pass an empty string and not a path in the folder, since
            // DialogAnswer cancels on an empty name only.
            DialogAnswer answer(chosen.isEmpty() ? QString() : folder.filePath(chosen));
            trigger(QStringLiteral("Save Config to File"));
        }
        // Compares everything below the folder, so a file under the plain chosen name or in the
        // wrong folder fails too.
        QCOMPARE(filesBelow(folder.path()), files);
        if (!files.isEmpty())
            QCOMPARE(QString::fromUtf8(folder.read(files.first())), record()->toString());
    }

    // A node's name survives a save and a load through the menu, whatever
    // text it holds (a control character comes back as a blank); so does
    // every other field of the record.
    void saveAndLoadKeepTheName_data()
    {
        // A line of the file reads name, "#", type digit, ":", value, as in "Node_Name#0:loaded".
        // These names contain such marks themselves: "Rack#1:" is stored as "Node_Name#0:Rack#1:",
        // which must still be split at its first mark.
        QTest::addColumn<QString>("name");
        QTest::newRow("ends in a type mark") << "Rack#1:";
        QTest::newRow("only a type mark") << "#1:";
        QTest::newRow("type mark inside") << "A#2:B";
        QTest::newRow("a line of the file") << "Node_Name#0:x";
        QTest::newRow("integer mark and number") << "x#1:5";
        QTest::newRow("placeholder and digit") << "prop:[1]";
        QTest::newRow("expression placeholder and digit") << "loadstring:[9";
        // The literal is in pieces because a hex escape takes every hex digit after it: "\x012"
        // would be one character. The name is a, 0x01, 2, 0x1f, 9 and comes back as "a 2 9".
        QTest::newRow("control byte and digit") << QString::fromLatin1("a\x01" "2\x1f" "9");
        QTest::newRow("non-ASCII and a mark") << QStringLiteral("Bühne#0:Ost");
    }

    void saveAndLoadKeepTheName()
    {
        QFETCH(QString, name);
        record()->getField(QStringLiteral("Node_Name"))->setData(name);
        // Taken before the save and compared after the load. For the name with control bytes this
        // also means that toString() writes them as blanks already.
        const QString saved = record()->toString();
        for (QChar& c : name) {
            if (c.unicode() < 0x20)
                c = QLatin1Char(' ');
        }
        Test::TempFolder folder;
        {
            // The block ends this answerer before the load starts; otherwise its timer would give
            // the load's file dialog the save's name.
            DialogAnswer answer(folder.filePath(QStringLiteral("rack.cfg")));
            trigger(QStringLiteral("Save Config to File"));
        }
        const QString file = folder.filePath(QStringLiteral("rack_") + QString::fromLatin1(kMacText) + QStringLiteral(".cfg"));
        QVERIFY(QFile::exists(file));

        // Both fields are changed first, so only a load that really writes them back can pass.
        record()->getField(QStringLiteral("Node_Name"))->setData(QStringLiteral("other"));
        record()->getField(QStringLiteral("Port_Universe"))->setData(QByteArray::fromHex("09000800"));
        DialogAnswer answer(file, QMessageBox::No);
        trigger(QStringLiteral("Load Config From File"));
        QCOMPARE(answer.questions, QStringList {});
        QCOMPARE(record()->getField(QStringLiteral("Node_Name"))->getValueString(), name);
        QCOMPARE(record()->toString(), saved);
        QCOMPARE(record()->getAllFields().size(), 6);
    }

    void loadSameTypeInOtherCase()
    {
        Test::TempFolder folder;
        // The type differs from the node's only in case, so no question comes. Name and universes
        // are taken over, "9,0,8,0" as the bytes 09 00 08 00. Class, MAC address and the field the
        // record lacks are not.
        const QString file = folder.write(QStringLiteral("saved.cfg"),
            "Node_Name#0:loaded\n"
            "DEVICE_TYPE#0:CORVANE416\n"
            "DEVICE_CLASS#0:other\n"
            "MACAddress#2:1,2,3,4,5,6\n"
            "MAC#2:1,2,3,4,5,6\n"
            "Port_Universe#2:9,0,8,0\n"
            "Unknown_Field#1:5\n");
        QSignalSpy sent(Corvane::Corvane::getInstance(), &Corvane::I_Corvane::deviceConfigChanged);
        DialogAnswer answer(file, QMessageBox::No);
        trigger(QStringLiteral("Load Config From File"));
        QCOMPARE(answer.questions, QStringList {});
        QCOMPARE(record()->getField(QStringLiteral("Node_Name"))->getValueString(), QStringLiteral("loaded"));
        QCOMPARE(record()->getField(QStringLiteral("Port_Universe"))->getValue(), QByteArray::fromHex("09000800"));
        // The file never changes who the node is.
        QCOMPARE(record()->getField(QStringLiteral("MACAddress"))->getValue(), QByteArray::fromHex("001a2b3c4d5e"));
        QCOMPARE(record()->getField(QStringLiteral("DEVICE_CLASS"))->getValueString(), QStringLiteral("corvane416"));
        // Asked with fieldExists(), since getField() would create the field.
        QVERIFY(!record()->fieldExists(QStringLiteral("Unknown_Field")));
        QCOMPARE(sent.count(), 1);
    }

    void loadOtherType_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("declined") << int(QMessageBox::No) << "stage";
        QTest::newRow("confirmed") << int(QMessageBox::Yes) << "loaded";
    }

    void loadOtherType()
    {
        QFETCH(int, button);
        QFETCH(QString, name);
        Test::TempFolder folder;
        const QString file = folder.write(QStringLiteral("other.cfg"), "Node_Name#0:loaded\nDEVICE_TYPE#0:corvane44\n");
        QSignalSpy sent(Corvane::Corvane::getInstance(), &Corvane::I_Corvane::deviceConfigChanged);
        DialogAnswer answer(file, QMessageBox::StandardButton(button));
        trigger(QStringLiteral("Load Config From File"));
        // Both types appear in capitals in the question, though file and record hold them in small
        // letters.
        QCOMPARE(answer.questions, (QStringList { "Load Device Config|Config device type does not match\nConfig type: CORVANE44\n"
                                                  "Device type: CORVANE416\n\nAttempt to load config?" }));
        QCOMPARE(record()->getField(QStringLiteral("Node_Name"))->getValueString(), name);
        // Even a confirmed load leaves the node's type as it was; only the name changes.
        QCOMPARE(record()->getField(QStringLiteral("DEVICE_TYPE"))->getValueString(), QStringLiteral("corvane416"));
        QCOMPARE(sent.count(), button == QMessageBox::Yes ? 1 : 0);
    }

    void loadWithoutAFile()
    {
        QSignalSpy sent(Corvane::Corvane::getInstance(), &Corvane::I_Corvane::deviceConfigChanged);
        // Braces are needed here: with round brackets the line would declare a function.
        DialogAnswer answer { QString() };
        trigger(QStringLiteral("Load Config From File"));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(record()->getField(QStringLiteral("Node_Name"))->getValueString(), QStringLiteral("stage"));
    }

    void reset()
    {
        DialogAnswer answer(QString(), QMessageBox::Yes);
        trigger(QStringLiteral("Reset Config"));
        QCOMPARE(answer.questions, QStringList { "Reset Config|Reset config to default values?" });
    }

    // A node that the engine no longer lists gets no action, whatever the
    // row still holds.
    void nodeNoLongerListed()
    {
        // The node itself stays alive and the row keeps its address, so the menu still offers the
        // entry; the action has to notice that the engine no longer lists the node.
        Corvane::Corvane::getInstance()->getDevices().removeAll(m_node);
        Test::TempFolder folder;
        {
            // A file name stands ready, so a save that went ahead would leave a file and fail the
            // check below.
            DialogAnswer answer(folder.filePath(QStringLiteral("stage.cfg")));
            trigger(QStringLiteral("Save Config to File"));
        }
        QCOMPARE(filesBelow(folder.path()), QStringList {});
    }
};

QTEST_MAIN(tst_NodeContextMenu)
#include "tst_NodeContextMenu.moc"
