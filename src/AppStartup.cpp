#include "AppStartup.h"

#include "Application.h"
#include "ArtNet/ArtNet.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "Log/Notice.h"
#include "HostFunctions/HostFunctions.h"
#include "Lua/Lua.h"
#include "Manager.h"
#include "Network/InterfaceController.h"
#include "QML/UniverseViewController.h"
#include "QML/ViewFactory.h"
#include "Resource/ResourceManager.h"
#include "UI/ChangeLog/ChangeLogWindow.h"
#include "UI/EULA/EULADialog.h"
#include "UI/LuaExec/LuaExecDialog.h"
#include "UI/Main/MainWindow.h"
#include "UI/Main/WindowPlacement.h"
#include "UI/NoticeBox/NoticeBox.h"
#include "UI/ProgramVersion.h"
#include "UI/DMXGenerator/DMXGeneratorWindow.h"
#include "UI/ThemeManager/ThemeManager.h"
#include "UI/USBList/UIUSBList.h"
#include "USB/USBArtNetDevice.h"
#include "USB/USBDevice.h"
#include "USB/USBSettings.h"
#include "sACN/sACN.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSurfaceFormat>

namespace Ostrel {

AppStartup::AppStartup(QApplication& app, bool luaExec)
    : m_app(app)
    , m_luaExec(luaExec)
{
}

AppStartup::~AppStartup()
{
    releaseWindows();
}

QString AppStartup::eulaMarkerPath()
{
    return UI::EULADialog::markerPath();
}

QString AppStartup::versionMarkerPath()
{
    return QDir::tempPath() + QStringLiteral("/") + QLatin1String(kProgramVersion) + QStringLiteral(".cv2");
}

bool AppStartup::markerPresent(const QString& path)
{
    QFile marker(path);
    return marker.open(QIODevice::ReadOnly);
}

bool AppStartup::createVersionMarker()
{
    // An empty file: only its existence is looked at.
    return UI::EULADialog::createMarker(versionMarkerPath(), QByteArray());
}

namespace {

// How the hub makes its engines: the program's own, which the device host
// functions then read.
Manager::Engines makeEngines()
{
    const Manager::Engines engines = Manager::processEngines();
    HostFunctions::install({ engines.corvane, engines.artnet });
    return engines;
}

} // namespace

void AppStartup::initialiseServices()
{
    // What the libraries below leave to the application, before any socket
    // or script exists: notices as message boxes (a port that cannot be
    // bound, a failing script) and USB interfaces presented as Art-Net nodes.
    Log::setNoticeReporter(&UI::showNoticeBox);
    USB::USBArtNetDevice::installNodeFactory();

    Network::InterfaceController::Init();
    Resource::ResourceManager* resourceManager = Resource::ResourceManager::getInstance();
    Lua::Lua* lua = Lua::Lua::getInstance(resourceManager);
    // Every host function for the scripts before the hub makes the list
    // scripts. Their main runs before any engine exists (the device
    // functions then see no devices); the hub makes the engines next and
    // they are handed to the host functions as they come.
    HostFunctions::install({});
    Manager::getInstance(resourceManager, lua, &makeEngines);

    // Every OpenGL surface made later, the QML window's included, is multisampled.
    QSurfaceFormat format;
    format.setSamples(8);
    QSurfaceFormat::setDefaultFormat(format);

    Application::s_QMLEngine = new QQmlApplicationEngine(&m_app);
    Application::s_QMLEngine->rootContext()->setContextProperty(QStringLiteral("__DEBUG"), false);
    ViewFactory::RegisterControllers(*resourceManager);
    ViewFactory::setEngine(Application::s_QMLEngine);
}

void AppStartup::showWindows()
{
    CORE_LOG_INFO("Resolving Application/MainWindow");
    // Its constructor registers the lists with the Lua host and runs init()
    // in the list scripts; it is shown below.
    Resource::ResourceManager* resources = Resource::ResourceManager::getInstance();
    UI::MainWindowServices services;
    services.resources = resources;
    services.lua = Lua::Lua::getInstance(resources);
    services.manager = Manager::getInstance(resources, services.lua);
    services.corvane = Corvane::Corvane::getInstance();
    services.artNet = ArtNet::ArtNet::getInstance();
    services.sacn = sACN::sACN::getInstance();
    m_mainWindow = std::make_shared<UI::MainWindow>(services, nullptr);
    m_mainWindow->setToolWindowMakers(toolWindowMakers());
    UI::ThemeManager::getInstance(resources)->setTheme(UI::Theme::Dark);

    // Accepting writes the marker, declining ends the process; closing it
    // any other way goes on without a marker, so it comes back next time.
    // Built only when it is shown: laying out its text costs as much as a
    // tenth of the start.
    if (!markerPresent(eulaMarkerPath())) {
        m_eulaDialog = std::make_unique<UI::EULADialog>(nullptr);
        m_eulaDialog->exec();
    }

    CORE_LOG_INFO("showing window");
    // The form's size is larger than a laptop's screen: there the window
    // opens within the screen, its title bar and side panel in sight.
    UI::fitToScreen(m_mainWindow.get());
    m_mainWindow->show();

    if (!markerPresent(versionMarkerPath())) {
        createVersionMarker();
        auto* changeLog = new UI::ChangeLogWindow(*resources, nullptr);
        changeLog->setAttribute(Qt::WA_DeleteOnClose);
        changeLog->show();
    }

    if (m_luaExec) {
        m_luaConsole = new UI::LuaExecDialog(*services.lua, nullptr);
        m_luaConsole->show();
    }
}

UI::ToolWindowMakers AppStartup::toolWindowMakers()
{
    // One maker per tool window of the main window's tool row, and the
    // shut-down of the USB interfaces' threads. Each window is handed the
    // engines and the USB interface list it works with.
    UI::ToolWindowMakers makers;
    makers.usbList = [] { return new UI::UIUSBList(USB::USBSettings::getInstance(), nullptr, nullptr); };
    makers.dmxGenerator = [] {
        return new UI::DMXGeneratorWindow(
            ArtNet::ArtNet::getInstance(), sACN::sACN::getInstance(), USB::USBSettings::getInstance(), nullptr);
    };
    makers.universeViewOpen = [] { return UniverseViewController::IsOpen(); };
    makers.openUniverseView = [] { UniverseViewController::CreateUniverseViewWindow(); };
    makers.stopUsbInterfaces = [] {
        for (USB::USBArtDevice* entry : USB::USBSettings::getInstance()->Devices()) {
            if (entry && entry->dev)
                entry->dev->StopAndWait();
        }
    };
    return makers;
}

void AppStartup::releaseWindows()
{
    // The console lives as long as the program; it goes at the very end.
    delete m_luaConsole;
    m_luaConsole = nullptr;
    m_mainWindow.reset();
    m_eulaDialog.reset();
}

} // namespace Ostrel
