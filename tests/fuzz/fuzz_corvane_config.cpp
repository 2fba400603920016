// Feeds arbitrary bytes to the configuration block decoder of every layout
// (the first byte picks the layout), whole blocks through the device and
// partial ones through the table decoder, then encodes the record in every
// layout and checks that no text ever leaves its slot without its zero byte.
#include "Config/DynamicConfig.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Corvane/Device/CorvaneDevice.h"
#include "Log/Log.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Ostrel::Corvane;

namespace {

template <class Block>
void decodeWhole(CorvaneDevice& device, const uint8_t* data, size_t size)
{
    if (size < sizeof(Block))
        return;
    Block block;
    std::memcpy(block.bytes, data, sizeof(block.bytes));
    device.setConfig(&block);
}

void checkEncoding(const ConfigLayout& layout, Ostrel::Config::I_DynamicConfig& record)
{
    const QByteArray block = layout.encode(record);
    if (block.size() != kConfigBufferSize)
        std::abort();
    for (const ConfigSection& section : layout.sections) {
        if (!section.encoded)
            continue;
        for (int i = 0; i < section.count; ++i) {
            const ConfigSlot& slot = section.rows[i];
            if (slot.kind == SlotKind::Text && !block.mid(slot.offset, slot.width).contains('\0'))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The device's watchdog timer wants an event dispatcher.
    static QCoreApplication app(*argc, *argv);
    Ostrel::Log::init(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto type = CorvaneDeviceConfigType(data[0] % 7);
    const ConfigLayout* layout = configLayout(type);
    if (!layout)
        std::abort();
    ++data;
    --size;

    // Exactly `size` bytes, so ASan sees any read past them.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::memcpy(exact.get(), data, size);

    Ostrel::Config::DynamicConfig record;
    layout->decode(exact.get(), int(size), record);
    for (int other = 0; other < 7; ++other)
        checkEncoding(*configLayout(CorvaneDeviceConfigType(other)), record);

    CorvaneDevice device(CorvaneDeviceType::Unknown, 4, true);
    switch (type) {
    case CorvaneDeviceConfigType::Config416:
        decodeWhole<Corvane416CONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::Config44DR:
        decodeWhole<Corvane44DRCONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::Config1616:
        decodeWhole<Corvane1616CONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::ConfigNew:
        decodeWhole<CorvaneNewCONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::ConfigMicro:
        decodeWhole<CorvaneMicroCONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::ConfigRGBX6:
        decodeWhole<CorvaneRGBX6CONFIG>(device, exact.get(), size);
        break;
    case CorvaneDeviceConfigType::ConfigBrisel:
        decodeWhole<BriselCONFIG>(device, exact.get(), size);
        break;
    }
    if (device.getConfig(type).size() != kConfigBufferSize)
        std::abort();
    return 0;
}
