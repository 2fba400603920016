#include "UI/CustomRDM/RDMRequestInput.h"

#include <QtEndian>

namespace Ostrel::UI::RDMRequestInput {

quint32 parseNumber(const QString& text)
{
    bool ok = false;
    uint value = 0;
    if (text.size() >= 2 && text.startsWith(QLatin1String("0x")))
        value = text.mid(2).toUInt(&ok, 16);
    else
        value = text.toUInt(&ok, 10);
    return ok ? quint32(value) : 0;
}

quint16 parsePid(const QString& text)
{
    return quint16(parseNumber(text) & 0xFFFF);
}

QByteArray numberData(DataTab tab, const QString& text)
{
    const quint32 value = parseNumber(text);
    uchar bytes[4];
    switch (tab) {
    case DataTab::OneByte:
        return QByteArray(1, char(value & 0xFF));
    case DataTab::TwoBytes:
        qToBigEndian(quint16(value & 0xFFFF), bytes);
        return QByteArray(reinterpret_cast<const char*>(bytes), 2);
    case DataTab::FourBytes:
        qToBigEndian(value, bytes);
        return QByteArray(reinterpret_cast<const char*>(bytes), 4);
    case DataTab::Raw:
        break;
    }
    return QByteArray();
}

QString parameterDataProblem(const QByteArray& data)
{
    if (data.size() <= kMaxParameterData)
        return QString();
    return QStringLiteral("The parameter data is %1 bytes long; one RDM message carries at most %2 bytes.\n"
                          "Nothing was sent.")
        .arg(data.size())
        .arg(kMaxParameterData);
}

} // namespace Ostrel::UI::RDMRequestInput
