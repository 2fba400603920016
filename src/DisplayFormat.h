#pragma once

#include <QMetaType>

namespace Ostrel {

// How universe numbers are written in the port boxes. The hub holds the
// user's choice and announces changes; the boxes render it.
enum class DisplayFormat : int {
    Decimal = 0, // the plain decimal number
    Hex = 1,     // Net, Sub-Net and Universe in hexadecimal: 12.3.4
    Base16 = 2,  // the four 4-bit digits in decimal: 12.3.4, 00.1.10
    Abc = 3,     // a letter code: 1 A, 27 AA, 703 AAA
};

} // namespace Ostrel

Q_DECLARE_METATYPE(Ostrel::DisplayFormat)
