// The parameter catalogue: one row per PID with its key, display name,
// commands and the data layouts of the GET and SET requests and responses.
// Field widths are bytes on the wire; numbers travel most significant byte
// first. Display and field names are the system's own, spellings included
// ("Langugage", "Numer of Curves"): configuration keys and panel rows use
// them as they are.
#include "RDM/RDMProtocol.h"

#include <initializer_list>

namespace Ostrel::RDM {

namespace {

    using Field = RDMProtocolPacketField;
    using Fields = std::initializer_list<Field>;

    // Base of the other field makers. The link holds only the table's key, which is looked up when
    // the link is used, so a field can be described before its table has contents. Without a table
    // the key stays empty and the link yields null.
    Field num(quint8 width, const char* name, const char* table = nullptr)
    {
        Field f;
        f.width = width;
        f.name = QString::fromLatin1(name);
        if (table)
            f.kind.link = RDMProtocolTableLink(QString::fromLatin1(table));
        return f;
    }
    // The width is the longest text the field takes, not a fixed size: LoadFields() clamps it to
    // the bytes that arrived and, because of isString, leaves them in wire order. Text therefore
    // stands last in a layout; a field after it would be looked for 32 bytes further on.
    Field text(quint8 width, const char* name)
    {
        Field f = num(width, name);
        f.kind.isString = true;
        return f;
    }
    // Differs from num() only in the isBool mark. LoadFields() looks at isString alone, so the
    // byte is stored like any other number.
    Field flag(quint8 width, const char* name)
    {
        Field f = num(width, name);
        f.kind.isBool = true;
        return f;
    }
    // A one-byte choice whose option names are listed in the name itself.
    Field options(quint8 width, const char* names)
    {
        // The option list doubles as the field's name, so LoadFields() stores the value under the
        // section plus, for example, "Off,On,Auto". Changing the options also changes that
        // configuration key.
        Field f = num(width, names);
        f.kind.enumList = true;
        return f;
    }

    // The lengths are taken as given and not checked against the field widths, so whoever changes
    // a field has to correct them by hand. They are single bytes, which is enough for the 231
    // bytes of parameter data an RDM packet can carry.
    RDMProtocolPayload data(quint8 minLength, quint8 maxLength, Fields fields = {})
    {
        RDMProtocolPayload p;
        p.minLength = minLength;
        p.maxLength = maxLength;
        // The fields are copied here because an initializer list does not own its elements: they
        // are gone once the calling expression ends.
        p.fields = QVector<Field>(fields);
        return p;
    }
    // Shorthand for a fixed layout, where the shortest and the longest data are the same.
    RDMProtocolPayload data(quint8 length, Fields fields) { return data(length, length, fields); }
    // The fields describe one record that repeats until the data ends, so the lengths bound the
    // whole list and the upper one is a multiple of the record size: 230 is 115 records of 2 bytes
    // or 46 of 5, and 231 is 77 of 3.
    RDMProtocolPayload list(quint8 minLength, quint8 maxLength, Fields record)
    {
        RDMProtocolPayload p = data(minLength, maxLength, record);
        p.isList = true;
        return p;
    }
    // No data.
    const RDMProtocolPayload kEmpty {};
    // A command the catalogue knows of but whose data it does not describe;
    // reads like a command without data.
    const RDMProtocolPayload kNoLayout {};

    // The request is spread over the command's own members while the response stays a payload of
    // its own. For SUPPORTED_PARAMETERS this leaves the command's isList false and response.isList
    // true, so the two flags must not be mixed up.
    RDMProtocolCommand command(const RDMProtocolPayload& request, const RDMProtocolPayload& response)
    {
        RDMProtocolCommand c;
        c.minLength = request.minLength;
        c.maxLength = request.maxLength;
        c.isList = request.isList;
        c.fields = request.fields;
        c.response = response;
        return c;
    }

    // Bit flags: GET_SET is 1 | 2, so describe() can test each command with a mask.
    enum Commands { GET = 1, SET = 2, GET_SET = 3 };

    // Builds one descriptor and stores it under its key. Rows without SET leave out the last two
    // payloads; rows with only SET still have to pass two GET payloads to reach them, and those
    // are ignored.
    void describe(const char* key, const char* name, quint16 pid, Commands commands, const RDMProtocolPayload& getRequest,
        const RDMProtocolPayload& getResponse, const RDMProtocolPayload& setRequest = kEmpty,
        const RDMProtocolPayload& setResponse = kEmpty)
    {
        RDMProtocolField d;
        d.name = QString::fromLatin1(name);
        d.pid = pid;
        d.getSupported = commands & GET;
        d.setSupported = commands & SET;
        // A command that is not supported keeps its default-constructed half, whose empty field
        // lists the loop below simply passes over.
        if (d.getSupported)
            d.get = command(getRequest, getResponse);
        if (d.setSupported)
            d.set = command(setRequest, setResponse);
        // Every linked table exists, if only empty until the tables are built.
        for (const RDMProtocolCommand* part : { &d.get, &d.set }) {
            // Both directions of both commands are searched, since a table may be linked on one
            // side only: PERFORM_SELFTEST names its table just in the SET request.
            for (const auto* layout : { &part->fields, &part->response.fields }) {
                for (const Field& f : *layout) {
                    // Only a missing key is added. Inserting without the test would replace a
                    // table that InitializeTables() has already filled with an empty one.
                    if (!f.kind.link.key().isEmpty() && !RDMProtocol::tables.contains(f.kind.link.key()))
                        RDMProtocol::tables.insert(f.kind.link.key(), RDMProtocolTable());
                }
            }
        }
        // Inserting under an existing key replaces the descriptor, so a second run does not add
        // rows. It also means that a key used twice by mistake would silently lose its first row.
        RDMProtocol::fields.insert(QString::fromLatin1(key), d);
    }

    // The fail-mode and start-up-mode layout, the same for GET and SET.
    RDMProtocolPayload sceneMode()
    {
        // 2 + 2 + 2 + 1 = 7 bytes. A field added here changes four payloads at once: GET response
        // and SET request of both DMX_FAIL_MODE and DMX_STARTUP_MODE.
        return data(7, { num(2, "Scene ID"), num(2, "Loss of Signal Delay"), num(2, "Hold Time"), num(1, "Level") });
    }
    RDMProtocolPayload sensorValue()
    {
        // 1 + 4 x 2 = 9 bytes. SENSOR_VALUE uses it for the answers to both GET and SET, so either
        // one brings the full set of values.
        return data(9,
            { num(1, "Sensor Requested"), num(2, "Present Value"), num(2, "Lowest Detected Value"),
                num(2, "Highest Detected Value"), num(2, "Recorded Value") });
    }
    RDMProtocolPayload realTimeClock()
    {
        // The year takes two bytes and the other five fields one each, 7 in all.
        return data(7, { num(2, "Year"), num(1, "Month"), num(1, "Day"), num(1, "Hour"), num(1, "Minute"), num(1, "Second") });
    }

} // namespace

// Each row's lengths follow from its widths: a fixed layout has their sum, and one ending in a
// text has the sum of the numbers as its minimum and 32 more as its maximum. Field order is wire
// order, because LoadFields() finds a field by adding up the widths before it.
void RDMProtocol::InitializeFields()
{
    // clang-format off
    //        key                                  display name                         PID     commands  GET request / GET response / SET request / SET response
    describe("SUPPORTED_PARAMETERS",             "Supported Parameters",             0x0050, GET,
        kEmpty, list(0, 230, { num(2, "Parameter ID") }));
    // The numbers take 2 + 6 x 1 + 3 x 4 = 20 bytes and the description up to 32 more, hence 20 to
    // 52.
    describe("PARAMETER_DESCRIPTION",            "Parameter Description",            0x0051, GET,
        data(2, { num(2, "PID Number") }),
        data(20, 52, { num(2, "PID Number"), num(1, "PDL Size"), num(1, "Data Type", "Table A-15"),
                       num(1, "Command Class", "Table A-16"), num(1, "Type", "Table A-12"), num(1, "Unit", "Table A-13"),
                       num(1, "Prefix", "Table A-14"), num(4, "Min Valid Value"), num(4, "Max Valid Value"),
                       num(4, "Default Value"), text(32, "Description") }));
    // The widths add up to 19, and DMX Start Address, for example, sits at offset 14 (2 + 2 + 2 +
    // 4 + 2 + 1 + 1). The stored Device Model ID bytes become part of the identifier that
    // RDMDeviceModel keeps, so neither its name nor its width can change on its own.
    describe("DEVICE_INFO",                      "Device Info",                      0x0060, GET,
        kEmpty,
        data(19, { num(2, "RDM Protocol Version"), num(2, "Device Model ID"), num(2, "Product Category", "Table A-5"),
                   num(4, "Software Version ID"), num(2, "DMX Footprint"), num(1, "DMX Personality"),
                   num(1, "Number of Personalities"), num(2, "DMX Start Address"), num(2, "Sub-Device Count"),
                   num(1, "Sensor Count") }));
    // Known by name and PID only. The empty response layout makes LoadFields() return before it
    // touches the responder's record.
    describe("PRODUCT_DETAIL_ID_LIST",           "Product Detail ID List",           0x0070, GET,
        kNoLayout, kNoLayout);
    describe("DEVICE_MODEL_DESCRIPTION",         "Device Model Description",         0x0080, GET,
        kEmpty, data(0, 32, { text(32, "Model Description") }));
    describe("MANUFACTURER_LABEL",               "Manufacturer Label",               0x0081, GET,
        kEmpty, data(0, 32, { text(32, "Manufacturer Label") }));
    describe("DEVICE_LABEL",                     "Device Label",                     0x0082, GET_SET,
        kEmpty, data(0, 32, { text(32, "Device Label") }),
        data(0, 32, { text(32, "Device Label") }), kEmpty);
    // The SET carries no data at all, the command itself being the order; only the GET response
    // has a byte to decode.
    describe("FACTORY_DEFAULTS",                 "Factory Defaults",                 0x0090, GET_SET,
        kEmpty, data(1, { flag(1, "Default Settings Active") }),
        kEmpty, kEmpty);
    describe("LANGUGAGE_CAPABILITIES",           "Langugage Capabilities",           0x00A0, GET,
        kEmpty, list(0, 230, { num(2, "Language Codes") }));
    describe("LANGUAGE",                         "Language",                         0x00B0, GET_SET,
        kEmpty, data(2, { num(2, "Language Code") }),
        data(2, { num(2, "Language Code") }), kEmpty);
    describe("SOFTWARE_VERSION_LABEL",           "Software Version Label",           0x00C0, GET,
        kEmpty, data(0, 32, { text(32, "Software Version Label") }));
    describe("BOOT_SOFTWARE_VERSION_ID",         "Boot Software Version ID",         0x00C1, GET,
        kEmpty, data(4, { num(4, "Boot Software Version ID") }));
    describe("BOOT_SOFTWARE_VERSION_LABEL",      "Boot Software Version Label",      0x00C2, GET,
        kEmpty, data(0, 32, { text(32, "Boot Software Version Label") }));
    // Request and response differ: the reply gives the current number and the count, while a SET
    // sends just the one byte of the wanted personality.
    describe("DMX_PERSONALITY",                  "DMX Personality",                  0x00E0, GET_SET,
        kEmpty, data(2, { num(1, "Current Personality"), num(1, "Number of Personalities") }),
        data(1, { num(1, "Personality") }), kEmpty);
    // The reply repeats the requested number ahead of the description. LoadFields() names fields
    // by section and field name alone, so replies for several personalities overwrite each other
    // unless the caller gives each its own section.
    describe("DMX_PERSONALITY_DESCRIPTION",      "DMX Personality Description",      0x00E1, GET,
        data(1, { num(1, "Personality") }),
        data(3, 35, { num(1, "Personality Requested"), num(2, "Footprint"), text(32, "Description") }));
    describe("DMX_START_ADDRESS",                "DMX Start Address",                0x00F0, GET_SET,
        kEmpty, data(2, { num(2, "DMX Address") }),
        data(2, { num(2, "DMX Address") }), kEmpty);
    // One record is 2 + 1 + 2 = 5 bytes, so the 230-byte limit holds 46 slots.
    describe("SLOT_INFO",                        "Slot Info",                        0x0120, GET,
        kEmpty, list(0, 230, { num(2, "ID"), num(1, "Slot Type"), num(2, "Slot Label ID") }));
    describe("SLOT_DESCRIPTION",                 "Slot Description",                 0x0121, GET,
        data(2, { num(2, "Slot ID") }),
        data(2, 34, { num(2, "Slot ID Requested"), text(32, "Description") }));
    // Records of 3 bytes fill the limit of 231 exactly, with 77 slots.
    describe("DEFAULT_SLOT_VALUE",               "Default Slot Value",               0x0122, GET,
        kEmpty, list(0, 231, { num(2, "ID"), num(1, "Default Value") }));
    // The footprint is only reported: the reply has it in front of the address, 4 bytes together,
    // while a SET sends the 2 address bytes alone.
    describe("DMX_BLOCK_ADDRESS",                "DMX Block Address",                0x0140, GET_SET,
        kEmpty, data(4, { num(2, "Total Sub-Device Footprint"), num(2, "Base DMX Address") }),
        data(2, { num(2, "Base DMX Address") }), kEmpty);
    describe("DMX_FAIL_MODE",                    "DMX Fail Mode",                    0x0141, GET_SET,
        kEmpty, sceneMode(), sceneMode(), kEmpty);
    describe("DMX_STARTUP_MODE",                 "DMX Startup Mode",                 0x0142, GET_SET,
        kEmpty, sceneMode(), sceneMode(), kEmpty);
    // 4 x 1 + 4 x 2 + 1 = 13 bytes of numbers, then up to 32 of text, which gives 45.
    describe("SENSOR_DEFINITION",                "Sensor Definition",                0x0200, GET,
        data(1, { num(1, "Sensor") }),
        data(13, 45, { num(1, "Sensor Requested"), num(1, "Type", "Table A-12"), num(1, "Unit", "Table A-13"),
                       num(1, "Prefix", "Table A-14"), num(2, "Range Min Value"), num(2, "Range Max Value"),
                       num(2, "Normal Min Value"), num(2, "Normal Max Value"), num(1, "Recorded Value Support"),
                       text(32, "Description") }));
    describe("SENSOR_VALUE",                     "Sensor Value",                     0x0201, GET_SET,
        data(1, { num(1, "Sensor") }), sensorValue(),
        data(1, { num(1, "Sensor") }), sensorValue());
    // SET only, so the first pair of payloads is a placeholder that describe() never reads.
    describe("RECORD_SENSORS",                   "Record Sensors",                   0x0202, SET,
        kEmpty, kEmpty,
        data(1, { num(1, "Sensor") }), kEmpty);
    // Four 2-byte limits and three single bytes make 11.
    describe("DIMMER_INFO",                      "Dimmer Info",                      0x0340, GET,
        kEmpty,
        data(11, { num(2, "Min Level Lower Limit"), num(2, "Min Level Upper Limit"), num(2, "Max Level Lower Limit"),
                   num(2, "Max Level Upper Limit"), num(1, "Number of Supported Curves"), num(1, "Levels Resolution"),
                   num(1, "Min Level - Split Levels Supported") }));
    describe("MINIMUM_LEVEL",                    "Minimum Level",                    0x0341, GET_SET,
        kEmpty, data(5, { num(2, "Min Level Increasing"), num(2, "Min Level Decreasing"), flag(1, "On Below Min") }),
        data(5, { num(2, "Min Level Increasing"), num(2, "Min Level Decreasing"), flag(1, "On Below Min") }), kEmpty);
    describe("MAXIMUM_LEVEL",                    "Maximum Level",                    0x0342, GET_SET,
        kEmpty, data(2, { num(2, "Max Level") }),
        data(2, { num(2, "Max Level") }), kEmpty);
    // The reply's second byte is the number of curves, which bounds the numbers that can be asked
    // for with CURVE_DESCRIPTION. OUTPUT_RESPONSE_TIME and MODULATION_FREQUENCY pair up with their
    // description rows in the same way.
    describe("CURVE",                            "Curve",                            0x0343, GET_SET,
        kEmpty, data(2, { num(1, "Current Curve"), num(1, "Numer of Curves") }),
        data(1, { num(1, "Curve") }), kEmpty);
    describe("CURVE_DESCRIPTION",                "Curve Description",                0x0344, GET,
        data(1, { num(1, "Curve") }),
        data(1, 33, { num(1, "Curve Requested"), text(32, "Description") }));
    describe("OUTPUT_RESPONSE_TIME",             "Output Response Time",             0x0345, GET_SET,
        kEmpty, data(2, { num(1, "Current Response Time"), num(1, "Number of Response Times") }),
        data(1, { num(1, "Response Time") }), kEmpty);
    describe("OUTPUT_RESPONSE_TIME_DESCRIPTION", "Output Response Time Description", 0x0346, GET,
        data(1, { num(1, "Response Time") }),
        data(1, 33, { num(1, "Response Time Requested"), text(32, "Description") }));
    describe("MODULATION_FREQUENCY",             "Modulation Frequency",             0x0347, GET_SET,
        kEmpty, data(2, { num(1, "Current Modulation Frequency"), num(1, "Modulation Frequency Count") }),
        data(1, { num(1, "Current Modulation Frequency") }), kEmpty);
    // Unlike the other description rows of this group it has a 4-byte frequency between number and
    // text, so the lengths are 1 + 4 = 5 and 5 + 32 = 37.
    describe("MODULATION_FREQUENCY_DESCRIPTION", "Modulation Frequency Description", 0x0348, GET,
        data(1, { num(1, "Modulation Frequency") }),
        data(5, 37, { num(1, "Modulation Frequency Requested"), num(4, "Frequency"), text(32, "Description") }));
    describe("DEVICE_HOURS",                     "Device Hours",                     0x0400, GET_SET,
        kEmpty, data(4, { num(4, "Device Hours") }),
        data(4, { num(4, "Device Hours") }), kEmpty);
    describe("LAMP_HOURS",                       "Lamp Hours",                       0x0401, GET_SET,
        kEmpty, data(4, { num(4, "Lamp Hours") }),
        data(4, { num(4, "Lamp Hours") }), kEmpty);
    describe("LAMP_STRIKES",                     "Lamp Strikes",                     0x0402, GET_SET,
        kEmpty, data(4, { num(4, "Lamp Strikes") }),
        data(4, { num(4, "Lamp Strikes") }), kEmpty);
    // GET response and SET request link the same table, so a value that was read and one that is
    // to be written are named from the same entries.
    describe("LAMP_STATE",                       "Lamp State",                       0x0403, GET_SET,
        kEmpty, data(1, { num(1, "Lamp State", "Table A-8") }),
        data(1, { num(1, "Lamp State", "Table A-8") }), kEmpty);
    describe("LAMP_ON_MODE",                     "Lamp On Mode",                     0x0404, GET_SET,
        kEmpty, data(1, { num(1, "Lamp On Mode", "Table A-9") }),
        data(1, { num(1, "Lamp On Mode", "Table A-9") }), kEmpty);
    describe("DEVICE_POWER_CYCLES",              "Device Power Cycles",              0x0405, GET_SET,
        kEmpty, data(4, { num(4, "Power Cycle Count") }),
        data(4, { num(4, "Power Cycle Count") }), kEmpty);
    describe("BURN_IN",                          "Burn In",                          0x0440, GET_SET,
        kEmpty, data(1, { num(1, "Hours Remaining") }),
        data(1, { num(1, "Hours") }), kEmpty);
    describe("DISPLAY_INVERT",                   "Display Invert",                   0x0500, GET_SET,
        kEmpty, data(1, { options(1, "Off,On,Auto") }),
        data(1, { options(1, "Off,On,Auto") }), kEmpty);
    describe("DISPLAY_LEVEL",                    "Display Level",                    0x0501, GET_SET,
        kEmpty, data(1, { num(1, "Display Level") }),
        data(1, { num(1, "Display Level") }), kEmpty);
    describe("PAN_INVERT",                       "Pan Invert",                       0x0600, GET_SET,
        kEmpty, data(1, { options(1, "Off,On") }),
        data(1, { options(1, "Off,On") }), kEmpty);
    describe("TILT_INVERT",                      "Tilt Invert",                      0x0601, GET_SET,
        kEmpty, data(1, { options(1, "Off,On") }),
        data(1, { options(1, "Off,On") }), kEmpty);
    describe("PAN_TILT_SWAP",                    "Pan Tilt Swap",                    0x0602, GET_SET,
        kEmpty, data(1, { options(1, "Off,On") }),
        data(1, { options(1, "Off,On") }), kEmpty);
    describe("REAL_TIME_CLOCK",                  "Real Time Clock",                  0x0603, GET_SET,
        kEmpty, realTimeClock(), realTimeClock(), kEmpty);
    // The SET puts the new PIN before the current one. Both are 2 bytes wide, so swapping them
    // would still pass as 4 valid bytes while exchanging their meaning.
    describe("LOCK_PIN",                         "Lock Pin",                         0x0640, GET_SET,
        kEmpty, data(2, { num(2, "Current PIN Code") }),
        data(4, { num(2, "New PIN Code"), num(2, "Current PIN Code") }), kEmpty);
    // The SET starts with the 2-byte PIN and ends with the state, 3 bytes in all, whereas the
    // reply has the state first and no PIN.
    describe("LOCK_STATE",                       "Lock State",                       0x0641, GET_SET,
        kEmpty, data(2, { num(1, "Current Lock State"), num(1, "Number of Lock States") }),
        data(3, { num(2, "PIN Code"), num(1, "Lock State") }), kEmpty);
    describe("LOCK_STATE_DESCRIPTION",           "Lock State Description",           0x0642, GET,
        data(1, { num(1, "Lock State") }),
        data(1, 33, { num(1, "Lock State Requested"), text(32, "Description") }));
    describe("IDENTIFY_DEVICE",                  "Identify Device",                  0x1000, GET_SET,
        kEmpty, data(1, { options(1, "Off,On") }),
        data(1, { options(1, "Off,On") }), kEmpty);
    // The link's key has to match the one InitializeTables() uses letter for letter. A mismatch
    // raises no error: describe() adds an empty table under the misspelt key and the link finds
    // that one.
    describe("RESET_DEVICE",                     "Reset Device",                     0x1001, SET,
        kEmpty, kEmpty,
        data(1, { num(1, "Reset Type", "Table ResetType") }), kEmpty);
    describe("POWER_STATE",                      "Power State",                      0x1010, GET_SET,
        kEmpty, data(1, { num(1, "Power State", "Table A-11") }),
        data(1, { num(1, "Power State", "Table A-11") }), kEmpty);
    // The two directions carry different things in their single byte: the reply is a flag, the SET
    // a test number named through a table.
    describe("PERFORM_SELFTEST",                 "Perform Selftest",                 0x1020, GET_SET,
        kEmpty, data(1, { flag(1, "Self Tests Active") }),
        data(1, { num(1, "Self Test", "Table A-10") }), kEmpty);
    describe("SELF_TEST_DESCRIPTION",            "Self Test Description",            0x1021, GET,
        data(1, { num(1, "Self Test") }),
        data(1, 33, { num(1, "Self Test Requested"), text(32, "Description") }));
    // Besides the unused GET pair, the SET payloads are left without a layout, so the descriptor
    // says that SET exists but offers no fields to fill in.
    describe("CAPTURE_PRESET",                   "Capture Preset",                   0x1030, SET,
        kEmpty, kEmpty, kNoLayout, kNoLayout);
    // Both commands are marked as supported although no data is described, so an empty layout here
    // does not mean that the parameter travels without data.
    describe("PRESET_PLAYBACK",                  "Preset Playback",                  0x1031, GET_SET,
        kNoLayout, kNoLayout, kNoLayout, kNoLayout);
    describe("IDENTIFY_MODE",                    "Identify Mode",                    0x1040, GET_SET,
        kEmpty, data(1, { num(1, "Identify Mode") }),
        data(1, { num(1, "Identify Mode") }), kEmpty);
    describe("PRESET_INFO",                      "Preset Info",                      0x1041, GET,
        kNoLayout, kNoLayout);
    describe("PRESET_STATUS",                    "Preset Status",                    0x1042, GET_SET,
        kNoLayout, kNoLayout, kNoLayout, kNoLayout);
    describe("PRESET_MERGEMODE",                 "Preset Mergemode",                 0x1043, GET_SET,
        kNoLayout, kNoLayout, kNoLayout, kNoLayout);
    describe("POWER_ON_SELF_TEST",               "Power On Self Test",               0x1044, GET_SET,
        kEmpty, data(1, { options(1, "Disabled,Enabled") }),
        data(1, { options(1, "Disabled,Enabled") }), kEmpty);
    // clang-format on
}

} // namespace Ostrel::RDM
