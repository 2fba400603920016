// The whole table of host functions and its installation. It lives with the
// families that reach the list widgets and the engines, so the script host
// below them never names one of their functions.

#include "HostFunctions/HostFunctions.h"

#include "Lua/Lua.h"

#include <array>
#include <cstddef>

namespace Ostrel::Lua {

namespace {

// The families above the script host, in the order a new state receives
// them after the core family.
constexpr Lua::HostFunction kFamilyHostFunctions[] = {
    { "_cv_getDeviceCount", &Lua::_cv_getDeviceCount },
    { "_cv_getDeviceByID", &Lua::_cv_getDeviceByID },
    { "_cv_getDeviceByPointer", &Lua::_cv_getDeviceByPointer },
    { "_cv_getDeviceByPointer_prop", &Lua::_cv_getDeviceByPointer_prop },
    { "_cv_setPorts", &Lua::_cv_setPorts },
    { "_cv_sendIdentify", &Lua::_cv_sendIdentify },
    { "_cv_getUpdateField", &Lua::_cv_getUpdateField },
    { "_an_getDeviceCount", &Lua::_an_getDeviceCount },
    { "_an_getDeviceByPointer", &Lua::_an_getDeviceByPointer },
    { "_ml_setColumnCount", &Lua::_ml_setColumnCount },
    { "_ml_getColumnCount", &Lua::_ml_getColumnCount },
    { "_ml_setColumnSize", &Lua::_ml_setColumnSize },
    { "_ml_getItemCount", &Lua::_ml_getItemCount },
    { "_ml_setItemHeight", &Lua::_ml_setItemHeight },
    { "_ml_createItem", &Lua::_ml_createItem },
    { "_ml_createItem_cv", &Lua::_ml_createItem_cv },
    { "_ml_deleteItem", &Lua::_ml_deleteItem },
    { "_ml_setItemColumnText", &Lua::_ml_setItemColumnText },
    { "_ml_getItemColumnText", &Lua::_ml_getItemColumnText },
    { "_ml_setItemColumnTextColor", &Lua::_ml_setItemColumnTextColor },
    { "_ml_setItemColumnTextBackgroundColor", &Lua::_ml_setItemColumnTextBackgroundColor },
    { "_ml_setItemColumnTextStyle", &Lua::_ml_setItemColumnTextStyle },
    { "_ml_setItemIcon", &Lua::_ml_setItemIcon },
    { "_ml_setItemIconSize", &Lua::_ml_setItemIconSize },
    { "_ml_setItemData", &Lua::_ml_setItemData },
    { "_ml_setItemTextAlignment", &Lua::_ml_setItemTextAlignment },
    { "_ml_isExpanded", &Lua::_ml_isExpanded },
    { "_ml_setItemSelected", &Lua::_ml_setItemSelected },
    { "_ml_expand", &Lua::_ml_expand },
    { "_ml_setHidden", &Lua::_ml_setHidden },
    { "_ml_setColumnImage", &Lua::_ml_setColumnImage },
    { "_ml_setColumnImageColor", &Lua::_ml_setColumnImageColor },
    { "_net_isInterfaceUp", &Lua::_net_isInterfaceUp },
    { "_dlgl_createPortView", &Lua::_dlgl_createPortView },
    { "_dlgl_setPortViewSize", &Lua::_dlgl_setPortViewSize },
    { "_dlgl_setPortBoxColor", &Lua::_dlgl_setPortBoxColor },
    { "_dlgl_setPortUni", &Lua::_dlgl_setPortUni },
    { "_dlgl_setPortDevCount", &Lua::_dlgl_setPortDevCount },
    { "_dlgl_setDir", &Lua::_dlgl_setDir },
    { "_dlgl_setDirHighlight", &Lua::_dlgl_setDirHighlight },
    { "_dlgl_setAddress", &Lua::_dlgl_setAddress },
    { "_rdm_get", &Lua::_rdm_get },
    { "_rdm_set", &Lua::_rdm_set },
    { "_rdm_getDeviceByPointer", &Lua::_rdm_getDeviceByPointer },
    { "_rdm_clear_queue", &Lua::_rdm_clear_queue },
    { "_inc_u16", &Lua::_inc_u16 },
};

template <std::size_t First, std::size_t Then>
constexpr std::array<Lua::HostFunction, First + Then> joined(
    const Lua::HostFunction (&first)[First], const Lua::HostFunction (&then)[Then])
{
    std::array<Lua::HostFunction, First + Then> table {};
    for (std::size_t i = 0; i < First; ++i)
        table[i] = first[i];
    for (std::size_t i = 0; i < Then; ++i)
        table[First + i] = then[i];
    return table;
}

// Joined at compile time: whole before any code of the process runs.
constexpr auto kAllHostFunctions = joined(kCoreHostFunctions, kFamilyHostFunctions);

} // namespace

const Lua::HostFunction* const Lua::kHostFunctions = kAllHostFunctions.data();
const int Lua::kHostFunctionCount = static_cast<int>(kAllHostFunctions.size());

} // namespace Ostrel::Lua

namespace Ostrel::HostFunctions {

namespace {
// Written on the GUI thread before scripts run, read by the host functions
// on the same thread.
Engines g_engines;
} // namespace

void install(const Engines& engines)
{
    g_engines = engines;
    Lua::Lua::useHostFunctions(Lua::Lua::kHostFunctions, Lua::Lua::kHostFunctionCount);
}

const Engines& engines()
{
    return g_engines;
}

} // namespace Ostrel::HostFunctions
