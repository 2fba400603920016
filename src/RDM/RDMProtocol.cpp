// The catalogue's process-wide maps, its look-ups and the reply decoders.
#include "RDM/RDMProtocol.h"

#include "ArtNet/Device/ArtRdmDevice.h"
#include "ArtNet/ResponderLock.h"
#include "Config/DynamicConfig.h"

#include <algorithm>

namespace Ostrel::RDM {

// Globals of different source files are constructed in no fixed order, so Init() has to run after
// start-up, not from another global's constructor.
QMap<QString, RDMProtocolTable> RDMProtocol::tables;
QMap<QString, RDMProtocolField> RDMProtocol::fields;
const RDMProtocolField RDMProtocol::s_InvalidProtocolField {};
const QVector<RDMProtocolPacketField> RDMProtocol::s_InvalidPacketFields {};
const RDMProtocolPacketField RDMProtocol::s_InvalidPacketField {};

// Looks the key up on each call, so a link made before its table was filled sees the contents once
// they exist.
const RDMProtocolTable* RDMProtocolTableLink::get() const
{
    if (m_key.isEmpty())
        return nullptr;
    // Read-only access: a reader never makes the shared map detach.
    const auto& all = RDMProtocol::tables;
    const auto it = all.constFind(m_key);
    return it == all.constEnd() ? nullptr : &it.value();
}

void RDMProtocol::Init()
{
    InitializeTables();
    InitializeFields();
}

// The map is ordered by key name, so a PID is found by scanning; an unknown one gives the
// sentinel, which callers can recognise by its address.
const RDMProtocolField& RDMProtocol::GetProtocolField(quint16 pid)
{
    const auto& all = fields;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (it.value().pid == pid)
            return it.value();
    }
    return s_InvalidProtocolField;
}

const QVector<RDMProtocolPacketField>& RDMProtocol::GetResponseFields(const QString& key)
{
    const auto& all = fields;
    const auto it = all.constFind(key);
    return it == all.constEnd() ? s_InvalidPacketFields : it.value().get.response.fields;
}

const QVector<RDMProtocolPacketField>& RDMProtocol::GetResponseFields(quint16 pid)
{
    const RDMProtocolField& descriptor = GetProtocolField(pid);
    // A SET-only PID such as RESET_DEVICE is found, but its GET half was never filled, so its
    // layout is empty too and LoadFields() stores nothing.
    return &descriptor == &s_InvalidProtocolField ? s_InvalidPacketFields : descriptor.get.response.fields;
}

const RDMProtocolPacketField& RDMProtocol::GetResponseField(const RDMProtocolField& descriptor, const QString& name)
{
    for (const RDMProtocolPacketField& field : descriptor.get.response.fields) {
        if (field.name == name)
            return field;
    }
    return s_InvalidPacketField;
}

void RDMProtocol::LoadFields(ArtNet::ArtRdmDevice* device, const QString& section,
    const QVector<RDMProtocolPacketField>& layout, const QByteArray& data)
{
    if (!device || layout.isEmpty())
        return;
    ArtNet::ResponderLocker lock; // the record is shared with the USB workers
    Config::DynamicConfig* record = device->properties;
    if (!record)
        return;
    int offset = 0;
    for (const RDMProtocolPacketField& field : layout) {
        // Clamped to what arrived: a short reply leaves later fields empty.
        const int available = offset < data.size() ? std::min<int>(field.width, data.size() - offset) : 0;
        QByteArray value = data.mid(offset, available);
        // A start address of 300 arrives as 01 2C and is stored as 2C 01.
        if (!field.kind.isString)
            std::reverse(value.begin(), value.end());
        record->getField(section + field.name)->setData(value);
        // Moves on by the full width even when the field was cut short, so the fields after it
        // count as past the end and are stored empty.
        offset += field.width;
    }
}

void RDMProtocol::LoadListField(
    ArtNet::ArtRdmDevice* device, const QString& section, const RDMProtocolPacketField& field, const QByteArray& data)
{
    if (!device)
        return;
    const int width = field.width;
    // Whole items only: five bytes at width 2 give two items and the odd byte is dropped. A zero
    // width gives none instead of a division by zero.
    const int count = width > 0 ? data.size() / width : 0;
    ArtNet::ResponderLocker lock;
    Config::DynamicConfig* record = device->properties;
    if (!record)
        return;
    // Nothing here removes the items of an earlier, longer reply, so this count tells a reader
    // which indexed fields are current.
    record->getField(section + QStringLiteral("FieldCount"))->setData(count);
    for (int i = 0; i < count; ++i) {
        QByteArray item = data.mid(i * width, width);
        std::reverse(item.begin(), item.end());
        record->getField(section + field.name + QString::number(i))->setData(item);
    }
}

} // namespace Ostrel::RDM
