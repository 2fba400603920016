#pragma once

#include <QtGlobal>

namespace Ostrel::Corvane {

// The model codes a node reports in byte 26 of its poll reply. A reply never
// yields 2, 10 or 112: ToDeviceType folds them into 9 and 128 first.
enum class CorvaneDeviceType : quint16 {
    Type1 = 1,
    Corvane416 = 3,
    Corvane1616 = 4,
    Type5 = 5,
    CorvaneNew = 6,
    Corvane44 = 7,
    CorvaneMicro = 8,
    Brisel = 9,
    CorvaneRGBX6 = 11,
    Corvane66 = 112,
    Type127 = 127,
    Unknown = 128,
};

// Selects one of the seven configuration block layouts.
enum class CorvaneDeviceConfigType : int {
    Config416 = 0,
    Config44DR = 1,
    Config1616 = 2,
    ConfigNew = 3,
    ConfigMicro = 4,
    ConfigRGBX6 = 5,
    ConfigBrisel = 6,
};

} // namespace Ostrel::Corvane
