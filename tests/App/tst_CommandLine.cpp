/*
 * Checks the command line at two levels. The parse rows call CommandLine::parse inside the test
 * and compare its result and three flags. The process rows start the built program with a bad
 * option and look only at what can be seen from outside: exit status, error output and files left
 * in its working folder.
 */
#include "CommandLine.h"
#include "TempFolder.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using Ostrel::CommandLine;

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("luaExec");
        QTest::addColumn<bool>("readOnly");

        QTest::newRow("none") << QStringList {} << true << false << false << false;
        QTest::newRow("long log") << QStringList { "--log" } << true << true << false << false;
        QTest::newRow("short log") << QStringList { "-l" } << true << true << false << false;
        QTest::newRow("long luaexec") << QStringList { "--luaexec" } << true << false << true << false;
        QTest::newRow("short luaexec") << QStringList { "-x" } << true << false << true << false;
        QTest::newRow("long readonly") << QStringList { "--readonly" } << true << false << false << true;
        QTest::newRow("short readonly") << QStringList { "-r" } << true << false << false << true;
        QTest::newRow("log and luaexec") << QStringList { "-l", "--luaexec" } << true << true << true << false;
        // One dash with three letters has to count as three separate options.
        QTest::newRow("all three") << QStringList { "-lxr" } << true << true << true << true;
        // Words that are not options, before or after the flag, neither fail the parse nor end the
        // search for options.
        QTest::newRow("positional ignored") << QStringList { "show.cfg", "-r", "more" } << true << false << false << true;
        QTest::newRow("unknown option") << QStringList { "--bogus" } << false << false << false << false;
        // Help and version are not declared, so they fail like any other unknown name.
        QTest::newRow("no help option") << QStringList { "--help" } << false << false << false << false;
        QTest::newRow("no version option") << QStringList { "-v" } << false << false << false << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(bool, log);
        QFETCH(bool, luaExec);
        QFETCH(bool, readOnly);
        CommandLine result;
        // The program name goes in front because Qt's argument lists start with it; the options
        // under test follow from index 1.
        QCOMPARE(CommandLine::parse(QStringList { "ostrel" } + args, result), ok);
        // After a failed parse the flags are not compared, so their columns in those rows carry no
        // meaning.
        if (!ok)
            return;
        QCOMPARE(result.logToFile, log);
        QCOMPARE(result.luaExec, luaExec);
        QCOMPARE(result.readOnly, readOnly);
    }

    // An undeclared option ends the program with exit code 1 before anything
    // has started: no log file, no window.
    void unknownOptionEndsTheProcess_data()
    {
        // Each row puts a valid log option before the bad one. A program that acted on options as
        // it met them would already have created its log file.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown long") << QStringList { "--log", "--bogus" };
        QTest::newRow("unknown short") << QStringList { "-l", "-q" };
        QTest::newRow("help") << QStringList { "-l", "-h" };
    }
    void unknownOptionEndsTheProcess()
    {
        QFETCH(QStringList, args);
        Ostrel::Test::TempFolder folder;
        QProcess program;
        program.setWorkingDirectory(folder.path());
        // OSTREL_BINARY_DIR must name the folder of the built program. When it is unset the path
        // becomes "/ostrel", and unless a program is there the wait below fails.
        program.start(qEnvironmentVariable("OSTREL_BINARY_DIR") + QStringLiteral("/ostrel"), args);
        QVERIFY(program.waitForFinished(30000));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(!program.readAllStandardError().isEmpty());
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
