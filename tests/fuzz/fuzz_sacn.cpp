// Feeds arbitrary datagrams to the sACN data packet reader: it must never
// read past the datagram, and what it hands on always has the sizes the
// listeners rely on.
#include "sACN/sACNDataPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so ASan sees any read past the end.
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    const auto packet = Ostrel::sACN::sACNDataPacket::parse(datagram);
    if (packet) {
        if (packet->dmxData.size() != 513 || packet->cid.size() != 16 || packet->sourceName.size() != 64)
            std::abort();
        if (size < 126)
            std::abort();
    }
    return 0;
}
