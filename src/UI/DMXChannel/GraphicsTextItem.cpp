#include "UI/DMXChannel/GraphicsTextItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

namespace Ostrel::UI {

GraphicsTextItem::GraphicsTextItem(QString text, QVector2D position, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_position(position)
    , m_text(std::move(text))
{
    setPos(position.toPointF());
}

GraphicsTextItem::~GraphicsTextItem() = default;

void GraphicsTextItem::setFont(QFont font)
{
    prepareGeometryChange(); // the text's size follows the font
    m_font = std::move(font);
    m_bounds.reset();
    update();
}

void GraphicsTextItem::setColor(QColor colour)
{
    m_colour = colour;
    update();
}

void GraphicsTextItem::setPosition(QVector2D position)
{
    m_position = position;
    setPos(position.toPointF());
}

void GraphicsTextItem::shouldDraw(bool draw)
{
    m_draw = draw;
    update();
}

QRectF GraphicsTextItem::boundingRect() const
{
    // Measured once per font: the scene asks at every paint and every
    // update, and the generator's banner blinks.
    if (!m_bounds) {
        // Laid out centred in an empty rectangle at the origin, then moved
        // so its top-left corner is (0, 0).
        QPixmap pixmap(1, 1);
        QPainter painter(&pixmap);
        painter.setFont(m_font);
        const QRectF laidOut = painter.boundingRect(QRectF(), Qt::AlignCenter, m_text);
        m_bounds = QRectF(0.0, 0.0, laidOut.width(), laidOut.height());
    }
    return *m_bounds;
}

QPainterPath GraphicsTextItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void GraphicsTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_draw)
        return;
    painter->setFont(m_font);
    painter->setPen(m_colour);
    painter->drawText(boundingRect(), Qt::AlignCenter, m_text);
}

} // namespace Ostrel::UI
