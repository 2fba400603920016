/*
 * Ties one node's configuration record to the blocks that pass between it and the node, and
 * notices when the node falls silent. A setConfig overload hands its bytes to decodeBlock, which
 * finds the slot tables and fills m_config; getConfig runs the same tables the other way. The
 * static functions turn a reported code into a model, and a model into names and a layout. The
 * constructor starts a timer that setOnline(true) restarts; if it runs out, the node goes offline,
 * its responder counts are zeroed, and the engine and the listeners of deviceOffline hear of it.
 */
#include "Corvane/Device/CorvaneDevice.h"

#include "Config/DynamicConfig.h"
#include "Corvane/Corvane.h"
#include "Corvane/Device/CorvaneConfigLayout.h"
#include "Log/Log.h"

#include <QTimer>

namespace Ostrel::Corvane {

namespace {

struct ModelRow {
    CorvaneDeviceType type;
    const char* modelName;
    const char* className;
};

// Model name and class name of every code; the class name picks the node's
// device profile in the list scripts.
const ModelRow kModels[] = {
    { CorvaneDeviceType::Type1,        "UNKNOWN",       "UNKNOWN" },
    { CorvaneDeviceType::Corvane416,   "Corvane 416",   "corvane416" },
    { CorvaneDeviceType::Corvane1616,  "Corvane 1616",  "corvane1616" },
    { CorvaneDeviceType::Type5,        "UNKNOWN",       "UNKNOWN" },
    { CorvaneDeviceType::CorvaneNew,   "CorvaneNew",    "corvaneNew" },
    { CorvaneDeviceType::Corvane44,    "Corvane 44",    "corvane44" },
    { CorvaneDeviceType::CorvaneMicro, "Corvane Micro", "corvaneMicro" },
    { CorvaneDeviceType::Brisel,       "Brisel",        "brisel" },
    { CorvaneDeviceType::CorvaneRGBX6, "CorvaneRGBX6",  "corvanergbx6" },
    { CorvaneDeviceType::Corvane66,    "Corvane 66",    "corvane1616" },
    { CorvaneDeviceType::Type127,      "UNKNOWN",       "UNKNOWN" },
    { CorvaneDeviceType::Unknown,      "UNKNOWN",       "UNKNOWN" },
};

// Falls back to the last row, so the Unknown row must stay at the end of kModels: a value without
// a row, such as 10, then gets the "UNKNOWN" names.
const ModelRow& modelOf(CorvaneDeviceType type)
{
    for (const ModelRow& row : kModels) {
        if (row.type == type)
            return row;
    }
    return kModels[sizeof(kModels) / sizeof(kModels[0]) - 1];
}

// Models whose name comes from the node's own "DEVICE_TYPE" text.
bool namesItself(CorvaneDeviceType type)
{
    // A model added to kModels must be added here too, or DeviceTypeName answers "UNKNOWN" without
    // looking at its row.
    switch (type) {
    case CorvaneDeviceType::Corvane416:
    case CorvaneDeviceType::Corvane1616:
    case CorvaneDeviceType::CorvaneNew:
    case CorvaneDeviceType::Corvane44:
    case CorvaneDeviceType::CorvaneMicro:
    case CorvaneDeviceType::Brisel:
    case CorvaneDeviceType::CorvaneRGBX6:
    case CorvaneDeviceType::Corvane66:
        return true;
    default:
        return false;
    }
}

// Fields every node has from its creation, in this order.
const char* const kIdentityFields[] = {
    "DEVICE_TYPE", "DEVICE_CLASS", "MACAddress", "IPAddress", "NetworkInterfaceName", "FirmwareVersion", "VENDOR",
};

} // namespace

CorvaneDevice::CorvaneDevice(CorvaneDeviceType type, quint16 protocolVersion, bool legacy)
    : m_config(new Config::DynamicConfig)
    , m_deviceType(type)
    , m_corvaneVersion(protocolVersion)
    , m_legacy(legacy)
{
    for (const char* name : kIdentityFields)
        m_config->createField(QString::fromLatin1(name));

    // The timer runs from creation and m_online starts as true, so a node that is never marked
    // online again goes offline after the first 5000 ms. As a child of this object it needs no
    // delete in the destructor.
    m_onlineTimer = new QTimer(this);
    m_onlineTimer->start(m_onlineTimeout);
    connect(m_onlineTimer, &QTimer::timeout, this, &CorvaneDevice::deviceOnlineTimerTimeout);
}

CorvaneDevice::~CorvaneDevice()
{
    // Pointers handed out by getRawConfig end here; nobody else may delete the record.
    delete m_config;
}

// Corvane416 gives "Corvane 416" without a device, but with one it gives the record's
// "DEVICE_TYPE" text, which may be empty. Type1 gives "UNKNOWN" either way.
QString CorvaneDevice::DeviceTypeName(CorvaneDeviceType type, I_CorvaneDevice* device)
{
    if (!namesItself(type))
        return QStringLiteral("UNKNOWN");
    if (!device)
        return QString::fromLatin1(modelOf(type).modelName);
    Config::I_DynamicConfig* record = device->getRawConfig();
    const QString field = QStringLiteral("DEVICE_TYPE");
    // Asked before getField, which would add the missing field to the record.
    if (!record || !record->fieldExists(field))
        return QString();
    return record->getField(field)->getValueString();
}

// The device plays no part here. Corvane66 shares the class "corvane1616", and so the profile, of
// the Corvane1616.
QString CorvaneDevice::DeviceClassName(CorvaneDeviceType type, I_CorvaneDevice* /*device*/)
{
    return QString::fromLatin1(modelOf(type).className);
}

CorvaneDeviceType CorvaneDevice::ToDeviceType(quint16 code)
{
    switch (code) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 127:
        // The cast holds because each code listed above is the value of an enumerator; a code
        // added to the list needs one as well.
        return CorvaneDeviceType(code);
    case 2:
    case 9:
        return CorvaneDeviceType::Brisel;
    default:
        return CorvaneDeviceType::Unknown;
    }
}

// The model code and the layout selector are separate numberings: Corvane44 is 7, its layout
// Config44DR is 1, so a cast cannot replace this switch. Type1, Type5, Corvane66, Type127 and
// Unknown have no layout.
std::optional<CorvaneDeviceConfigType> CorvaneDevice::LayoutOnReceipt(CorvaneDeviceType type)
{
    switch (type) {
    case CorvaneDeviceType::Corvane416:
        return CorvaneDeviceConfigType::Config416;
    case CorvaneDeviceType::Corvane1616:
        return CorvaneDeviceConfigType::Config1616;
    case CorvaneDeviceType::CorvaneNew:
        return CorvaneDeviceConfigType::ConfigNew;
    case CorvaneDeviceType::Corvane44:
        return CorvaneDeviceConfigType::Config44DR;
    case CorvaneDeviceType::CorvaneMicro:
        return CorvaneDeviceConfigType::ConfigMicro;
    case CorvaneDeviceType::Brisel:
        return CorvaneDeviceConfigType::ConfigBrisel;
    case CorvaneDeviceType::CorvaneRGBX6:
        return CorvaneDeviceConfigType::ConfigRGBX6;
    default:
        return std::nullopt;
    }
}

std::optional<CorvaneDeviceConfigType> CorvaneDevice::LayoutOnWrite(CorvaneDeviceType type)
{
    // Code 1 reports no block we can read, but takes the New layout.
    if (type == CorvaneDeviceType::Type1)
        return CorvaneDeviceConfigType::ConfigNew;
    return LayoutOnReceipt(type);
}

void CorvaneDevice::decodeBlock(CorvaneDeviceConfigType type, const uchar* block, int size)
{
    // A selector without a layout leaves the record untouched. No signal is sent from here, so
    // announcing the new values is up to the caller.
    if (const ConfigLayout* layout = configLayout(type))
        layout->decode(block, size, *m_config);
}

// The overload alone picks the layout; m_deviceType is not consulted, so the caller must choose
// the struct that fits the model. The size passed on is that of the struct's bytes, not of what
// arrived, so the whole struct must be readable. The other overloads work the same way.
void CorvaneDevice::setConfig(const Corvane416CONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::Config416, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const Corvane44DRCONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::Config44DR, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const Corvane1616CONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::Config1616, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const CorvaneNewCONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::ConfigNew, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const CorvaneMicroCONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::ConfigMicro, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const CorvaneRGBX6CONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::ConfigRGBX6, config->bytes, int(sizeof(config->bytes)));
}

void CorvaneDevice::setConfig(const BriselCONFIG* config)
{
    if (config)
        decodeBlock(CorvaneDeviceConfigType::ConfigBrisel, config->bytes, int(sizeof(config->bytes)));
}

QByteArray CorvaneDevice::getConfig(CorvaneDeviceConfigType type)
{
    if (const ConfigLayout* layout = configLayout(type))
        return layout->encode(*m_config);
    // An unknown selector still yields a block of full length, so callers can cut the write from
    // it without checking the size.
    return QByteArray(kConfigBufferSize, '\0');
}

bool CorvaneDevice::compareIPAddress(QHostAddress address)
{
    // toIPv4Address gives 0 for an address without an IPv4 form, so an unset address equals
    // 0.0.0.0. An IPv4-mapped IPv6 address equals its plain IPv4 form.
    return m_ipAddress.toIPv4Address() == address.toIPv4Address();
}

bool CorvaneDevice::compareIPAddress_Secondary(QHostAddress address)
{
    return m_ipAddressSecondary.toIPv4Address() == address.toIPv4Address();
}

Config::I_DynamicConfig* CorvaneDevice::getRawConfig()
{
    return m_config;
}

void CorvaneDevice::setOnline(bool online)
{
    // Only a reply brings a node online; going offline is the watchdog's
    // business, and its timer keeps running.
    if (online)
        m_onlineTimer->start(m_onlineTimeout);
    m_online = online;
}

I_Corvane* CorvaneDevice::engine()
{
    return m_engine;
}

void CorvaneDevice::deviceOnlineTimerTimeout()
{
    // The timer repeats, so a silent node comes here every interval; the flag lets only the first
    // timeout through, and the offline signal is sent once per silence.
    if (!m_online)
        return;

    LOG_DEBUG("CORVANEDEVICE", "corvane device offlined itself (killed to death) - {0}", m_ipAddress);
    // Cleared before the signals below, so a listener that asks isOnline already gets false.
    m_online = false;

    // The responder counts are stale the moment the node stops answering.
    // A model without counts (the New layout) gets no such field made here.
    const QString countsName = QStringLiteral("RDM_Device_Count");
    if (m_config->fieldExists(countsName)) {
        Config::DynamicConfigField* counts = m_config->getField(countsName);
        // The field keeps its length; only its bytes become zero.
        counts->setData(QByteArray(counts->getValue().size(), '\0'));
    }

    // The engine that listed this node announces the change; a node no
    // engine lists has nobody to tell.
    if (I_Corvane* owner = engine())
        owner->announceRecordChange(this);
    emit deviceOffline(this);
}

} // namespace Ostrel::Corvane
