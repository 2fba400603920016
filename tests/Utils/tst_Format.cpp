// The text forms of RDM UIDs and NACK reasons.
#include "Utils/Format.h"

#include <QtTest>

using namespace Ostrel;

// Pins the exact text that two formatting functions return for raw bytes, including input that is
// too short or too long. Qt Test pairs each test slot with the slot of the same name plus `_data`:
// the latter fills a table, and the test slot then runs once per row. A row streams its values in
// the order the columns were added, and the test fetches them by column name and type, so those
// must agree in both slots. The rows share no state.
class tst_Format : public QObject {
    Q_OBJECT
private slots:
    void uidToString_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QString>("text");
        QTest::newRow("manufacturer first, upper case")
            << QByteArray::fromHex("12ab00000f01") << QStringLiteral("12:AB:00:00:0F:01");
        QTest::newRow("OLA dummy responder") << QByteArray::fromHex("7a70ffffff00") << QStringLiteral("7A:70:FF:FF:FF:00");
        QTest::newRow("all zero") << QByteArray(6, '\0') << QStringLiteral("00:00:00:00:00:00");
        // Where char is signed, '\xff' is -1, so this row would catch a byte widened with its
        // sign, which prints more than two digits.
        QTest::newRow("broadcast") << QByteArray(6, '\xff') << QStringLiteral("FF:FF:FF:FF:FF:FF");
        QTest::newRow("short: the bytes there are") << QByteArray::fromHex("7a70") << QStringLiteral("7A:70");
        QTest::newRow("long: six bytes shown") << QByteArray::fromHex("01020304050607") << QStringLiteral("01:02:03:04:05:06");
        // QCOMPARE treats a null and an empty QString as equal, so either result passes.
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void uidToString()
    {
        QFETCH(QByteArray, uid);
        QFETCH(QString, text);
        QCOMPARE(Utils::Format::UIDToString(uid), text);
    }

    // The reason of a NACK as it arrives: the reply's parameter data, two
    // bytes, most significant first.
    void nackReason_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The plain literals below fit this QString column because QTestData turns a const char*
        // into a QString.
        QTest::addColumn<QString>("text");
        QTest::newRow("UNKNOWN_PID") << QByteArray::fromHex("0000")
                                     << "UNKNOWN_PID (the responder does not know this parameter)";
        QTest::newRow("FORMAT_ERROR") << QByteArray::fromHex("0001")
                                      << "FORMAT_ERROR (the data is not formatted as the responder expects)";
        QTest::newRow("HARDWARE_FAULT") << QByteArray::fromHex("0002") << "HARDWARE_FAULT (internal hardware fault)";
        QTest::newRow("PROXY_REJECT") << QByteArray::fromHex("0003") << "PROXY_REJECT (the proxy is not the line's master)";
        QTest::newRow("WRITE_PROTECT") << QByteArray::fromHex("0004")
                                       << "WRITE_PROTECT (the parameter is write-protected now)";
        QTest::newRow("UNSUPPORTED_COMMAND_CLASS")
            << QByteArray::fromHex("0005") << "UNSUPPORTED_COMMAND_CLASS (this parameter cannot be read or set this way)";
        QTest::newRow("DATA_OUT_OF_RANGE") << QByteArray::fromHex("0006") << "DATA_OUT_OF_RANGE (value out of range)";
        QTest::newRow("BUFFER_FULL") << QByteArray::fromHex("0007") << "BUFFER_FULL (the responder's buffer is full)";
        QTest::newRow("PACKET_SIZE_UNSUPPORTED")
            << QByteArray::fromHex("0008") << "PACKET_SIZE_UNSUPPORTED (the message is too long for the responder)";
        QTest::newRow("SUB_DEVICE_OUT_OF_RANGE") << QByteArray::fromHex("0009")
                                                 << "SUB_DEVICE_OUT_OF_RANGE (no such sub-device)";
        QTest::newRow("PROXY_BUFFER_FULL") << QByteArray::fromHex("000a") << "PROXY_BUFFER_FULL (the proxy's buffer is full)";
        // One past the last known code, 0x000a; the number is padded to four lower-case digits.
        QTest::newRow("a code the table lacks") << QByteArray::fromHex("000b") << "unknown reason 0x000b";
        // Bytes 06 00 give 0x0600. Read in the opposite order they would give 6 and wrongly name
        // DATA_OUT_OF_RANGE.
        QTest::newRow("high byte counts: 0x0600 is not 6") << QByteArray::fromHex("0600") << "unknown reason 0x0600";
        QTest::newRow("no data") << QByteArray() << "no reason given";
        // A lone 06 is not taken as code 6: below two bytes the result is the same as for no data.
        QTest::newRow("one byte") << QByteArray::fromHex("06") << "no reason given";
        QTest::newRow("longer: the first two bytes") << QByteArray::fromHex("0006ff") << "DATA_OUT_OF_RANGE (value out of range)";
    }
    void nackReason()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QCOMPARE(Utils::Format::NackDataToString(data), text);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_Format)
#include "tst_Format.moc"
