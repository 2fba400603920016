#include "UI/LuaExec/LuaHighlighter.h"

#include <QColor>
#include <QFont>

namespace {
const QColor kKeywordColour(255, 15, 79);
}

LuaHighlighter::LuaHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
    , red(QColor(255, 0, 0))
    , digitColour(QColor(195, 119, 242))
    , commentColour(QColor(186, 186, 186))
    , blockCommentColour(QColor(186, 186, 186))
    , doubleStringColour(QColor(255, 239, 115))
    , singleStringColour(QColor(255, 239, 125))
    , functionColour(QColor(117, 232, 255))
{
    // Keywords and the names of the standard library a list script uses
    // most. "elseif" comes last; \b keeps "else" from matching inside it.
    keywordFormat.setForeground(kKeywordColour);
    static const char* const keywords[] = { "function", "end", "while", "for", "until", "and", "break", "do", "else",
        "false", "if", "in", "local", "nil", "not", "or", "return", "repeat", "then", "true", "tonumber", "tostring",
        "print", "error", "ipairs", "pairs", "setmetatable", "getmetatable", "type", "select", "loadstring",
        "loadfile", "arg", "math", "string", "os", "io", "elseif" };
    for (const char* word : keywords)
        addRule(QStringLiteral("\\b") + QLatin1String(word) + QStringLiteral("\\b"), keywordFormat);

    // Umlauts stand out: a script's names and texts are meant to be ASCII.
    umlautFormat.setForeground(red);
    umlautFormat.setFontWeight(QFont::Bold);
    addRule(QString::fromUtf8("[ÄÖÜßäöü]"), umlautFormat);

    numberFormat.setForeground(digitColour);
    addRule(QStringLiteral("[0-9]"), numberFormat);

    numberFormat.setForeground(kKeywordColour);
    addRule(QStringLiteral("[+-*/=&^|#]"), numberFormat);

    // Strings, shortest first, so two strings on one line stay two. A string
    // holding an umlaut or a "^" is deliberately not coloured as a string.
    quotationFormat.setForeground(doubleStringColour);
    addRule(QString::fromUtf8("(\"(?:\\\\\"|\\\\(?!\")|[^\\\\\"^ä^ö^ü])*\")"), quotationFormat, true);
    quotationFormat.setForeground(singleStringColour);
    addRule(QString::fromUtf8("('(?:\\\\'|\\\\(?!')|[^\\\\'^ä^ö^ü])*')"), quotationFormat, true);

    // A word right before "(" is a call, also where it is a keyword.
    functionFormat.setForeground(functionColour);
    addRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), functionFormat);

    // "--" up to the first "[" or "^": a "--[[" opens a block comment instead.
    singleLineCommentFormat.setForeground(commentColour);
    addRule(QStringLiteral("--+[^[^\n]*"), singleLineCommentFormat);

    multiLineCommentFormat.setForeground(blockCommentColour);
    commentStartExpression = QRegExp(QStringLiteral("--\\[\\["));
    commentEndExpression = QRegExp(QStringLiteral("\\]\\]"));
}

void LuaHighlighter::addRule(const QString& pattern, const QTextCharFormat& format, bool minimal)
{
    HighlightingRule rule;
    rule.pattern = QRegExp(pattern);
    rule.pattern.setMinimal(minimal);
    rule.format = format;
    highlightingRules.append(rule);
}

void LuaHighlighter::highlightBlock(const QString& text)
{
    for (const HighlightingRule& rule : qAsConst(highlightingRules)) {
        QRegExp expression(rule.pattern);
        int index = expression.indexIn(text);
        while (index >= 0) {
            const int length = expression.matchedLength();
            setFormat(index, length, rule.format);
            // An empty match would find itself again forever.
            index = expression.indexIn(text, index + qMax(length, 1));
        }
    }

    setCurrentBlockState(Normal);
    int startIndex = 0;
    if (previousBlockState() != InBlockComment)
        startIndex = commentStartExpression.indexIn(text);

    while (startIndex >= 0) {
        const int endIndex = commentEndExpression.indexIn(text, startIndex);
        int commentLength;
        if (endIndex == -1) {
            setCurrentBlockState(InBlockComment);
            commentLength = text.length() - startIndex;
        } else {
            commentLength = endIndex - startIndex + commentEndExpression.matchedLength();
        }
        setFormat(startIndex, commentLength, multiLineCommentFormat);
        startIndex = commentStartExpression.indexIn(text, startIndex + qMax(commentLength, 1));
    }
}
