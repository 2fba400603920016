#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
class QRectF;

namespace Ostrel::UI {

// The short texts the DMX cells draw over and over ("0" to "255", "FF",
// "1" to "512"), laid out once per font and kept. Laying a text out
// (itemising, shaping, breaking into a line) costs far more than drawing
// it, and a universe of 512 cells repaints up to 44 times a second.
// Drawing goes the way QPainter::drawText(rect, flags, text) goes for one
// line of text (same line position, same offsets, same clip when the text
// overflows its rectangle), so a cell looks the same to the pixel.
class CellTextCache {
    struct Text;

public:
    // What one place that draws a text (a cell's level, its channel number)
    // keeps of its last drawing: while the font and the text stay, the
    // next paint finds the laid-out text without a look-up.
    struct Memo {
        quint64 context = 0;
        QString text;
        std::shared_ptr<const Text> laid;
    };

    // The cache the cells of every window share.
    static CellTextCache& shared();

    // As painter->drawText(rect, flags, text) with the painter's font, for
    // a text without line breaks, tabs or mnemonics and flags that only
    // align (horizontally left or centred, vertically centred or top).
    // True when the text overflowed the rectangle and was cut at its edge.
    bool drawText(QPainter* painter, const QRectF& rect, int flags, const QString& text, Memo& memo);

    // How many texts were laid out since the start: a text drawn again in
    // the same font is not laid out again.
    int layouts() const { return m_layouts; }

private:
    struct Text {
        QTextLayout layout;
        qreal width = 0.0;   // the widest line's natural width
        qreal height = 0.0;  // the line's ascent and descent
        qreal advance = 0.0; // the line's horizontal advance
    };
    // The texts of one font on one kind of device (the font's resolution
    // is part of the layout, and QFont's equality does not compare it).
    struct Context {
        QFont font;
        int dpi = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QHash<QString, std::shared_ptr<const Text>> texts;
        quint64 id = 0; // never reused, unlike the address
    };

    Context& contextFor(const QPainter* painter);
    std::shared_ptr<const Text> textFor(Context& context, const QString& text);

    std::vector<std::unique_ptr<Context>> m_contexts;
    Context* m_last = nullptr;
    int m_layouts = 0;
    quint64 m_nextContextId = 1;
};

} // namespace Ostrel::UI
