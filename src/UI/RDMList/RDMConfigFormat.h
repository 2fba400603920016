#pragma once
// How the configuration panel writes version numbers.

#include <QString>

namespace Ostrel::UI::RDMConfigFormat {

// The two bytes of a 16-bit value as "high.low" in decimal: 0x0100 is "1.0".
QString twoByteDotted(unsigned int value);
// The four bytes of a 32-bit value, most significant first, in decimal:
// 0x01020304 is "1.2.3.4".
QString fourByteDotted(unsigned int value);

} // namespace Ostrel::UI::RDMConfigFormat
