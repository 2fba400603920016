// What the raw RDM request dialog makes of its fields: numbers typed in
// decimal or "0x" hex, the data bytes of each tab, the PID, and the limit of
// one RDM message.
#include "UI/CustomRDM/RDMRequestInput.h"

#include <QtTest>

using namespace Ostrel::UI::RDMRequestInput;

Q_DECLARE_METATYPE(Ostrel::UI::RDMRequestInput::DataTab)

class tst_RDMRequestInput : public QObject {
    Q_OBJECT
private slots:
    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("value");
        QTest::newRow("decimal") << "300" << quint32(300);
        QTest::newRow("hex with lower-case x") << "0x1F" << quint32(0x1F);
        QTest::newRow("hex digits in either case") << "0xaBc" << quint32(0xABC);
        QTest::newRow("capital X is read as decimal and fails") << "0X1F" << quint32(0);
        QTest::newRow("0x alone") << "0x" << quint32(0);
        QTest::newRow("empty") << "" << quint32(0);
        QTest::newRow("not a number") << "abc" << quint32(0);
        QTest::newRow("negative") << "-1" << quint32(0);
        QTest::newRow("largest 32-bit value") << "4294967295" << quint32(0xFFFFFFFF);
        QTest::newRow("past 32 bits") << "4294967296" << quint32(0);
        QTest::newRow("hex past 32 bits") << "0x100000000" << quint32(0);
        QTest::newRow("leading zeros") << "0007" << quint32(7);
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(quint32, value);
        QCOMPARE(Ostrel::UI::RDMRequestInput::parseNumber(text), value);
    }

    void parsePid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint16>("pid");
        QTest::newRow("DMX_START_ADDRESS in hex") << "0x00F0" << quint16(0x00F0);
        QTest::newRow("DMX_START_ADDRESS in decimal") << "240" << quint16(0x00F0);
        QTest::newRow("DEVICE_INFO") << "0x60" << quint16(0x0060);
        QTest::newRow("above 0xFFFF keeps the low 16 bits") << "0x10082" << quint16(0x0082);
        QTest::newRow("nothing typed") << "" << quint16(0);
    }
    void parsePid()
    {
        QFETCH(QString, text);
        QFETCH(quint16, pid);
        QCOMPARE(Ostrel::UI::RDMRequestInput::parsePid(text), pid);
    }

    void numberData_data()
    {
        QTest::addColumn<DataTab>("tab");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("1 byte: 0x1F") << DataTab::OneByte << "0x1F" << QByteArray::fromHex("1f");
        QTest::newRow("1 byte: 300 sends its low byte") << DataTab::OneByte << "300" << QByteArray::fromHex("2c");
        QTest::newRow("1 byte: 0X1F fails") << DataTab::OneByte << "0X1F" << QByteArray::fromHex("00");
        QTest::newRow("1 byte: 0x alone") << DataTab::OneByte << "0x" << QByteArray::fromHex("00");
        QTest::newRow("2 bytes: most significant first") << DataTab::TwoBytes << "0x1234" << QByteArray::fromHex("1234");
        QTest::newRow("2 bytes: low 16 bits") << DataTab::TwoBytes << "0x12345" << QByteArray::fromHex("2345");
        QTest::newRow("4 bytes: 1") << DataTab::FourBytes << "1" << QByteArray::fromHex("00000001");
        QTest::newRow("4 bytes: all of it") << DataTab::FourBytes << "0xDEADBEEF" << QByteArray::fromHex("deadbeef");
        QTest::newRow("raw tab has no number") << DataTab::Raw << "12" << QByteArray();
    }
    void numberData()
    {
        QFETCH(DataTab, tab);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        QCOMPARE(Ostrel::UI::RDMRequestInput::numberData(tab, text), data);
    }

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
        const QString problem = parameterDataProblem(QByteArray(size, '\0'));
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused)
            QVERIFY(problem.contains(QString::number(size)));
    }
};

QTEST_GUILESS_MAIN(tst_RDMRequestInput)
#include "tst_RDMRequestInput.moc"
