#pragma once
// What the raw RDM request dialog makes of its input fields: numbers typed
// in decimal or as "0x" hex, the parameter data of each tab, and the check
// that the data fits one RDM message. No widgets: the dialog hands texts in.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Ostrel::UI::RDMRequestInput {

// E1.20 carries at most 231 bytes of parameter data in one message (the
// parameter data length field of a 257-byte frame).
constexpr int kMaxParameterData = 231;

// The tabs of the request dialog, in the order of its tab widget.
enum class DataTab { OneByte, TwoBytes, FourBytes, Raw };

// A number field: "0x" (lower-case x) and at least one more character read
// as hexadecimal, anything else as decimal. Text that is not a number, or a
// value that does not fit 32 bits, gives 0.
quint32 parseNumber(const QString& text);

// The PID field: the 16 least significant bits of the number.
quint16 parsePid(const QString& text);

// The parameter data of a number tab, most significant byte first: the low
// byte, the low 16 bits or all 32 bits of the field's number.
QByteArray numberData(DataTab tab, const QString& text);

// Empty when `data` fits one RDM message, else the message that says why it
// is not sent.
QString parameterDataProblem(const QByteArray& data);

} // namespace Ostrel::UI::RDMRequestInput
