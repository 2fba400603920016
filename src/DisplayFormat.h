#pragma once

#include <QMetaType>

namespace Ostrel {

// How universe numbers are written in the port boxes.
enum class DisplayFormat {
    Decimal = 0, // the plain decimal number
    Hex = 1, // Net.Sub-Net.Universe in hexadecimal
    Base16 = 2, // the four 4-bit digits as decimal numbers
    Abc = 3, // a letter code
};

} // namespace Ostrel

Q_DECLARE_METATYPE(Ostrel::DisplayFormat)
