#pragma once
// Hand-written configuration blocks of every layout, one row per slot:
// where the slot lies, the bytes it holds on the wire, and the record field
// those bytes must become. The offsets are copied from the node family's
// block tables by hand, never taken from the codec under test.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace CorvaneFixtures {

struct Row {
    int offset;
    QByteArray slot;   // the slot's bytes, exactly its width
    QString field;
    int type;          // 0 text, 1 integer, 2 byte list
    QByteArray value;  // the field's data after decoding
    bool written;      // the encoder writes this slot back
    bool validity;     // the validity word: written as the marker
};

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// n bytes counting up from `first`.
inline QByteArray counting(int n, int first)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char(first + i));
    return bytes;
}

inline QByteArray hostInt(int value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline Row integer(int offset, const char* slotHex, const char* field, int value, bool written = true)
{
    return Row { offset, hex(slotHex), QString::fromLatin1(field), 1, hostInt(value), written, false };
}

inline Row validity(int offset, const char* slotHex, int value)
{
    return Row { offset, hex(slotHex), QStringLiteral("config_ok"), 1, hostInt(value), true, true };
}

inline Row bytes(int offset, const QByteArray& slot, const char* field, bool written = true)
{
    return Row { offset, slot, QString::fromLatin1(field), 2, slot, written, false };
}

inline Row text(int offset, int width, const QByteArray& utf8, const char* field, bool written = true)
{
    QByteArray slot = utf8;
    slot.append(QByteArray(width - utf8.size(), '\0'));
    QByteArray value = utf8;
    value.append('\0');
    return Row { offset, slot, QString::fromLatin1(field), 0, value, written, false };
}

// Head of 416, 44DR, 1616, Micro, RGBX6 and Brisel.
inline QVector<Row> commonHead()
{
    return {
        validity(0, "44 33 22 11", 0x11223344),                       // config_ok
        text(4, 32, "Hall A", "Node_Name"),
        bytes(36, hex("0A 00 00 0B"), "IPAddress"),                   // 10.0.0.11
        integer(40, "01", "Action_On_Source_Loss", 1),
        integer(41, "02", "Easy_IP", 2),
        integer(42, "C8", "LED_Brightness", 200),
        // 43 unused
        bytes(44, hex("FF FF FF 00"), "Network_Mask"),
        bytes(48, hex("0A 00 00 01"), "Network_Gateway"),
    };
}

// Node information of 416, 44DR, Micro and 1616.
inline QVector<Row> nodeInfoAt520(const QByteArray& defaultName, const QByteArray& typeText)
{
    return {
        integer(520, "05 02", "FirmwareVersion", 0x0205),            // v2.5
        integer(522, "03 00", "HardwareVersion", 3),
        text(524, 32, defaultName, "Default_Name"),
        text(556, 32, typeText, "DEVICE_TYPE"),
        bytes(588, counting(16, 0x60), "DMX_FPS"),
        bytes(604, counting(16, 0x70), "DMX_Merge_Count"),
        bytes(620, counting(64, 0x80), "RDM_Device_Count"),
    };
}

inline QVector<Row> layout416()
{
    QVector<Row> rows = commonHead();
    rows += {
        bytes(52, hex("01 00 02 00 03 00 04 00"), "Port_Universe"),
        bytes(60, hex("05 06 07 01 02 03 04 05"), "Port_State"),
        bytes(68, hex("64 64 64 64 65 65 65 65"), "sACN_Priority"),
        integer(76, "02", "DMX_Source", 2),
        integer(77, "0A", "Source_Loss_Drop_Time", 10),
        integer(78, "0B", "Easy_Priority", 11),
        integer(79, "0C", "ArtNet_Resend_Time", 12),
        integer(80, "34 12 00 00", "LCD_Config", 4660),
        integer(84, "0D", "LCD_Contrast", 13),
        integer(85, "0E", "DMX_Rate", 14),
        integer(86, "0F", "Universe_Format", 15),
        // 87 to 519 unused
    };
    rows += nodeInfoAt520("Kestin Two", "4x16");
    return rows;
}

// 44DR and Micro: the same slots.
inline QVector<Row> layout44DR()
{
    QVector<Row> rows = commonHead();
    rows += {
        bytes(52, hex("10 00 11 00 12 00 13 00"), "Port_Universe"),
        bytes(60, hex("01 00 05 04"), "Port_State"),
        bytes(64, hex("64 00 C8 01"), "sACN_Priority"),
        integer(68, "01", "DMX_Source", 1),
        integer(69, "15", "Source_Loss_Drop_Time", 21),
        integer(70, "16", "Easy_Priority", 22),
        integer(71, "17", "ArtNet_Resend_Time", 23),
        // 72 to 75 unused
        integer(76, "18", "LCD_Contrast", 24),
        integer(77, "19", "DMX_Rate", 25),
        integer(78, "1A", "Universe_Format", 26),
        // 79 to 519 unused
    };
    rows += nodeInfoAt520("Corvane 44", "4x4");
    return rows;
}

inline QVector<Row> layout1616(const QByteArray& defaultName = "Corvane 1616")
{
    QVector<Row> rows = commonHead();
    rows += {
        bytes(52, counting(32, 0x20), "Port_Universe"),
        bytes(84, counting(16, 0x01), "Port_State"),
        bytes(100, counting(16, 0x40), "sACN_Priority"),
        integer(116, "02", "DMX_Source", 2),
        integer(117, "21", "Source_Loss_Drop_Time", 33),
        integer(118, "22", "Easy_Priority", 34),
        integer(119, "23", "ArtNet_Resend_Time", 35),
        integer(120, "FF FF 01 00", "LCD_Config", 0x1FFFF),
        integer(124, "24", "LCD_Contrast", 36),
        integer(125, "25", "DMX_Rate", 37),
        // 126 to 519 unused
    };
    rows += nodeInfoAt520(defaultName, "16x16");
    return rows;
}

inline QVector<Row> layoutNew()
{
    return {
        validity(0, "44 33", 0x3344),                                 // two bytes only
        text(2, 16, "Front of house", "Config_Name"),
        text(18, 16, "Stage left", "Node_Name"),
        bytes(34, hex("0A 00 00 04"), "IPAddress"),
        bytes(38, hex("0A 00 00 05"), "IPAddress_Secondary"),
        bytes(42, hex("FF 00 00 00"), "Network_Mask"),
        bytes(46, hex("0A 00 00 01"), "Network_Gateway"),
        bytes(50, hex("01 02 03 04 05 06 07 08"), "Port_Universe"),   // one byte per port
        bytes(58, hex("01 02 03 00 01 02 03 00"), "Port_State"),
        integer(66, "01", "DMX_Source", 1),
        // 67 unused
        integer(68, "31", "ArtNet_Loss_Drop_time", 49),
        integer(69, "32", "ArtNet_Resend_Time", 50),
        integer(70, "33", "Easy_Priority", 51),
        integer(71, "03", "DMX_Timing_Index", 3),
        integer(72, "34", "LCD_Contrast", 52),
        integer(73, "35", "Active_Scenes", 53),
        integer(74, "36", "Used_Scenes", 54),
        integer(75, "37", "LCD_Dim_Auto", 55),
        integer(76, "01", "ArtNet_Merge_Enabled", 1),
        integer(77, "00", "sACN_Merge_Enabled", 0),
        integer(78, "2C 01", "Front_Panel_Lock_Time", 300),
        bytes(80, counting(8, 0x50), "sACN_Priority"),
        // 88 to 255 unused
        integer(256, "07 01", "FirmwareVersion", 0x0107),
        integer(258, "02 00", "HardwareVersion", 2),
        text(260, 32, "Kestin One", "Default_Name"),
        text(292, 32, "8u8o", "DEVICE_TYPE"),
        integer(324, "03 01", "Slave_Firmware_Version", 0x0103),
        integer(326, "04 00", "Slave_Hardware_Version", 4),
    };
}

inline QVector<Row> layoutRGBX6()
{
    QVector<Row> rows = commonHead();
    rows += {
        bytes(52, hex("00 01 01 01 02 01 03 01 04 01 05 01"), "Port_Universe"),
        bytes(64, hex("01 01 01 00 00 00"), "Port_State"),
        // 70, 71 unused
        bytes(72, hex("01 00 04 00 07 00 0A 00 00 02 FF 01"), "Port_Address"),
        bytes(84, hex("00 01 02 03 04 05"), "Pixel_Mode"),
        integer(90, "02", "DMX_Source", 2),
        integer(91, "41", "Source_Loss_Drop_Time", 65),
        integer(92, "01", "ArtNet_Use_Priority", 1),
        integer(93, "42", "ArtNet_Resend_Time", 66),
        // 94 to 97 unused
        integer(98, "43", "LCD_Contrast", 67),
        integer(99, "44", "DMX_Rate", 68),
        integer(100, "45", "Universe_Format", 69),
        // 101 to 527 unused
        integer(528, "00 03", "FirmwareVersion", 0x0300),
        integer(530, "01 00", "HardwareVersion", 1),
        text(532, 32, "Corvane RGBX6", "Default_Name"),
        text(564, 32, "RGBX6", "DEVICE_TYPE"),
        // 596 to 605 unused
        bytes(606, counting(16, 0xA0), "DMX_FPS"),
        bytes(622, counting(16, 0xB0), "DMX_Merge_Count"),
    };
    return rows;
}

inline QVector<Row> layoutBrisel()
{
    QVector<Row> rows = commonHead();
    rows += {
        bytes(52, hex("20 00 21 00 22 00 23 00"), "Port_Universe"),
        bytes(60, hex("01 01 00 00 11 12 13 14"), "Port_State"),
        bytes(68, hex("64 64 64 64 00 00 00 00"), "sACN_Priority"),
        integer(76, "01", "DMX_Source", 1),
        integer(77, "51", "Source_Loss_Drop_Time", 81),
        integer(78, "01", "ArtNet_Use_Priority", 1),
        integer(79, "52", "ArtNet_Resend_Time", 82),
        // 80 to 83 unused
        integer(84, "53", "LCD_Contrast", 83),
        integer(85, "54", "DMX_Rate", 84),
        integer(86, "55", "Universe_Format", 85),
        // 87 unused
        bytes(88, hex("01 00 11 00 21 00 31 00"), "Port_Address"),
        bytes(96, hex("00 01 02 03"), "Control_Mode"),
        // 100 to 517 unused
        bytes(518, hex("04 05 06 07"), "Test_Mode"),
        // 522, 523 unused; the node information is never written back
        integer(524, "02 01", "FirmwareVersion", 0x0102, false),
        integer(526, "05 00", "HardwareVersion", 5, false),
        text(528, 32, "Brisel 4", "Default_Name", false),
        text(560, 32, "Brisel", "DEVICE_TYPE", false),
        integer(592, "60 09", "PSU_Volts", 2400, false),         // 24.00 V
        bytes(594, counting(8, 0xC0), "Channel_Amps", false),
        bytes(602, counting(16, 0xD0), "DMX_FPS", false),
        bytes(618, counting(16, 0xE0), "DMX_Merge_Count", false),
        bytes(634, counting(64, 0x10), "RDM_Device_Count", false),
    };
    return rows;
}

// The block of a fixture: every slot's bytes at its offset, and 0xEE in
// every byte that no slot names, so a decoder reading a gap or an encoder
// leaving one filled shows.
inline QByteArray blockOf(const QVector<Row>& rows, int size)
{
    QByteArray block(size, '\xEE');
    for (const Row& row : rows)
        block.replace(row.offset, row.slot.size(), row.slot);
    return block;
}

// A poll reply as a node sends it to a poll: the 28-byte header, then the
// configuration block.
inline QByteArray pollReply(const QByteArray& mac, int deviceType, const QByteArray& block)
{
    return hex("43 6F 72 76 61 6E 65 00")  // 0: "Corvane\0"
        + hex("10 30")                    // 8: poll reply
        + hex("04 00")                    // 10: protocol version 4
        + mac                             // 12: sender MAC
        + hex("FF FF FF FF FF FF")        // 18: target
        + hex("AC 02")                    // 24: payload length, not read
        + char(deviceType) + char(0)      // 26: device type
        + block;                          // 28: configuration block
}

} // namespace CorvaneFixtures
