// The enumeration tables that name the values of some parameter fields. The
// ANSI E1.20 tables keep the standard's define names without their common
// prefix ("POWER_STATE_NORMAL" is "NORMAL").
#include "RDM/RDMProtocol.h"

#include <initializer_list>
#include <utility>

namespace Ostrel::RDM {

namespace {

    using Entries = std::initializer_list<std::pair<const char*, quint32>>;

    // Replaces the table's contents where it is stored, so a link resolved
    // earlier finds the rebuilt table under the same key.
    void buildTable(const char* key, const char* title, Entries entries)
    {
        // Filled apart from the stored table, so names from an earlier build that are absent from
        // entries do not survive the assignment below.
        QMap<QString, quint32> values;
        // A name given twice keeps the later value, because insert overwrites. Two names may share
        // a value, but a search by value then meets the alphabetically first name before the
        // other.
        for (const auto& entry : entries)
            values.insert(QString::fromLatin1(entry.first), entry.second);
        // The subscript creates an empty table when the key is new and otherwise returns the
        // stored one, so one path serves both the first build and a rebuild. The reference is used
        // at once, before another change to the map could invalidate it.
        RDMProtocolTable& table = RDMProtocol::tables[QString::fromLatin1(key)];
        // Both fields are overwritten, so nothing of the previous contents mixes with the new.
        table.description = QString::fromLatin1(title);
        // QMap shares its data implicitly, so this assignment copies no entries, and the table is
        // left as their holder when the local map goes out of scope.
        table.values = values;
    }

} // namespace

// Fills the catalogue's tables one key at a time. The calls are independent and their order does
// not matter, but each key must match, character for character, the key held by the field links,
// since an unmatched link reads as null. Running it again replaces these tables without
// duplicating entries, and leaves tables under other keys alone. It takes no lock, so no other
// thread may read the tables meanwhile.
void RDMProtocol::InitializeTables()
{
    // A cleared condition is its active code plus 0x10: WARNING is 0x03 and WARNING_CLEARED 0x13.
    // NONE and GET_LAST_MESSAGE have no such partner.
    buildTable("Table A-4", "Status Type Defines",
        {
            { "NONE", 0x00 },
            { "GET_LAST_MESSAGE", 0x01 },
            { "ADVISORY", 0x02 },
            { "WARNING", 0x03 },
            { "ERROR", 0x04 },
            { "ADVISORY_CLEARED", 0x12 },
            { "WARNING_CLEARED", 0x13 },
            { "ERROR_CLEARED", 0x14 },
        });

    // The high byte gives the category and the low byte the kind within it: 0x0102 is category
    // 0x01, FIXTURE, with kind 0x02, MOVING_YOKE. A low byte of 0x00 names the category as a
    // whole. DIMMER_AC_OTHER is an ordinary kind, 0x0506, while DIMMER_OTHER is 0x05FF. The values
    // need two bytes, so a field linked here must not be read as one.
    buildTable("Table A-5", "Product Category Defines",
        {
            { "NOT_DECLARED", 0x0000 },
            { "FIXTURE", 0x0100 },
            { "FIXTURE_FIXED", 0x0101 },
            { "FIXTURE_MOVING_YOKE", 0x0102 },
            { "FIXTURE_MOVING_MIRROR", 0x0103 },
            { "FIXTURE_OTHER", 0x01FF },
            { "FIXTURE_ACCESSORY", 0x0200 },
            { "FIXTURE_ACCESSORY_COLOR", 0x0201 },
            { "FIXTURE_ACCESSORY_YOKE", 0x0202 },
            { "FIXTURE_ACCESSORY_MIRROR", 0x0203 },
            { "FIXTURE_ACCESSORY_EFFECT", 0x0204 },
            { "FIXTURE_ACCESSORY_BEAM", 0x0205 },
            { "FIXTURE_ACCESSORY_OTHER", 0x02FF },
            { "PROJECTOR", 0x0300 },
            { "PROJECTOR_FIXED", 0x0301 },
            { "PROJECTOR_MOVING_YOKE", 0x0302 },
            { "PROJECTOR_MOVING_MIRROR", 0x0303 },
            { "PROJECTOR_OTHER", 0x03FF },
            { "ATMOSPHERIC", 0x0400 },
            { "ATMOSPHERIC_EFFECT", 0x0401 },
            { "ATMOSPHERIC_PYRO", 0x0402 },
            { "ATMOSPHERIC_OTHER", 0x04FF },
            { "DIMMER", 0x0500 },
            { "DIMMER_AC_INCANDESCENT", 0x0501 },
            { "DIMMER_AC_FLUORESCENT", 0x0502 },
            { "DIMMER_AC_COLDCATHODE", 0x0503 },
            { "DIMMER_AC_NONDIM", 0x0504 },
            { "DIMMER_AC_ELV", 0x0505 },
            { "DIMMER_AC_OTHER", 0x0506 },
            { "DIMMER_DC_LEVEL", 0x0507 },
            { "DIMMER_DC_PWM", 0x0508 },
            { "DIMMER_CS_LED", 0x0509 },
            { "DIMMER_OTHER", 0x05FF },
            { "POWER", 0x0600 },
            { "POWER_CONTROL", 0x0601 },
            { "POWER_SOURCE", 0x0602 },
            { "POWER_OTHER", 0x06FF },
            { "SCENIC", 0x0700 },
            { "SCENIC_DRIVE", 0x0701 },
            { "SCENIC_OTHER", 0x07FF },
            { "DATA", 0x0800 },
            { "DATA_DISTRIBUTION", 0x0801 },
            { "DATA_CONVERSION", 0x0802 },
            { "DATA_OTHER", 0x08FF },
            { "AV", 0x0900 },
            { "AV_AUDIO", 0x0901 },
            { "AV_VIDEO", 0x0902 },
            { "AV_OTHER", 0x09FF },
            { "MONITOR", 0x0A00 },
            { "MONITOR_ACLINEPOWER", 0x0A01 },
            { "MONITOR_DCPOWER", 0x0A02 },
            { "MONITOR_ENVIRONMENTAL", 0x0A03 },
            { "MONITOR_OTHER", 0x0AFF },
            { "CONTROL", 0x7000 },
            { "CONTROL_CONTROLLER", 0x7001 },
            { "CONTROL_BACKUPDEVICE", 0x7002 },
            { "CONTROL_OTHER", 0x70FF },
            { "TEST", 0x7100 },
            { "TEST_EQUIPMENT", 0x7101 },
            { "TEST_EQUIPMENT_OTHER", 0x71FF },
            { "OTHER", 0x7FFF },
        });

    // Values are grouped by high byte, but iteration follows the names and mixes the groups:
    // ANALOG_DEMULTIPLEX (0x0702) comes before ARC (0x0001). Names are unique only within a table:
    // TEST is 0x0902 here and 0x7100 among the categories, so a name must be looked up in the
    // table its field links to.
    buildTable("Table A-6", "Product Detail Defines",
        {
            { "NOT_DECLARED", 0x0000 },
            { "ARC", 0x0001 },
            { "METAL_HALIDE", 0x0002 },
            { "INCANDESCENT", 0x0003 },
            { "LED", 0x0004 },
            { "FLUROESCENT", 0x0005 },
            { "COLDCATHODE", 0x0006 },
            { "ELECTROLUMINESCENT", 0x0007 },
            { "LASER", 0x0008 },
            { "FLASHTUBE", 0x0009 },
            { "COLORSCROLLER", 0x0100 },
            { "COLORWHEEL", 0x0101 },
            { "COLORCHANGE", 0x0102 },
            { "IRIS_DOUSER", 0x0103 },
            { "DIMMING_SHUTTER", 0x0104 },
            { "PROFILE_SHUTTER", 0x0105 },
            { "BARNDOOR_SHUTTER", 0x0106 },
            { "EFFECTS_DISC", 0x0107 },
            { "GOBO_ROTATOR", 0x0108 },
            { "VIDEO", 0x0200 },
            { "SLIDE", 0x0201 },
            { "FILM", 0x0202 },
            { "OILWHEEL", 0x0203 },
            { "LCDGATE", 0x0204 },
            { "FOGGER_GLYCOL", 0x0300 },
            { "FOGGER_MINERALOIL", 0x0301 },
            { "FOGGER_WATER", 0x0302 },
            { "C02", 0x0303 },
            { "LN2", 0x0304 },
            { "BUBBLE", 0x0305 },
            { "FLAME_PROPANE", 0x0306 },
            { "FLAME_OTHER", 0x0307 },
            { "OLEFACTORY_STIMULATOR", 0x0308 },
            { "SNOW", 0x0309 },
            { "WATER_JET", 0x030A },
            { "WIND", 0x030B },
            { "CONFETTI", 0x030C },
            { "HAZARD", 0x030D },
            { "PHASE_CONTROL", 0x0400 },
            { "REVERSE_PHASE_CONTROL", 0x0401 },
            { "SINE", 0x0402 },
            { "PWM", 0x0403 },
            { "DC", 0x0404 },
            { "HFBALLAST", 0x0405 },
            { "HFHV_NEONBALLAST", 0x0406 },
            { "HFHV_EL", 0x0407 },
            { "MHR_BALLAST", 0x0408 },
            { "BITANGLE_MODULATION", 0x0409 },
            { "FREQUENCY_MODULATION", 0x040A },
            { "HIGHFREQUENCY_12V", 0x040B },
            { "RELAY_MECHANICAL", 0x040C },
            { "RELAY_ELECTRONIC", 0x040D },
            { "SWITCH_ELECTRONIC", 0x040E },
            { "CONTACTOR", 0x040F },
            { "MIRRORBALL_ROTATOR", 0x0500 },
            { "OTHER_ROTATOR", 0x0501 },
            { "KABUKI_DROP", 0x0502 },
            { "CURTAIN", 0x0503 },
            { "LINESET", 0x0504 },
            { "MOTOR_CONTROL", 0x0505 },
            { "DAMPER_CONTROL", 0x0506 },
            { "SPLITTER", 0x0600 },
            { "ETHERNET_NODE", 0x0601 },
            { "MERGE", 0x0602 },
            { "DATAPATCH", 0x0603 },
            { "WIRELESS_LINK", 0x0604 },
            { "PROTOCOL_CONVERTOR", 0x0701 },
            { "ANALOG_DEMULTIPLEX", 0x0702 },
            { "ANALOG_MULTIPLEX", 0x0703 },
            { "SWITCH_PANEL", 0x0704 },
            { "ROUTER", 0x0800 },
            { "FADER", 0x0801 },
            { "MIXER", 0x0802 },
            { "CHANGEOVER_MANUAL", 0x0900 },
            { "CHANGEOVER_AUTO", 0x0901 },
            { "TEST", 0x0902 },
            { "GFI_RCD", 0x0A00 },
            { "BATTERY", 0x0A01 },
            { "CONTROLLABLE_BREAKER", 0x0A02 },
            { "OTHER", 0x7FFF },
        });

    // The values are not contiguous, as ERROR is 0x7F while the others run from 0x00 to 0x04. A
    // position in a list of these names is therefore not the value to send: ERROR comes first by
    // name.
    buildTable("Table A-8", "Lamp State Defines",
        {
            { "OFF", 0x00 },
            { "ON", 0x01 },
            { "STRIKE", 0x02 },
            { "STANDBY", 0x03 },
            { "NOT_PRESENT", 0x04 },
            { "ERROR", 0x7F },
        });

    // These codes differ from the lamp states even where the names agree: ON is 0x02 here but 0x01
    // in Table A-8, where 0x02 is STRIKE. Linking a field to the wrong one of the two would still
    // show plausible names.
    buildTable("Table A-9", "Lamp On Mode Defines",
        {
            { "OFF", 0x00 },
            { "DMX", 0x01 },
            { "ON", 0x02 },
            { "AFTER_CAL", 0x03 },
        });

    // Just the two ends of the byte range are named. A value such as 0x05 has no entry, so code
    // that looks up a name by value must cope with finding none.
    buildTable("Table A-10", "Self Test Defines",
        {
            { "OFF", 0x00 },
            { "ALL", 0xFF },
        });

    // NORMAL is 0xFF, not the next number after STANDBY, so the value has to come from the map. By
    // name the order is FULL_OFF, NORMAL, SHUTDOWN, STANDBY, which is not the order of the values.
    buildTable("Table A-11", "Power State Defines",
        {
            { "FULL_OFF", 0x00 },
            { "SHUTDOWN", 0x01 },
            { "STANDBY", 0x02 },
            { "NORMAL", 0xFF },
        });

    // Says which quantity a sensor measures; the unit is a separate code from Table A-13. The two
    // numberings do not run in parallel: CURRENT is 0x02 here, while 0x02 there is VOLTS_DC.
    buildTable("Table A-12", "Sensor Type Defines",
        {
            { "TEMPERATURE", 0x00 },
            { "VOLTAGE", 0x01 },
            { "CURRENT", 0x02 },
            { "FREQUENCY", 0x03 },
            { "RESISTANCE", 0x04 },
            { "POWER", 0x05 },
            { "MASS", 0x06 },
            { "LENGTH", 0x07 },
            { "AREA", 0x08 },
            { "VOLUME", 0x09 },
            { "DENSITY", 0x0A },
            { "VELOCITY", 0x0B },
            { "ACCELERATION", 0x0C },
            { "FORCE", 0x0D },
            { "ENERGY", 0x0E },
            { "PRESSURE", 0x0F },
            { "TIME", 0x10 },
            { "ANGLE", 0x11 },
            { "ANGULAR_VELOCITY", 0x15 },
            { "LUMINOUS_INTENSITY", 0x16 },
            { "LUMINOUS_FLUX", 0x17 },
            { "ILLUMINANCE", 0x18 },
            { "CHROMINANCE_RED", 0x19 },
            { "CHROMINANCE_GREEN", 0x1A },
            { "CHROMINANCE_BLUE", 0x1B },
            { "CONTACTS", 0x1C },
            { "MEMORY", 0x1D },
            { "ITEMS", 0x1E },
            { "HUMIDITY", 0x1F },
            { "COUNTER_16BIT", 0x20 },
            { "OTHER", 0x7F },
        });

    // One quantity can have several units, which is why the unit cannot be derived from the sensor
    // type: a voltage may be in VOLTS_DC (0x02), VOLTS_AC_PEAK (0x03) or VOLTS_AC_RMS (0x04). NONE
    // leaves the reading as a bare number.
    buildTable("Table A-13", "Sensor Unit Defines",
        {
            { "NONE", 0x00 },
            { "CENTIGRADE", 0x01 },
            { "VOLTS_DC", 0x02 },
            { "VOLTS_AC_PEAK", 0x03 },
            { "VOLTS_AC_RMS", 0x04 },
            { "AMPERE_DC", 0x05 },
            { "AMPERE_AC_PEAK", 0x06 },
            { "AMPERE_AC_RMS", 0x07 },
            { "HERTZ", 0x08 },
            { "OHM", 0x09 },
            { "WATT", 0x0A },
            { "KILOGRAM", 0x0B },
            { "METERS", 0x0C },
            { "METERS_SQUARED", 0x0D },
            { "METERS_CUBED", 0x0E },
            { "KILOGRAMMES_PER_METER_CUBED", 0x0F },
            { "METERS_PER_SECOND", 0x10 },
            { "METERS_PER_SECOND_SQUARED", 0x11 },
            { "NEWTON", 0x12 },
            { "JOULE", 0x13 },
            { "PASCAL", 0x14 },
            { "SECOND", 0x15 },
            { "DEGREE", 0x16 },
            { "STERADIAN", 0x17 },
            { "CANDELA", 0x18 },
            { "LUMEN", 0x19 },
            { "LUX", 0x1A },
            { "IRE", 0x1B },
            { "BYTE", 0x1C },
        });

    // The codes are labels, not exponents: MILLI, 0x03, scales by 10 to the power -3, but MICRO,
    // 0x04, by 10 to the power -6. Adding 0x10 to a dividing prefix gives its multiplying
    // opposite, as with MILLI 0x03 and KILO 0x13. A reading of 250 with MILLI and VOLTS_DC is 0.25
    // volts.
    buildTable("Table A-14", "Sensor Unit Prefix Defines",
        {
            { "NONE", 0x00 },
            { "DECI", 0x01 },
            { "CENTI", 0x02 },
            { "MILLI", 0x03 },
            { "MICRO", 0x04 },
            { "NANO", 0x05 },
            { "PICO", 0x06 },
            { "FEMPTO", 0x07 },
            { "ATTO", 0x08 },
            { "ZEPTO", 0x09 },
            { "YOCTO", 0x0A },
            { "DECA", 0x11 },
            { "HECTO", 0x12 },
            { "KILO", 0x13 },
            { "MEGA", 0x14 },
            { "GIGA", 0x15 },
            { "TERRA", 0x16 },
            { "PETA", 0x17 },
            { "EXA", 0x18 },
            { "ZETTA", 0x19 },
            { "YOTTA", 0x1A },
        });

    // Each signed type is one above the unsigned type of the same width: bytes are 0x03 and 0x04,
    // words 0x05 and 0x06, double words 0x07 and 0x08. Mixing up a pair keeps the length right but
    // misreads negatives: the byte 0xFF is 255 or -1.
    buildTable("Table A-15", "Data Type Defines",
        {
            { "NOT_DEFINED", 0x00 },
            { "BIT_FIELD", 0x01 },
            { "ASCII", 0x02 },
            { "UNSIGNED_BYTE", 0x03 },
            { "SIGNED_BYTE", 0x04 },
            { "UNSIGNED_WORD", 0x05 },
            { "SIGNED_WORD", 0x06 },
            { "UNSIGNED_DWORD", 0x07 },
            { "SIGNED_DWORD", 0x08 },
        });

    // The values combine as bits: GET_SET, 0x03, is GET, 0x01, together with SET, 0x02. They
    // describe what a parameter allows and are not the command class byte of a message, which is
    // 0x20 for a GET command.
    buildTable("Table A-16", "Command Class Defines",
        {
            { "GET", 0x01 },
            { "SET", 0x02 },
            { "GET_SET", 0x03 },
        });

    // Reason codes are two bytes wide, so the added entry at 0xFFFF still fits the same field and
    // stays clear of the codes listed before it.
    buildTable("Table A-17", "Response NACK Reason Code Defines",
        {
            { "UNKNOWN_PID", 0x0000 },
            { "FORMAT_ERROR", 0x0001 },
            { "HARDWARE_FAULT", 0x0002 },
            { "PROXY_REJECT", 0x0003 },
            { "WRITE_PROTECT", 0x0004 },
            { "UNSUPPORTED_COMMAND_CLASS", 0x0005 },
            { "DATA_OUT_OF_RANGE", 0x0006 },
            { "BUFFER_FULL", 0x0007 },
            { "PACKET_SIZE_UNSUPPORTED", 0x0008 },
            { "SUB_DEVICE_OUT_OF_RANGE", 0x0009 },
            { "PROXY_BUFFER_FULL", 0x000A },
            // Not a code of the standard: what the system shows for a
            // request that went unanswered.
            { "Timeout", 0xFFFF },
        });

    // The key carries a word where the other tables have a number, and links must spell it in just
    // this way. COLD is 0xFF, not 0x02, so the value cannot be taken from the entry's position.
    buildTable("Table ResetType", "Reset Types",
        {
            { "WARM", 0x01 },
            { "COLD", 0xFF },
        });
}

} // namespace Ostrel::RDM
