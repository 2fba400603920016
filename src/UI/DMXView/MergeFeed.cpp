/*
 * Feeds the merge from received Art-Net and sACN packets and from the generator's own two streams.
 * Each filing function first drops universes the merge does not need, then describes the source
 * and leaves the buffer handling to file. connectGeneratorLoopBacks ties the streams' send signals
 * to the loop-back functions, using the flags shared with the generator to do so once per stream.
 */
#include "UI/DMXView/MergeFeed.h"

#include "ArtNet/I_ArtNetStream.h"
#include "DMX/DMXMix.h"
#include "UI/DMXGenerator/GeneratorStreams.h"
#include "sACN/I_sACNStream.h"

#include <QObject>
#include <QUuid>

#include <cstring>

namespace Ostrel::UI::MergeFeed {

namespace {

using namespace Ostrel::DMX;

constexpr quint8 kArtNetPriority = 100; // Art-Net carries none; sACN's default
const char* const kOwnSourceName = "Varnick Ostrel 2";

// The sequence value given with each packet of the generator's sACN stream.
quint8 sacnLoopBackSequence = 0;

// Zeroing first leaves key and name empty for Art-Net, which fills in neither. An address without
// an IPv4 form gives 0.
tag_sDMX_source_info sourceInfo(quint32 kind, const QHostAddress& address)
{
    tag_sDMX_source_info info;
    std::memset(&info, 0, sizeof info);
    info.ipv4 = address.toIPv4Address();
    info.kind = kind;
    return info;
}

// Copies at most `size` bytes of `from` into `to`; the rest stays zero.
void copyClamped(std::uint8_t* to, int size, const char* from, int available)
{
    // A negative count copies nothing, and 600 bytes for a 512-byte target copy 512. A text that
    // fills its field gets no terminating zero.
    std::memcpy(to, from, size_t(qBound(0, available, size)));
}

// The caller protocol of the merge: take a buffer, fill it, file it and
// release the caller's reference. No free buffer drops the packet.
void file(quint16 universe, const tag_sDMX_source_info& sender, quint8 priority, quint8 startCode,
    const char* values, int available, unsigned sequence)
{
    tag_sDMX_buf* buf = DMX_buf_new();
    if (!buf)
        return;
    buf->priority = priority;
    buf->start_code = startCode;
    // A short packet must not show what the buffer held before: with 24 values, slots 25 to 512
    // read 0.
    std::memset(buf->values, 0, sizeof buf->values);
    copyClamped(buf->values, DMX_SLOT_COUNT, values, available);
    DMXmix_stream_new_data(universe, sender, buf, sequence);
    DMX_buf_free(buf);
}

} // namespace

void fileArtDmx(const QByteArray& dmxData, quint16 universe, const QHostAddress& sender, quint8 sequence)
{
    if (!DMXmix_need_universe(universe))
        return;
    file(universe, sourceInfo(DMX_SRC_ARTNET, sender), kArtNetPriority, DMX_START_LEVELS, dmxData.constData(),
        dmxData.size(), sequence);
}

void fileSacn(const QByteArray& dmxData, quint16 universe, const QByteArray& cid, const QByteArray& sourceName,
    quint8 sequence, quint8 priority, const QHostAddress& sender)
{
    if (dmxData.isEmpty() || !DMXmix_need_universe(universe))
        return; // no start code: nothing to file
    tag_sDMX_source_info info = sourceInfo(DMX_SRC_SACN, sender);
    copyClamped(info.key, int(sizeof info.key), cid.constData(), cid.size());
    copyClamped(info.name, int(sizeof info.name), sourceName.constData(), sourceName.size());
    // Byte 0 is the start code, so 513 bytes carry 512 slots and the values begin at byte 1.
    file(universe, info, priority, quint8(dmxData.at(0)), dmxData.constData() + 1, dmxData.size() - 1, sequence);
}

void fileArtNetLoopBack(const ArtNet::I_ArtNetStream& stream)
{
    const quint16 universe = stream.getUni();
    if (!DMXmix_need_universe(universe))
        return;
    const QByteArray& levels = stream.getDmxData();
    // Address 0 keeps the generator apart from senders filed under their real address. The
    // sequence is 0 for each packet.
    file(universe, sourceInfo(DMX_SRC_ARTNET, QHostAddress(quint32(0))), kArtNetPriority, DMX_START_LEVELS,
        levels.constData(), levels.size(), 0);
}

void fileSacnLoopBack(const sACN::I_sACNStream& stream)
{
    const quint16 universe = stream.getUni();
    if (!DMXmix_need_universe(universe))
        return;
    tag_sDMX_source_info info = sourceInfo(DMX_SRC_SACN, QHostAddress(QHostAddress::LocalHost));
    // The key is the start of the CID's text form, braces included.
    const QByteArray cidText = stream.CID().toByteArray();
    copyClamped(info.key, int(sizeof info.key), cidText.constData(), cidText.size());
    copyClamped(info.name, int(sizeof info.name), kOwnSourceName, int(std::strlen(kOwnSourceName)));
    const QByteArray& levels = stream.getDmxData();
    // The stream's own data has no start code in front, unlike a received packet, so it is passed
    // whole and the code is given separately.
    file(universe, info, kArtNetPriority, DMX_START_LEVELS, levels.constData(), levels.size(), sacnLoopBackSequence);
    // Advances only for packets that were filed, and wraps from 255 to 0.
    ++sacnLoopBackSequence;
}

// Meant to be called again and again. While a stream is null its flag stays false, so a later call
// can still connect it; once set, the flag prevents a second connection, which would file each
// packet twice.
void connectGeneratorLoopBacks()
{
    if (!dmxArtnetGenInited && dmxGenStream) {
        // The stream is also the context object, so Qt drops the connection when the stream is
        // deleted.
        QObject::connect(dmxGenStream, &ArtNet::I_ArtNetStream::send, dmxGenStream,
            [](ArtNet::I_ArtNetStream* stream) {
                if (stream)
                    fileArtNetLoopBack(*stream);
            });
        dmxArtnetGenInited = true;
    }
    if (!dmxSACNGenInited && dmxSacnGen) {
        QObject::connect(dmxSacnGen, &sACN::I_sACNStream::send, dmxSacnGen, &fileSacnLoopBack);
        dmxSACNGenInited = true;
    }
}

} // namespace Ostrel::UI::MergeFeed
