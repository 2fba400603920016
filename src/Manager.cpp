#include "Manager.h"

#include "ArtNet/ArtNet.h"
#include "Corvane/Corvane.h"
#include "Log/Log.h"
#include "Lua/I_Lua.h"
#include "Lua/I_LuaScript.h"
#include "sACN/sACN.h"

#include <QCoreApplication>
#include <QTimer>

namespace Ostrel {

namespace {

// What every list script's main() is told to load.
const char* const kProfileSelection = "load_profiles:dmx_nodes|!led_nodes|!eth_switches";
constexpr int kRefreshIntervalMs = 1500;

} // namespace

Manager::Engines Manager::processEngines()
{
    Engines engines;
    engines.corvane = Corvane::Corvane::getInstance();
    engines.artnet = ArtNet::ArtNet::getInstance();
    engines.sacn = sACN::sACN::getInstance();
    return engines;
}

Manager* Manager::getInstance(Resource::I_ResourceManager* rm, Lua::I_Lua* lua, EngineFactory engines)
{
    static Manager instance(rm, lua, engines);
    setProcessWide(&instance);
    return &instance;
}

Manager::Manager(Resource::I_ResourceManager* rm, Lua::I_Lua* lua, EngineFactory engineFactory)
    : I_Manager(nullptr)
    , m_resourceManager(rm)
    , m_lua(lua)
    , m_displayFormat(DisplayFormat::Decimal)
{
    qRegisterMetaType<Ostrel::DisplayFormat>("Ostrel::DisplayFormat");
    CORE_LOG_INFO("Initializing Manager");

    // "regex" serves the text functions of the host; its main is never run.
    if (Lua::I_LuaScript* regex = m_lua->createScript(QStringLiteral("regex")))
        regex->loadFile(QStringLiteral(":/scripts/regex.lua"));

    m_deviceListScript = createListScript(QStringLiteral("main_deviceList"));
    CORE_LOG_INFO("Initializing Device List");
    m_sidePanelScript = createListScript(QStringLiteral("main_deviceListSidePanel"));
    CORE_LOG_INFO("Initializing Device Side Panel");
    m_artnetListScript = createListScript(QStringLiteral("main_artnetDeviceList"));
    CORE_LOG_INFO("Initializing Device ArtNetDeviceList");

    // Runs for the whole process; never stopped or deleted.
    m_refreshTimer = new QTimer;
    m_refreshTimer->start(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &Manager::corvaneListRefreshTimerSlot);

    // Only now: the scripts' main has run before any engine exists, and the
    // engines' own start-up lines follow the hub's.
    const Engines engines = engineFactory ? engineFactory() : Engines {};
    if (Corvane::I_Corvane* corvane = engines.corvane) {
        connect(corvane, &Corvane::I_Corvane::deviceAdded, this, &I_Manager::corvaneDeviceAdded);
        connect(corvane, &Corvane::I_Corvane::deviceOnline, this, &I_Manager::corvaneDeviceOnline);
        connect(corvane, &Corvane::I_Corvane::deviceOffline, this, &I_Manager::corvaneDeviceOffline);
    }
    if (ArtNet::I_ArtNet* artnet = engines.artnet) {
        connect(artnet, &ArtNet::I_ArtNet::ArtDeviceAdded, this, &I_Manager::artnetDeviceAdded);
        connect(artnet, &ArtNet::I_ArtNet::ArtDeviceOnline, this, &I_Manager::artnetDeviceOnline);
        connect(artnet, &ArtNet::I_ArtNet::ArtDeviceOffline, this, &I_Manager::artnetDeviceOffline);
        // Responder events also come from USB worker threads; the automatic
        // connection queues those onto the GUI thread, where the scripts live.
        connect(artnet, &ArtNet::I_ArtNet::ArtRDMDeviceAdded, this, &I_Manager::artnetRDMDeviceAdded);
        connect(artnet, &ArtNet::I_ArtNet::ArtRDMDeviceOnline, this, &I_Manager::artnetRDMDeviceOnline);
        connect(artnet, &ArtNet::I_ArtNet::ArtRDMDeviceOffline, this, &I_Manager::artnetRDMDeviceOffline);
    }
    if (Corvane::I_Corvane* corvane = engines.corvane)
        connect(corvane, &Corvane::I_Corvane::deviceConfigChanged, this, &I_Manager::corvaneDeviceConfigChanged);
}

Manager::~Manager()
{
    if (processWide() == this)
        setProcessWide(nullptr);
    // Scripts and engines outlive the hub on purpose. The process hub goes at
    // static destruction, after the application object, and leaves its
    // timer alone then; a hub that goes while the application still runs
    // (tests) takes its timer along.
    if (QCoreApplication::instance())
        delete m_refreshTimer;
}

Lua::I_LuaScript* Manager::createListScript(const QString& name)
{
    Lua::I_LuaScript* script = m_lua->createScript(name);
    if (!script)
        return nullptr;
    script->loadFile(QStringLiteral(":/scripts/") + name + QStringLiteral(".lua"));
    script->executeFunction(QStringLiteral("main"), [script] { script->push(kProfileSelection); }, 0);
    return script;
}

DisplayFormat Manager::currentDisplayFormat()
{
    return m_displayFormat;
}

void Manager::changeDisplayFormat(DisplayFormat format)
{
    m_displayFormat = format;
    emit displayFormatChanged(format);
}

// One EventHandler call: the event name, then up to two handles.
void Manager::sendEvent(Lua::I_LuaScript* script, const char* event, void* first, void* second, int count)
{
    if (!script)
        return;
    script->executeFunction(QStringLiteral("EventHandler"), [=] {
        script->push(event);
        if (count >= 1)
            script->push(first);
        if (count >= 2)
            script->push(second);
    },
        0);
}

void Manager::corvaneListRefreshTimerSlot()
{
    sendEvent(m_deviceListScript, "CorvaneListRefresh");
}

void Manager::corvaneDeviceAdded(Corvane::I_CorvaneDevice* device)
{
    sendEvent(m_deviceListScript, "_cv_deviceAdded", device, nullptr, 1);
}

void Manager::corvaneDeviceOnline(Corvane::I_CorvaneDevice* device)
{
    sendEvent(m_deviceListScript, "_cv_deviceOnline", device, nullptr, 1);
}

void Manager::corvaneDeviceOffline(Corvane::I_CorvaneDevice* device)
{
    sendEvent(m_deviceListScript, "_cv_deviceOffline", device, nullptr, 1);
}

void Manager::corvaneDeviceConfigChanged(Corvane::I_CorvaneDevice* device)
{
    sendEvent(m_deviceListScript, "_cv_deviceConfigChanged", device, nullptr, 1);
}

void Manager::artnetDeviceAdded(ArtNet::I_ArtNetDevice* device)
{
    sendEvent(m_artnetListScript, "_an_deviceAdded", device, nullptr, 1);
}

void Manager::artnetDeviceOnline(ArtNet::I_ArtNetDevice* device)
{
    sendEvent(m_artnetListScript, "_an_deviceOnline", device, nullptr, 1);
}

void Manager::artnetDeviceOffline(ArtNet::I_ArtNetDevice* device)
{
    sendEvent(m_artnetListScript, "_an_deviceOffline", device, nullptr, 1);
}

void Manager::artnetRDMDeviceAdded(ArtNet::ArtRdmDevice* device, ArtNet::I_ArtNetDevice* artDevice)
{
    sendEvent(m_artnetListScript, "_an_rdm_deviceAdded", device, artDevice, 2);
}

void Manager::artnetRDMDeviceOnline(ArtNet::ArtRdmDevice* device, ArtNet::I_ArtNetDevice* artDevice)
{
    sendEvent(m_artnetListScript, "_an_rdm_deviceOnline", device, artDevice, 2);
}

void Manager::artnetRDMDeviceOffline(ArtNet::ArtRdmDevice* device, ArtNet::I_ArtNetDevice* artDevice)
{
    sendEvent(m_artnetListScript, "_an_rdm_deviceOffline", device, artDevice, 2);
}

} // namespace Ostrel
