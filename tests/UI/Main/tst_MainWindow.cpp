// The main window, the agreement dialog, the change log, the Lua console and
// the theme manager, each as the start-up and the user meet them.

#include "ArtNet/ArtNet.h"
#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"
#include "Config/GlobalConfig.h"
#include "AppStartup.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "MessageBoxCloser.h"
#include "Network/InterfaceController.h"
#include "NoticeBoxes.h"
#include "PaintWatch.h"
#include "StubCorvane.h"
#include "UI/Config/UIConfig.h"
#include "UI/Config/UIConfigForm.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "TempFolder.h"
#include "UI/ChangeLog/ChangeLogWindow.h"
#include "QML/UniverseViewController.h"
#include "QML/ViewFactory.h"
#include "QML/WindowModel.h"
#include "UI/DMXGenerator/GeneratorStreams.h"
#include "UI/DMXView/UIDMXView.h"
#include "UI/EULA/EULADialog.h"
#include "UI/LuaExec/LuaExecDialog.h"
#include "UI/LuaExec/LuaHighlighter.h"
#include "UI/Main/MainWindow.h"
#include "UI/Main/MainWindowForm.h"
#include "UI/Main/WindowPlacement.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/ThemeManager/ThemeManager.h"
#include "UI/USBList/UIUSBList.h"

#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QThread>
#include <QMenuBar>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <lua.hpp>

using namespace Ostrel;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// Both the test run and the close child in main() come through here. Each registers the resource
// bundle before its first call, because the resource manager is fetched as an argument every time.
Lua::Lua* host()
{
    return Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
}

// Replaces a script's entry points with ones that remember their last call.
void recordEvents(const char* name)
{
    // QVERIFY returns only from this helper, so after a failure the calling test runs on, though
    // it is already marked as failed.
    Lua::I_LuaScript* script = host()->getScriptByName(QLatin1String(name));
    QVERIFY(script);
    // Loading this text also starts a fresh events table, so earlier records are dropped. Nothing
    // here puts the former functions back, and the host is shared, so tests that run later meet
    // the recording versions too.
    QVERIFY(script->loadString(QStringLiteral("events = {} function EventHandler(e) events[#events + 1] = e end "
                                              "function exec(code) lastExec = code end")));
}

// Reads and empties a script's record in one go, so each call returns only the events since the
// last one. Events are joined with commas in the order they came: none gives an empty string, one
// press of a clear button gives "list_clear".
QString eventsOf(const char* name)
{
    Lua::I_LuaScript* script = host()->getScriptByName(QLatin1String(name));
    if (!script || !script->loadString(QStringLiteral("joined = table.concat(events or {}, ',')")))
        return QStringLiteral("<none>");
    lua_State* L = script->getLuaState();
    // lua_getglobal pushes one value and lua_pop takes it off again, so the script's stack is left
    // as it was. The text must be copied into the QString before the pop, since Lua's pointer is
    // only good while the value is on the stack.
    lua_getglobal(L, "joined");
    const QString text = QString::fromUtf8(lua_tostring(L, -1));
    lua_pop(L, 1);
    script->loadString(QStringLiteral("events = {}"));
    return text;
}

// The icon as drawn, to tell the network button's three icons apart.
QImage drawn(const QIcon& icon)
{
    // QIcon has no comparison of its own, but QImage compares pixel by pixel. Both sides of a
    // comparison have to be rendered at the same size, hence the one fixed 30 x 30.
    return icon.pixmap(30, 30).toImage();
}

QImage drawn(const char* resource)
{
    return drawn(QIcon(QLatin1String(resource)));
}

// Tracked interfaces standing in for links, `enabled` of them switched on.
QVector<Network::NetworkInterfaceEntry> interfacesWithEnabled(int total, int enabled)
{
    // The entries start default-constructed and the first ones are switched on: (3, 2) gives on,
    // on, off. The loop indexes without a check, so enabled must not be larger than total.
    QVector<Network::NetworkInterfaceEntry> entries(total);
    for (int i = 0; i < enabled; ++i)
        entries[i].enabled = true;
    return entries;
}

// Counts the configuration writes the window sends.
class SendCounter : public Test::StubCorvane {
public:
    // Keeps the node instead of sending anything, in call order and with repeats, so a test can
    // check which nodes were sent as well as how many.
    void sendCorvaneConfig(Corvane::I_CorvaneDevice* node) override { sent << node; }
    QList<Corvane::I_CorvaneDevice*> sent;
};

// Adds a node whose record holds just the three fields the save and load test works with. The MAC
// is set twice, on the node itself and in its record, and both have to agree. The type in the
// record is what a loaded file's DEVICE_TYPE is later compared with.
Corvane::CorvaneDevice* addNamedNode(SendCounter& engine, const QString& name, const QByteArray& mac)
{
    Corvane::CorvaneDevice* node = engine.addNode(Corvane::CorvaneDeviceType::Corvane416, QHostAddress("10.77.0.2"));
    node->setMACAddress(mac);
    Config::I_DynamicConfig* record = node->getRawConfig();
    record->getAllFields().clear();
    record->createField(QStringLiteral("Node_Name"))->setData(name);
    record->createField(QStringLiteral("MACAddress"))->setData(mac);
    record->createField(QStringLiteral("DEVICE_TYPE"))->setData(QStringLiteral("corvane416"));
    return node;
}

// Collects the open windows of one class. topLevelWidgets() also lists hidden windows, so callers
// that care about visibility check it themselves.
template <class Window>
QList<Window*> topLevels()
{
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(w))
            found << window;
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, and calls a
// slot once per row of its _data partner. The script host, the hub, the theme manager and the
// interface list are shared by the whole process, so a test that changes the interface list, the
// read-only flag, the display format or the application style sheet sets it back for those after
// it.
class tst_MainWindow : public QObject {
    Q_OBJECT

    Test::TempFolder m_temp;

private slots:
    void initTestCase()
    {
        // This has to come first: the agreement's marker path is built from the temporary
        // directory, and the tests expect it inside m_temp. Child processes inherit the variable,
        // so the decline child uses the same path.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        Log::init(false);
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        MessageBoxCloser closer;
        // The hub creates the four scripts and the engines (in this test's
        // own network namespace).
        Ostrel::HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
        // Creating the hub needs the resource bundle and the host, which is why it follows
        // registerBundle(). Later calls in the tests pass null pointers and get this same hub
        // back.
        Manager::getInstance(Resource::ResourceManager::getInstance(), host());
        // Stopped so that no periodic script run falls between the steps of a test; scripts then
        // act only on what a test triggers.
        host()->scriptTimer()->stop();
    }

    void listsAreBoundToTheHostAndScripts()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        UI::Ui_MainWindow* ui = window.form();
        // The keys are the names under which the lists are entered in the static modularLists map.
        // The map outlives any one window, so the comparison shows that building a window points
        // each name at that window's own widget.
        const QMap<QString, UI::UIModularList*> expected {
            { "corvaneModularList", ui->corvaneDeviceList },
            { "corvaneModularListSidePanel", ui->corvaneDeviceListSidePanel },
            { "artnetDeviceList", ui->artnetDeviceList },
            { "corvaneErrorPanel", ui->corvaneErrorPanel },
            { "rdmConfigPanel", ui->rdmConfigPanel },
        };
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QCOMPARE(Lua::Lua::modularLists.value(it.key()), it.value());
            // The theme's style sheet selects on this accessible name, as in
            // QTreeView[accessibleName="list"]. A list with another name would lose its styling
            // without any error.
            QCOMPARE(it.value()->accessibleName(), QStringLiteral("list"));
            QCOMPARE(it.value()->getContent()->accessibleName(), QStringLiteral("list"));
        }
        QVERIFY(ui->corvaneDeviceList->getContent()->isSortingEnabled());
        QVERIFY(ui->artnetDeviceList->getContent()->isSortingEnabled());
        QVERIFY(!ui->corvaneErrorPanel->getContent()->isSortingEnabled());
        // One tick every 250 ms makes four a second. The blinking network icon counts in these
        // ticks, so a new interval would also change its rhythm.
        QCOMPARE(window.statusTimer()->interval(), 250);
        QVERIFY(window.statusTimer()->isActive());
        // The constructor must leave the window hidden; showing it is up to the caller.
        // isVisibleTo() still works on the hidden window, since it asks whether the button would
        // be seen if the window were shown.
        QVERIFY(window.isHidden());
        QVERIFY(!ui->debugButton->isVisibleTo(&window));
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Varnick Ostrel 2.1.0.2 [build_time: ")));
    }

    // Every click on "DMX View" opens a new, independent monitor: top-level
    // and deleted when closed.
    void dmxViewButtonOpensANewMonitorPerClick()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        // Looks the monitors up afresh on each call, because the main window offers no accessor
        // for them and the set changes as they open and close.
        const auto monitors = [] {
            QList<UI::UIDMXView*> found;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* view = qobject_cast<UI::UIDMXView*>(w))
                    found << view;
            }
            return found;
        };
        QVERIFY(monitors().isEmpty());
        window.form()->dmxViewButton->click();
        window.form()->dmxViewButton->click();
        const QList<UI::UIDMXView*> open = monitors();
        QCOMPARE(open.size(), 2);
        for (UI::UIDMXView* view : open) {
            QVERIFY(!view->parentWidget());
            QVERIFY(view->isVisible());
            QVERIFY(view->testAttribute(Qt::WA_DeleteOnClose));
        }
        // Closing only schedules the deletion. The QPointer turns null once the event loop has
        // really deleted the monitor, and QTRY_VERIFY keeps that loop running while it waits.
        QPointer<UI::UIDMXView> first = open.first();
        first->close();
        QTRY_VERIFY(first.isNull());
        QCOMPARE(monitors().size(), 1);
        monitors().first()->close();
        QTRY_VERIFY(monitors().isEmpty());
    }

    // "DMX Generator" and "Select USB Node" keep one window each: a second
    // click deletes the open one and makes a new one; closing clears it.
    void generatorAndUsbListOneAtATime_data()
    {
        // The class name is compared with the window's meta-object, which shows that the button
        // reached its own maker and not merely that some window opened.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");

        QTest::newRow("DMX Generator") << "dmxGenButton" << "Ostrel::UI::DMXGeneratorWindow" << "DMX Generator";
        QTest::newRow("Select USB Node") << "usbNodeButton" << "Ostrel::UI::UIUSBList" << "USB List";
    }
    void generatorAndUsbListOneAtATime()
    {
        QFETCH(QString, button);
        QFETCH(QString, className);
        QFETCH(QString, title);

        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        // The buttons open nothing until the makers are handed over, so this must come before the
        // first click.
        window.setToolWindowMakers(AppStartup::toolWindowMakers());
        auto* tool = window.findChild<QToolButton*>(button);
        QVERIFY(tool);
        // Asks the main window again each time, since the pointer it returns changes with every
        // click and goes back to null when the tool window is closed.
        const auto open = [&] {
            return button == QLatin1String("dmxGenButton") ? window.openDmxGenWindow() : window.openUsbListWindow();
        };
        QVERIFY(!open());
        tool->click();
        QPointer<QWidget> first = open();
        QVERIFY(first);
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), className);
        QCOMPARE(first->windowTitle(), title);
        QVERIFY(!first->parentWidget());
        QVERIFY(first->isVisible());
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        // The generator's stream is a global that exists while the generator window is open. It is
        // checked again after closing, when it has to be null.
        if (button == QLatin1String("dmxGenButton"))
            QVERIFY(UI::dmxGenStream);

        tool->click();
        // Checked without waiting: the second click deletes the old window on the spot, before
        // making the new one. Closing further down goes through a deferred deletion, so there the
        // test has to wait.
        QVERIFY(first.isNull());
        QPointer<QWidget> second = open();
        QVERIFY(second);
        second->close();
        QTRY_VERIFY(second.isNull());
        QVERIFY(!open());
        if (button == QLatin1String("dmxGenButton"))
            QVERIFY(!UI::dmxGenStream);
        UI::UIUSBList::ForgetAllRows();
    }

    // The hidden debug button's slot opens the universe view only while
    // none is open.
    void debugSlotOpensOneUniverseView()
    {
        // The engine is local to this test. The controllers and the engine must be set before the
        // first view opens, and at the end the view is deleted and the factory's pointer cleared
        // before the engine goes out of scope.
        QQmlApplicationEngine engine;
        ViewFactory::RegisterControllers();
        ViewFactory::setEngine(&engine);
        UI::MainWindow window(nullptr);
        window.setToolWindowMakers(AppStartup::toolWindowMakers());
        QVERIFY(!UniverseViewController::IsOpen());
        window.openDebugWindow();
        QVERIFY(UniverseViewController::IsOpen());
        QPointer<QObject> view = UniverseViewController::s_WindowModel.windowObject();
        // The second call must leave the open view alone. Comparing the window object as well as
        // IsOpen() tells "kept" apart from "closed and opened again".
        window.openDebugWindow();
        QCOMPARE(UniverseViewController::s_WindowModel.windowObject(), view.data());
        qobject_cast<QWindow*>(view.data())->close();
        QTRY_VERIFY(view.isNull());
        QVERIFY(!UniverseViewController::IsOpen());
        window.openDebugWindow();
        QVERIFY(UniverseViewController::IsOpen());
        UniverseViewController::s_WindowModel.Delete();
        ViewFactory::setEngine(nullptr);
    }

    void statusTickWritesTheCounts()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        QTabWidget* tabs = window.form()->tabWidget;
        QCOMPARE(tabs->tabText(0), QStringLiteral("Varnick Kestin Devices"));
        // Calls the tick directly instead of waiting for the timer. Before it the title has no
        // number at all, so the count is written by the tick and not by the constructor.
        window.uiTimerEvent();
        // Nothing found in an empty namespace: both titles end in (0).
        QCOMPARE(tabs->tabText(0), QStringLiteral("Varnick Kestin Devices (0)"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("ArtNet RDM Devices (0)"));
        QCOMPARE(window.form()->networkSettingsButton->toolTip(), QStringLiteral("No network interfaces selected"));
    }

    void displayChoiceSetsTheHubFormat_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("format");
        QTest::newRow("Decimal") << 0 << int(DisplayFormat::Decimal);
        QTest::newRow("HEX") << 1 << int(DisplayFormat::Hex);
        QTest::newRow("Base 16") << 2 << int(DisplayFormat::Base16);
        QTest::newRow("ABC") << 3 << int(DisplayFormat::Abc);
        // A combo box reports index -1 when it has no current item. This must fall back to Decimal
        // and not be used as a format number.
        QTest::newRow("emptied choice") << -1 << int(DisplayFormat::Decimal);
    }
    void displayChoiceSetsTheHubFormat()
    {
        QFETCH(int, index);
        QFETCH(int, format);
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        Manager* hub = Manager::getInstance(nullptr, nullptr);
        // Starts every row from Abc, and before the spy exists, so this call is not counted. Three
        // formats are then a real change, while the "ABC" row shows that choosing the format
        // already in use still sends the signal once.
        hub->changeDisplayFormat(DisplayFormat::Abc);
        QSignalSpy spy(hub, &I_Manager::displayFormatChanged);
        window.displayComboBoxChanged(index);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(hub->currentDisplayFormat()), format);
        hub->changeDisplayFormat(DisplayFormat::Decimal);
    }

    void buttonsAndKeysSendScriptEvents()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        recordEvents("main_deviceList");
        recordEvents("main_artnetDeviceList");

        QTest::mousePress(window.form()->clearCorvaneListButton, Qt::LeftButton);
        QTest::mouseRelease(window.form()->clearCorvaneListButton, Qt::LeftButton);
        QCOMPARE(eventsOf("main_deviceList"), QStringLiteral("list_clear"));
        // An empty record here proves that the first button reached only its own script. The check
        // above has already emptied the other record, so the next press starts from nothing in
        // both.
        QCOMPARE(eventsOf("main_artnetDeviceList"), QString());

        QTest::mousePress(window.form()->clearRDMDeviceListButton, Qt::LeftButton);
        QTest::mouseRelease(window.form()->clearRDMDeviceListButton, Qt::LeftButton);
        QCOMPARE(eventsOf("main_artnetDeviceList"), QStringLiteral("list_clear"));

        // A letter key and Backspace must not reach the script; of the three keys tried, only
        // Delete sends ClearPortSelection. The two are checked first so that a stray event would
        // show up on its own.
        QTest::keyClick(&window, Qt::Key_A);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(eventsOf("main_deviceList"), QString());
        QTest::keyClick(&window, Qt::Key_Delete);
        QCOMPARE(eventsOf("main_deviceList"), QStringLiteral("ClearPortSelection"));
        QCOMPARE(closer.count(), 0);
    }

    void helpMenuOpensTheChangeLog()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        window.menuButtonPressed(window.form()->viewChangelog);
        UI::ChangeLogWindow* log = nullptr;
        // Keeps the first match and goes on through the rest of the list. The window is looked up
        // this way because the menu handler returns no pointer to it.
        for (QWidget* w : QApplication::topLevelWidgets())
            log = log ? log : qobject_cast<UI::ChangeLogWindow*>(w);
        QVERIFY(log);
        QVERIFY(log->testAttribute(Qt::WA_DeleteOnClose));
        QPointer<UI::ChangeLogWindow> guard(log);
        log->close();
        QTRY_VERIFY(guard.isNull());
    }

    void changeLogJoinsReleasesOldestFirst()
    {
        const QString notes = UI::ChangeLogWindow::releaseNotes();
        const int oldest = notes.indexOf(QStringLiteral("Ostrel 2.0.0"));
        const int newest = notes.indexOf(QStringLiteral("Ostrel 2.1.0.2"));
        // indexOf gives -1 for missing text, so the first condition makes sure the older heading
        // is there. The second then covers both the presence of the newer one and its place after
        // it.
        QVERIFY(oldest >= 0 && newest > oldest);
        // One rule between two releases: the separator stands between entries, not before the
        // first or after the last.
        QCOMPARE(notes.count(QStringLiteral("<hr/>")), 1);
        QVERIFY(!notes.contains(QStringLiteral("__PRODUCT__")));
        QVERIFY(!notes.contains(QStringLiteral("__PROGRAM_NAME__")));
        QVERIFY(notes.contains(QStringLiteral("Varnick Kestin Ostrel")));

        UI::ChangeLogWindow window(nullptr);
        // Kept small so that the notes cannot fit and a scroll range must exist. Without the check
        // on maximum() > 0 the comparison would also hold at 0 == 0, before the text is laid out.
        // Ending at the bottom puts the newest release in view.
        window.resize(300, 120);
        window.show();
        QScrollBar* bar = window.textEdit()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Varnick Ostrel Changelog 2.1.0.2 [build_time: ")));
    }

    void changeLogClosedAtOnceReleasesItsTimer()
    {
        // Made on the heap because WA_DeleteOnClose deletes it; a window on the stack would be
        // destroyed twice.
        auto* window = new UI::ChangeLogWindow(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->close();
        // Carries out the pending deletion now, so that the wait below runs with the window
        // already gone and any scroll still scheduled would come due in that time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50); // the scroll timer must not fire into a deleted window
    }

    void acceptUnlocksAtTheEndOfTheText()
    {
        UI::EULADialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("EULA"));
        QCOMPARE(dialog.size(), QSize(640, 480));
        dialog.show();
        QScrollBar* bar = dialog.eulaText()->verticalScrollBar();
        // The range is 0 until the text has been laid out, and at 0 the bar would already be at
        // its end. Waiting for a real range gives the locked state a meaning.
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!dialog.acceptButton()->isEnabled());
        // One step short of the end must still be locked, so the limit is exact. Scrolling back to
        // the top afterwards must not lock the button again: the end has to be reached only once.
        bar->setValue(bar->maximum() - 1);
        QVERIFY(!dialog.acceptButton()->isEnabled());
        bar->setValue(bar->maximum());
        QVERIFY(dialog.acceptButton()->isEnabled());
        bar->setValue(0);
        QVERIFY(dialog.acceptButton()->isEnabled());
    }

    void acceptWritesTheMarkerAndCloses_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("written");
        QTest::newRow("no marker yet") << "" << true;
        // The link points at a file that does not exist. Writing through it would create that
        // file, so the target's absence afterwards shows that the link was not followed.
        QTest::newRow("a link planted in its place") << "link" << false;
        QTest::newRow("an existing file is not overwritten") << "file" << false;
    }
    void acceptWritesTheMarkerAndCloses()
    {
        QFETCH(QString, before);
        QFETCH(bool, written);
        const QString marker = UI::EULADialog::markerPath();
        QCOMPARE(marker, m_temp.path() + "/EULA.cv2");
        const QString target = m_temp.filePath(QStringLiteral("somebody-elses-file"));
        // Both files are cleared before each row, since a leftover from the row before would
        // change which case is being tested.
        QFile::remove(marker);
        QFile::remove(target);
        if (before == QLatin1String("link"))
            QVERIFY(QFile::link(target, marker));
        if (before == QLatin1String("file"))
            m_temp.write(QStringLiteral("EULA.cv2"), "keep");

        UI::EULADialog dialog(nullptr);
        dialog.show();
        // Enabled by hand to skip the scrolling, which has its own test; here only what happens on
        // the press matters.
        dialog.acceptButton()->setEnabled(true);
        QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
        // The dialog closes in all three cases, so failing to write the marker does not keep the
        // user from going on.
        QVERIFY(!dialog.isVisible());
        if (written) {
            QCOMPARE(m_temp.read(QStringLiteral("EULA.cv2")), QByteArray("the dedoid ting bruv"));
        } else if (before == QLatin1String("link")) {
            QVERIFY(!QFile::exists(target));
        } else {
            QCOMPARE(m_temp.read(QStringLiteral("EULA.cv2")), QByteArray("keep"));
        }
        // Later tests share this folder. The decline test requires that no marker exists, so it
        // must not find one left here.
        QFile::remove(marker);
    }

    void declineEndsTheProcessWithMinusOne()
    {
        // Decline ends the whole process, so it is tried in a second run of this same program;
        // main() recognises the argument and shows just the dialog. Forwarding the channels puts
        // the child's messages into this test's own output.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--decline-child") });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A POSIX exit status keeps only the low eight bits, so -1 arrives as 255. The child
        // returns 0 if Decline does not end it, which this check would catch.
        QCOMPARE(child.exitCode(), 255); // exit(-1)
        QVERIFY(!QFile::exists(UI::EULADialog::markerPath()));
    }


    void luaConsoleLook()
    {
        UI::LuaExecDialog console(*host(), nullptr);
        QVERIFY(console.windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(console.windowFlags().testFlag(Qt::WindowTitleHint));
        // With CustomizeWindowHint set, the title bar shows only what is asked for: here a title
        // but no close button.
        QVERIFY(!console.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!console.isModal());
        QCOMPARE(console.size(), QSize(752, 522));
        QTextEdit* editor = console.editor();
        QCOMPARE(editor->toPlainText(), QStringLiteral("for i, v in pairs(RDMDeviceTable) do\n\tlocal dev    = v.obj\n"
                                                       "\tlocal parent = v.parent\nend"));
        QVERIFY(!editor->acceptRichText());
        QCOMPARE(editor->lineWrapMode(), QTextEdit::NoWrap);
        const QFont mono(QStringLiteral("Droid Sans Mono"), 12);
        // A tab is as wide as four spaces, measured in the editor's own font. With the distance
        // tied to the font, a new font or size needs a new tab stop as well.
        QCOMPARE(editor->tabStopDistance(), 4 * QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')));
        QVERIFY(console.highlighter());
        QCOMPARE(console.highlighter()->document(), editor->document());

        // The sample text: monospace on the editor's dark background, and
        // highlighted ("for" is a keyword).
        QTextCursor cursor(editor->document());
        // A cursor's charFormat() describes the character before it, so position 1 reads the
        // format of the first letter, the "f" of "for".
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().fontFamily(), QStringLiteral("Droid Sans Mono"));
        QCOMPARE(cursor.charFormat().background().color(), QColor(45, 45, 45));
        // (the highlighter colours the text it was attached to from the event loop)
        const auto forIsAKeyword = [editor] {
            // A syntax highlighter puts its colours in the block's layout and leaves the
            // document's character formats alone, so the cursor checked above cannot see them. The
            // range with start 0 and length 3 covers exactly "for".
            const auto formats = editor->document()->firstBlock().layout()->formats();
            return std::any_of(formats.begin(), formats.end(), [](const QTextLayout::FormatRange& r) {
                return r.start == 0 && r.length == 3 && r.format.foreground().color() == QColor(255, 15, 79);
            });
        };
        QTRY_VERIFY(forIsAKeyword());

        // Typed text stays in the monospace family.
        editor->moveCursor(QTextCursor::End);
        // Another family is set on purpose before typing. The keystrokes then have to bring the
        // monospace family back by themselves; without this line the last check would pass even if
        // they did nothing.
        editor->setFontFamily(QStringLiteral("Serif"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("x = 1"));
        QCOMPARE(editor->fontFamily(), QStringLiteral("Droid Sans Mono"));
    }

    void luaConsoleRunsTextInTheChosenScript()
    {
        MessageBoxCloser closer;
        // The recorder's exec() only stores the text it is given, so nothing typed into the
        // console is run, and the test sees exactly what arrived.
        recordEvents("regex");
        recordEvents("main_artnetDeviceList");
        UI::LuaExecDialog console(nullptr);
        QCOMPARE(console.windowTitle(), QStringLiteral("Lua Exec"));
        QCOMPARE(console.scriptChoice()->count(), 4);
        QCOMPARE(console.scriptChoice()->itemText(0), QStringLiteral("regex.lua"));

        // Every script has its own Lua state, and lastExec is a global in that state. Reading it
        // by script name therefore shows which script got the text.
        const auto lastExec = [](const char* name) {
            lua_State* L = host()->getScriptByName(QLatin1String(name))->getLuaState();
            lua_getglobal(L, "lastExec");
            const QString text = QString::fromUtf8(lua_tostring(L, -1));
            lua_pop(L, 1);
            return text;
        };
        // Untouched choice: the host's first script.
        console.editor()->setPlainText(QStringLiteral("x = 1"));
        // Only a press is sent, and the result is read before any release, so Execute has to act
        // on the press.
        QTest::mousePress(console.executeButton(), Qt::LeftButton);
        QCOMPARE(lastExec("regex"), QStringLiteral("x = 1"));

        console.scriptChoice()->setCurrentIndex(3);
        // The umlaut checks the whole way from the editor into Lua and back: both directions must
        // use UTF-8, or the text returns changed.
        console.editor()->setPlainText(QStringLiteral("print('Bühne')"));
        QTest::mousePress(console.executeButton(), Qt::LeftButton);
        QCOMPARE(lastExec("main_artnetDeviceList"), QStringLiteral("print('Bühne')"));
        QCOMPARE(closer.count(), 0);
        QTest::mouseRelease(console.executeButton(), Qt::LeftButton);
    }


    void statusTickSetsTheNetworkButton_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("enabled");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("three of three") << 3 << 3 << "3 network interfaces selected";
        QTest::newRow("two of three") << 3 << 2 << "2 network interfaces selected";
        // The one row for the singular: exactly 1 drops the "s", while 0 gets a wording of its own
        // instead of a number.
        QTest::newRow("one") << 2 << 1 << "1 network interface selected";
        QTest::newRow("none of two") << 2 << 0 << "No network interfaces selected";
        QTest::newRow("none at all") << 0 << 0 << "No network interfaces selected";
    }
    void statusTickSetsTheNetworkButton()
    {
        QFETCH(int, total);
        QFETCH(int, enabled);
        QFETCH(QString, toolTip);
        MessageBoxCloser closer;
        // The interface list is static and shared, so the real one is kept and put back right
        // after the ticks, ahead of the icon comparisons that may leave the test early.
        const auto saved = Network::InterfaceController::interfaces;
        Network::InterfaceController::interfaces = interfacesWithEnabled(total, enabled);
        UI::MainWindow window(nullptr);
        QToolButton* button = window.form()->networkSettingsButton;

        // Eight ticks, two seconds: the icon of every tick.
        QVector<QImage> icons;
        // The ticks are called by hand and no event loop runs in between, so the window's own
        // timer cannot add one and upset the rhythm.
        for (int tick = 0; tick < 8; ++tick) {
            window.uiTimerEvent();
            QCOMPARE(button->toolTip(), toolTip);
            icons << drawn(button->icon());
        }
        Network::InterfaceController::interfaces = saved;

        if (enabled > 0) {
            for (const QImage& icon : icons)
                QCOMPARE(icon, drawn(":/img/theme/ethIcon.png"));
            return;
        }
        // None enabled: red and dark red, each for two ticks (500 ms).
        const QImage red = drawn(":/img/theme/ethIcon_RED.png");
        const QImage darkRed = drawn(":/img/theme/ethIcon_DARK_RED.png");
        // If both pictures were the same, the checks below could not tell blinking from standing
        // still.
        QVERIFY(red != darkRed);
        for (const QImage& icon : icons)
            QVERIFY(icon == red || icon == darkRed);
        // The check does not depend on where in the cycle the first tick falls. For red, red,
        // dark, dark, icons two apart always differ, and of two neighbouring steps exactly one is
        // a change: red to red is none, red to dark is one. Eight icons give six such groups, i
        // from 0 to 5.
        for (int i = 0; i + 2 < icons.size(); ++i) {
            QVERIFY2(icons[i] != icons[i + 2], qPrintable(QStringLiteral("tick %1").arg(i)));
            // Changes happen at every other tick.
            QVERIFY((icons[i] != icons[i + 1]) != (icons[i + 1] != icons[i + 2]));
        }
    }

    // Four times a second and mostly with nothing new: a tick that changes
    // nothing sets no tool tip, no icon and no tab title, so neither the
    // button nor the tab bar is laid out or painted again.
    void statusTickThatChangesNothingTouchesNothing_data()
    {
        // No row has zero interfaces, because with none enabled the icon blinks and a tick may
        // rightly change the button.
        QTest::addColumn<int>("enabled");
        QTest::newRow("one interface") << 1;
        QTest::newRow("two interfaces") << 2;
    }
    void statusTickThatChangesNothingTouchesNothing()
    {
        QFETCH(int, enabled);
        MessageBoxCloser closer;
        const auto saved = Network::InterfaceController::interfaces;
        Network::InterfaceController::interfaces = interfacesWithEnabled(2, enabled);
        UI::MainWindow window(nullptr);
        // settleEvents() lets events through, so the window's own timer could add ticks between
        // the counted ones. The window must also be exposed, as a hidden one would not be painted
        // whatever the ticks did.
        window.statusTimer()->stop();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.uiTimerEvent(); // the first tick writes the counts and the tool tip
        // The first tick does change things. Its repaints have to be over before the watching
        // starts, or they would be put down to the later ticks.
        Test::settleEvents();

        Test::PaintWatch touches;
        QToolButton* button = window.form()->networkSettingsButton;
        QTabBar* tabBar = window.form()->tabWidget->tabBar();
        tabBar->setObjectName(QStringLiteral("tabBar"));
        touches.watch(button);
        touches.watch(tabBar);
        touches.watch(window.form()->tabWidget);
        for (int tick = 0; tick < 4; ++tick) {
            window.uiTimerEvent();
            Test::settleEvents();
        }
        Network::InterfaceController::interfaces = saved;
        QCOMPARE(touches.touches, QStringList());
        // The texts are still the right ones, so the quiet ticks are not explained by a window
        // that never wrote them.
        QCOMPARE(window.form()->tabWidget->tabText(1), QStringLiteral("ArtNet RDM Devices (0)"));
        QCOMPARE(button->toolTip(), enabled == 1 ? QStringLiteral("1 network interface selected")
                                                 : QStringLiteral("2 network interfaces selected"));
    }

    void statusTickCountsOnlineNodesAndResponders()
    {
        MessageBoxCloser closer;
        // The nodes come from this stub, passed in through the services, while the responders
        // further down go into the real ArtNet engine's list.
        Test::StubCorvane corvane;
        UI::MainWindowServices services;
        services.corvane = &corvane;
        UI::MainWindow window(services, nullptr);
        QTabWidget* tabs = window.form()->tabWidget;

        Corvane::CorvaneDevice* first = corvane.addNode(Corvane::CorvaneDeviceType(0), QHostAddress("10.0.0.5"));
        Corvane::CorvaneDevice* second = corvane.addNode(Corvane::CorvaneDeviceType(0), QHostAddress("10.0.0.6"));
        first->setOnline(true);
        second->setOnline(true);
        // Stopped after setOnline(), so that from here on no timer but only the test itself
        // changes whether a node is online.
        first->onlineTimer()->stop();
        second->onlineTimer()->stop();

        QList<ArtNet::ArtRdmDevice*>& responders = ArtNet::ArtNet::getInstance()->GetRDMDevices();
        auto* responder = new ArtNet::ArtRdmDevice(QByteArray::fromHex("7a70ffffff00"));
        {
            // The responder list belongs to the engine, so each access to it, and to a listed
            // responder, holds the lock. The block ends before the tick so that the lock is not
            // held while the window does its counting.
            ArtNet::ResponderLocker locked;
            responders.append(responder);
        }

        window.uiTimerEvent();
        QCOMPARE(tabs->tabText(0), QStringLiteral("Varnick Kestin Devices (2)"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("ArtNet RDM Devices (1)"));

        // Offline but still listed: out of the counts at the next tick.
        second->setOnline(false);
        {
            ArtNet::ResponderLocker locked;
            responder->online = false;
        }
        window.uiTimerEvent();
        QCOMPARE(tabs->tabText(0), QStringLiteral("Varnick Kestin Devices (1)"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("ArtNet RDM Devices (0)"));

        {
            ArtNet::ResponderLocker locked;
            // Taken out of the list under the lock first and deleted only then, so that the shared
            // list never holds a pointer to a deleted responder.
            responders.removeAll(responder);
        }
        delete responder;
    }

    void toolWindowRules()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        UI::Ui_MainWindow* ui = window.form();

        // Without makers (windows this build does not have) nothing opens.
        const int before = QApplication::topLevelWidgets().size();
        for (QToolButton* button : { ui->usbNodeButton, ui->dmxGenButton })
            QTest::mouseClick(button, Qt::LeftButton);
        window.openDebugWindow();
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
        QVERIFY(!window.openUsbListWindow());
        QVERIFY(!window.openDmxGenWindow());

        // Plain widgets and a counter take the place of the real tool windows, so what is tested
        // is the main window's own bookkeeping. universeViewOpen plays the view's state and is
        // switched by the test.
        int universeViews = 0;
        bool universeViewOpen = false;
        UI::ToolWindowMakers makers;
        makers.usbList = [] { return new QWidget; };
        makers.dmxGenerator = [] { return new QWidget; };
        makers.universeViewOpen = [&] { return universeViewOpen; };
        makers.openUniverseView = [&] { ++universeViews; universeViewOpen = true; };
        window.setToolWindowMakers(makers);

        struct Single {
            QToolButton* button;
            std::function<QWidget*()> open;
            // Empty means the title is not checked. Both makers return a bare QWidget, so the "DMX
            // Generator" title can only come from the main window, not from the maker.
            QString title;
        };
        const Single singles[] = {
            { ui->usbNodeButton, [&] { return window.openUsbListWindow(); }, QString() },
            { ui->dmxGenButton, [&] { return window.openDmxGenWindow(); }, QStringLiteral("DMX Generator") },
        };
        for (const Single& single : singles) {
            QTest::mouseClick(single.button, Qt::LeftButton);
            QPointer<QWidget> first = single.open();
            QVERIFY(first);
            QVERIFY(first->isVisible());
            QVERIFY(!first->parent());
            QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
            if (!single.title.isEmpty())
                QCOMPARE(first->windowTitle(), single.title);

            // A second press deletes the open window and makes a new one.
            QTest::mouseClick(single.button, Qt::LeftButton);
            QVERIFY(first.isNull());
            QPointer<QWidget> second = single.open();
            QVERIFY(second);
            QVERIFY(second->isVisible());

            // Closing it clears the main window's pointer.
            second->close();
            QTRY_VERIFY(second.isNull());
            QVERIFY(!single.open());
        }
        QCOMPARE(window.openUsbListWindow(), nullptr);

        // The universe view: one at most, nothing happens while it is open.
        window.openDebugWindow();
        window.openDebugWindow();
        QCOMPARE(universeViews, 1);
        // As if the user had closed the view: the main window asks again on each call instead of
        // remembering, so the next call opens a second one and the count goes to 2.
        universeViewOpen = false;
        window.openDebugWindow();
        QCOMPARE(universeViews, 2);
    }

    void networkButtonOpensTheSettingsPage()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        QTest::mouseClick(window.form()->networkSettingsButton, Qt::LeftButton);
        // The first click has to return while its modal page is still open, or this one would
        // never be sent. The page is therefore shown and not run in a loop of its own.
        QTest::mouseClick(window.form()->networkSettingsButton, Qt::LeftButton);
        const QList<UI::UIConfig*> pages = topLevels<UI::UIConfig>();
        QCOMPARE(pages.size(), 2); // a new one per click
        for (UI::UIConfig* page : pages) {
            QVERIFY(page->isVisible());
            QCOMPARE(page->windowModality(), Qt::ApplicationModal);
            // Equal cache keys mean the page has the very same icon as the main window, not just
            // one that looks alike.
            QCOMPARE(page->windowIcon().cacheKey(), window.windowIcon().cacheKey());
            QCOMPARE(page->form()->categoryNameLabel->text(), QStringLiteral("Network Configuration"));
            QPointer<UI::UIConfig> guard(page);
            page->close();
            QTRY_VERIFY(guard.isNull());
        }
    }

    void readOnlyModeDisablesOnlyLoading_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("normal") << false;
        QTest::newRow("read-only") << true;
    }
    void readOnlyModeDisablesOnlyLoading()
    {
        QFETCH(bool, readOnly);
        MessageBoxCloser closer;
        // Set only while the window is being built, because the load button's state is decided in
        // the constructor. Resetting it at once keeps the flag from reaching other tests if a
        // check below fails.
        GlobalConfig::READ_ONLY = readOnly;
        UI::MainWindow window(nullptr);
        GlobalConfig::READ_ONLY = false;
        QCOMPARE(window.form()->loadAllButton->isEnabled(), !readOnly);
        QVERIFY(window.form()->saveAllButton->isEnabled());
        for (QWidget* other : std::initializer_list<QWidget*> { window.form()->networkSettingsButton,
                 window.form()->usbNodeButton, window.form()->dmxViewButton, window.form()->dmxGenButton,
                 window.form()->clearCorvaneListButton, window.form()->forceDiscoveryButton,
                 window.form()->comboUniverseDisplay })
            QVERIFY(other->isEnabled());
    }


    void saveAllAndLoadSeveralThroughTheDialogs_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("normal") << false;
        QTest::newRow("read-only: saving still works, loading does not") << true;
    }
    void saveAllAndLoadSeveralThroughTheDialogs()
    {
        QFETCH(bool, readOnly);
        MessageBoxCloser closer;
        Test::TempFolder folder;
        SendCounter corvane;
        Corvane::CorvaneDevice* stage = addNamedNode(corvane, QStringLiteral("Stage Left"), QByteArray::fromHex("001A2B3C4D5E"));
        // The slash cannot stand in a file name; the saved file is expected as "FOH_1_" with the
        // MAC after it, while the node's name itself stays "FOH/1".
        Corvane::CorvaneDevice* foh = addNamedNode(corvane, QStringLiteral("FOH/1"), QByteArray::fromHex("001A2B3C4D5F"));
        UI::MainWindowServices services;
        services.corvane = &corvane;
        GlobalConfig::READ_ONLY = readOnly;
        UI::MainWindow window(services, nullptr);

        // The three dialogs are replaced by functions that note the question and return a prepared
        // answer. The notes also record the parent, so the test can see that a dialog would open
        // over this window. An empty folder answer counts as cancelled.
        QStringList asked;
        QString folderAnswer;
        QStringList filesAnswer;
        UI::ConfigFileDialogs dialogs;
        dialogs.chooseSaveFolder = [&](QWidget* parent) {
            asked << (parent == &window ? "folder, over the window" : "folder, elsewhere");
            return folderAnswer;
        };
        dialogs.chooseFilesToLoad = [&] {
            asked << "files";
            return filesAnswer;
        };
        dialogs.confirmTypeMismatch = [&](QWidget* parent, const QString& fileType, const QString& nodeType) {
            asked << QStringLiteral("type %1 %2%3").arg(fileType, nodeType, parent == &window ? "" : " (no parent)");
            return false;
        };
        window.setConfigFileDialogs(dialogs);

        // Cancelled: nothing written.
        QTest::mouseClick(window.form()->saveAllButton, Qt::LeftButton);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());

        folderAnswer = folder.path();
        QTest::mouseClick(window.form()->saveAllButton, Qt::LeftButton);
        // entryList() sorts by name, so "FOH" comes before "Stage" although the nodes were added
        // the other way round. The bytes 00 1A 2B 3C 4D 5E appear in the name as hex pairs with
        // dots.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
            (QStringList { "FOH_1_00.1A.2B.3C.4D.5F.cfg", "Stage Left_00.1A.2B.3C.4D.5E.cfg" }));
        QCOMPARE(asked, (QStringList { "folder, over the window", "folder, over the window" }));

        // Edit the saved names, change the nodes, load the files back.
        const QString stageFile = folder.filePath(QStringLiteral("Stage Left_00.1A.2B.3C.4D.5E.cfg"));
        const QString fohFile = folder.filePath(QStringLiteral("FOH_1_00.1A.2B.3C.4D.5F.cfg"));
        QFile::remove(stageFile);
        // The MAC is written in decimal here: 26 is 1A, 43 is 2B, 60 is 3C, 77 is 4D and 94 is 5E.
        // It is the same address the node was saved with, and only the name differs.
        folder.write(QStringLiteral("Stage Left_00.1A.2B.3C.4D.5E.cfg"),
            "Node_Name#0:Stage Right\nMACAddress#2:0,26,43,60,77,94\nDEVICE_TYPE#0:corvane416");
        // This file names another device type than its node has, so loading it must ask first. The
        // prepared answer is no, so the node has to keep its old name and must not be sent.
        folder.write(QStringLiteral("FOH_1_00.1A.2B.3C.4D.5F.cfg"),
            "Node_Name#0:FOH loaded\nMACAddress#2:0,26,43,60,77,95\nDEVICE_TYPE#0:corvane44");
        filesAnswer = QStringList { stageFile, fohFile };
        asked.clear();
        // Calls the slot itself, because a disabled button ignores clicks. In read-only mode the
        // slot has to refuse by itself, before it even asks for files.
        window.loadAllButtonPressed();
        GlobalConfig::READ_ONLY = false;

        if (readOnly) {
            QVERIFY(!window.form()->loadAllButton->isEnabled());
            QVERIFY(asked.isEmpty());
            QVERIFY(corvane.sent.isEmpty());
            QCOMPARE(stage->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Stage Left"));
            return;
        }
        // The file's type comes first, then the node's. The missing "(no parent)" ending shows
        // that the question was asked over this window, and only the one mismatching file led to a
        // question.
        QCOMPARE(asked, (QStringList { "files", "type CORVANE44 CORVANE416" }));
        QCOMPARE(stage->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("Stage Right"));
        QCOMPARE(foh->getRawConfig()->getField("Node_Name")->getValueString(), QStringLiteral("FOH/1"));
        QCOMPARE(corvane.sent, (QList<Corvane::I_CorvaneDevice*> { stage }));
        QCOMPARE(closer.count(), 0);
    }

    void closingEndsTheProcessWithZero_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("nothing else open") << "--close-child";
        QTest::newRow("a USB thread running and tool windows open") << "--close-child-busy";
    }
    void closingEndsTheProcessWithZero()
    {
        QFETCH(QString, mode);
        // Closing the main window ends the process, so it is done in a child run. The child
        // returns 3 if its event loop ever comes back, which the check for 0 would show.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), { mode });
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // The form's 1658 x 767 where it fits; on a smaller screen the window
    // opens within the screen's free area with its frame (title bar and
    // all), centred, and never below its minimum.
    void openingPlacement_data()
    {
        // When placed is false, no placement is returned, so the last two columns are left empty
        // and are not compared.
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QPoint>("framePosition");
        QTest::addColumn<QSize>("size");

        const QSize minimum(900, 500);
        // Frame allowance: 4 left and right, 40 above, 4 below.
        QTest::newRow("1920 x 1080: the form's size") << minimum << QRect(0, 0, 1920, 1040) << false << QPoint() << QSize();
        // The frame adds 4 + 4 to the width and 40 + 4 to the height: 1658 + 8 = 1666 and 767 + 44
        // = 811, so this area fits to the pixel. The next row has one pixel less, and the width
        // becomes 1665 - 8 = 1657.
        QTest::newRow("just fits with its frame") << minimum << QRect(0, 0, 1666, 811) << false << QPoint() << QSize();
        QTest::newRow("a pixel too narrow") << minimum << QRect(0, 0, 1665, 811) << true << QPoint(0, 0) << QSize(1657, 767);
        QTest::newRow("1280 x 800 laptop, bottom panel")
            << minimum << QRect(0, 0, 1280, 773) << true << QPoint(0, 0) << QSize(1272, 729);
        QTest::newRow("1366 x 768 laptop, top panel")
            << minimum << QRect(0, 27, 1366, 741) << true << QPoint(0, 27) << QSize(1358, 697);
        // Each direction is handled on its own. The width fits and is kept, and centring gives
        // (1920 - 1666) / 2 = 127. Only the height shrinks, to 700 - 44 = 656.
        QTest::newRow("wide but low: width kept, centred")
            << minimum << QRect(0, 0, 1920, 700) << true << QPoint(127, 0) << QSize(1658, 656);
        QTest::newRow("second screen on the right")
            << minimum << QRect(1920, 0, 1280, 800) << true << QPoint(1920, 0) << QSize(1272, 756);
        // The width left is 800 - 8 = 792, below the minimum, so 900 is used and the window sticks
        // out. Centring would put its left edge at (800 - 908) / 2 = -54; the position stops at 0
        // so that the overhang is on the right.
        QTest::newRow("smaller than the minimum: title bar on the screen")
            << minimum << QRect(0, 0, 800, 600) << true << QPoint(0, 0) << QSize(900, 556);
        QTest::newRow("no screen area") << minimum << QRect() << false << QPoint() << QSize();
    }
    void openingPlacement()
    {
        QFETCH(QSize, minimum);
        QFETCH(QRect, available);
        QFETCH(bool, placed);
        QFETCH(QPoint, framePosition);
        QFETCH(QSize, size);
        const std::optional<UI::WindowPlacement> placement = UI::placeWithin(QSize(1658, 767), minimum, available);
        QCOMPARE(placement.has_value(), placed);
        if (placed) {
            QCOMPARE(placement->framePosition, framePosition);
            QCOMPARE(placement->size, size);
        }
    }

    // The window in its theme fits a 1280 x 800 screen (and 1366 x 768)
    // with a panel and its frame: its side panel and its title-bar buttons
    // are on the screen.
    void theWindowFitsALaptopScreen()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        QCOMPARE(window.size(), QSize(1658, 767));
        // The theme is set before the minimum is read, because the style sheet's paddings and
        // sizes count towards it. The sheet applies to the whole application, so it is removed
        // again as soon as the number is taken.
        UI::ThemeManager::getInstance(Resource::ResourceManager::getInstance())->setTheme(UI::Theme::Dark);
        const QSize minimum = window.minimumSizeHint();
        qApp->setStyleSheet(QString());
        for (const QRect& laptop : { QRect(0, 0, 1280, 773), QRect(0, 0, 1366, 741) }) {
            const std::optional<UI::WindowPlacement> placement = UI::placeWithin(window.size(), minimum, laptop);
            QVERIFY(placement);
            // The placement gives the frame's corner but the size without the frame. The allowance
            // has to be added before asking whether the whole window, title bar included, is
            // within the screen.
            QVERIFY2(laptop.contains(QRect(placement->framePosition, placement->size.grownBy(UI::kFrameAllowance))),
                qPrintable(QStringLiteral("minimum %1 x %2").arg(minimum.width()).arg(minimum.height())));
        }
    }

    void themeManager()
    {
        LogCapture log;
        log.attach(Log::getLogger("THEMEMANAGER"));
        UI::ThemeManager* theme = UI::ThemeManager::getInstance(Resource::ResourceManager::getInstance());
        QCOMPARE(UI::ThemeManager::getInstance(nullptr), theme);
        // Drops whatever was logged while getting the theme manager, so that the exact list
        // compared below holds only messages from the setTheme() calls.
        log.clear();
        QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));

        const QString sheet = theme->styleSheet();
        QVERIFY(sheet.startsWith(QStringLiteral("/* Dark theme")));
        // Widget sheets follow the main one in file-name order.
        QVERIFY(sheet.indexOf(QStringLiteral("QCheckBox::indicator")) < sheet.indexOf(QStringLiteral("QTreeView[accessibleName=\"list\"]")));

        theme->setTheme(UI::Theme::Dark);
        QCOMPARE(qApp->styleSheet(), sheet);
        // Choosing Light changes nothing on the screen: the dark sheet stays and a single warning
        // is logged.
        theme->setTheme(UI::Theme::Light);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(log.texts(), QStringList { "Light style not implemented yet" });
        QCOMPARE(log.lines().at(0).level, spdlog::level::warn);
        qApp->setStyleSheet(QString());

        log.clear();
        QString out = QStringLiteral("unchanged");
        // The output text must stay untouched when loading fails, so a caller can go on with the
        // sheet it already had. The log message names the theme that was asked for.
        theme->loadTheme(QStringLiteral("no_such_theme"), out);
        QCOMPARE(out, QStringLiteral("unchanged"));
        QCOMPARE(log.texts(), QStringList { "Failed to load theme \"no_such_theme\"" });
    }
};

// The program has three roles, chosen by the first argument. The child roles are checked first
// because each role creates its own QApplication, of which a process may have only one at a time.
int main(int argc, char** argv)
{
    // The child the decline test starts: press Decline and nothing else.
    if (argc > 1 && qstrcmp(argv[1], "--decline-child") == 0) {
        QApplication app(argc, argv);
        Ostrel::UI::EULADialog dialog(nullptr);
        dialog.show();
        QTest::mouseClick(dialog.declineButton(), Qt::LeftButton);
        return 0; // not reached: Decline ends the process
    }
    // The children the exit test starts: a main window over the real hub,
    // closed by the user; with "-busy" a USB interface's thread running
    // and tool windows open as well.
    if (argc > 1 && qstrncmp(argv[1], "--close-child", 13) == 0) {
        // The test above compares just the first 13 characters, the length of "--close-child", so
        // both spellings arrive here and only the full comparison tells them apart.
        const bool busy = qstrcmp(argv[1], "--close-child-busy") == 0;
        QApplication app(argc, argv);
        Ostrel::Log::init(false);
        Ostrel::Resource::registerBundle();
        Ostrel::Manager::getInstance(Ostrel::Resource::ResourceManager::getInstance(), host());
        // A thread still running when static destruction reaches it aborts
        // the process: the main window stops it before ending.
        static QThread usbThread;
        Ostrel::UI::MainWindow window(nullptr);
        if (busy) {
            usbThread.start();
            Ostrel::UI::ToolWindowMakers makers;
            makers.dmxGenerator = [] { return new QWidget; };
            makers.stopUsbInterfaces = [] {
                // quit() only asks the thread's event loop to end; wait() then blocks until the
                // thread has finished. Without the wait the process could go on to its end while
                // the thread still runs.
                usbThread.quit();
                usbThread.wait();
            };
            window.setToolWindowMakers(makers);
            window.openDmxGen();
            window.openNetworkSettings();
        }
        window.show();
        // A timer of zero runs only once app.exec() is handling events, so the window is closed
        // from inside a running loop, as a user would do it.
        QTimer::singleShot(0, &window, &QWidget::close);
        app.exec();
        // Unlike 0, this value lets the parent test notice a window that closed without ending the
        // process.
        return 3; // not reached: closing ends the process
    }
    QApplication app(argc, argv);
    tst_MainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindow.moc"
