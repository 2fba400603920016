// One "CorvaneListRefresh" dispatched into a script that keeps 500 nodes'
// worth of rows: the list-refresh path that runs every 1500 ms.
//
// Two shapes: the script walks a table of its own 500 rows (the Lua side of
// the call alone), and the script redraws the header row of 500 nodes in a
// real list widget through the list host functions.

#include "Log/Log.h"
#include "Lua/I_LuaScript.h"
#include "Lua/Lua.h"
#include "ProgramHost.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "UI/ModularList/UIModularList.h"
#include "bench_app.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <lua.hpp>

using namespace Ostrel;

namespace {

// Must equal the row count written as a literal 500 in both scripts below; it only scales the
// items-per-second figure, so a mismatch would misreport the rate without failing.
constexpr int kNodes = 500;

// The rows are made once, when the chunk is loaded, and each row's text table is reused, so a
// refresh pays for the strings but not for new tables. Row 3, for example, becomes "Node 3",
// "offline" (3 % 3 is 0), "3 fps" and "3|4|5|6".
const char* const kTableScript = R"lua(
rows = {}
for i = 1, 500 do
    rows[i] = { name = "Node " .. i, online = (i % 3) ~= 0, fps = i % 44, ports = { i, i + 1, i + 2, i + 3 }, text = {} }
end
function EventHandler(event)
    if event ~= "CorvaneListRefresh" then return end
    for i = 1, #rows do
        local r = rows[i]
        r.text[1] = r.name
        r.text[2] = r.online and "online" or "offline"
        r.text[3] = string.format("%d fps", r.fps)
        r.text[4] = table.concat(r.ports, "|")
    end
end
)lua";

// Creating the items waits for build() because they need "benchList" registered with the host.
// Each row keeps the pointer _ml_createItem returned, and the handler addresses its cells through
// it.
const char* const kListScript = R"lua(
rows = {}
function build()
    _ml_setColumnCount("benchList", 8)
    for i = 1, 500 do
        rows[i] = { ptr = _ml_createItem("benchList", nil), name = "Node " .. i, online = (i % 3) ~= 0, fps = i % 44 }
    end
end
function EventHandler(event)
    if event ~= "CorvaneListRefresh" then return end
    for i = 1, #rows do
        local r = rows[i]
        _ml_setItemColumnText("benchList", r.ptr, 1, r.name)
        _ml_setItemColumnText("benchList", r.ptr, 2, r.online and "online" or "offline")
        _ml_setItemColumnText("benchList", r.ptr, 3, string.format("%d fps", r.fps))
    end
end
)lua";

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so an existing script is reused. A fresh copy of the list script would start with empty
// rows while the widget still held its 500 items; build would then be skipped and the refresh
// would loop over nothing.
Lua::I_LuaScript* scriptFrom(const char* name, const char* code)
{
    Lua::Lua* host = Lua::Lua::getInstance(Resource::ResourceManager::getInstance());
    Lua::I_LuaScript* script = nullptr;
    for (Lua::I_LuaScript* existing : *host->getScripts()) {
        // The host reports names with the ".lua" suffix, although createScript below is given the
        // bare name.
        if (existing->getScriptName() == QLatin1String(name) + QStringLiteral(".lua"))
            script = existing;
    }
    if (!script) {
        script = host->createScript(QLatin1String(name));
        script->loadString(QString::fromUtf8(code));
    }
    return script;
}

void dispatch(benchmark::State& state, Lua::I_LuaScript* script)
{
    for (auto _ : state) {
        lua_State* L = script->executeFunction(QStringLiteral("EventHandler"), [script] { script->push("CorvaneListRefresh"); }, 0);
        benchmark::DoNotOptimize(L);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_RefreshScriptTable(benchmark::State& state)
{
    dispatch(state, scriptFrom("bench_table", kTableScript));
}
BENCHMARK(BM_RefreshScriptTable)->Unit(benchmark::kMicrosecond);

void BM_RefreshListRows(benchmark::State& state)
{
    // Static, so repeated calls share one widget and the item pointers held by the script stay
    // matched to it.
    static UI::UIModularList* list = [] {
        auto* widget = new UI::UIModularList(nullptr);
        Ostrel::Test::useProgramHost(widget);
        Lua::Lua::getInstance(Resource::ResourceManager::getInstance())->setModularList(QStringLiteral("benchList"), widget);
        return widget;
    }();
    Lua::I_LuaScript* script = scriptFrom("bench_list", kListScript);
    // A second build would append another 500 items and overwrite the pointers to the first ones.
    if (list->getContent()->topLevelItemCount() == 0)
        script->executeFunction(QStringLiteral("build"), nullptr, 0);
    dispatch(state, script);
}
BENCHMARK(BM_RefreshListRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Only the dispatch is measured: no periodic events meanwhile.
    return BenchApp::run(argc, argv, [] { BenchApp::stopScriptTimer(); });
}
