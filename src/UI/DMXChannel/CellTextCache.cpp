#include "UI/DMXChannel/CellTextCache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QTextOption>

namespace Ostrel::UI {

namespace {
// A window's fonts come in a handful of sizes; a window resized again and
// again must not grow the cache without end.
constexpr std::size_t kMaxContexts = 8;
// The cells of a font draw at most 512 channel numbers and 256 levels in
// three ways; more means texts we did not expect, and the cache starts over.
constexpr int kMaxTextsPerContext = 4096;
} // namespace

CellTextCache& CellTextCache::shared()
{
    static CellTextCache cache;
    return cache;
}

CellTextCache::Context& CellTextCache::contextFor(const QPainter* painter)
{
    const QFont& font = painter->font();
    const int dpi = painter->device() ? painter->device()->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = painter->layoutDirection();
    const auto matches = [&](const Context& context) {
        return context.dpi == dpi && context.direction == direction && context.font == font;
    };
    if (m_last && matches(*m_last))
        return *m_last;
    for (const auto& context : m_contexts) {
        if (matches(*context)) {
            m_last = context.get();
            return *m_last;
        }
    }
    if (m_contexts.size() >= kMaxContexts)
        m_contexts.erase(m_contexts.begin());
    auto context = std::make_unique<Context>();
    context->font = font;
    context->dpi = dpi;
    context->direction = direction;
    context->id = m_nextContextId++;
    m_contexts.push_back(std::move(context));
    m_last = m_contexts.back().get();
    return *m_last;
}

std::shared_ptr<const CellTextCache::Text> CellTextCache::textFor(Context& context, const QString& text)
{
    auto found = context.texts.constFind(text);
    if (found != context.texts.constEnd())
        return *found;
    if (context.texts.size() >= kMaxTextsPerContext)
        context.texts.clear();

    // The line laid out as QPainter::drawText lays out a single line: no
    // wrapping width, left-aligned in the layout (the caller's alignment is
    // applied as offsets), the painter's direction, the first line at 0.
    auto laid = std::make_shared<Text>();
    laid->layout.setText(text);
    laid->layout.setFont(context.font);
    QTextOption option;
    option.setTextDirection(context.direction);
    option.setAlignment(Qt::AlignLeft);
    laid->layout.setTextOption(option);
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0.0, 0.0));
        laid->height = line.ascent() + line.descent();
        laid->width = line.naturalTextWidth();
    }
    laid->layout.endLayout();
    if (line.isValid())
        laid->advance = line.horizontalAdvance();
    ++m_layouts;
    context.texts.insert(text, laid);
    return laid;
}

bool CellTextCache::drawText(QPainter* painter, const QRectF& rect, int flags, const QString& text, Memo& memo)
{
    if (text.isEmpty())
        return false;
    Context& context = contextFor(painter);
    if (memo.context != context.id || memo.text != text) {
        memo.laid = textFor(context, text);
        memo.context = context.id;
        memo.text = text;
    }
    const Text& laid = *memo.laid;
    if (laid.layout.lineCount() == 0)
        return false;

    const qreal yoff = (flags & Qt::AlignVCenter) ? (rect.height() - laid.height) / 2 : 0.0;
    qreal xoff = (flags & Qt::AlignHCenter) ? (rect.width() - laid.width) / 2 : 0.0;
    const QRectF bounds(rect.x() + xoff, rect.y() + yoff, laid.width, laid.height);

    // Text that overflows its rectangle is cut at the rectangle's edge.
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    // The line is placed by its advance, the bounds by its natural width.
    xoff = (flags & Qt::AlignHCenter) ? (rect.width() - laid.advance) / 2 : 0.0;
    laid.layout.lineAt(0).draw(painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip)
        painter->restore();
    return clip;
}

} // namespace Ostrel::UI
