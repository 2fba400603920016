#pragma once
// The ANSI E1.20 parameter IDs the tests ask responders for and answer for
// them, one table for every RDM test.

#include <QtGlobal>

namespace Ostrel::Test::RdmPids {

constexpr quint16 QUEUED_MESSAGE = 0x0020;
constexpr quint16 STATUS_MESSAGES = 0x0030;
constexpr quint16 SUPPORTED_PARAMETERS = 0x0050;
constexpr quint16 DEVICE_INFO = 0x0060;
constexpr quint16 DEVICE_MODEL_DESCRIPTION = 0x0080;
constexpr quint16 MANUFACTURER_LABEL = 0x0081;
constexpr quint16 DEVICE_LABEL = 0x0082;
constexpr quint16 SOFTWARE_VERSION_LABEL = 0x00C0;
constexpr quint16 DMX_PERSONALITY = 0x00E0;
constexpr quint16 DMX_PERSONALITY_DESCRIPTION = 0x00E1;
constexpr quint16 DMX_START_ADDRESS = 0x00F0;
constexpr quint16 SENSOR_VALUE = 0x0201;
constexpr quint16 DEVICE_HOURS = 0x0400;
constexpr quint16 LAMP_STATE = 0x0403;
constexpr quint16 DISPLAY_LEVEL = 0x0501;
constexpr quint16 PAN_INVERT = 0x0600;
constexpr quint16 IDENTIFY_DEVICE = 0x1000;

} // namespace Ostrel::Test::RdmPids
