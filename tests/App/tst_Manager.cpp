// The hub: the four scripts it creates, the log lines of its start, every
// engine event forwarded to the right script, the refresh and the display
// format.

#include "FakeDmxEngines.h"
#include "LogCapture.h"
#include "Log/Log.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "MessageBoxCloser.h"
#include "NoticeBoxes.h"
#include "Resource/ResourceBundle.h"
#include "ScriptResources.h"
#include "StubCorvane.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace Ostrel;
using Ostrel::Lua::I_LuaScript;
using Ostrel::Test::LogCapture;
using Ostrel::Test::MessageBoxCloser;

namespace {

// The engine factory takes no arguments, so it reaches the stubs through these pointers.
// initTestCase sets all three before the first hub is built.
Test::ScriptResources* g_resources = nullptr;
Test::StubCorvane* g_corvane = nullptr;
Test::FakeArtNet* g_artnet = nullptr;

// Handed to each hub as its source of engines. The stubs are shared by the hubs and stay the
// property of this test, which deletes them in cleanupTestCase.
Manager::Engines stubEngines()
{
    Manager::Engines engines;
    engines.corvane = g_corvane;
    engines.artnet = g_artnet;
    return engines;
}

// g_resources must be set before the first call, so that the scripts are loaded through the
// recorder overrides.
Lua::Lua* host()
{
    return Lua::Lua::getInstance(g_resources);
}

// Reads the `calls` table out of the named script's own Lua state; the first script with that name
// wins. A missing script gives a one-line placeholder instead of an empty list, so a comparison
// fails with the name in its message and is not mistaken for a script that saw no calls.
QStringList callsOf(const QString& name)
{
    for (I_LuaScript* script : Lua::Lua::scripts) {
        if (script->getScriptName() == name + QStringLiteral(".lua"))
            return Test::recordedCalls(script->getLuaState());
    }
    return { QStringLiteral("<no script %1>").arg(name) };
}

// Fake objects: the hub passes handles on without looking at them.
int g_node = 0, g_responder = 0, g_artNode = 0;
// Three different addresses, so a swapped responder and node show up in the recorded text. They
// point at plain ints and may only be passed along or printed, never dereferenced.
auto* const kNode = reinterpret_cast<Corvane::I_CorvaneDevice*>(&g_node);
auto* const kResponder = reinterpret_cast<ArtNet::ArtRdmDevice*>(&g_responder);
auto* const kArtNode = reinterpret_cast<ArtNet::I_ArtNetDevice*>(&g_artNode);

// The recorder writes each argument as type, colon, value, so the leading "string:" comes from it
// and the argument itself starts at "load_profiles".
const QString kMainCall = QStringLiteral("main(string:load_profiles:dmx_nodes|!led_nodes|!eth_switches)");

} // namespace

// The tests share one script host and one pair of stub engines, while nearly every test builds a
// hub of its own on the stack. Since the scripts belong to the host's list and not to the test,
// cleanup has to empty that list between tests.
class tst_Manager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Log::init(false);
        Ostrel::HostFunctions::install({});
        Ostrel::Test::showNoticesAsBoxes();
        Resource::registerBundle();
        // Static, because g_resources points at it long after this function has returned.
        static Test::ScriptResources resources;
        g_resources = &resources;
        g_corvane = new Test::StubCorvane;
        g_artnet = new Test::FakeArtNet;
        MessageBoxCloser closer;
        // Events reach the scripts only when a test sends them.
        host()->scriptTimer()->stop();
    }

    void cleanupTestCase()
    {
        delete g_corvane;
        delete g_artnet;
    }

    // Qt Test runs this after each test function and after each data row. Scripts left over would
    // come first in the list, and callsOf would then read the calls of an earlier hub.
    void cleanup()
    {
        // The loop relies on a script taking itself out of the list when it is deleted; that is
        // what makes first() a new script each time round.
        while (!Lua::Lua::scripts.isEmpty())
            delete Lua::Lua::scripts.first();
    }

    void constructionCreatesTheFourScriptsInOrder()
    {
        MessageBoxCloser closer;
        LogCapture log;
        // Attached before the hub is built, since the lines of interest are written by its
        // constructor.
        log.attach(Log::coreLogger);
        Manager hub(g_resources, host(), &stubEngines);

        QStringList names;
        for (I_LuaScript* script : *host()->getScripts())
            names << script->getScriptName();
        QCOMPARE(names, (QStringList { "regex.lua", "main_deviceList.lua", "main_deviceListSidePanel.lua", "main_artnetDeviceList.lua" }));

        // main ran once in each list script, with the profile selection.
        QCOMPARE(callsOf("main_deviceList"), QStringList { kMainCall });
        QCOMPARE(callsOf("main_deviceListSidePanel"), QStringList { kMainCall });
        QCOMPARE(callsOf("main_artnetDeviceList"), QStringList { kMainCall });
        // "regex" is loaded (its functions exist) but its main is never run.
        QCOMPARE(Lua::Lua::englishify(QStringLiteral("DEVICE_LABEL")), QStringLiteral("Device Label"));

        const QStringList expected { "Initializing Manager", "Initializing Device List", "Initializing Device Side Panel",
            "Initializing Device ArtNetDeviceList" };
        QStringList hubLines;
        // Only the hub's own lines are kept, so other messages on the same logger do not matter,
        // but a repeated or misplaced hub line does.
        for (const QString& line : log.texts()) {
            if (expected.contains(line))
                hubLines << line;
        }
        QCOMPARE(hubLines, expected);
        QCOMPARE(hub.currentDisplayFormat(), DisplayFormat::Decimal);
    }

    // The row's number selects the case in eventsReachTheirScript, so rows and cases must stay in
    // the same order. "responder added, responder first" is the eighth row, gets 7 and so emits
    // ArtRDMDeviceAdded in case 7.
    void eventsReachTheirScript_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("call");

        // The addresses differ from run to run, so the expected text is put together here, in the
        // form Lua's tostring gives a userdata.
        const QString node = Test::handleText(kNode);
        const QString responder = Test::handleText(kResponder);
        const QString artNode = Test::handleText(kArtNode);
        int i = 0;
        QTest::newRow("node added") << i++ << "main_deviceList" << "EventHandler(string:_cv_deviceAdded, " + node + ")";
        QTest::newRow("node online") << i++ << "main_deviceList" << "EventHandler(string:_cv_deviceOnline, " + node + ")";
        QTest::newRow("node offline") << i++ << "main_deviceList" << "EventHandler(string:_cv_deviceOffline, " + node + ")";
        QTest::newRow("node configuration changed") << i++ << "main_deviceList" << "EventHandler(string:_cv_deviceConfigChanged, " + node + ")";
        QTest::newRow("Art-Net node added") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_deviceAdded, " + artNode + ")";
        QTest::newRow("Art-Net node online") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_deviceOnline, " + artNode + ")";
        QTest::newRow("Art-Net node offline") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_deviceOffline, " + artNode + ")";
        QTest::newRow("responder added, responder first") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_rdm_deviceAdded, " + responder + ", " + artNode + ")";
        QTest::newRow("responder online") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_rdm_deviceOnline, " + responder + ", " + artNode + ")";
        QTest::newRow("responder offline") << i++ << "main_artnetDeviceList" << "EventHandler(string:_an_rdm_deviceOffline, " + responder + ", " + artNode + ")";
        QTest::newRow("list refresh") << i++ << "main_deviceList" << "EventHandler(string:CorvaneListRefresh)";
    }
    void eventsReachTheirScript()
    {
        QFETCH(int, event);
        QFETCH(QString, script);
        QFETCH(QString, call);
        MessageBoxCloser closer;
        // A new hub for each row means each list script starts with exactly one recorded call, its
        // main.
        Manager hub(g_resources, host(), &stubEngines);
        hub.refreshTimer()->stop();

        switch (event) {
        case 0: emit g_corvane->deviceAdded(kNode); break;
        case 1: emit g_corvane->deviceOnline(kNode); break;
        case 2: emit g_corvane->deviceOffline(kNode); break;
        case 3: emit g_corvane->deviceConfigChanged(kNode); break;
        case 4: emit g_artnet->ArtDeviceAdded(kArtNode); break;
        case 5: emit g_artnet->ArtDeviceOnline(kArtNode); break;
        case 6: emit g_artnet->ArtDeviceOffline(kArtNode); break;
        case 7: emit g_artnet->ArtRDMDeviceAdded(kResponder, kArtNode); break;
        case 8: emit g_artnet->ArtRDMDeviceOnline(kResponder, kArtNode); break;
        case 9: emit g_artnet->ArtRDMDeviceOffline(kResponder, kArtNode); break;
        // timeout is a private signal of QTimer that code outside the class cannot emit, so it is
        // invoked by name. This works although the timer has been stopped, and spares the test the
        // real wait.
        case 10: QMetaObject::invokeMethod(hub.refreshTimer(), "timeout"); break;
        }

        // All three lists are checked, not just the target: the other two must still hold main
        // alone, which catches an event sent to the wrong script or to several.
        for (const QString name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" }) {
            const QStringList expected = name == script ? QStringList { kMainCall, call } : QStringList { kMainCall };
            QCOMPARE(callsOf(name), expected);
        }
        QCOMPARE(closer.count(), 0);
    }

    void responderEventsFromAWorkerThreadArriveOnTheGuiThread()
    {
        MessageBoxCloser closer;
        Manager hub(g_resources, host(), &stubEngines);
        // The wait at the end of this test runs the event loop, where a live timer could add a
        // refresh call of its own.
        hub.refreshTimer()->stop();

        QThread worker;
        worker.start();
        QObject sender;
        // An object without a parent can change threads, and a functor invoked on it then runs in
        // that thread. It serves only to get the emission onto the worker.
        sender.moveToThread(&worker);
        // Blocks until the emission has finished, so the worker can be shut down straight after.
        // The locals are destroyed in reverse order, `sender` before `worker`, and by then the
        // thread has ended.
        QMetaObject::invokeMethod(&sender, [] { emit g_artnet->ArtRDMDeviceAdded(kResponder, kArtNode); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();

        const QString call = "EventHandler(string:_an_rdm_deviceAdded, " + Test::handleText(kResponder) + ", " + Test::handleText(kArtNode) + ")";
        // A call queued to the GUI thread is delivered only when its event loop runs. This macro
        // keeps processing events and retries until the texts match or its time is up; a plain
        // QCOMPARE would look too early.
        QTRY_COMPARE(callsOf("main_artnetDeviceList"), (QStringList { kMainCall, call }));
    }

    void refreshTimerRunsEvery1500ms()
    {
        MessageBoxCloser closer;
        Manager hub(g_resources, host(), &stubEngines);
        QVERIFY(hub.refreshTimer());
        // The period is read from the timer rather than measured, so the test takes no time and
        // does not depend on the load of the machine.
        QCOMPARE(hub.refreshTimer()->interval(), 1500);
        QVERIFY(hub.refreshTimer()->isActive());
        QVERIFY(!hub.refreshTimer()->isSingleShot());
        hub.refreshTimer()->stop();
    }

    void failingScriptsDoNotStopTheHub()
    {
        // A device list that cannot load and an Art-Net list without
        // EventHandler: the hub reports through the script and goes on.
        g_resources->overrides.insert(QStringLiteral(":/scripts/main_deviceList.lua"), QStringLiteral("function main( broken"));
        // This one loads and has a main, so it starts without complaint and fails only when the
        // first event arrives.
        g_resources->overrides.insert(QStringLiteral(":/scripts/main_artnetDeviceList.lua"), QStringLiteral("function main() end"));
        MessageBoxCloser closer;
        Manager hub(g_resources, host(), &stubEngines);
        hub.refreshTimer()->stop();
        // The overrides are shared with the tests that follow. They are put back before the first
        // comparison because a failed QCOMPARE returns at once and would leave the broken scripts
        // in place. A fresh ScriptResources supplies the original set.
        g_resources->overrides = Test::ScriptResources().overrides;

        // A script that could not be loaded still takes its place in the list, so the count stays
        // at four.
        QCOMPARE(host()->getScripts()->size(), 4);
        QCOMPARE(callsOf("main_deviceListSidePanel"), QStringList { kMainCall });
        QStringList texts;
        // Only the text before the first line break is kept, which leaves out the details that
        // follow the error's heading.
        for (const auto& box : closer.boxes())
            texts << box.text.section(QLatin1Char('\n'), 0, 0);
        // loadFile's error, then main missing from the broken device list.
        QCOMPARE(texts, (QStringList { "main_deviceList.lua: loadFile error:", "Function not found: main" }));

        // Forgets the start-up notices, so the count of 2 below covers just the two events.
        closer.clear();
        // The Art-Net event goes first on purpose: the boxes must come in the order of the events,
        // not in the order in which the scripts were created.
        emit g_artnet->ArtDeviceAdded(kArtNode);
        emit g_corvane->deviceAdded(kNode);
        QCOMPARE(closer.count(), 2);
        QCOMPARE(closer.boxes().at(0).text, QStringLiteral("Function not found: EventHandler\nmain_artnetDeviceList.lua"));
        QCOMPARE(closer.boxes().at(1).text, QStringLiteral("Function not found: EventHandler\nmain_deviceList.lua"));
    }

    // Setting Hex twice must give two signals although the second call changes nothing, so
    // listeners may be told a format they already have.
    void displayFormatIsAlwaysAnnounced()
    {
        MessageBoxCloser closer;
        Manager hub(g_resources, host(), &stubEngines);
        hub.refreshTimer()->stop();
        QSignalSpy spy(&hub, &I_Manager::displayFormatChanged);
        hub.changeDisplayFormat(DisplayFormat::Hex);
        hub.changeDisplayFormat(DisplayFormat::Hex);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<DisplayFormat>(), DisplayFormat::Hex);
        QCOMPARE(hub.currentDisplayFormat(), DisplayFormat::Hex);
        hub.changeDisplayFormat(DisplayFormat::Abc);
        QCOMPARE(hub.currentDisplayFormat(), DisplayFormat::Abc);
    }

    void processHubIsBuiltOnce()
    {
        // The real engines bind their ports here; the test runs in its own
        // network namespace.
        MessageBoxCloser closer;
        Manager* first = Manager::getInstance(g_resources, host());
        QVERIFY(first);
        // Null arguments are enough here because the hub already exists; the call must hand back
        // the same object and leave the four scripts as they are.
        Manager* second = Manager::getInstance(nullptr, nullptr);
        QCOMPARE(second, first);
        QCOMPARE(host()->getScripts()->size(), 4);
        // This hub is not a local and lives on after the test, while cleanup deletes its scripts.
        // Its timer must not fire after that.
        first->refreshTimer()->stop();
    }
};

QTEST_MAIN(tst_Manager)
#include "tst_Manager.moc"
