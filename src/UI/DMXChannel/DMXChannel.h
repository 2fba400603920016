#pragma once

#include "UI/DMXChannel/CellTextCache.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>
#include <QVector2D>

namespace Ostrel::UI {

class DMXChannelLayer;

// One DMX slot drawn as a cell: a background whose green follows the level,
// the channel number in the upper part and the level in the lower part.
// The DMX windows lay out 512 of them, 16 rows of 32.
//
// In a scene the cell paints nothing itself: the scene's DMXChannelLayer
// draws all its cells in one pass (a universe in motion changes all 512 at
// once, and 512 separate item repaints cost the scene's bookkeeping 512
// times). paint() draws the cell on its own, the way the layer does.
class DMXChannel : public QGraphicsItem {
public:
    enum class ValueDisplay { Decimal = 0, Hex = 1, Percent = 2, None = 3 };

    DMXChannel(QVector2D position, QVector2D size);
    ~DMXChannel() override;

    void setChannelIndex(int index);
    // Equal values are ignored, so an unchanged level costs no repaint.
    void setChannelValue(unsigned char value);
    void setDrawChannelIndex(bool draw);
    void setValueDisplay(ValueDisplay display);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // What the cell shows, as paint draws it.
    unsigned char value() const { return m_value; }
    QColor backgroundColour() const { return m_background; }
    QString indexText() const { return m_indexText; }
    bool drawsChannelIndex() const { return m_drawChannelIndex; }
    ValueDisplay valueDisplay() const { return m_valueDisplay; }
    // The level in the current display: "128", "80", "50" or nothing.
    QString valueLabel() const;
    QRectF indexRect() const { return m_indexRect; }
    QRectF valueRect() const { return m_valueRect; }
    QFont indexFont() const { return m_indexFont; }
    QFont valueFont() const { return m_valueFont; }

    // The background of a level: rgb(44, g, 44), g from 44 at 0 to 200 at 255.
    static QColor levelColour(unsigned char value);

    // Draws the cell under the painter's transform, clipped to `exposed`
    // (cell coordinates): the background filled to whole device pixels,
    // then the channel number and the level. Leaves the painter's render
    // hints as it found them.
    void drawCell(QPainter* painter, const QRectF& exposed);
    // The texts alone, on whatever the painter holds (the channel number
    // whatever the scale and the check box say). The level text says
    // whether it overflowed its rectangle and was cut at its edge.
    void drawIndexText(QPainter* painter, const QRectF& exposed);
    bool drawValueText(QPainter* painter, const QRectF& exposed);
    // Whether cells draw their channel numbers at this world transform.
    static bool showsChannelNumbers(const QTransform& world);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    friend class CellFaces;
    friend class DMXChannelLayer;
    // Tells the layer what to draw again (a new channel number also needs
    // its picture made again).
    void changed(bool indexTextChanged = false);

    ValueDisplay m_valueDisplay = ValueDisplay::Decimal;
    QVector2D m_position;
    QVector2D m_size;
    QColor m_background { 0, 255, 0 };
    bool m_drawChannelIndex = true;
    QFont m_indexFont;
    QColor m_indexColour { Qt::white };
    QRectF m_indexRect;
    QString m_indexText { QStringLiteral("512") };
    unsigned char m_value = 255;
    QFont m_valueFont;
    QColor m_valueColour { Qt::white };
    QRectF m_valueRect;
    // The background follows the level (a new cell's first colour does not).
    bool m_levelColoured = false;
    // The laid-out texts this cell drew last.
    CellTextCache::Memo m_indexMemo;
    CellTextCache::Memo m_valueMemo;
    // The layer of the cell's scene and the cell's place in it.
    DMXChannelLayer* m_layer = nullptr;
    int m_layerSlot = -1;
};

} // namespace Ostrel::UI
