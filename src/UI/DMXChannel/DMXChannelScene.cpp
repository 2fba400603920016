#include "UI/DMXChannel/DMXChannelScene.h"

#include "UI/DMXChannel/DMXChannelLayer.h"

#include <QGraphicsView>

namespace Ostrel::UI {

void DMXChannelScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    // A cached background is painted once and copied under everything.
    bool cached = false;
    for (const QGraphicsView* view : views())
        cached = cached || (view->cacheMode() & QGraphicsView::CacheBackground);
    DMXChannelLayer* layer = DMXChannelLayer::of(this);
    if (cached || !layer || !layer->drawBackgroundAround(painter, rect, backgroundBrush()))
        QGraphicsScene::drawBackground(painter, rect);
}

} // namespace Ostrel::UI
