// The text form of RDM UIDs.
#include "Utils/Format.h"

#include <QtTest>

using namespace Ostrel;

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
        QTest::newRow("broadcast") << QByteArray(6, '\xff') << QStringLiteral("FF:FF:FF:FF:FF:FF");
        QTest::newRow("short: the bytes there are") << QByteArray::fromHex("7a70") << QStringLiteral("7A:70");
        QTest::newRow("long: six bytes shown") << QByteArray::fromHex("01020304050607") << QStringLiteral("01:02:03:04:05:06");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void uidToString()
    {
        QFETCH(QByteArray, uid);
        QFETCH(QString, text);
        QCOMPARE(Utils::Format::UIDToString(uid), text);
    }
};

QTEST_GUILESS_MAIN(tst_Format)
#include "tst_Format.moc"
