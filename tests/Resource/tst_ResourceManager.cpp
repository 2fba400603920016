/*
 * Checks how ResourceManager reads text, joins matching files and answers questions about folders,
 * both for files on disk and for compiled-in paths starting with ":/". Disk tests write their
 * input into a TempFolder of their own and hand its full path to a fresh manager, so no test leans
 * on another's files. The last test goes through the shared instance instead. The bundle is
 * registered in initTestCase, which QtTest runs before the other tests.
 */
#include "Log/Log.h"
#include "Resource/ResourceBundle.h"
#include "Resource/ResourceManager.h"
#include "TempFolder.h"

#include <QtTest>

using Ostrel::Resource::ResourceManager;
using Ostrel::Test::TempFolder;

class tst_ResourceManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
        Ostrel::Resource::registerBundle();
    }

    void loadsText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("plain");     // loadString(path)
        QTest::addColumn<QString>("toOutput");  // loadString(path, out)
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "a\nb\n" << "a\nb\n";
        // The two overloads differ here: the returning one drops a lone CR ("ab"), the one with an
        // output parameter turns it into a line feed ("a\nb").
        QTest::newRow("lone CR") << QByteArray("a\rb") << "ab" << "a\nb";
        // The length 7 is needed: built from the bare literal, the array would end at the NUL and
        // "def" would never reach the file.
        QTest::newRow("NUL ends the text") << QByteArray("abc\0def", 7) << "abc" << "abc";
        QTest::newRow("UTF-8") << QByteArray("B\xc3\xbchne") << QStringLiteral("Bühne") << QStringLiteral("Bühne");
        QTest::newRow("empty") << QByteArray() << "" << "";
    }
    void loadsText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, plain);
        QFETCH(QString, toOutput);
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("f.txt"), content);
        ResourceManager rm;
        QCOMPARE(rm.loadString(path), plain);
        // Filled beforehand to show that the text replaces the old content, whereas loadStrings
        // appends.
        QString out = QStringLiteral("old");
        QVERIFY(rm.loadString(path, out));
        QCOMPARE(out, toOutput);
    }

    void missingFile()
    {
        ResourceManager rm;
        // A null string, not merely an empty one, is what marks a file that could not be read.
        QVERIFY(rm.loadString(QStringLiteral("/nonexistent/x.lua")).isNull());
        QString out = QStringLiteral("untouched");
        QVERIFY(!rm.loadString(QStringLiteral("/nonexistent/x.lua"), out));
        QCOMPARE(out, QStringLiteral("untouched"));
    }

    // Compiled-in texts are kept once read; files on disk may change under a
    // running program and are read anew each time.
    void aFileOnDiskIsReadAnew()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("node.cfg"), "first");
        ResourceManager rm;
        QCOMPARE(rm.loadString(path), QStringLiteral("first"));
        // Same path and same manager, so a kept copy would show up as "first" below.
        folder.write(QStringLiteral("node.cfg"), "second\r\n");
        QCOMPARE(rm.loadString(path), QStringLiteral("second\n"));
        QFile::remove(path);
        QVERIFY(rm.loadString(path).isNull());
    }

    void compiledInTextIsTheSameOnEveryRead()
    {
        ResourceManager rm;
        const QString path = QStringLiteral(":/scripts/regex.lua");
        const QString first = rm.loadString(path);
        QVERIFY(!first.isEmpty());
        QVERIFY(!first.contains(QLatin1Char('\r')));
        QCOMPARE(rm.loadString(path), first);
        // Asked twice so that a failed read, once remembered, cannot come back as an empty but
        // non-null text.
        QVERIFY(rm.loadString(QStringLiteral(":/scripts/absent.lua")).isNull());
        QVERIFY(rm.loadString(QStringLiteral(":/scripts/absent.lua")).isNull());
    }

    void loadStringsAppendsSortedMatches()
    {
        TempFolder folder;
        folder.write(QStringLiteral("css/B.css"), "b{}\r\n");
        folder.write(QStringLiteral("css/a.css"), "a{}");
        folder.write(QStringLiteral("css/c.txt"), "nope");
        ResourceManager rm;
        QString out = QStringLiteral("main;");
        QVERIFY(rm.loadStrings(folder.filePath(QStringLiteral("css")), QStringLiteral("*.css"), out));
        // "a.css" precedes "B.css", so sorting ignores case; by character code 'B' (0x42) would
        // precede 'a' (0x61). The CR LF survives here, unlike in loadString.
        QCOMPARE(out, QStringLiteral("main;a{}b{}\r\n"));

        QString untouched = QStringLiteral("x");
        QVERIFY(!rm.loadStrings(folder.filePath(QStringLiteral("missing")), QStringLiteral("*.css"), untouched));
        QCOMPARE(untouched, QStringLiteral("x"));
    }

    void foldersAndFiles()
    {
        TempFolder folder;
        folder.makeFolder(QStringLiteral("only_sub/sub"));
        folder.write(QStringLiteral("mixed/b.lua"), "b");
        folder.write(QStringLiteral("mixed/A.lua"), "a");
        folder.write(QStringLiteral("mixed/.hidden"), "h");
        folder.makeFolder(QStringLiteral("mixed/sub"));
        ResourceManager rm;

        QCOMPARE(rm.getFileNamesInFolder(folder.filePath(QStringLiteral("mixed"))), (QStringList { "A.lua", "b.lua" }));
        QVERIFY(rm.getFileNamesInFolder(folder.filePath(QStringLiteral("absent"))).isEmpty());
        // Only files count: a folder holding just a subfolder is empty, and so is an absent one.
        // Telling those apart takes folderExists.
        QVERIFY(rm.folderIsEmpty(folder.filePath(QStringLiteral("only_sub"))));
        QVERIFY(rm.folderIsEmpty(folder.filePath(QStringLiteral("absent"))));
        QVERIFY(!rm.folderIsEmpty(folder.filePath(QStringLiteral("mixed"))));
        // fileExists also accepts a folder, while folderExists refuses a file.
        QVERIFY(rm.fileExists(folder.filePath(QStringLiteral("mixed"))));
        QVERIFY(rm.fileExists(folder.filePath(QStringLiteral("mixed/b.lua"))));
        QVERIFY(!rm.folderExists(folder.filePath(QStringLiteral("mixed/b.lua"))));
        QVERIFY(rm.folderExists(folder.filePath(QStringLiteral("mixed"))));
    }

    void compiledInResources()
    {
        ResourceManager* rm = ResourceManager::getInstance();
        QCOMPARE(rm, ResourceManager::getInstance());
        QCOMPARE(rm->fullPath(QStringLiteral(":/scripts/regex.lua")), QStringLiteral(":/scripts/regex.lua"));
        QVERIFY(rm->folderExists(QStringLiteral(":/changelog")));
        QVERIFY(!rm->getFileNamesInFolder(QStringLiteral(":/changelog")).isEmpty());
        // first() needs a non-empty list; the QVERIFY above leaves the test before that can go
        // wrong.
        const QString first = rm->getFileNamesInFolder(QStringLiteral(":/changelog")).first();
        QVERIFY(!rm->loadString(QStringLiteral(":/changelog/") + first).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ResourceManager)
#include "tst_ResourceManager.moc"
