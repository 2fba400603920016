#pragma once

#include "UI/DMXChannel/CellFaces.h"

#include <QGraphicsItem>
#include <QRectF>
#include <QRegion>

#include <memory>
#include <vector>

class QGraphicsScene;

namespace Ostrel::UI {

class DMXChannel;

// Draws every channel cell of one scene in one pass. The cells stay items
// of their scene (the windows place, count and delete them) but paint
// nothing themselves: the layer, made with the scene's first cell, paints
// them all from pictures made once per scale (CellFaces), with each cell
// filled to whole device pixels.
//
// A changed cell repaints its own rectangle while a few change; past that,
// the layer repaints as a whole once, as a view does for many rectangles.
class DMXChannelLayer : public QGraphicsItem {
public:
    // The layer of the scene's cells; made and added to the scene when it
    // has none.
    static DMXChannelLayer* forScene(QGraphicsScene* scene);
    // The scene's layer, or none when it has no cells yet.
    static DMXChannelLayer* of(const QGraphicsScene* scene);
    ~DMXChannelLayer() override;

    // Paints `brush` over `exposed` (scene coordinates) except where the
    // cells will cover the device pixels in this paint. False when it
    // cannot tell (the painter is not one the cells are filled to device
    // pixels on): nothing is painted then.
    bool drawBackgroundAround(QPainter* painter, const QRectF& exposed, const QBrush& brush);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int cellCount() const { return int(m_slots.size()); }
    // Whether the last pass copied the texts as pictures.
    bool copiesTexts() const { return m_faces && m_faces->copiesTexts(); }

private:
    friend class DMXChannel;
    explicit DMXChannelLayer(QGraphicsScene* scene);

    void attach(DMXChannel* cell);
    void detach(DMXChannel* cell);
    void cellChanged(DMXChannel* cell, bool indexTextChanged);
    void cellMoved(DMXChannel* cell);
    void repaint(const QRectF& sceneRect);
    void updateBounds();
    CellFaces& facesFor(QPainter& painter);

    struct Slot {
        DMXChannel* cell;
        QRectF sceneRect; // where the cell is, kept as it moves
        bool visible;
        CellFaces::Placement placement;
    };
    void track(Slot& slot);
    QGraphicsScene* m_scene;
    std::vector<Slot> m_slots;
    QRectF m_bounds;
    int m_separateRepaints = 0;
    bool m_wholeRepaintPending = false;
    std::unique_ptr<CellFaces> m_faces;
    // The device pixels the cells cover, for the faces they were placed
    // by (0: to be found again), and the background around them last
    // painted for one exposed rectangle.
    quint64 m_coveredBy = 0;
    QRegion m_covered;
    QRect m_aroundExposed;
    QRegion m_around;
};

} // namespace Ostrel::UI
