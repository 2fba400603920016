#include "Log/Log.h"
#include "StdoutCapture.h"
#include "TempFolder.h"

#include <QDir>
#include <QtTest>

using namespace Ostrel;

class tst_LogFileFallback : public QObject {
    Q_OBJECT
private slots:
    // A log file that cannot be created must not stop the program: logging
    // goes to the console and one warning says why.
    void unwritableFolderFallsBackToConsole()
    {
        Test::TempFolder folder;
        QVERIFY(folder.makeFolder(QStringLiteral("gone")));
        QVERIFY(QDir::setCurrent(folder.filePath(QStringLiteral("gone"))));
        // A working folder that no longer exists refuses new files, even to root.
        QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("gone")));

        StdoutCapture capture;
        Log::init(true);
        QVERIFY(!Log::logToFile);
        QVERIFY(Log::fileName().empty());
        LOG_INFO("NETWORK", "still logging");
        const QString out = QString::fromUtf8(capture.text());
        QCOMPARE(out.count(QStringLiteral("Could not open the log file")), 1);
        QVERIFY(out.contains(QStringLiteral("| warning - ")));
        QVERIFY(out.contains(QStringLiteral("=> still logging")));
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_GUILESS_MAIN(tst_LogFileFallback)
#include "tst_LogFileFallback.moc"
