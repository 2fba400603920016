// The main window, the agreement dialog, the change log, the Lua console and
// the theme manager, each as the start-up and the user meet them.

#include "Log/Log.h"
#include "LogCapture.h"
#include "Lua/HostFunctions/HostFunctions.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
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
#include "UI/Main/MainWindow.h"
#include "UI/Main/MainWindowForm.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/ThemeManager/ThemeManager.h"
#include "UI/USBList/UIUSBList.h"

#include <QComboBox>
#include <QMenuBar>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <lua.hpp>

using namespace Ostrel;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

Lua::Lua* host()
{
    return Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
}

// Replaces a script's entry points with ones that remember their last call.
void recordEvents(const char* name)
{
    Lua::I_LuaScript* script = host()->getScriptByName(QLatin1String(name));
    QVERIFY(script);
    QVERIFY(script->loadString(QStringLiteral("events = {} function EventHandler(e) events[#events + 1] = e end "
                                              "function exec(code) lastExec = code end")));
}

QString eventsOf(const char* name)
{
    Lua::I_LuaScript* script = host()->getScriptByName(QLatin1String(name));
    if (!script || !script->loadString(QStringLiteral("joined = table.concat(events or {}, ',')")))
        return QStringLiteral("<none>");
    lua_State* L = script->getLuaState();
    lua_getglobal(L, "joined");
    const QString text = QString::fromUtf8(lua_tostring(L, -1));
    lua_pop(L, 1);
    script->loadString(QStringLiteral("events = {}"));
    return text;
}

} // namespace

class tst_MainWindow : public QObject {
    Q_OBJECT

    Test::TempFolder m_temp;

private slots:
    void initTestCase()
    {
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        Log::init(false);
        Ostrel::Lua::HostFunctions::install();
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        MessageBoxCloser closer;
        // The hub creates the four scripts and the engines (in this test's
        // own network namespace).
        Manager::getInstance(Resource::ResourceManager::getInstance(), host());
        host()->scriptTimer()->stop();
    }

    void listsAreBoundToTheHostAndScripts()
    {
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        UI::Ui_MainWindow* ui = window.form();
        const QMap<QString, UI::UIModularList*> expected {
            { "corvaneModularList", ui->corvaneDeviceList },
            { "corvaneModularListSidePanel", ui->corvaneDeviceListSidePanel },
            { "artnetDeviceList", ui->artnetDeviceList },
            { "corvaneErrorPanel", ui->corvaneErrorPanel },
            { "rdmConfigPanel", ui->rdmConfigPanel },
        };
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QCOMPARE(Lua::Lua::modularLists.value(it.key()), it.value());
            QCOMPARE(it.value()->accessibleName(), QStringLiteral("list"));
            QCOMPARE(it.value()->getContent()->accessibleName(), QStringLiteral("list"));
        }
        QVERIFY(ui->corvaneDeviceList->getContent()->isSortingEnabled());
        QVERIFY(ui->artnetDeviceList->getContent()->isSortingEnabled());
        QVERIFY(!ui->corvaneErrorPanel->getContent()->isSortingEnabled());
        QCOMPARE(window.statusTimer()->interval(), 250);
        QVERIFY(window.statusTimer()->isActive());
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
        auto* tool = window.findChild<QToolButton*>(button);
        QVERIFY(tool);
        const auto open = [&] {
            return button == QLatin1String("dmxGenButton") ? window.generatorWindow() : window.usbNodeListWindow();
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
        if (button == QLatin1String("dmxGenButton"))
            QVERIFY(UI::dmxGenStream);

        tool->click();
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
        QQmlApplicationEngine engine;
        ViewFactory::RegisterControllers();
        ViewFactory::setEngine(&engine);
        UI::MainWindow window(nullptr);
        QVERIFY(!UniverseViewController::IsOpen());
        window.openDebugWindow();
        QVERIFY(UniverseViewController::IsOpen());
        QPointer<QObject> view = UniverseViewController::s_WindowModel.windowObject();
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
        QTest::newRow("emptied choice") << -1 << int(DisplayFormat::Decimal);
    }
    void displayChoiceSetsTheHubFormat()
    {
        QFETCH(int, index);
        QFETCH(int, format);
        MessageBoxCloser closer;
        UI::MainWindow window(nullptr);
        Manager* hub = Manager::getInstance(nullptr, nullptr);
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
        QCOMPARE(eventsOf("main_artnetDeviceList"), QString());

        QTest::mousePress(window.form()->clearRDMDeviceListButton, Qt::LeftButton);
        QTest::mouseRelease(window.form()->clearRDMDeviceListButton, Qt::LeftButton);
        QCOMPARE(eventsOf("main_artnetDeviceList"), QStringLiteral("list_clear"));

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
        QVERIFY(oldest >= 0 && newest > oldest);
        QCOMPARE(notes.count(QStringLiteral("<hr/>")), 1);
        QVERIFY(!notes.contains(QStringLiteral("__PRODUCT__")));
        QVERIFY(!notes.contains(QStringLiteral("__PROGRAM_NAME__")));
        QVERIFY(notes.contains(QStringLiteral("Varnick Kestin Ostrel")));

        UI::ChangeLogWindow window(nullptr);
        window.resize(300, 120);
        window.show();
        QScrollBar* bar = window.textEdit()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Varnick Ostrel Changelog 2.1.0.2 [build_time: ")));
    }

    void changeLogClosedAtOnceReleasesItsTimer()
    {
        auto* window = new UI::ChangeLogWindow(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->close();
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
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!dialog.acceptButton()->isEnabled());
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
        QFile::remove(marker);
        QFile::remove(target);
        if (before == QLatin1String("link"))
            QVERIFY(QFile::link(target, marker));
        if (before == QLatin1String("file"))
            m_temp.write(QStringLiteral("EULA.cv2"), "keep");

        UI::EULADialog dialog(nullptr);
        dialog.show();
        dialog.acceptButton()->setEnabled(true);
        QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        if (written) {
            QCOMPARE(m_temp.read(QStringLiteral("EULA.cv2")), QByteArray("the dedoid ting bruv"));
        } else if (before == QLatin1String("link")) {
            QVERIFY(!QFile::exists(target));
        } else {
            QCOMPARE(m_temp.read(QStringLiteral("EULA.cv2")), QByteArray("keep"));
        }
        QFile::remove(marker);
    }

    void declineEndsTheProcessWithMinusOne()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--decline-child") });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 255); // exit(-1)
        QVERIFY(!QFile::exists(UI::EULADialog::markerPath()));
    }

    void luaConsoleRunsTextInTheChosenScript()
    {
        MessageBoxCloser closer;
        recordEvents("regex");
        recordEvents("main_artnetDeviceList");
        UI::LuaExecDialog console(nullptr);
        QCOMPARE(console.windowTitle(), QStringLiteral("Lua Exec"));
        QCOMPARE(console.scriptChoice()->count(), 4);
        QCOMPARE(console.scriptChoice()->itemText(0), QStringLiteral("regex.lua"));

        const auto lastExec = [](const char* name) {
            lua_State* L = host()->getScriptByName(QLatin1String(name))->getLuaState();
            lua_getglobal(L, "lastExec");
            const QString text = QString::fromUtf8(lua_tostring(L, -1));
            lua_pop(L, 1);
            return text;
        };
        // Untouched choice: the host's first script.
        console.editor()->setPlainText(QStringLiteral("x = 1"));
        QTest::mousePress(console.executeButton(), Qt::LeftButton);
        QCOMPARE(lastExec("regex"), QStringLiteral("x = 1"));

        console.scriptChoice()->setCurrentIndex(3);
        console.editor()->setPlainText(QStringLiteral("print('Bühne')"));
        QTest::mousePress(console.executeButton(), Qt::LeftButton);
        QCOMPARE(lastExec("main_artnetDeviceList"), QStringLiteral("print('Bühne')"));
        QCOMPARE(closer.count(), 0);
        QTest::mouseRelease(console.executeButton(), Qt::LeftButton);
    }

    void themeManager()
    {
        LogCapture log;
        log.attach(Log::getLogger("THEMEMANAGER"));
        UI::ThemeManager* theme = UI::ThemeManager::getInstance(Resource::ResourceManager::getInstance());
        QCOMPARE(UI::ThemeManager::getInstance(nullptr), theme);
        log.clear();
        QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));

        const QString sheet = theme->styleSheet();
        QVERIFY(sheet.startsWith(QStringLiteral("/* Dark theme")));
        // Widget sheets follow the main one in file-name order.
        QVERIFY(sheet.indexOf(QStringLiteral("QCheckBox::indicator")) < sheet.indexOf(QStringLiteral("QTreeView[accessibleName=\"list\"]")));

        theme->setTheme(UI::Theme::Dark);
        QCOMPARE(qApp->styleSheet(), sheet);
        theme->setTheme(UI::Theme::Light);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(log.texts(), QStringList { "Light style not implemented yet" });
        QCOMPARE(log.lines().at(0).level, spdlog::level::warn);
        qApp->setStyleSheet(QString());

        log.clear();
        QString out = QStringLiteral("unchanged");
        theme->loadTheme(QStringLiteral("no_such_theme"), out);
        QCOMPARE(out, QStringLiteral("unchanged"));
        QCOMPARE(log.texts(), QStringList { "Failed to load theme \"no_such_theme\"" });
    }
};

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
    QApplication app(argc, argv);
    tst_MainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindow.moc"
