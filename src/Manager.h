#pragma once

#include "I_Manager.h"

class QTimer;

namespace Ostrel::Resource {
class I_ResourceManager;
}
namespace Ostrel::Lua {
class I_Lua;
class I_LuaScript;
}
namespace Ostrel::ArtNet {
class I_ArtNet;
class I_ArtNetDevice;
class ArtRdmDevice;
}
namespace Ostrel::Corvane {
class I_Corvane;
class I_CorvaneDevice;
}
namespace Ostrel::sACN {
class I_sACN;
}

namespace Ostrel {

class Manager : public I_Manager {
    Q_OBJECT
public:
    struct Engines;
    using EngineFactory = Engines (*)();
    // The process-wide hub, built on the first call with these collaborators;
    // later calls return it and ignore their arguments. The hub makes its
    // engines with `engines` after the list scripts' main has run.
    static Manager* getInstance(Resource::I_ResourceManager* rm, Lua::I_Lua* lua, EngineFactory engines = &processEngines);

    ~Manager() override;

    DisplayFormat currentDisplayFormat() override;
    void changeDisplayFormat(DisplayFormat format) override;

    void artnetDeviceAdded(Ostrel::ArtNet::I_ArtNetDevice* device) override;
    void artnetDeviceOnline(Ostrel::ArtNet::I_ArtNetDevice* device) override;
    void artnetDeviceOffline(Ostrel::ArtNet::I_ArtNetDevice* device) override;
    void artnetRDMDeviceAdded(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) override;
    void artnetRDMDeviceOnline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) override;
    void artnetRDMDeviceOffline(Ostrel::ArtNet::ArtRdmDevice* device, Ostrel::ArtNet::I_ArtNetDevice* artDevice) override;
    void corvaneDeviceAdded(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void corvaneDeviceOnline(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void corvaneDeviceOffline(Ostrel::Corvane::I_CorvaneDevice* device) override;
    void corvaneDeviceConfigChanged(Ostrel::Corvane::I_CorvaneDevice* device) override;

    // Every 1500 ms: "CorvaneListRefresh" to the device-list script.
    void corvaneListRefreshTimerSlot();

    QTimer* refreshTimer() const { return m_refreshTimer; }

    // The engines the hub listens to. The real ones are created on first use
    // by their getInstance(); a test hands in its own stand-ins instead.
    struct Engines {
        Corvane::I_Corvane* corvane = nullptr;
        ArtNet::I_ArtNet* artnet = nullptr;
        sACN::I_sACN* sacn = nullptr;
    };
    // The program's engines, created here on first use in the order node
    // family, Art-Net, sACN; each binds its sockets and starts its timers.
    static Engines processEngines();

    // Builds a hub that is not the process-wide one (tests): the same steps
    // as getInstance, with the engines taken from `engines` where the real
    // hub creates them.
    Manager(Resource::I_ResourceManager* rm, Lua::I_Lua* lua, EngineFactory engines);

private:
    void sendEvent(Lua::I_LuaScript* script, const char* event, void* first = nullptr, void* second = nullptr, int count = 0);
    Lua::I_LuaScript* createListScript(const QString& name);

    Resource::I_ResourceManager* m_resourceManager = nullptr;
    Lua::I_Lua* m_lua = nullptr;
    Lua::I_LuaScript* m_deviceListScript = nullptr;
    Lua::I_LuaScript* m_sidePanelScript = nullptr;
    Lua::I_LuaScript* m_artnetListScript = nullptr;
    DisplayFormat m_displayFormat = DisplayFormat::Decimal;
    QTimer* m_refreshTimer = nullptr;
};

} // namespace Ostrel
