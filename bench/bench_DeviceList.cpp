// The device-list scripts on the real script host and node list with 500
// and then 1,000 nodes of the family listed: the refresh that runs every
// 1500 ms, and one node's configuration change (a poll reply that changed
// its block, or a write from the list). The nodes are device objects held
// by the engine; no node answers on the wire. The list only grows: each
// benchmark's argument is the number of nodes listed while it runs, so the
// smaller counts run first.

#include "ArtNet/ArtNet.h"
#include "Config/I_DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneConfigBlocks.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"
#include "Lua/Lua.h"
#include "Lua/LuaScript.h"
#include "Manager.h"
#include "PrivateNetwork.h"
#include "ProgramHost.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/ModularList/UIModularList.h"
#include "bench_app.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace Ostrel;

namespace {


bool g_isolated = false;

const char* const kListNames[] = { "corvaneModularList", "corvaneModularListSidePanel", "artnetDeviceList",
    "corvaneErrorPanel", "rdmConfigPanel" };

// A block of the eight-port layout with one byte per port universe:
//
//   offset  width  field
//   0       2      validity word
//   18      16     "Node_Name"
//   34      4      "IPAddress"            10.0.<i/250>.<i%250+1>
//   42      4      "Network_Mask"         255.255.0.0
//   50      8      "Port_Universe"        one byte per port
//   58      8      "Port_State"           outputs, RDM on the even ports
//   66      1      "DMX_Source"           sACN on every third node
//   71      1      "DMX_Timing_Index"     2
//   80      8      "sACN_Priority"        100
//   256     2      "FirmwareVersion"      1.7
//   260     32     "Default_Name"
//   292     32     "DEVICE_TYPE"          "8u8o"
Ostrel::Corvane::CorvaneNewCONFIG blockOf(int i)
{
    Ostrel::Corvane::CorvaneNewCONFIG block {};
    uchar* b = block.bytes;
    const QByteArray name = QByteArray("Rig ") + QByteArray::number(i);
    std::memcpy(b + 18, name.constData(), size_t(std::min(15, name.size())));
    const uchar ip[4] = { 10, 0, uchar(i / 250), uchar(i % 250 + 1) };
    std::memcpy(b + 34, ip, 4);
    const uchar mask[4] = { 255, 255, 0, 0 };
    std::memcpy(b + 42, mask, 4);
    for (int p = 0; p < 8; ++p) {
        b[50 + p] = uchar((i * 8 + p) % 256);
        b[58 + p] = uchar(0x01 | ((p % 2) ? 0x02 : 0x00));
        b[80 + p] = 100;
    }
    b[66] = (i % 3 == 0) ? 1 : 0;
    b[71] = 2;
    qToLittleEndian<quint16>(0x0107, b + 256);
    std::memcpy(b + 260, "Kestin One", 10);
    std::memcpy(b + 292, "8u8o", 4);
    return block;
}

struct Rig {
    Lua::I_LuaScript* script = nullptr;
    QList<UI::UIModularList*> lists;
    QList<Ostrel::Corvane::I_CorvaneDevice*> nodes;
};

Rig* theRig()
{
    static Rig* rig = [] {
        auto* r = new Rig;
        Resource::I_ResourceManager* rm = Resource::ResourceManager::getInstance();
        Lua::Lua* lua = Lua::Lua::getInstance(rm);
        // Start-up as the program does it: the host functions get the
        // engines, the hub creates the scripts, the main window registers its
        // lists and runs init.
        HostFunctions::install({ Ostrel::Corvane::Corvane::getInstance(), Ostrel::ArtNet::ArtNet::getInstance() });
        Manager::getInstance(rm, lua);
        lua->scriptTimer()->stop();
        r->script = lua->getScriptByName(QStringLiteral("main_deviceList"));
        for (const char* name : kListNames) {
            auto* list = new UI::UIModularList;
            Ostrel::Test::useProgramHost(list);
            list->resize(1400, 900);
            r->lists << list;
            lua->setModularList(QString::fromLatin1(name), list);
        }
        for (const char* name : { "main_deviceList", "main_deviceListSidePanel", "main_artnetDeviceList" })
            lua->getScriptByName(QString::fromLatin1(name))->executeFunction(QStringLiteral("init"), nullptr, 0);

        Ostrel::Corvane::Corvane::getInstance()->setPollInterval(3600 * 1000);
        return r;
    }();
    return rig;
}

// Lists nodes until `count` are listed.
void growTo(Rig* r, int count)
{
    auto* engine = Ostrel::Corvane::Corvane::getInstance();
    for (int i = r->nodes.size(); i < count; ++i) {
        auto* node = new Ostrel::Corvane::CorvaneDevice(Ostrel::Corvane::CorvaneDeviceType::CorvaneNew, 4, true);
        node->setEngine(engine);
        const Ostrel::Corvane::CorvaneNewCONFIG block = blockOf(i);
        node->setConfig(&block);
        QByteArray mac = QByteArray::fromHex("02 00 5E 00 00 00");
        qToBigEndian<quint16>(quint16(i), reinterpret_cast<uchar*>(mac.data()) + 4);
        node->setMACAddress(mac);
        Config::I_DynamicConfig* record = node->getRawConfig();
        record->getField(QStringLiteral("MACAddress"))->setData(mac);
        record->getField(QStringLiteral("NetworkInterfaceName"))->setData(QStringLiteral("lo"));
        record->getField(QStringLiteral("DEVICE_TYPE"))->setData(QStringLiteral("8u8o"));
        record->getField(QStringLiteral("DEVICE_CLASS"))->setData(QStringLiteral("corvaneNew"));
        r->nodes << node;
        engine->NewVirtualDeviceAdded(node);
    }
    QCoreApplication::processEvents();
}

void send(Lua::I_LuaScript* script, const char* event, void* node = nullptr)
{
    script->executeFunction(QStringLiteral("EventHandler"), [script, event, node] {
        script->push(event);
        if (node)
            script->push(node);
    },
        0);
}

bool ready(benchmark::State& state, Rig*& rig)
{
    if (!g_isolated) {
        state.SkipWithError("no private network namespace: the engines are not built");
        return false;
    }
    rig = theRig();
    const int count = int(state.range(0));
    growTo(rig, count);
    if (!rig->script || rig->lists.first()->getContent()->topLevelItemCount() != count) {
        state.SkipWithError("the node list did not fill");
        return false;
    }
    return true;
}

// The refresh event: every node's header row redrawn from its profile.
void BM_ListRefresh(benchmark::State& state)
{
    Rig* rig = nullptr;
    if (!ready(state, rig))
        return;
    for (auto _ : state)
        send(rig->script, "CorvaneListRefresh");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListRefresh)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// One node's configuration changed, with 1,000 listed: its header,
// configuration rows and port boxes redrawn and its post-update code run.
void BM_ConfigChanged(benchmark::State& state)
{
    Rig* rig = nullptr;
    if (!ready(state, rig))
        return;
    void* node = rig->nodes.at(rig->nodes.size() / 2);
    for (auto _ : state)
        send(rig->script, "_cv_deviceConfigChanged", node);
}
BENCHMARK(BM_ConfigChanged)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: the engines open their sockets in a private,
    // empty network namespace (scripts/bench runs everything in one anyway).
    g_isolated = Ostrel::Test::enterPrivateNetwork();
    return BenchApp::run(argc, argv);
}
