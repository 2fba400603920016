#pragma once
// The RDM configuration panel's row definitions: plain data, no widgets, so
// the RDM processor can read them without linking any widget library. The
// RDM device list builds them once, after the parameter catalogue.

#include <QMetaType>
#include <QString>
#include <QVector>

#include <functional>

namespace Ostrel::RDM {
struct RDMProtocolField;
}

namespace Ostrel::UI {

// One row: the parameter it shows, which field of the GET response, how a
// number is written, and whether it may be edited.
struct RDMDeviceConfigModelField {
    QString label;
    // The parameter's descriptor in RDMProtocol::fields; not owned. Its pid
    // is the row's PID.
    const RDM::RDMProtocolField* protocolField = nullptr;
    bool readOnly = false;
    // The GET response field shown, or "EnumList" for a parameter whose one
    // field is a list of option names.
    QString fieldName;
    // Number to cell text; empty means plain decimal.
    std::function<QString(unsigned int)> formatter;
};

// One group of rows under a title.
struct RDMDeviceConfigModel {
    QString name;
    QVector<RDMDeviceConfigModelField> fields;
};

} // namespace Ostrel::UI

// The device list hands the rows over by signal (RowSelected).
Q_DECLARE_METATYPE(QVector<Ostrel::UI::RDMDeviceConfigModel>)
