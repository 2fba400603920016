// The Lua console's highlighter: which colour each character of a line of
// Lua gets, and block comments across lines.

#include "UI/LuaExec/LuaHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

const QColor kKeyword(255, 15, 79);
const QColor kDigit(195, 119, 242);
const QColor kComment(186, 186, 186);
// The two string colours differ only in blue, 115 against 125, which is enough for a test to tell
// which quote rule coloured a character.
const QColor kDoubleString(255, 239, 115);
const QColor kSingleString(255, 239, 125);
const QColor kCall(117, 232, 255);
const QColor kUmlaut(255, 0, 0);
// A default QColor is invalid and equals what colourAt() returns for text without a foreground, so
// plain is distinct from black.
const QColor kPlain; // no format

// The document must be declared before the highlighter, which takes its address on construction.
// Members are destroyed in reverse order, so the highlighter goes while the document still exists.
struct Highlighted {
    QTextDocument document;
    LuaHighlighter highlighter { &document };

    explicit Highlighted(const QString& text)
    {
        // As in an editor: a document reports edits once it has a layout.
        document.documentLayout();
        document.setPlainText(text);
        // Highlights at once. The tests read the formats straight away, without an event loop to
        // run a highlighting pass that is still queued.
        highlighter.rehighlight();
    }

    QTextCharFormat formatAt(int line, int column) const
    {
        // The line must exist: for a number past the end the block is invalid and has no layout to
        // read.
        const QTextBlock block = document.findBlockByNumber(line);
        const auto formats = block.layout()->formats();
        QTextCharFormat found;
        for (const QTextLayout::FormatRange& range : formats) {
            // Ranges are half-open: start 6 with length 2 covers columns 6 and 7. If several
            // ranges cover the column the last one wins, and if none does the format stays empty.
            if (column >= range.start && column < range.start + range.length)
                found = range.format;
        }
        return found;
    }
    QColor colourAt(int line, int column) const
    {
        const QTextCharFormat format = formatAt(line, column);
        // An unset foreground would still yield a brush with a valid colour, so plain text has to
        // be told apart by the property.
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
    }
    int stateOf(int line) const { return document.findBlockByNumber(line).userState(); }
};

} // namespace

class tst_LuaHighlighter : public QObject {
    Q_OBJECT
private slots:
    void colours_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("at");  // the first occurrence of this text...
        QTest::addColumn<int>("offset");  // ...and the character inside it
        QTest::addColumn<QColor>("colour");

        QTest::newRow("keyword") << "local x = 1" << "local" << 0 << kKeyword;
        QTest::newRow("digit") << "local x = 1" << "1" << 0 << kDigit;
        QTest::newRow("operator =") << "local x = 1" << "=" << 0 << kKeyword;
        QTest::newRow("operator #") << "n = #list" << "#" << 0 << kKeyword;
        for (const char* op : { "+", "*", "/", "&", "|", "^" }) {
            QTest::addRow("operator %s", op) << QStringLiteral("a %1 b").arg(QLatin1String(op)) << QString::fromLatin1(op) << 0
                                             << kKeyword;
        }
        // In "[+-*...]" the minus stands between "+" and "*"; QRegExp does
        // not take it as a character of the class, so a lone minus stays plain.
        QTest::newRow("minus is not in the operator class") << "a - b" << "-" << 0 << kPlain;
        QTest::newRow("plain name") << "local x = 1" << "x" << 0 << kPlain;
        // Offset 5 is the final f, so the colour must reach the end of the word.
        QTest::newRow("elseif is a keyword") << "elseif y then" << "elseif" << 5 << kKeyword;
        QTest::newRow("keyword inside a word is not") << "format = 2" << "for" << 0 << kPlain;
        QTest::newRow("print( is a call, not a keyword") << "print(x)" << "print" << 0 << kCall;
        QTest::newRow("print without ( stays a keyword") << "f = print" << "print" << 0 << kKeyword;
        // The string rule overrides the keyword and digit rules inside the quotes, but a call
        // inside a string, as in the f(y) row, keeps the call colour.
        QTest::newRow("keyword inside a double-quoted string") << "s = \"if 1 + x\"" << "if" << 0 << kDoubleString;
        QTest::newRow("digit inside a string") << "s = \"if 1 + x\"" << "1" << 0 << kDoubleString;
        QTest::newRow("single-quoted string") << "s = 'abc'" << "abc" << 1 << kSingleString;
        QTest::newRow("call inside a string") << "s = \"f(y)\"" << "f" << 0 << kCall;
        // The umlaut stops the quoted text from matching as a string, so the B stays plain while
        // the ü gets its own colour in the next row. A ^ between the quotes has the same effect.
        QTest::newRow("string with an umlaut is no string") << QString::fromUtf8("s = 'Bühne'") << "B" << 0 << kPlain;
        QTest::newRow("umlaut") << QString::fromUtf8("s = 'Bühne'") << QString::fromUtf8("ü") << 0 << kUmlaut;
        QTest::newRow("string with ^ is no string") << "s = 'a^b'" << "a" << 0 << kPlain;
        // A match running from the first quote to the last would colour the y between the two
        // strings.
        QTest::newRow("two strings stay two") << "a = \"x\" .. y .. \"z\"" << "y" << 0 << kPlain;
        QTest::newRow("keyword inside a comment") << "x = 1 -- if 2 then" << "if" << 0 << kComment;
        QTest::newRow("digit inside a comment") << "x = 1 -- if 2 then" << "2" << 0 << kComment;
        // The comment colour stops before the [, so the rest of the line is highlighted as code; a
        // ^ ends it in the same way.
        QTest::newRow("comment ends at [") << "-- a [if" << "if" << 0 << kKeyword;
        QTest::newRow("comment ends at ^") << "-- a ^ 2" << "2" << 0 << kDigit;
    }
    void colours()
    {
        QFETCH(QString, line);
        QFETCH(QString, at);
        QFETCH(int, offset);
        QFETCH(QColor, colour);
        Highlighted h(line);
        const int column = line.indexOf(at);
        // Without this check a text missing from the line would give -1, and adding the offset
        // could turn that into a valid but wrong column.
        QVERIFY(column >= 0);
        QCOMPARE(h.colourAt(0, column + offset), colour);
    }

    void umlautsAreBold()
    {
        const QString line = QString::fromUtf8("x = \"Größe\"");
        Highlighted h(line);
        const int o = line.indexOf(QString::fromUtf8("ö"));
        QCOMPARE(h.formatAt(0, o).fontWeight(), int(QFont::Bold));
        QCOMPARE(h.colourAt(0, o), kUmlaut);
        QCOMPARE(h.colourAt(0, o + 1), kUmlaut); // ß
        // The e after the ß must be back at normal weight: bold applies to the special characters
        // alone, not to the word around them.
        QCOMPARE(h.formatAt(0, o + 2).fontWeight(), int(QFont::Normal));
        QVERIFY(!h.formatAt(0, o).fontItalic());
    }

    void blockCommentsSpanLines()
    {
        Highlighted h(QStringLiteral("x = 1 --[[ open\n"
                                     "if 2 then\n"
                                     "end ]] if y\n"
                                     "--[[a]] z --[[b]] w"));
        // Opened and not closed: the rest of the line and the next lines.
        QCOMPARE(h.colourAt(0, 0), kPlain);
        // The code before the opening --[[ at column 6 keeps its own colours. Column 14 is the
        // last character of the line, so the comment reaches the end.
        QCOMPARE(h.colourAt(0, 2), kKeyword);
        QCOMPARE(h.colourAt(0, 4), kDigit);
        QCOMPARE(h.colourAt(0, 6), kComment);
        QCOMPARE(h.colourAt(0, 14), kComment);
        QCOMPARE(h.stateOf(0), int(LuaHighlighter::InBlockComment));
        QCOMPARE(h.colourAt(1, 0), kComment);
        QCOMPARE(h.colourAt(1, 3), kComment);
        QCOMPARE(h.stateOf(1), int(LuaHighlighter::InBlockComment));
        // Closed up to and including "]]"; after it, normal highlighting.
        QCOMPARE(h.colourAt(2, 0), kComment);
        // Column 5 is the second ] and column 7 the i of "if", so the two checks enclose the place
        // where the comment ends.
        QCOMPARE(h.colourAt(2, 5), kComment);
        QCOMPARE(h.colourAt(2, 7), kKeyword);
        QCOMPARE(h.stateOf(2), int(LuaHighlighter::Normal));
        // Two block comments on one line are both found.
        QCOMPARE(h.colourAt(3, 4), kComment);
        // The z stands between the two comments and would be grey if the first one ran on to the
        // last ]] of the line.
        QCOMPARE(h.colourAt(3, 8), kPlain);
        QCOMPARE(h.colourAt(3, 14), kComment);
        QCOMPARE(h.colourAt(3, 18), kPlain);
        QCOMPARE(h.stateOf(3), int(LuaHighlighter::Normal));
    }

    // Only one line is edited at a time, and rehighlight() is not called again. A changed end
    // state of the edited line has to make the highlighter go on to the lines below.
    void editingReopensAndClosesFollowingLines()
    {
        Highlighted h(QStringLiteral("a = 1\nif b then\nc = 2"));
        QCOMPARE(h.colourAt(1, 0), kKeyword);
        QTextCursor cursor(h.document.findBlockByNumber(0));
        cursor.insertText(QStringLiteral("--[["));
        QCOMPARE(h.colourAt(1, 0), kComment);
        QCOMPARE(h.colourAt(2, 4), kComment);
        cursor = QTextCursor(h.document.findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("]]"));
        QCOMPARE(h.colourAt(2, 4), kDigit);
    }
};

QTEST_MAIN(tst_LuaHighlighter)
#include "tst_LuaHighlighter.moc"
