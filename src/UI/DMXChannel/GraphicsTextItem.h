#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>
#include <QVector2D>

#include <optional>

namespace Ostrel::UI {

// One centred text in a chosen font and colour that can be hidden and shown
// again without changing its size (the generator's blinking banner).
class GraphicsTextItem : public QGraphicsItem {
public:
    GraphicsTextItem(QString text, QVector2D position, QGraphicsItem* parent = nullptr);
    ~GraphicsTextItem() override;

    void setFont(QFont font);
    void setColor(QColor colour);
    void setPosition(QVector2D position);
    void shouldDraw(bool draw);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    bool draws() const { return m_draw; }
    QString text() const { return m_text; }
    QFont font() const { return m_font; }
    QColor color() const { return m_colour; }
    QVector2D position() const { return m_position; }

private:
    bool m_draw = true;
    QVector2D m_position;
    QFont m_font;
    QColor m_colour;
    QString m_text;
    // The measured size of the text in the font (none until asked).
    mutable std::optional<QRectF> m_bounds;
};

} // namespace Ostrel::UI
