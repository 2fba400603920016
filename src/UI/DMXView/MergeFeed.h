#pragma once
// Turns received DMX into packets of the merge: every Art-Net and sACN
// packet of a universe the merge serves, and what the DMX generator's own
// streams send (the engines never deliver our own datagrams back).

#include <QByteArray>
#include <QHostAddress>

namespace Ostrel::ArtNet {
class I_ArtNetStream;
}
namespace Ostrel::sACN {
class I_sACNStream;
}

namespace Ostrel::UI::MergeFeed {

// One ArtDmx: priority 100, keyed by the sender's address. Levels the
// packet lacks count as 0.
void fileArtDmx(const QByteArray& dmxData, quint16 universe, const QHostAddress& sender, quint8 sequence);
// One E1.31 data packet: its start code (levels or per-slot priorities),
// 512 slots, its priority, keyed by the sender's CID.
void fileSacn(const QByteArray& dmxData, quint16 universe, const QByteArray& cid, const QByteArray& sourceName,
    quint8 sequence, quint8 priority, const QHostAddress& sender);

// What the generator's streams sent, as if received.
void fileArtNetLoopBack(const ArtNet::I_ArtNetStream& stream);
void fileSacnLoopBack(const sACN::I_sACNStream& stream);

// Connects the loop-back to the generator's current streams, once per
// stream. The connection lives with the stream, so it outlives the monitor
// that made it.
void connectGeneratorLoopBacks();

} // namespace Ostrel::UI::MergeFeed
