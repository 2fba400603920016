/*
 * Checks the name of the log file and what is written to it. File output is chosen by the first
 * Log::init call of the process, so this needs a program of its own, apart from the console tests.
 * The main test logs through several loggers, then reads the file back from a temporary working
 * folder.
 */
#include "Log/Log.h"
#include "StdoutCapture.h"
#include "TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using namespace Ostrel;

class tst_LogFile : public QObject {
    Q_OBJECT
private slots:
    void fileName()
    {
        // Day 18 cannot be a month, so swapping day and month would change the expected name.
        const QDateTime start(QDate(2020, 12, 18), QTime(11, 52, 28));
        QCOMPARE(QString::fromStdString(Log::fileNameFor(start)), QStringLiteral("log_18-12-2020_11-52-28.kestin"));
    }

    // With file output exactly one file in the working folder takes the lines
    // of every logger, script output included, and the console stays quiet.
    void everythingGoesToOneFile()
    {
        Test::TempFolder folder;
        // The folder must be current before init, because the log file is expected in the working
        // folder.
        QVERIFY(QDir::setCurrent(folder.path()));
        StdoutCapture capture;

        Log::init(true);
        QVERIFY(Log::logToFile);
        CORE_LOG_INFO("Initialized Logging!");
        LOG_INFO("NETWORK", "interface {0}", QStringLiteral("eth1"));
        OSTREL_LOG_WITH(Log::getLuaPrintLogger("LUAPRINT"), spdlog::level::info, "script says hi");
        LOG_ERROR("CORVANE", "second line");

        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^log_\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d\\.kestin$")).match(files.first()).hasMatch());
        QCOMPARE(files.first(), QString::fromStdString(Log::fileName()));

        const QStringList lines = QString::fromUtf8(folder.read(files.first())).split('\n', Qt::SkipEmptyParts);
        // Four calls give four lines, since the empty part after the last newline is skipped.
        // Logging is still open here, so the lines must already have reached the file.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("KESTINCORE    | ")));
        QVERIFY(lines[0].endsWith(QStringLiteral("=> Initialized Logging!")));
        QVERIFY(lines[1].startsWith(QStringLiteral("NETWORK       | ")));
        QVERIFY(lines[1].endsWith(QStringLiteral("=> interface eth1")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} script says hi$")).match(lines[2]).hasMatch());
        QVERIFY(lines[3].contains(QStringLiteral("| error - tst_LogFile.cpp:")));
        QVERIFY(!lines.join('\n').contains(QChar(0x1b))); // no colour codes in files

        QCOMPARE(capture.text(), QByteArray());
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }
};

QTEST_GUILESS_MAIN(tst_LogFile)
#include "tst_LogFile.moc"
