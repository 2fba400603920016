/*
 * Defines the shared stream pointers and loop-back flags, initially null and false.
 */
#include "UI/DMXGenerator/GeneratorStreams.h"

namespace Ostrel::UI {

ArtNet::I_ArtNetStream* dmxGenStream = nullptr;
sACN::I_sACNStream* dmxSacnGen = nullptr;
bool dmxArtnetGenInited = false;
bool dmxSACNGenInited = false;

} // namespace Ostrel::UI
