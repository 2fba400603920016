/*
 * Splits an integer into bytes by shift and mask and joins them in decimal without padding;
 * twoByteDotted drops bits above the low 16.
 */
#include "UI/RDMList/RDMConfigFormat.h"

namespace Ostrel::UI::RDMConfigFormat {

QString twoByteDotted(unsigned int value)
{
    return QStringLiteral("%1.%2").arg((value >> 8) & 0xFF).arg(value & 0xFF);
}

QString fourByteDotted(unsigned int value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

} // namespace Ostrel::UI::RDMConfigFormat
