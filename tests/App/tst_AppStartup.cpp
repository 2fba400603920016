// The start-up sequence: services in order, the QML engine, and the window
// steps with the two marker files in a private temporary folder.

#include "AppStartup.h"
#include "Application.h"
#include "ArtNet/ArtNet.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "LogCapture.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "MessageBoxCloser.h"
#include "Resource/ResourceBundle.h"
#include "TempFolder.h"
#include "UI/ChangeLog/ChangeLogWindow.h"
#include "UI/LuaExec/LuaExecDialog.h"
#include "UI/Main/MainWindow.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSurfaceFormat>
#include <QScreen>
#include <QtTest>

using namespace Ostrel;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// Finds the windows by type among the application's top-level widgets. A window that exists but is
// hidden is not counted.
int visibleChangeLogs()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += (qobject_cast<UI::ChangeLogWindow*>(w) && w->isVisible()) ? 1 : 0;
    return count;
}

// Leaves no change log behind for the next data row. The loop walks a list returned by value, so
// closing a window does not disturb it.
void closeChangeLogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<UI::ChangeLogWindow*>(w))
            w->close(); // deletes itself
    }
    // A deferred delete normally waits for the event loop to get control back. Sending these
    // events by hand, with null standing for every receiver, destroys the windows before this
    // function returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The services are started once, in initTestCase, and the later tests look at what that left in
// the process. The window tests each make their own AppStartup and release its windows again.
class tst_AppStartup : public QObject {
    Q_OBJECT

    Test::TempFolder m_temp;
    // A member rather than a local, because the lines are captured in initTestCase and read in
    // servicesComeUpInOrder.
    LogCapture m_serviceLog;

private slots:
    void initTestCase()
    {
        // The markers live in the temporary folder: make it this test's own.
        QVERIFY(m_temp.isValid());
        // Qt looks at TMPDIR when the temporary path is asked for, so this has to come before any
        // marker path is used. The comparison after it stops the run if the markers would land in
        // the user's real temporary folder.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), m_temp.path());

        Log::init(false);
        Resource::registerBundle();
        // The capture needs the logger that Log::init sets up, and must be attached before
        // initialiseServices, or the first start-up lines would be missed.
        m_serviceLog.attach(Log::coreLogger);
        MessageBoxCloser closer;
        AppStartup startup(*qApp, false);
        startup.initialiseServices();
        // The tests drive the scripts themselves.
        Lua::Lua::getInstance(nullptr)->scriptTimer()->stop();
    }

    void servicesComeUpInOrder()
    {
        // The hub runs the list scripts' main before it makes the engines:
        // their own start-up lines come last.
        const QStringList expected { "Initializing ResourceManager!", "Initializing Lua", "Initializing Manager",
            "Initializing Device List", "Initializing Device Side Panel", "Initializing Device ArtNetDeviceList",
            "Initializing ArtNet", "Initializing SACN" };
        // Lines outside the expected set are skipped, while order and repeats are kept: a service
        // that logged its start twice would appear twice and fail the comparison.
        QStringList seen;
        for (const QString& line : m_serviceLog.texts()) {
            if (expected.contains(line))
                seen << line;
        }
        QCOMPARE(seen, expected);

        QStringList scripts;
        for (auto* script : *Lua::Lua::getInstance(nullptr)->getScripts())
            scripts << script->getScriptName();
        QCOMPARE(scripts, (QStringList { "regex.lua", "main_deviceList.lua", "main_deviceListSidePanel.lua", "main_artnetDeviceList.lua" }));

        // The engines the hub made are the ones the device host functions read.
        QCOMPARE(HostFunctions::engines().nodes, static_cast<Corvane::I_Corvane*>(Corvane::Corvane::getInstance()));
        // QCOMPARE wants both sides to have the same type, hence the cast to the interface. What
        // is compared is identity, so a second engine of the same class would fail.
        QCOMPARE(HostFunctions::engines().artNet, static_cast<ArtNet::I_ArtNet*>(ArtNet::ArtNet::getInstance()));
    }

    void qmlEngineAndTypes()
    {
        QVERIFY(Application::s_QMLEngine);
        // With the application as its parent, the engine is destroyed together with it.
        QCOMPARE(Application::s_QMLEngine->parent(), static_cast<QObject*>(qApp));
        QCOMPARE(Application::s_QMLEngine->rootContext()->contextProperty("__DEBUG"), QVariant(false));
        QVERIFY(Application::s_QMLEngine->rootObjects().isEmpty());
        QCOMPARE(QSurfaceFormat::defaultFormat().samples(), 8);

        QQmlComponent component(Application::s_QMLEngine);
        // The text compiles only if both Ostrel modules are registered under exactly these names
        // and versions. A missing one makes create() return null, and errorString() then names the
        // import.
        component.setData("import QtQuick 2.15\n"
                          "import Ostrel.Theme 1.0\n"
                          "import Ostrel.UniverseViewController 1.0\n"
                          "QtObject { property color accent: Colors.accent; property bool controller: UniverseViewController !== null }",
            QUrl());
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("accent").value<QColor>(), QColor(0x00, 0x70, 0xFF));
        QVERIFY(object->property("controller").toBool());
    }

    // Each row gives the state of the two marker files before the start and which windows must
    // follow from it. An empty string means the path is free.
    void windowSteps_data()
    {
        QTest::addColumn<QString>("eulaMarker"); // "", "file", "dangling link"
        QTest::addColumn<QString>("versionMarker");
        QTest::addColumn<bool>("agreementShown");
        QTest::addColumn<bool>("changeLogShown");

        QTest::newRow("first start") << "" << "" << true << true;
        QTest::newRow("agreement accepted, new version") << "file" << "" << false << true;
        QTest::newRow("both markers") << "file" << "file" << false << false;
        QTest::newRow("a marker that cannot be read counts as absent") << "dangling link" << "dangling link" << true << true;
    }
    void windowSteps()
    {
        QFETCH(QString, eulaMarker);
        QFETCH(QString, versionMarker);
        QFETCH(bool, agreementShown);
        QFETCH(bool, changeLogShown);

        const QString eulaPath = AppStartup::eulaMarkerPath();
        const QString versionPath = AppStartup::versionMarkerPath();
        QCOMPARE(eulaPath, m_temp.path() + "/EULA.cv2");
        QCOMPARE(versionPath, m_temp.path() + "/2.1.0.2.cv2");
        // This file is never created, so a link to it dangles. If it exists after the start,
        // something has written through the link.
        const QString planted = m_temp.filePath(QStringLiteral("planted-target"));
        for (const auto& [path, kind] : { std::make_pair(eulaPath, eulaMarker), std::make_pair(versionPath, versionMarker) }) {
            // Clears what the row before left behind. "first start", for example, ends with a
            // version marker on disk, which would hide the change log in the next row. On a link,
            // remove() takes away the link and not its target.
            QFile::remove(path);
            if (kind == QLatin1String("file"))
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            else if (kind == QLatin1String("dangling link"))
                QVERIFY(QFile::link(planted, path));
        }

        LogCapture log;
        log.attach(Log::coreLogger);
        // Has to exist before showWindows: the agreement runs modally, and without something to
        // close it the call would not return.
        MessageBoxCloser closer;
        AppStartup startup(*qApp, false);
        startup.showWindows();

        // The agreement was run modally (and closed like Escape: no marker).
        QCOMPARE(closer.count(), agreementShown ? 1 : 0);
        if (agreementShown)
            QCOMPARE(closer.boxes().at(0).title, QStringLiteral("EULA"));
        QVERIFY(startup.mainWindow());
        QVERIFY(startup.mainWindow()->isVisible());
        // The test platform's screen (800 x 600) is smaller than the form:
        // the window opens within its free area.
        const QRect available = startup.mainWindow()->screen()->availableGeometry();
        // The frame geometry includes the title bar and borders, so the decorations have to fit on
        // the screen as well as the contents.
        QVERIFY2(available.contains(startup.mainWindow()->frameGeometry()),
            qPrintable(QStringLiteral("%1 x %2 at %3, %4").arg(startup.mainWindow()->width()).arg(startup.mainWindow()->height())
                           .arg(startup.mainWindow()->x()).arg(startup.mainWindow()->y())));
        QCOMPARE(visibleChangeLogs(), changeLogShown ? 1 : 0);
        QVERIFY(!startup.luaConsole());

        QStringList seen;
        for (const auto& line : log.lines()) {
            if (line.text == QLatin1String("Resolving Application/MainWindow") || line.text == QLatin1String("showing window")
                || line.text.startsWith(QLatin1String("LOADING FONT")))
                seen << line.text;
        }
        // With first and last pinned, any font lines must lie between them. A start that logs no
        // font line passes too.
        QCOMPARE(seen.first(), QStringLiteral("Resolving Application/MainWindow"));
        QCOMPARE(seen.last(), QStringLiteral("showing window"));

        // The version marker now exists as an empty file, unless a link
        // stood in its place: nothing is ever written through one.
        if (versionMarker == QLatin1String("dangling link")) {
            // isSymLink looks at the link itself, while QFile::exists follows a link to its
            // target, so the two checks cover both ends.
            QVERIFY(QFileInfo(versionPath).isSymLink());
            QVERIFY(!QFile::exists(planted));
        } else {
            QVERIFY(QFileInfo(versionPath).isFile());
            QCOMPARE(QFileInfo(versionPath).size(), qint64(0));
        }
        // The closed agreement must not count as accepted, so the next start would ask again.
        if (eulaMarker.isEmpty())
            QVERIFY(!QFile::exists(eulaPath));

        // Change logs still open here would be counted in a later row, and "both markers" expects
        // none.
        closeChangeLogs();
        startup.releaseWindows();
        QVERIFY(!startup.mainWindow());
    }

    // The second constructor argument is what asks for the console; windowSteps passes false and
    // gets a null console.
    void luaConsoleOnRequest()
    {
        // With both markers present, neither the agreement nor the change log gets in the way. If
        // the last row of windowSteps left links here, opening one for writing creates its target,
        // which makes that marker readable as well.
        QFile(AppStartup::eulaMarkerPath()).open(QIODevice::WriteOnly);
        QFile(AppStartup::versionMarkerPath()).open(QIODevice::WriteOnly);
        MessageBoxCloser closer;
        AppStartup startup(*qApp, true);
        startup.showWindows();
        QVERIFY(startup.luaConsole());
        QVERIFY(startup.luaConsole()->isVisible());
        QVERIFY(!startup.luaConsole()->isModal());
        QCOMPARE(startup.luaConsole()->windowTitle(), QStringLiteral("Lua Exec"));
        QCOMPARE(closer.count(), 0);
        startup.releaseWindows();
    }
};

QTEST_MAIN(tst_AppStartup)
#include "tst_AppStartup.moc"
