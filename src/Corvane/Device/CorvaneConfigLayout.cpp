#include "Corvane/Device/CorvaneConfigLayout.h"

#include "Config/I_DynamicConfig.h"

#include "Corvane/Device/CorvaneConfigBlocks.h"
#include "Wire/Readers.h"
#include "Wire/Writers.h"

#include <QString>
#include <cstring>

namespace Ostrel::Corvane {

namespace {

using K = SlotKind;

// ---------------------------------------------------------------------------
// Slot tables. Offsets count from the first byte of the block, widths are in
// bytes; bytes that no row names are unused and written as zero.
// ---------------------------------------------------------------------------

// Head shared by 416, 44DR, 1616, Micro, RGBX6 and Brisel.
constexpr ConfigSlot kCommonHead[] = {
    {  0,  4, K::ValidityWord, "config_ok" },
    {  4, 32, K::Text,         "Node_Name" },
    { 36,  4, K::Address,      "IPAddress" },
    { 40,  1, K::Integer,      "Action_On_Source_Loss" },
    { 41,  1, K::Integer,      "Easy_IP" },
    { 42,  1, K::Integer,      "LED_Brightness" },
    // 43: unused
    { 44,  4, K::Address,      "Network_Mask" },
    { 48,  4, K::Address,      "Network_Gateway" },
};

constexpr ConfigSlot k416Body[] = {
    { 52,  8, K::Bytes,   "Port_Universe" }, // four 16-bit LE universes
    { 60,  8, K::Bytes,   "Port_State" },
    { 68,  8, K::Bytes,   "sACN_Priority" },
    { 76,  1, K::Integer, "DMX_Source" },
    { 77,  1, K::Integer, "Source_Loss_Drop_Time" },
    { 78,  1, K::Integer, "Easy_Priority" },
    { 79,  1, K::Integer, "ArtNet_Resend_Time" },
    { 80,  4, K::Integer, "LCD_Config" },
    { 84,  1, K::Integer, "LCD_Contrast" },
    { 85,  1, K::Integer, "DMX_Rate" },
    { 86,  1, K::Integer, "Universe_Format" },
    // 87 to 519: unused
};

// 44DR and Micro share one body; neither has "LCD_Config".
constexpr ConfigSlot k44DRBody[] = {
    { 52,  8, K::Bytes,   "Port_Universe" },
    { 60,  4, K::Bytes,   "Port_State" },
    { 64,  4, K::Bytes,   "sACN_Priority" },
    { 68,  1, K::Integer, "DMX_Source" },
    { 69,  1, K::Integer, "Source_Loss_Drop_Time" },
    { 70,  1, K::Integer, "Easy_Priority" },
    { 71,  1, K::Integer, "ArtNet_Resend_Time" },
    // 72 to 75: unused
    { 76,  1, K::Integer, "LCD_Contrast" },
    { 77,  1, K::Integer, "DMX_Rate" },
    { 78,  1, K::Integer, "Universe_Format" },
    // 79 to 519: unused
};

// 1616 has no "Universe_Format".
constexpr ConfigSlot k1616Body[] = {
    { 52, 32, K::Bytes,   "Port_Universe" }, // sixteen 16-bit LE universes
    { 84, 16, K::Bytes,   "Port_State" },
    {100, 16, K::Bytes,   "sACN_Priority" },
    {116,  1, K::Integer, "DMX_Source" },
    {117,  1, K::Integer, "Source_Loss_Drop_Time" },
    {118,  1, K::Integer, "Easy_Priority" },
    {119,  1, K::Integer, "ArtNet_Resend_Time" },
    {120,  4, K::Integer, "LCD_Config" },
    {124,  1, K::Integer, "LCD_Contrast" },
    {125,  1, K::Integer, "DMX_Rate" },
    // 126 to 519: unused
};

// Node information of 416, 44DR, Micro and 1616: reported by the node, past
// the 512 bytes that a write carries.
constexpr ConfigSlot kNodeInfoArea[] = {
    {520,  2, K::Integer, "FirmwareVersion" }, // major in the high byte
    {522,  2, K::Integer, "HardwareVersion" },
    {524, 32, K::Text,    "Default_Name" },
    {556, 32, K::Text,    "DEVICE_TYPE" },
    {588, 16, K::Bytes,   "DMX_FPS" },
    {604, 16, K::Bytes,   "DMX_Merge_Count" },
    {620, 64, K::Bytes,   "RDM_Device_Count" }, // sixteen 32-bit LE counts
};

// New: a block of its own, no shared head, two-byte validity word, all of
// it inside the 512 bytes of a write.
constexpr ConfigSlot kNewBlock[] = {
    {  0,  2, K::ValidityWord, "config_ok" },
    {  2, 16, K::Text,         "Config_Name" },
    { 18, 16, K::Text,         "Node_Name" },
    { 34,  4, K::Address,      "IPAddress" },
    { 38,  4, K::Address,      "IPAddress_Secondary" },
    { 42,  4, K::Address,      "Network_Mask" },
    { 46,  4, K::Address,      "Network_Gateway" },
    { 50,  8, K::Bytes,        "Port_Universe" }, // one byte per port
    { 58,  8, K::Bytes,        "Port_State" },
    { 66,  1, K::Integer,      "DMX_Source" },
    // 67: unused
    { 68,  1, K::Integer,      "ArtNet_Loss_Drop_time" },
    { 69,  1, K::Integer,      "ArtNet_Resend_Time" },
    { 70,  1, K::Integer,      "Easy_Priority" },
    { 71,  1, K::Integer,      "DMX_Timing_Index" },
    { 72,  1, K::Integer,      "LCD_Contrast" },
    { 73,  1, K::Integer,      "Active_Scenes" },
    { 74,  1, K::Integer,      "Used_Scenes" },
    { 75,  1, K::Integer,      "LCD_Dim_Auto" },
    { 76,  1, K::Integer,      "ArtNet_Merge_Enabled" },
    { 77,  1, K::Integer,      "sACN_Merge_Enabled" },
    { 78,  2, K::Integer,      "Front_Panel_Lock_Time" },
    { 80,  8, K::Bytes,        "sACN_Priority" },
    // 88 to 255: unused
    {256,  2, K::Integer,      "FirmwareVersion" },
    {258,  2, K::Integer,      "HardwareVersion" },
    {260, 32, K::Text,         "Default_Name" },
    {292, 32, K::Text,         "DEVICE_TYPE" },
    {324,  2, K::Integer,      "Slave_Firmware_Version" },
    {326,  2, K::Integer,      "Slave_Hardware_Version" },
};

constexpr ConfigSlot kRGBX6Body[] = {
    { 52, 12, K::Bytes,   "Port_Universe" }, // six 16-bit LE universes
    { 64,  6, K::Bytes,   "Port_State" },
    // 70, 71: unused
    { 72, 12, K::Bytes,   "Port_Address" },  // six 16-bit LE start addresses
    { 84,  6, K::Bytes,   "Pixel_Mode" },
    { 90,  1, K::Integer, "DMX_Source" },
    { 91,  1, K::Integer, "Source_Loss_Drop_Time" },
    { 92,  1, K::Integer, "ArtNet_Use_Priority" },
    { 93,  1, K::Integer, "ArtNet_Resend_Time" },
    // 94 to 97: unused
    { 98,  1, K::Integer, "LCD_Contrast" },
    { 99,  1, K::Integer, "DMX_Rate" },
    {100,  1, K::Integer, "Universe_Format" },
    // 101 to 527: unused
    {528,  2, K::Integer, "FirmwareVersion" },
    {530,  2, K::Integer, "HardwareVersion" },
    {532, 32, K::Text,    "Default_Name" },
    {564, 32, K::Text,    "DEVICE_TYPE" },
    // 596 to 605: unused
    {606, 16, K::Bytes,   "DMX_FPS" },
    {622, 16, K::Bytes,   "DMX_Merge_Count" },
};

constexpr ConfigSlot kBriselBody[] = {
    { 52,  8, K::Bytes,   "Port_Universe" }, // four 16-bit LE universes
    { 60,  8, K::Bytes,   "Port_State" },
    { 68,  8, K::Bytes,   "sACN_Priority" },
    { 76,  1, K::Integer, "DMX_Source" },
    { 77,  1, K::Integer, "Source_Loss_Drop_Time" },
    { 78,  1, K::Integer, "ArtNet_Use_Priority" },
    { 79,  1, K::Integer, "ArtNet_Resend_Time" },
    // 80 to 83: unused
    { 84,  1, K::Integer, "LCD_Contrast" },
    { 85,  1, K::Integer, "DMX_Rate" },
    { 86,  1, K::Integer, "Universe_Format" },
    // 87: unused
    { 88,  8, K::Bytes,   "Port_Address" },  // four 16-bit LE start addresses
    { 96,  4, K::Bytes,   "Control_Mode" },
    // 100 to 517: unused
    {518,  4, K::Bytes,   "Test_Mode" },     // past 512: never reaches the node
    // 522, 523: unused
};

// The Brisel node information is read but never written back.
constexpr ConfigSlot kBriselNodeInfo[] = {
    {524,  2, K::Integer, "FirmwareVersion" },
    {526,  2, K::Integer, "HardwareVersion" },
    {528, 32, K::Text,    "Default_Name" },
    {560, 32, K::Text,    "DEVICE_TYPE" },
    {592,  2, K::Integer, "PSU_Volts" },     // hundredths of a volt
    {594,  8, K::Bytes,   "Channel_Amps" },
    {602, 16, K::Bytes,   "DMX_FPS" },
    {618, 16, K::Bytes,   "DMX_Merge_Count" },
    {634, 64, K::Bytes,   "RDM_Device_Count" },
};

template <int N>
constexpr ConfigSection section(const ConfigSlot (&rows)[N], bool encoded = true)
{
    return ConfigSection { rows, N, encoded };
}

// ---------------------------------------------------------------------------
// Compile-time checks of the tables against the blocks they describe.
// ---------------------------------------------------------------------------

// The tables of a layout, taken in order, name their slots in wire order and
// never let two overlap.
template <int... N>
constexpr bool inWireOrder(const ConfigSlot (&... tables)[N])
{
    const ConfigSlot* starts[] = { tables... };
    const int counts[] = { N... };
    int end = 0;
    for (int t = 0; t < int(sizeof...(N)); ++t) {
        for (int i = 0; i < counts[t]; ++i) {
            if (starts[t][i].offset < end || starts[t][i].width <= 0)
                return false;
            end = starts[t][i].offset + starts[t][i].width;
        }
    }
    return true;
}

// The last slot of a layout ends exactly where the block a node sends ends:
// the block struct holds every byte the table names and nothing more.
template <class Block, int... N>
constexpr bool fillsBlock(const ConfigSlot (&... tables)[N])
{
    const ConfigSlot* starts[] = { tables... };
    const int counts[] = { N... };
    int end = 0;
    for (int t = 0; t < int(sizeof...(N)); ++t) {
        for (int i = 0; i < counts[t]; ++i)
            end = starts[t][i].offset + starts[t][i].width > end ? starts[t][i].offset + starts[t][i].width : end;
    }
    return end == int(sizeof(Block::bytes)) && sizeof(Block) == sizeof(Block::bytes);
}

static_assert(inWireOrder(kCommonHead, k416Body, kNodeInfoArea), "416 slots overlap or are out of order");
static_assert(inWireOrder(kCommonHead, k44DRBody, kNodeInfoArea), "44DR slots overlap or are out of order");
static_assert(inWireOrder(kCommonHead, k1616Body, kNodeInfoArea), "1616 slots overlap or are out of order");
static_assert(inWireOrder(kNewBlock), "New slots overlap or are out of order");
static_assert(inWireOrder(kCommonHead, kRGBX6Body), "RGBX6 slots overlap or are out of order");
static_assert(inWireOrder(kCommonHead, kBriselBody, kBriselNodeInfo), "Brisel slots overlap or are out of order");

static_assert(fillsBlock<Corvane416CONFIG>(kCommonHead, k416Body, kNodeInfoArea), "416 block size");
static_assert(fillsBlock<Corvane44DRCONFIG>(kCommonHead, k44DRBody, kNodeInfoArea), "44DR block size");
static_assert(fillsBlock<Corvane1616CONFIG>(kCommonHead, k1616Body, kNodeInfoArea), "1616 block size");
static_assert(fillsBlock<CorvaneNewCONFIG>(kNewBlock), "New block size");
static_assert(fillsBlock<CorvaneMicroCONFIG>(kCommonHead, k44DRBody, kNodeInfoArea), "Micro block size");
static_assert(fillsBlock<CorvaneRGBX6CONFIG>(kCommonHead, kRGBX6Body), "RGBX6 block size");
static_assert(fillsBlock<BriselCONFIG>(kCommonHead, kBriselBody, kBriselNodeInfo), "Brisel block size");

// Every slot a write carries lies within what getConfig returns.
static_assert(sizeof(BriselCONFIG) <= kConfigBufferSize && sizeof(Corvane416CONFIG) <= kConfigBufferSize,
    "the buffer holds every block");

constexpr bool sameName(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

template <int N>
constexpr ConfigSlot slotNamed(const ConfigSlot (&rows)[N], const char* name)
{
    for (int i = 0; i < N; ++i) {
        if (sameName(rows[i].name, name))
            return rows[i];
    }
    return ConfigSlot { 0, 0, K::Bytes, nullptr };
}

const ConfigLayout kLayouts[] = {
    { CorvaneDeviceConfigType::Config416, "416", int(sizeof(Corvane416CONFIG)),
        { section(kCommonHead), section(k416Body), section(kNodeInfoArea) },
        { nullptr, nullptr }, true, false },
    { CorvaneDeviceConfigType::Config44DR, "44DR", int(sizeof(Corvane44DRCONFIG)),
        { section(kCommonHead), section(k44DRBody), section(kNodeInfoArea) },
        { nullptr, nullptr }, true, false },
    { CorvaneDeviceConfigType::Config1616, "1616", int(sizeof(Corvane1616CONFIG)),
        { section(kCommonHead), section(k1616Body), section(kNodeInfoArea) },
        { nullptr, nullptr }, true, true },
    { CorvaneDeviceConfigType::ConfigNew, "New", int(sizeof(CorvaneNewCONFIG)),
        { section(kNewBlock), ConfigSection {}, ConfigSection {} },
        { "CVN", nullptr }, true, false },
    { CorvaneDeviceConfigType::ConfigMicro, "Micro", int(sizeof(CorvaneMicroCONFIG)),
        { section(kCommonHead), section(k44DRBody), section(kNodeInfoArea) },
        { nullptr, nullptr }, true, false },
    { CorvaneDeviceConfigType::ConfigRGBX6, "RGBX6", int(sizeof(CorvaneRGBX6CONFIG)),
        { section(kCommonHead), section(kRGBX6Body), ConfigSection {} },
        { "LED_NODE", nullptr }, true, false },
    { CorvaneDeviceConfigType::ConfigBrisel, "Brisel", int(sizeof(BriselCONFIG)),
        { section(kCommonHead), section(kBriselBody), section(kBriselNodeInfo, false) },
        { "LED_NODE", "BRISEL" }, false, false },
};

// The 1616 block of the mini node names it in "Default_Name"; the name and
// its terminating zero are compared.
const char* const kMiniNodeNames[] = { "Kestin One+ Mini", "Stavik Node 1x6" };
constexpr ConfigSlot kMiniNodeName = slotNamed(kNodeInfoArea, "Default_Name");
static_assert(kMiniNodeName.width > 0, "the node information names the node");
const char* const kMiniNodeFlag = "KestinOMini";

void decodeSlot(const ConfigSlot& slot, const uchar* block, Config::I_DynamicConfig& record)
{
    Config::DynamicConfigField* field = record.getField(QString::fromLatin1(slot.name));
    switch (slot.kind) {
    case K::ValidityWord:
    case K::Integer:
        field->setData(int(Wire::uintLe(block, slot.field())));
        break;
    case K::Bytes:
    case K::Address:
        field->setData(Wire::bytes(block, slot.field()));
        break;
    case K::Text:
        field->setData(Wire::utf8Text(block, slot.field()));
        break;
    }
}

void encodeSlot(const ConfigSlot& slot, uchar* block, Config::I_DynamicConfig& record)
{
    Config::DynamicConfigField* field = record.getField(QString::fromLatin1(slot.name));
    switch (slot.kind) {
    case K::ValidityWord:
        // Carried whatever "config_ok" holds: it marks a block we built.
        Wire::putUintLe(block, slot.field(), kConfigValidMarker);
        break;
    case K::Integer:
        Wire::putUintLe(block, slot.field(), quint32(field->getValueInt()));
        break;
    case K::Bytes:
    case K::Address:
        // A short list leaves the rest of the slot zero; a long one is cut,
        // so a neighbouring field is never overwritten.
        Wire::putBytes(block, slot.field(), field->getValue());
        break;
    case K::Text: {
        // The node reads the name up to its zero byte: keep that byte inside
        // the slot, so a long name can never run into the address after it.
        const QByteArray text = utf8Prefix(field->getValueString().toUtf8(), slot.width - 1);
        Wire::putBytes(block, slot.field(), text);
        block[slot.offset + text.size()] = 0;
        break;
    }
    }
}

bool fits(const ConfigSlot& slot, int size)
{
    return slot.offset >= 0 && slot.width > 0 && slot.offset + slot.width <= size;
}

} // namespace

QByteArray utf8Prefix(const QByteArray& utf8, int maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (utf8.size() <= maxBytes)
        return utf8;
    int cut = maxBytes;
    // Step back over continuation bytes so the last character stays whole.
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}

const ConfigLayout* configLayout(CorvaneDeviceConfigType type)
{
    for (const ConfigLayout& layout : kLayouts) {
        if (layout.type == type)
            return &layout;
    }
    return nullptr;
}

const ConfigSlot* ConfigLayout::findSlot(const char* fieldName) const
{
    for (const ConfigSection& s : sections) {
        for (int i = 0; i < s.count; ++i) {
            if (std::strcmp(s.rows[i].name, fieldName) == 0)
                return &s.rows[i];
        }
    }
    return nullptr;
}

void ConfigLayout::decode(const uchar* block, int size, Config::I_DynamicConfig& record) const
{
    if (!block || size < 0)
        return;

    if (marksMiniNode && fits(kMiniNodeName, size)) {
        const uchar* name = block + kMiniNodeName.offset;
        for (const char* mini : kMiniNodeNames) {
            if (std::memcmp(name, mini, std::strlen(mini) + 1) == 0) {
                record.createField(QString::fromLatin1(kMiniNodeFlag));
                break;
            }
        }
    }

    for (const char* flag : flags) {
        if (flag)
            record.createField(QString::fromLatin1(flag));
    }

    if (dmxSourceFirst) {
        const ConfigSlot* dmxSource = findSlot("DMX_Source");
        if (dmxSource && fits(*dmxSource, size))
            decodeSlot(*dmxSource, block, record);
    }

    for (const ConfigSection& s : sections) {
        for (int i = 0; i < s.count; ++i) {
            if (fits(s.rows[i], size))
                decodeSlot(s.rows[i], block, record);
        }
    }
}

QByteArray ConfigLayout::encode(Config::I_DynamicConfig& record) const
{
    QByteArray block(kConfigBufferSize, '\0');
    uchar* data = reinterpret_cast<uchar*>(block.data());
    for (const ConfigSection& s : sections) {
        if (!s.encoded)
            continue;
        for (int i = 0; i < s.count; ++i) {
            if (fits(s.rows[i], kConfigBufferSize))
                encodeSlot(s.rows[i], data, record);
        }
    }
    return block;
}

} // namespace Ostrel::Corvane
