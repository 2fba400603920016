// 500 node rows with 8 port boxes each, built and updated by a Lua script
// through the list and port-view host functions on a real node list on
// screen: what a large rig costs when it first appears (all at once, and one
// node per turn of the event loop as the nodes' replies bring them), and
// what one full redraw of it costs afterwards.
//
// bench/rdm_list_before_after.sh runs this same file against the list as it
// was before it laid its rows out once per turn, side by side.

#include "../tests/UI/PortView/FakeHub.h"
#include "Log/Log.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "ProgramHost.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/ModularList/UIModularList.h"
#include "UI/PortView/DMXPort.h"
#include "bench_app.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <lua.hpp>

using namespace Ostrel;

namespace {

constexpr int kNodes = 500;
constexpr int kPorts = 8;

// Rows as the device list builds them: a header row with five text cells,
// a "Node Ports" group and the row holding the port view. `update(tick)`
// redraws every cell and every box the way a refresh and a configuration
// change do.
const char* const kScript = R"lua(
local L = "benchNodes"
nodes = {}

function build()
    for i = 1, 500 do
        buildOne(i)
    end
end

function buildOne(i)
    _ml_setColumnCount(L, 8)
    do
        local header = _ml_createItem(L, nil)
        _ml_setItemHeight(L, header, 26)
        local group = _ml_createItem(L, header)
        _ml_setItemColumnText(L, group, 1, "Node Ports")
        local row = _ml_createItem(L, group)
        local view = _dlgl_createPortView(L, row, 8)
        _dlgl_setPortViewSize(L, view, 640, 80, 8)
        for p = 1, 8 do
            _dlgl_setPortBoxColor(L, view, p, 200, 200, 200)
        end
        nodes[i] = { header = header, view = view, name = "Node " .. i }
        _ml_expand(header)
    end
end

function clear()
    for i = 1, #nodes do
        _ml_deleteItem(L, nodes[i].header)
    end
    nodes = {}
end

function update(tick)
    for i = 1, #nodes do
        local n = nodes[i]
        local online = ((i + tick) % 7) ~= 0
        _ml_setItemColumnText(L, n.header, 1, n.name)
        _ml_setItemColumnTextColor(L, n.header, 1, online and 255 or 230, online and 230 or 0, online and 210 or 0)
        _ml_setItemColumnTextStyle(L, n.header, 1, 1 + (10 << 8))
        _ml_setItemColumnText(L, n.header, 2, string.format("Corvane 88 v%d.%d", 2, tick % 10))
        _ml_setItemColumnText(L, n.header, 3, string.format("02:00:5E:%02X:%02X:01", i >> 8, i & 0xFF))
        _ml_setItemColumnText(L, n.header, 4, "eth0")
        for p = 1, 8 do
            local universe = (i * 8 + p + tick) % 32768
            _dlgl_setPortUni(L, n.view, p, tostring(universe))
            _dlgl_setPortDevCount(L, n.view, p, (p % 2 == 0) and ((i + p) % 5) or 10000)
            _dlgl_setDir(L, n.view, p, p <= 4)
            _dlgl_setPortBoxColor(L, n.view, p, 200, 200, (tick % 2 == 0) and 200 or 255)
        end
    end
end
)lua";

UI::UIModularList* theList()
{
    static UI::UIModularList* list = [] {
        auto* widget = new UI::UIModularList(nullptr);
        Ostrel::Test::useProgramHost(widget);
        widget->resize(1400, 900);
        widget->show();
        Lua::Lua::getInstance(Resource::ResourceManager::getInstance())->setModularList(QStringLiteral("benchNodes"), widget);
        return widget;
    }();
    return list;
}

Lua::I_LuaScript* theScript()
{
    static Lua::I_LuaScript* script = [] {
        theList();
        Lua::I_LuaScript* s = Lua::Lua::getInstance(Resource::ResourceManager::getInstance())->createScript(QStringLiteral("bench_nodes"));
        s->loadString(QString::fromUtf8(kScript));
        return s;
    }();
    return script;
}

void call(const char* function, int tick = -1)
{
    Lua::I_LuaScript* script = theScript();
    script->executeFunction(QString::fromLatin1(function), [script, tick] {
        if (tick >= 0)
            script->push(tick);
    },
        0);
}

int rows()
{
    return theList()->getContent()->topLevelItemCount();
}

// Building the rows and port views of 500 nodes; removing them again is not
// measured.
void BM_BuildNodeRows(benchmark::State& state)
{
    if (rows() != 0)
        call("clear");
    for (auto _ : state) {
        call("build");
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (rows() != kNodes)
            state.SkipWithError("the rows were not built");
        call("clear");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildNodeRows)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same 500 nodes, one per turn of the event loop.
void BM_BuildNodeRowsOnePerTurn(benchmark::State& state)
{
    if (rows() != 0)
        call("clear");
    for (auto _ : state) {
        for (int i = 1; i <= kNodes; ++i) {
            call("buildOne", i);
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        if (rows() != kNodes)
            state.SkipWithError("the rows were not built");
        call("clear");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildNodeRowsOnePerTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

// One redraw of every header cell and every port box of 500 nodes.
void BM_UpdateNodeRows(benchmark::State& state)
{
    if (rows() != kNodes) {
        if (rows() != 0)
            call("clear");
        call("build");
    }
    int tick = 0;
    for (auto _ : state) {
        call("update", ++tick);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.counters["boxes"] = benchmark::Counter(double(state.iterations()) * kNodes * kPorts, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdateNodeRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::run(argc, argv, [] {
        // Port boxes follow this hub's display format, not the program's hub,
        // which would start every engine.
        static Test::FakeHub hub;
        UI::DMXPort::setHub(&hub);
        // Only the script's calls are measured: no periodic events meanwhile.
        BenchApp::stopScriptTimer();
    });
}
