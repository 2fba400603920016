/*
 * Checks console logging by redirecting standard output to a temporary file and matching the
 * captured lines against the expected pattern. The slots share the process-wide state behind Log,
 * and Qt Test runs them in declaration order, so that order matters. The first slot needs logging
 * that is not yet initialized, the second initializes it for the console, and the later ones rely
 * on that choice staying in force.
 */
#include "Log/Log.h"
#include "StdoutCapture.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using namespace Ostrel;

class tst_LogConsole : public QObject {
    Q_OBJECT
private slots:
    void beforeInitWarnsAndStillLogs()
    {
        StdoutCapture capture;
        auto early = Log::getLogger("EARLY");
        QVERIFY(early);
        QVERIFY(capture.text().contains("LOGGER NOT INITIALIZED!!!\n"));
    }

    void initToConsole()
    {
        // Files from earlier runs may match too, so the later listing is compared with this
        // snapshot and not with an empty list.
        const QStringList before = QDir().entryList({ QStringLiteral("log_*.kestin") });
        Log::init(false);
        QVERIFY(!Log::logToFile);
        QVERIFY(Log::coreLogger);
        QCOMPARE(QString::fromStdString(Log::coreLogger->name()), QStringLiteral("KESTINCORE"));
        QVERIFY(Log::fileName().empty());
        // A second call with another argument changes nothing.
        Log::init(true);
        QVERIFY(!Log::logToFile);
        QCOMPARE(QDir().entryList({ QStringLiteral("log_*.kestin") }), before);
    }

    // The name column is at least 13 wide: LUA gets 10 spaces, 13 characters get none, and 18
    // characters push the rest of the line to the right.
    void linePattern_data()
    {
        QTest::addColumn<QString>("logger");
        QTest::addColumn<QString>("nameColumn");
        QTest::newRow("short name padded to 13") << "LUA" << "LUA          ";
        QTest::newRow("13 characters, no padding") << "CORVANEDEVICE" << "CORVANEDEVICE";
        QTest::newRow("longer names are not cut") << "LONGERTHANTHIRTEEN" << "LONGERTHANTHIRTEEN";
    }
    void linePattern()
    {
        QFETCH(QString, logger);
        QFETCH(QString, nameColumn);
        QString line;
        {
            // The inner block ends the capture before the check, so a failure message goes to the
            // real standard output.
            StdoutCapture capture;
            LOG_WARN(logger.toStdString(), "value {0} at {1}", QStringLiteral("Bühne"), QHostAddress(QStringLiteral("10.0.0.7")));
            line = QString::fromUtf8(capture.text()).trimmed();
        }
        const QRegularExpression pattern(QStringLiteral(
            "^%1 \\| \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| \\[Thread: \\d+\\] \\| warning - tst_LogConsole\\.cpp:\\d+ => "
            "value Bühne at 10\\.0\\.0\\.7$").arg(QRegularExpression::escape(nameColumn)));
        QVERIFY2(pattern.match(line).hasMatch(), qPrintable(line));
    }

    void coreLoggerWritesTheSamePattern()
    {
        QString line;
        {
            StdoutCapture capture;
            CORE_LOG_INFO("Initialized Logging!");
            line = QString::fromUtf8(capture.text()).trimmed();
        }
        // KESTINCORE has 10 characters, so 3 spaces of padding and the separator give 4 before the
        // bar. The 12 characters of time are hh:mm:ss.mmm.
        const QRegularExpression pattern(QStringLiteral(
            "^KESTINCORE    \\| [0-9:.]{12} \\| \\[Thread: \\d+\\] \\| info - tst_LogConsole\\.cpp:\\d+ => Initialized Logging!$"));
        QVERIFY2(pattern.match(line).hasMatch(), qPrintable(line));
    }

    void sameNameSameLogger()
    {
        QCOMPARE(Log::getLogger("NETWORK").get(), Log::getLogger("NETWORK").get());
    }

    // The core logger is never handed out by name, and asking twice must not
    // make the registry throw over the stand-in's name.
    void coreNameGivesTheStandIn()
    {
        auto first = Log::getLogger("KESTINCORE");
        auto second = Log::getLogger("KESTINCORE");
        auto third = Log::getLuaPrintLogger("KESTINCORE");
        QCOMPARE(QString::fromStdString(first->name()), QStringLiteral("IMPOSTOR LOGGER"));
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first.get(), third.get());
        QVERIFY(first.get() != Log::coreLogger.get());
    }

    // The first request for a name fixes its pattern. LUAPRINT starts as a script logger and shows
    // only time and message, even through getLogger; PLAIN starts as an ordinary one and keeps its
    // name column, even through getLuaPrintLogger.
    void luaPrintPatternStaysWithTheFirstRequest()
    {
        {
            StdoutCapture capture;
            auto print = Log::getLuaPrintLogger("LUAPRINT");
            QCOMPARE(Log::getLogger("LUAPRINT").get(), print.get());
            OSTREL_LOG_WITH(Log::getLogger("LUAPRINT"), spdlog::level::info, "hello from a script");
            const QString line = QString::fromUtf8(capture.text()).trimmed();
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} hello from a script$")).match(line).hasMatch(), qPrintable(line));
        }
        {
            StdoutCapture capture;
            Log::getLogger("PLAIN");
            OSTREL_LOG_WITH(Log::getLuaPrintLogger("PLAIN"), spdlog::level::info, "plain");
            const QString line = QString::fromUtf8(capture.text()).trimmed();
            QVERIFY2(line.startsWith(QStringLiteral("PLAIN         | ")), qPrintable(line));
        }
    }

    // No earlier slot asks for USB, so the threads compete to create it.
    void sameLoggerFromManyThreads()
    {
        QVector<spdlog::logger*> seen(8, nullptr);
        QVector<QThread*> threads;
        for (int i = 0; i < seen.size(); ++i) {
            threads.append(QThread::create([&seen, i] { seen[i] = Log::getLogger("USB").get(); }));
            threads.last()->start();
        }
        for (QThread* t : threads) {
            // A QThread must have finished before it is deleted, and waiting also makes its write
            // to seen visible to the comparison below.
            t->wait();
            delete t;
        }
        for (spdlog::logger* l : seen)
            QCOMPARE(l, seen.first());
    }
};

QTEST_GUILESS_MAIN(tst_LogConsole)
#include "tst_LogConsole.moc"
