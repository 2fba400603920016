#pragma once

namespace Ostrel::Lua::HostFunctions {

// Every new script state receives the whole table (Lua::kHostFunctions):
// core, devices, lists, network, port views, RDM and counter. The start-up
// code calls it before the first script is made; a test that runs scripts
// on the real host calls it in its set-up.
void install();

} // namespace Ostrel::Lua::HostFunctions
