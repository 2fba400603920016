#pragma once
// The DMX generator's published output streams. The engines never deliver
// the program's own datagrams back, so every DMX monitor feeds what these
// streams send into its merge itself.

namespace Ostrel::ArtNet {
class I_ArtNetStream;
}
namespace Ostrel::sACN {
class I_sACNStream;
}

namespace Ostrel::UI {

// The open generator's Art-Net and sACN streams, or nullptr. Set and
// cleared by the generator.
extern ArtNet::I_ArtNetStream* dmxGenStream;
extern sACN::I_sACNStream* dmxSacnGen;

// A monitor has connected the merge's loop-back to the current stream; set
// by the monitor, cleared by the generator when it removes its streams. The
// loop-back belongs to the stream, not to the monitor that connected it, so
// closing that monitor leaves every other one fed.
extern bool dmxArtnetGenInited;
extern bool dmxSACNGenInited;

} // namespace Ostrel::UI
