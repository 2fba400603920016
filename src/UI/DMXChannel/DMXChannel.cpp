#include "UI/DMXChannel/DMXChannel.h"

#include "UI/DMXChannel/CellTextCache.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <utility>

namespace Ostrel::UI {

namespace {
const QString kFontFamily = QStringLiteral("Source Code Pro");
}

DMXChannel::DMXChannel(QVector2D position, QVector2D size)
    : m_position(position)
    , m_size(size)
{
    const float width = size.x();
    const float height = size.y();
    m_indexFont = QFont(kFontFamily);
    m_indexFont.setPointSizeF(double(height / 5.0f));
    m_indexRect = QRectF(double(0.1f * width), double(0.08f * height), double(width), double(height / 5.0f));
    m_valueFont = QFont(kFontFamily);
    m_valueFont.setPointSizeF(double(height / 3.5f));
    m_valueRect = QRectF(0.0, double(0.45f * height), double(width), double(0.55f * height));
    setPos(position.toPointF());
}

DMXChannel::~DMXChannel() = default;

QColor DMXChannel::levelColour(unsigned char value)
{
    const int green = int(float(value) / 255.0f * 156.0f + 44.0f);
    return QColor(44, green, 44);
}

void DMXChannel::setChannelIndex(int index)
{
    QString text = QString::number(index);
    if (text == m_indexText)
        return;
    m_indexText = std::move(text);
    update();
}

void DMXChannel::setChannelValue(unsigned char value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_valueText = QString::number(value);
    m_background = levelColour(value);
    update();
}

// A window sets these on all 512 cells at once; a cell that already shows
// what is asked costs no repaint.
void DMXChannel::setDrawChannelIndex(bool draw)
{
    if (draw == m_drawChannelIndex)
        return;
    m_drawChannelIndex = draw;
    update();
}

void DMXChannel::setValueDisplay(ValueDisplay display)
{
    if (display == m_valueDisplay)
        return;
    m_valueDisplay = display;
    update();
}

QString DMXChannel::valueLabel() const
{
    switch (m_valueDisplay) {
    case ValueDisplay::Hex:
        return QString::number(m_value, 16).toUpper();
    case ValueDisplay::Percent:
        return QString::number(int(m_value) * 100 / 255);
    case ValueDisplay::None:
        return QString();
    case ValueDisplay::Decimal:
        break;
    }
    return m_valueText;
}

QRectF DMXChannel::boundingRect() const
{
    return QRectF(0.0, 0.0, double(m_size.x()), double(m_size.y()));
}

QPainterPath DMXChannel::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void DMXChannel::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setClipRect(option->exposedRect);
    const qreal detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    painter->fillRect(boundingRect(), m_background);

    // Zoomed out so far that a scene unit covers at most 0.85 pixels, the
    // channel numbers would be unreadable; the level is always drawn.
    if (detail > 0.85 && m_drawChannelIndex) {
        painter->setFont(m_indexFont);
        painter->setPen(m_indexColour);
        CellTextCache::shared().drawText(painter, m_indexRect, Qt::AlignLeft | Qt::AlignVCenter, m_indexText, m_indexMemo);
    }
    const QString label = valueLabel();
    if (!label.isEmpty()) {
        painter->setFont(m_valueFont);
        painter->setPen(m_valueColour);
        CellTextCache::shared().drawText(painter, m_valueRect, Qt::AlignCenter, label, m_valueMemo);
    }
}

} // namespace Ostrel::UI
