#include "Utils/Format.h"

#include <QStringList>

namespace Ostrel::Utils::Format {

QString UIDToString(const QByteArray& uid)
{
    QStringList bytes;
    for (int i = 0; i < std::min(6, int(uid.size())); ++i)
        bytes << QStringLiteral("%1").arg(uchar(uid.at(i)), 2, 16, QLatin1Char('0'));
    return bytes.join(QLatin1Char(':')).toUpper();
}

} // namespace Ostrel::Utils::Format
