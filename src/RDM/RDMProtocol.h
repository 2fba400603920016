#pragma once
// The RDM parameter catalogue (the parameters of ANSI E1.20 and E1.37-1 this
// system handles, with their data layouts and enumeration tables) and the
// decoders that cut an acknowledged GET reply into named fields of a
// responder's configuration record. Static only: built once on the GUI
// thread, read afterwards.

#include "RDM/RDMProtocolField.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

namespace Ostrel::ArtNet {
class ArtRdmDevice;
}

namespace Ostrel::RDM {

class RDMProtocol {
public:
    RDMProtocol() = delete;

    // The enumeration tables by key ("Table A-11").
    static QMap<QString, RDMProtocolTable> tables;
    // The descriptors by the PID's key name ("DEVICE_INFO"); one key per PID.
    static QMap<QString, RDMProtocolField> fields;

    // Fills `tables` (fourteen tables). Rebuilding stores the same contents.
    static void InitializeTables();
    // Fills `fields` (62 descriptors) with their table links.
    static void InitializeFields();
    // Tables, then descriptors.
    static void Init();

    // Look-ups; each returns an empty sentinel when nothing matches.
    static const RDMProtocolField& GetProtocolField(quint16 pid);
    static const QVector<RDMProtocolPacketField>& GetResponseFields(const QString& key);
    static const QVector<RDMProtocolPacketField>& GetResponseFields(quint16 pid);
    static const RDMProtocolPacketField& GetResponseField(const RDMProtocolField& descriptor, const QString& name);

    // Decodes `data` laid out as `fields` into the responder's record, one
    // raw field per data field under `section` + the field's name: numbers
    // least significant byte first, texts in wire order. A field cut short
    // keeps the bytes there are; one past the end is stored empty.
    static void LoadFields(ArtNet::ArtRdmDevice* device, const QString& section,
        const QVector<RDMProtocolPacketField>& fields, const QByteArray& data);
    // Decodes `data` as packed items of `field`: `section` + "FieldCount"
    // (an integer) and one raw field per item under `section` + the name +
    // the index, each item's bytes reversed.
    static void LoadListField(ArtNet::ArtRdmDevice* device, const QString& section, const RDMProtocolPacketField& field,
        const QByteArray& data);

    static const RDMProtocolField s_InvalidProtocolField;
    static const QVector<RDMProtocolPacketField> s_InvalidPacketFields;
    static const RDMProtocolPacketField s_InvalidPacketField;
};

} // namespace Ostrel::RDM
