#pragma once

namespace Ostrel::Corvane {
class I_Corvane;
}
namespace Ostrel::ArtNet {
class I_ArtNet;
}

namespace Ostrel::HostFunctions {

// The engines the device host functions (_cv_, _an_, _rdm_) read. A family
// whose engine is null answers as an engine with no devices would: counts
// of 0, nil records, nothing sent.
struct Engines {
    Corvane::I_Corvane* nodes = nullptr;
    ArtNet::I_ArtNet* artNet = nullptr;
};

// Every new script state receives the whole table (Lua::Lua::kHostFunctions):
// core, devices, lists, network, port views, RDM and counter, and the device
// functions read the engines handed in here. The start-up code calls it with
// the program's engines before the first script is made; a test that runs
// scripts on the real host calls it in its set-up with the engines it uses.
void install(const Engines& engines);

// The engines last installed (both null before the first install).
const Engines& engines();

} // namespace Ostrel::HostFunctions
