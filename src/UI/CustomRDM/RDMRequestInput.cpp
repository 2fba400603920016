/*
 * Turns typed text into numbers and big-endian bytes, and words the refusal when that fails. Both
 * number parsers only settle the base and the prefix and leave the digits to one strict reader.
 * The problem functions run the same parsers as the conversions, so message and result cannot
 * disagree; the raw tab alone has neither number nor number problem. Nothing is kept between
 * calls.
 */
#include "UI/CustomRDM/RDMRequestInput.h"

#include <QtEndian>

namespace Ostrel::UI::RDMRequestInput {

namespace {

// The digits of a number in `base` (10 or 16); nothing for an empty text,
// any other character, or a value past 32 bits.
std::optional<quint32> readDigits(const QString& digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    // Wider than the result, and checked after each digit, so even a very long text cannot wrap
    // round: 4294967296 is refused at its last digit.
    quint64 value = 0;
    for (const QChar c : digits) {
        // ASCII digits only: a digit of another script is no number here.
        const ushort u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = 10 + u - 'a';
        else if (u >= 'A' && u <= 'F')
            digit = 10 + u - 'A';
        // Letters count as 10 to 15 in either base, so this test is what refuses "1F" as decimal.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

// The width and text of a number tab.
struct TabInfo {
    int bytes;
    const char* name;
    quint32 largest;
    const char* largestHex;
};

// Raw would get the four-byte entry, so callers turn it away first.
TabInfo tabInfo(DataTab tab)
{
    switch (tab) {
    case DataTab::OneByte: return { 1, "1 Byte", 0xFFu, "0xFF" };
    case DataTab::TwoBytes: return { 2, "2 Bytes", 0xFFFFu, "0xFFFF" };
    case DataTab::FourBytes:
    case DataTab::Raw: break;
    }
    return { 4, "4 Bytes", 0xFFFFFFFFu, "0xFFFFFFFF" };
}

const char* const kNothingSent = "\nNothing was sent.";

} // namespace

// Does not trim, so callers must. "0x" alone leaves no digits and gives nothing, "0X1F" fails as
// decimal at the X, and "010" is ten, not octal.
std::optional<quint32> parseNumber(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1String("0x")))
        return readDigits(text.mid(2), 16);
    return readDigits(text, 10);
}

// Without a prefix the text is still hexadecimal: "10" is PID 0x0010. Unlike in the number tabs,
// the prefix may also be "0X".
std::optional<quint16> parsePid(const QString& text)
{
    const QString trimmed = text.trimmed();
    const bool prefixed = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const std::optional<quint32> value = readDigits(prefixed ? trimmed.mid(2) : trimmed, 16);
    if (!value || *value > 0xFFFFu)
        return std::nullopt;
    return quint16(*value);
}

std::optional<QByteArray> numberData(DataTab tab, const QString& text)
{
    if (tab == DataTab::Raw)
        return std::nullopt;
    const TabInfo info = tabInfo(tab);
    const std::optional<quint32> value = parseNumber(text.trimmed());
    if (!value || *value > info.largest)
        return std::nullopt;
    uchar bytes[4];
    // All four bytes are written and the last ones kept: 0x1234 on the two-byte tab becomes 00 00
    // 12 34, of which 12 34 is returned. The range check above ensures that the bytes cut off are
    // zero.
    qToBigEndian(*value, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes) + 4 - info.bytes, info.bytes);
}

QString pidProblem(const QString& text)
{
    if (parsePid(text))
        return QString();
    const QString how = QStringLiteral("Type the PID in hexadecimal, 0000 to FFFF, with or without 0x (00F0 or 0x00F0).");
    if (text.trimmed().isEmpty())
        return QStringLiteral("No PID was typed. ") + how + QLatin1String(kNothingSent);
    return QStringLiteral("\"%1\" is not a PID. ").arg(text) + how + QLatin1String(kNothingSent);
}

QString numberProblem(DataTab tab, const QString& text)
{
    if (tab == DataTab::Raw || numberData(tab, text))
        return QString();
    const TabInfo info = tabInfo(tab);
    const QString how = QStringLiteral("Type 0 to %1 in decimal, or 0x0 to %2 in hexadecimal.")
                            .arg(info.largest)
                            .arg(QLatin1String(info.largestHex));
    if (text.trimmed().isEmpty())
        return QStringLiteral("The %1 tab is empty. ").arg(QLatin1String(info.name)) + how + QLatin1String(kNothingSent);
    // Both values go in with one arg call, so a "%2" in the typed text stays as typed.
    return QStringLiteral("\"%1\" does not fit the %2 tab. ").arg(text, QLatin1String(info.name)) + how
        + QLatin1String(kNothingSent);
}

// The limit itself passes: 231 bytes are accepted, 232 refused. Empty data is no problem either.
QString parameterDataProblem(const QByteArray& data)
{
    if (data.size() <= kMaxParameterData)
        return QString();
    return QStringLiteral("The parameter data is %1 bytes long; one RDM message carries at most %2 bytes.")
               .arg(data.size())
               .arg(kMaxParameterData)
        + QLatin1String(kNothingSent);
}

} // namespace Ostrel::UI::RDMRequestInput
