#pragma once

#include <QGraphicsScene>

namespace Ostrel::UI {

// A scene of channel cells that paints its background only around them:
// its cells are filled to whole device pixels in the same paint, so the
// background under them would be painted for nothing at every repaint of a
// universe in motion. Anywhere the cells' layer cannot tell (no cells yet,
// a painter they are not filled to device pixels on, a view that caches
// the background), the whole background is painted as by QGraphicsScene.
class DMXChannelScene : public QGraphicsScene {
    Q_OBJECT
public:
    using QGraphicsScene::QGraphicsScene;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
};

} // namespace Ostrel::UI
