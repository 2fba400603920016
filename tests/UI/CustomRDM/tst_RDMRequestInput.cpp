// What the raw RDM request dialog makes of its fields: the PID in
// hexadecimal, the numbers of the data tabs in decimal or "0x" hex, the data
// bytes of each tab, and the refusals of what does not fit: a text that is
// no number, a value wider than its field, data past one RDM message.
#include "UI/CustomRDM/RDMRequestInput.h"

#include <QtTest>

using namespace Ostrel::UI::RDMRequestInput;

// Qt Test stores column values in QVariant, so the enum has to be a known metatype before
// addColumn<DataTab>() and QFETCH can use it. The macro must stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(Ostrel::UI::RDMRequestInput::DataTab)

namespace {
// Refused: no value, and a reason to show.
const QByteArray kRefused = QByteArrayLiteral("<refused>");
} // namespace

// Checks plain functions from text to value, without a dialog. The value functions and their
// problem functions are tested in pairs: whenever one gives no value, the other must give a text
// to show, and an accepted input must give none.
class tst_RDMRequestInput : public QObject {
    Q_OBJECT
private slots:
    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("value");
        QTest::newRow("decimal") << "300" << true << quint32(300);
        QTest::newRow("hex with lower-case x") << "0x1F" << true << quint32(0x1F);
        QTest::newRow("hex digits in either case") << "0xaBc" << true << quint32(0xABC);
        QTest::newRow("leading zeros") << "0007" << true << quint32(7);
        QTest::newRow("largest 32-bit value") << "4294967295" << true << quint32(0xFFFFFFFF);
        // Only a lower-case "0x" switches to hexadecimal here. The PID parser differs: it accepts
        // "0X" as well, and takes bare digits as hexadecimal.
        QTest::newRow("capital X: decimal, not a number") << "0X1F" << false << quint32(0);
        QTest::newRow("0x alone") << "0x" << false << quint32(0);
        QTest::newRow("empty") << "" << false << quint32(0);
        QTest::newRow("not a number") << "abc" << false << quint32(0);
        QTest::newRow("hex digits without 0x") << "1F" << false << quint32(0);
        QTest::newRow("negative") << "-1" << false << quint32(0);
        QTest::newRow("a sign") << "+1" << false << quint32(0);
        // Arabic-Indic digits one and two. Only the ASCII digits 0 to 9 count as a number.
        QTest::newRow("digits of another script") << QString::fromUtf8("\u0661\u0662") << false << quint32(0);
        // 4294967296 is 2^32, one more than the largest accepted value, and must fail instead of
        // wrapping round to 0.
        QTest::newRow("past 32 bits") << "4294967296" << false << quint32(0);
        QTest::newRow("hex past 32 bits") << "0x100000000" << false << quint32(0);
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, value);
        // Written with its full namespace because the test slot has the same name and hides the
        // function inside this class.
        const std::optional<quint32> read = Ostrel::UI::RDMRequestInput::parseNumber(text);
        QCOMPARE(bool(read), ok);
        // An empty optional must not be dereferenced, so the value is compared only for accepted
        // texts.
        if (ok)
            QCOMPARE(*read, value);
    }

    // The PID as the standard's tables write it: hexadecimal, "0x" or not.
    void pid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pid"); // -1: refused
        QTest::newRow("DMX_START_ADDRESS as the tables write it") << "00F0" << 0x00F0;
        QTest::newRow("DMX_START_ADDRESS with 0x") << "0x00F0" << 0x00F0;
        QTest::newRow("with 0X") << "0X00F0" << 0x00F0;
        QTest::newRow("short") << "60" << 0x0060;
        QTest::newRow("lower case") << "e0" << 0x00E0;
        QTest::newRow("IDENTIFY_DEVICE") << "1000" << 0x1000;
        QTest::newRow("largest") << "FFFF" << 0xFFFF;
        QTest::newRow("blanks around") << " 00F0 " << 0x00F0;
        // Read as 0x0240, which is 576 in decimal. Someone who means PID 240 has to type F0.
        QTest::newRow("240 is hexadecimal too") << "240" << 0x0240;
        // Cutting this to 16 bits would give 0x0082, a different PID, so the extra digit has to
        // cause a refusal.
        QTest::newRow("wider than 16 bits") << "10082" << -1;
        QTest::newRow("wider than 16 bits, with 0x") << "0x10082" << -1;
        QTest::newRow("not hexadecimal") << "00G0" << -1;
        QTest::newRow("a name") << "DMX" << -1;
        QTest::newRow("0x alone") << "0x" << -1;
        QTest::newRow("nothing typed") << "" << -1;
        QTest::newRow("blanks only") << "  " << -1;
        // Blanks are dropped at the ends only, never between digits.
        QTest::newRow("a blank inside") << "00 F0" << -1;
        QTest::newRow("negative") << "-1" << -1;
    }
    void pid()
    {
        QFETCH(QString, text);
        QFETCH(int, pid);
        const std::optional<quint16> read = parsePid(text);
        // A quint16 is never negative as an int, so -1 can stand for "no value" without clashing
        // with a real PID.
        QCOMPARE(read ? int(*read) : -1, pid);
        const QString problem = pidProblem(text);
        QCOMPARE(problem.isEmpty(), pid >= 0);
        if (pid < 0) {
            QVERIFY(problem.contains(QStringLiteral("hexadecimal")));
            QVERIFY(problem.endsWith(QStringLiteral("Nothing was sent.")));
            // A refusal quotes the text as typed. Empty or blank input has nothing to quote and is
            // left out of this check.
            if (!text.trimmed().isEmpty())
                QVERIFY(problem.contains(text));
        }
    }

    // A number tab sends its value in its own width, or nothing.
    void numberData_data()
    {
        // The accepted rows give the exact bytes for the tab's width, padded with leading zeros: 1
        // on the four-byte tab becomes 00 00 00 01. The refused rows expect kRefused.
        QTest::addColumn<DataTab>("tab");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("1 byte: 0x1F") << DataTab::OneByte << "0x1F" << QByteArray::fromHex("1f");
        QTest::newRow("1 byte: 255") << DataTab::OneByte << "255" << QByteArray::fromHex("ff");
        QTest::newRow("1 byte: 0") << DataTab::OneByte << "0" << QByteArray::fromHex("00");
        QTest::newRow("1 byte: 256 is wider") << DataTab::OneByte << "256" << kRefused;
        // 257 is 0x101, whose low byte is 01, so this row catches a value cut down to fit.
        QTest::newRow("1 byte: 257 is wider, not 1") << DataTab::OneByte << "257" << kRefused;
        QTest::newRow("1 byte: 300 is wider") << DataTab::OneByte << "300" << kRefused;
        QTest::newRow("1 byte: 0x100 is wider") << DataTab::OneByte << "0x100" << kRefused;
        QTest::newRow("1 byte: 0X1F is no number") << DataTab::OneByte << "0X1F" << kRefused;
        QTest::newRow("1 byte: 0x alone") << DataTab::OneByte << "0x" << kRefused;
        QTest::newRow("1 byte: empty") << DataTab::OneByte << "" << kRefused;
        QTest::newRow("1 byte: on") << DataTab::OneByte << "on" << kRefused;
        QTest::newRow("2 bytes: most significant first") << DataTab::TwoBytes << "0x1234" << QByteArray::fromHex("1234");
        QTest::newRow("2 bytes: 65535") << DataTab::TwoBytes << "65535" << QByteArray::fromHex("ffff");
        QTest::newRow("2 bytes: 65536 is wider") << DataTab::TwoBytes << "65536" << kRefused;
        QTest::newRow("2 bytes: 0x12345 is wider") << DataTab::TwoBytes << "0x12345" << kRefused;
        QTest::newRow("4 bytes: 1") << DataTab::FourBytes << "1" << QByteArray::fromHex("00000001");
        QTest::newRow("4 bytes: all of it") << DataTab::FourBytes << "0xDEADBEEF" << QByteArray::fromHex("deadbeef");
        QTest::newRow("4 bytes: largest") << DataTab::FourBytes << "4294967295" << QByteArray::fromHex("ffffffff");
        // Too wide for the 32-bit parser itself, while 65536 on the two-byte tab is a valid number
        // that only the tab's width rules out.
        QTest::newRow("4 bytes: past 32 bits") << DataTab::FourBytes << "4294967296" << kRefused;
        QTest::newRow("blanks around") << DataTab::OneByte << " 7 " << QByteArray::fromHex("07");
    }
    void numberData()
    {
        QFETCH(DataTab, tab);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        // Needs the full namespace, as the slot numberData() hides the function of that name.
        const std::optional<QByteArray> read = Ostrel::UI::RDMRequestInput::numberData(tab, text);
        // kRefused is nine bytes long and a number tab yields four at most, so it cannot be
        // mistaken for real data.
        QCOMPARE(read ? *read : kRefused, data);
        const QString problem = numberProblem(tab, text);
        QCOMPARE(problem.isEmpty(), data != kRefused);
        if (data == kRefused)
            QVERIFY(problem.endsWith(QStringLiteral("Nothing was sent.")));
    }

    // What the refusals say: the text, the tab and what fits it.
    void messages()
    {
        // The range in the message follows the width of the tab: 255 and 0xFF for one byte, 65535
        // and 0xFFFF for two.
        QCOMPARE(numberProblem(DataTab::OneByte, QStringLiteral("257")),
            QStringLiteral("\"257\" does not fit the 1 Byte tab. Type 0 to 255 in decimal, or 0x0 to 0xFF in "
                           "hexadecimal.\nNothing was sent."));
        // Empty input has its own wording, without a pair of empty quotes, and the same holds for
        // the PID further down.
        QCOMPARE(numberProblem(DataTab::TwoBytes, QString()),
            QStringLiteral("The 2 Bytes tab is empty. Type 0 to 65535 in decimal, or 0x0 to 0xFFFF in hexadecimal.\n"
                           "Nothing was sent."));
        QCOMPARE(pidProblem(QStringLiteral("DMX")),
            QStringLiteral("\"DMX\" is not a PID. Type the PID in hexadecimal, 0000 to FFFF, with or without 0x (00F0 "
                           "or 0x00F0).\nNothing was sent."));
        QCOMPARE(pidProblem(QString()),
            QStringLiteral("No PID was typed. Type the PID in hexadecimal, 0000 to FFFF, with or without 0x (00F0 or "
                           "0x00F0).\nNothing was sent."));
        // The raw tab holds no number, so whatever text is passed there is no problem to report.
        QCOMPARE(numberProblem(DataTab::Raw, QStringLiteral("anything")), QString());
    }

    // The rows sit on both sides of the limit: 231 bytes pass and 232 are refused. No data at all
    // is accepted.
    void parameterDataLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("231 bytes: the most one message carries") << 231 << false;
        QTest::newRow("232 bytes") << 232 << true;
        QTest::newRow("300 bytes") << 300 << true;
    }
    void parameterDataLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, refused);
        // Zero bytes will do as content, since these rows vary nothing but the size.
        const QString problem = parameterDataProblem(QByteArray(size, '\0'));
        QCOMPARE(!problem.isEmpty(), refused);
        // The refusal names the actual size, for example 232, so the user can see how far over the
        // limit the data is.
        if (refused)
            QVERIFY(problem.contains(QString::number(size)));
    }
};

// Runs with a QCoreApplication only, so nothing tested here may create a widget.
QTEST_GUILESS_MAIN(tst_RDMRequestInput)
#include "tst_RDMRequestInput.moc"
