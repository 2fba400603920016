#pragma once
// The one notation for a field of a wire layout, shared by Art-Net, sACN and
// the node family: where the field starts in the datagram (or block) and how
// many bytes it spans. A layout is a table of these, one row per field in
// wire order, named like the protocol's own diagram; the readers and writers
// (Wire/Readers.h, Wire/Writers.h) take the row, never a bare offset.

namespace Ostrel::Wire {

struct Field {
    int offset;
    int width;

    // The first byte after the field: a datagram must hold this many bytes
    // before the field may be read.
    constexpr int end() const { return offset + width; }
};

} // namespace Ostrel::Wire
