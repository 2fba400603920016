#pragma once
// The RDM parameter catalogue's record types: an enumeration table, one field
// of a parameter's data, the layout of a request or response, a command (GET
// or SET) and the descriptor of one parameter (PID).

#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace Ostrel::RDM {

// One named enumeration table: entry name to value, iterated in name order.
struct RDMProtocolTable {
    QString description;
    QMap<QString, quint32> values;
};

// The link from a field to the table that names its values. It holds the
// table's key and finds the table in RDMProtocol::tables when read, so a
// descriptor copied anywhere (a panel's row, a copy of the whole catalogue)
// never points into storage that a map detach or a rebuild has left behind.
// Reads like a pointer: `if (field.kind.link) field.kind.link->values`.
class RDMProtocolTableLink {
public:
    RDMProtocolTableLink() = default;
    explicit RDMProtocolTableLink(QString key)
        : m_key(std::move(key))
    {
    }

    // The table in RDMProtocol::tables, or null (no link, or no such table).
    // Valid until the catalogue is rebuilt; take it afresh for each use.
    const RDMProtocolTable* get() const;
    const RDMProtocolTable* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The table's key ("Table A-11"); empty for no link.
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

// One field of a parameter's data, on the wire back to back with the next.
struct RDMProtocolPacketField {
    struct Kind {
        bool isString = false; // text in wire order, may be shorter than width
        bool isBool = false;   // a number meaning 0 no, 1 yes
        bool enumList = false; // `name` lists option names: "Off,On" is 0 Off, 1 On
        RDMProtocolTableLink link; // the table naming the values, or none
    };

    quint8 width = 0; // bytes on the wire
    QString name;     // also the configuration key the value is stored under
    Kind kind;
};

// The layout of one response's parameter data.
struct RDMProtocolPayload {
    quint8 minLength = 0;
    quint8 maxLength = 0;
    bool isList = false; // packed records of `fields`, any whole number up to maxLength
    QVector<RDMProtocolPacketField> fields;
};

// The GET or the SET of a parameter: the request layout, then the response.
// A command the parameter lacks, or one whose data is not described, is
// empty.
struct RDMProtocolCommand {
    quint8 minLength = 0;
    quint8 maxLength = 0;
    bool isList = false;
    QVector<RDMProtocolPacketField> fields;
    RDMProtocolPayload response;
};

// The descriptor of one parameter.
struct RDMProtocolField {
    QString name; // display name; the whole reply is stored under it too
    quint16 pid = 0;
    bool getSupported = false;
    bool setSupported = false;
    RDMProtocolCommand get;
    RDMProtocolCommand set;
};

} // namespace Ostrel::RDM
