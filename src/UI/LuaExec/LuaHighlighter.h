#pragma once

#include <QBrush>
#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

// Colours Lua source in the Lua console's editor: keywords and the standard
// library names, umlauts, digits, operators, strings, function calls and
// comments, each line by a fixed list of rules applied in order (a later
// rule wins on the characters two rules share), and block comments across
// lines.
class LuaHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    struct HighlightingRule {
        QRegExp pattern;
        QTextCharFormat format;
    };

    // Which block state marks a line that ends inside an open block comment.
    enum BlockState { Normal = 0, InBlockComment = 1 };

    explicit LuaHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    void addRule(const QString& pattern, const QTextCharFormat& format, bool minimal = false);

    QBrush red;
    QBrush digitColour;
    QBrush commentColour;
    QBrush blockCommentColour;
    QBrush doubleStringColour;
    QBrush singleStringColour;
    QBrush functionColour;

    QVector<HighlightingRule> highlightingRules;

    QRegExp commentStartExpression;
    QRegExp commentEndExpression;

    QTextCharFormat keywordFormat;
    QTextCharFormat singleLineCommentFormat;
    QTextCharFormat multiLineCommentFormat;
    QTextCharFormat quotationFormat;
    QTextCharFormat functionFormat;
    QTextCharFormat umlautFormat;
    QTextCharFormat numberFormat;
};
