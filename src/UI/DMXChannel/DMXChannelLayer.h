#pragma once

#include "UI/DMXChannel/CellFaces.h"
#include "UI/DMXChannel/RasterTarget.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPointer>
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
// them all, each filled to whole device pixels, its texts copied from
// pictures made once per scale (CellFaces).
//
// Cells that share their rows of pixels form a band, filled scanline by
// scanline (the order the pixels lie in memory), together with the narrow
// gaps between them when the scene leaves its background there to the
// layer (DMXChannelScene). On the scene's one view the cells changed since
// the last pass repaint exactly their pixels (and the gaps left of them),
// asked for once, so a changed row of cells is one rectangle; elsewhere a
// changed cell repaints its rectangle while a few change, and past that the
// layer repaints as a whole once.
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

    struct Slot {
        DMXChannel* cell;
        QRectF sceneRect; // where the cell is, kept as it moves
        bool visible;
        CellFaces::Placement placement;
    };
    // Cells filled on the same rows of device pixels, left to right.
    struct Band {
        int top;
        int bottom; // exclusive
        std::vector<std::size_t> cells; // indexes of m_slots
    };

    void attach(DMXChannel* cell);
    void detach(DMXChannel* cell);
    void cellChanged(DMXChannel* cell, bool indexTextChanged);
    void cellMoved(DMXChannel* cell);
    void repaint(std::size_t slot);
    void repaint(const QRectF& sceneRect);
    // Asks the view for the pixels of the cells that changed.
    void repaintChanged();
    void updateBounds();
    CellFaces& facesFor(QPainter& painter);
    void track(Slot& slot);
    // Places the visible cells for the faces and forms the bands.
    void arrange(QPainter& painter, CellFaces& faces);
    void fillBand(QPainter& painter, RasterTarget* target, const Band& band, bool gaps, QRgb background);

    QGraphicsScene* m_scene;
    std::vector<Slot> m_slots;
    QRectF m_bounds;
    int m_separateRepaints = 0;
    bool m_wholeRepaintPending = false;
    std::unique_ptr<CellFaces> m_faces;
    // The bands and the device pixels the layer paints (cells and the gaps
    // between them), for the faces the cells were placed by (0: to be
    // found again); whether the scene leaves those gaps to the layer; the
    // background around them last painted for one painted region.
    quint64 m_arrangedBy = 0;
    std::vector<Band> m_bands;
    QRegion m_owned;
    quint64 m_gapsLeftBy = 0;
    QRegion m_aroundPainted;
    QRegion m_around;
    std::vector<RasterTarget::Span> m_spans;
    // The viewport of the scene's one view when the faces drew on it:
    // where a changed cell repaints exactly its pixels; the cells changed
    // since the last request, and what asks for them from the event loop.
    QPointer<QWidget> m_viewport;
    std::vector<std::size_t> m_changed;
    bool m_changedLost = false; // a cell left: its place is not known
    bool m_changedPosted = false;
    QObject m_poster;
};

} // namespace Ostrel::UI
