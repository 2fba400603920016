#pragma once
// The seven layouts of a node's configuration block as tables of slots, and
// the one decoder and encoder that walk them. Every layout is read and
// written by the same two functions; only the tables differ.

#include "Corvane/Device/CorvaneDeviceType.h"
#include "Wire/Field.h"

#include <QByteArray>
#include <array>

namespace Ostrel::Config {
class I_DynamicConfig;
}

namespace Ostrel::Corvane {

enum class SlotKind {
    ValidityWord, // the block's well-formed marker, "config_ok"
    Integer,      // 1, 2 or 4 bytes, unsigned, little-endian
    Bytes,        // n raw bytes, a byte list in the record
    Address,      // 4 bytes of an IPv4 address, first octet first
    Text,         // UTF-8 up to the first zero byte, at most n bytes
};

// One field of a block: where it lies, how wide it is, how it reads, and
// the record field it becomes.
struct ConfigSlot {
    int offset;
    int width;
    SlotKind kind;
    const char* name;

    constexpr Wire::Field field() const { return { offset, width }; }
};

// A run of slots in table order. The node information of some layouts is
// read from the node but never written back; its section says so.
struct ConfigSection {
    const ConfigSlot* rows = nullptr;
    int count = 0;
    bool encoded = true;
};

struct ConfigLayout {
    CorvaneDeviceConfigType type;
    const char* name;
    // Bytes of the block a poll reply must carry for this layout.
    int blockSize;
    // Head, body and node information area, in table order.
    std::array<ConfigSection, 3> sections;
    // Flag fields that tell the scripts the model family, created first.
    std::array<const char*, 2> flags;
    // Every layout but Brisel reads "DMX_Source" before its other slots,
    // which fixes where that field sits in a new node's record.
    bool dmxSourceFirst;
    // The 1616 block also carries the mini node, told apart by its name.
    bool marksMiniNode;

    // Reads every slot that lies within `size` bytes into `record`.
    void decode(const uchar* block, int size, Config::I_DynamicConfig& record) const;
    // The record as a block of kConfigBufferSize bytes.
    QByteArray encode(Config::I_DynamicConfig& record) const;

    const ConfigSlot* findSlot(const char* fieldName) const;
};

// What getConfig returns: room for every layout; a write sends the first
// kConfigWriteSize bytes of it.
constexpr int kConfigBufferSize = 1024;
constexpr int kConfigWriteSize = 512;

// Written into the validity word of every block we send. The New layout's
// two-byte word carries the low 16 bits.
constexpr quint32 kConfigValidMarker = 0xC0F1600Du;

// The layout of a selector, or null for a selector outside 0 to 6.
const ConfigLayout* configLayout(CorvaneDeviceConfigType type);

// Cuts UTF-8 text to at most `maxBytes` without splitting a character.
QByteArray utf8Prefix(const QByteArray& utf8, int maxBytes);

} // namespace Ostrel::Corvane
