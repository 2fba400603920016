// The change log's text: release documents by number, each once, joined by
// rules, with the product tokens filled in.

#include "UI/ChangeLog/ChangeLogWindow.h"

#include <QtTest>

using namespace Ostrel;

// Each row of the data function names some documents and the joined text expected from them. The
// loader passed to joinReleaseNotes serves them from a map, so no resource is read.
class tst_ChangeLog : public QObject {
    Q_OBJECT
private slots:
    void changeLogShowsEveryDocumentOnceInNumberOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two releases") << QStringList { "1_v2.kestin", "0_v1.kestin" } << "one<hr/>two";
        // Sorted as text, "10_" would come before "9_"; the leading number has to be compared as a
        // number.
        QTest::newRow("numbers, not text order") << QStringList { "10_v11.kestin", "9_v10.kestin", "0_v1.kestin" }
                                                 << "one<hr/>ten<hr/>eleven";
        // Both documents numbered 1 must survive, so the number alone cannot serve as a unique
        // key. The names arrive as vb, va and come out as a, b, so equal numbers do not keep the
        // order of the input.
        QTest::newRow("two documents of one number: each once")
            << QStringList { "1_vb.kestin", "0_v1.kestin", "1_va.kestin" } << "one<hr/>a<hr/>b";
        QTest::newRow("a gap leaves no empty section") << QStringList { "0_v1.kestin", "2_v3.kestin" } << "one<hr/>three";
        // As number 0, the notes come ahead of release 1 although they are listed after it.
        QTest::newRow("a name without a number counts as 0")
            << QStringList { "1_v2.kestin", "notes.kestin" } << "unnumbered<hr/>two";
        QTest::newRow("one release, no rule") << QStringList { "0_v1.kestin" } << "one";
        QTest::newRow("none") << QStringList {} << "";
        QTest::newRow("tokens, every occurrence") << QStringList { "0_tokens.kestin" }
                                                  << "Varnick Kestin and Varnick Kestin in Varnick Ostrel 2.exe";
    }
    void changeLogShowsEveryDocumentOnceInNumberOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        // A name that is not in this map would load as an empty string.
        const QMap<QString, QString> documents {
            { "0_v1.kestin", "one" }, { "1_v2.kestin", "two" }, { "2_v3.kestin", "three" },
            { "9_v10.kestin", "ten" }, { "10_v11.kestin", "eleven" }, { "1_va.kestin", "a" },
            { "1_vb.kestin", "b" }, { "notes.kestin", "unnumbered" },
            { "0_tokens.kestin", "__PRODUCT__ and __PRODUCT__ in __PROGRAM_NAME__" },
        };
        QStringList read;
        const QString notes = UI::ChangeLogWindow::joinReleaseNotes(names, [&](const QString& name) {
            read << name;
            return documents.value(name);
        });
        QCOMPARE(notes, expected);
        // The count catches repeated loads that the joined text alone would not reveal.
        QCOMPARE(read.size(), names.size()); // each document read once
    }

};

QTEST_MAIN(tst_ChangeLog)
#include "tst_ChangeLog.moc"
