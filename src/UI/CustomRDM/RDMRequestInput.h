#pragma once
// What the raw RDM request dialog makes of its input fields: the PID in
// hexadecimal, the numbers of the data tabs in decimal or as "0x" hex, the
// parameter data of each tab, and the refusals for what does not fit (a
// text that is no number, a value wider than its field, data longer than
// one RDM message). No widgets: the dialog hands texts in.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Ostrel::UI::RDMRequestInput {

// E1.20 carries at most 231 bytes of parameter data in one message (the
// parameter data length field of a 257-byte frame).
constexpr int kMaxParameterData = 231;

// The tabs of the request dialog, in the order of its tab widget.
enum class DataTab { OneByte, TwoBytes, FourBytes, Raw };

// A number field of a data tab: "0x" (lower-case x) and at least one more
// character read as hexadecimal, anything else as decimal. Nothing when the
// text is not a number that way, or its value does not fit 32 bits.
std::optional<quint32> parseNumber(const QString& text);

// The PID field, hexadecimal as the standard's tables write PIDs, with or
// without "0x": "00F0" and "0x00F0" are DMX_START_ADDRESS. Nothing when the
// text is not a hexadecimal number of at most 16 bits.
std::optional<quint16> parsePid(const QString& text);

// The parameter data of a number tab, most significant byte first: one, two
// or four bytes. Nothing when the text is not a number or its value is
// wider than the tab.
std::optional<QByteArray> numberData(DataTab tab, const QString& text);

// Why a request is not sent, or empty when it may be: the PID field's text,
// a number tab's text, and the data of any tab.
QString pidProblem(const QString& text);
QString numberProblem(DataTab tab, const QString& text);
QString parameterDataProblem(const QByteArray& data);

} // namespace Ostrel::UI::RDMRequestInput
