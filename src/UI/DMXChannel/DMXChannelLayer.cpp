#include "UI/DMXChannel/DMXChannelLayer.h"

#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/RasterTarget.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace Ostrel::UI {

namespace {

// Changed cells repainted each by its own rectangle before the layer is
// repainted as a whole: a view turns many rectangles into one anyway, and
// looks for the items under a region of many rectangles one by one.
constexpr int kSeparateRepaints = 16;

QHash<const QGraphicsScene*, DMXChannelLayer*>& layers()
{
    static QHash<const QGraphicsScene*, DMXChannelLayer*> all;
    return all;
}

QRectF sceneRectOf(const DMXChannel& cell)
{
    return QRectF(cell.pos(), cell.boundingRect().size());
}

} // namespace

DMXChannelLayer* DMXChannelLayer::of(const QGraphicsScene* scene)
{
    return layers().value(scene);
}

DMXChannelLayer* DMXChannelLayer::forScene(QGraphicsScene* scene)
{
    if (DMXChannelLayer* layer = layers().value(scene))
        return layer;
    auto* layer = new DMXChannelLayer(scene);
    layers().insert(scene, layer);
    scene->addItem(layer);
    return layer;
}

DMXChannelLayer::DMXChannelLayer(QGraphicsScene* scene)
    : m_scene(scene)
{
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
}

DMXChannelLayer::~DMXChannelLayer()
{
    // The scene deletes its items in its own order: cells deleted after
    // the layer find no layer to leave.
    for (const Slot& slot : m_slots) {
        slot.cell->m_layer = nullptr;
        slot.cell->m_layerSlot = -1;
    }
    if (layers().value(m_scene) == this)
        layers().remove(m_scene);
}

void DMXChannelLayer::attach(DMXChannel* cell)
{
    cell->m_layer = this;
    cell->m_layerSlot = int(m_slots.size());
    m_slots.push_back(Slot { cell, {}, false, {} });
    track(m_slots.back());
    cell->setFlag(ItemHasNoContents);
    updateBounds();
    repaint(m_slots.back().sceneRect);
}

void DMXChannelLayer::detach(DMXChannel* cell)
{
    const auto slot = std::size_t(cell->m_layerSlot);
    if (slot >= m_slots.size() || m_slots[slot].cell != cell)
        return;
    // The last slot takes the freed one: order means nothing to cells that
    // never overlap.
    m_slots[slot] = std::move(m_slots.back());
    m_slots[slot].cell->m_layerSlot = int(slot);
    m_slots.pop_back();
    cell->m_layer = nullptr;
    cell->m_layerSlot = -1;
    // What the layer drew of the cell goes with it.
    if (scene())
        scene()->update(sceneRectOf(*cell));
    updateBounds();
}

void DMXChannelLayer::track(Slot& slot)
{
    slot.sceneRect = sceneRectOf(*slot.cell);
    slot.visible = slot.cell->isVisible();
}

void DMXChannelLayer::cellChanged(DMXChannel* cell, bool indexTextChanged)
{
    Slot& slot = m_slots[std::size_t(cell->m_layerSlot)];
    if (indexTextChanged)
        slot.placement.indexMade = false;
    if (slot.visible)
        repaint(slot.sceneRect);
}

void DMXChannelLayer::cellMoved(DMXChannel* cell)
{
    Slot& slot = m_slots[std::size_t(cell->m_layerSlot)];
    slot.placement.faces = 0;
    track(slot);
    updateBounds();
    // Where it was and where it is now.
    update();
}

void DMXChannelLayer::repaint(const QRectF& sceneRect)
{
    if (m_wholeRepaintPending || !scene())
        return;
    if (++m_separateRepaints <= kSeparateRepaints) {
        scene()->update(sceneRect);
        return;
    }
    m_wholeRepaintPending = true;
    update();
}

void DMXChannelLayer::updateBounds()
{
    // A cell came, went, moved or was hidden: what the cells cover changed.
    m_coveredBy = 0;
    QRectF bounds;
    for (const Slot& slot : m_slots)
        bounds |= slot.sceneRect;
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

QRectF DMXChannelLayer::boundingRect() const
{
    return m_bounds;
}

void DMXChannelLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    m_separateRepaints = 0;
    m_wholeRepaintPending = false;
    if (m_slots.empty())
        return;
    facesFor(*painter);
    painter->save();
    m_faces->begin(*painter);
    std::optional<RasterTarget> target;
    if (m_faces->fillsDevicePixels())
        target = RasterTarget::of(*painter);
    for (Slot& slot : m_slots) {
        if (slot.visible && option->exposedRect.intersects(slot.sceneRect))
            m_faces->draw(*painter, target ? &*target : nullptr, *slot.cell, slot.placement);
    }
    painter->restore();
}

CellFaces& DMXChannelLayer::facesFor(QPainter& painter)
{
    const QSizeF cellSize = m_slots.front().cell->boundingRect().size();
    if (!m_faces || !m_faces->serves(painter, cellSize))
        m_faces = std::make_unique<CellFaces>(painter, cellSize);
    return *m_faces;
}

bool DMXChannelLayer::drawBackgroundAround(QPainter* painter, const QRectF& exposed, const QBrush& brush)
{
    if (m_slots.empty() || brush.style() != Qt::SolidPattern)
        return false;
    CellFaces& faces = facesFor(*painter);
    if (!faces.fillsDevicePixels())
        return false;
    if (m_coveredBy != faces.id()) {
        m_covered = QRegion();
        for (Slot& slot : m_slots) {
            if (slot.visible && faces.place(*painter, *slot.cell, slot.placement))
                m_covered += slot.placement.fill;
        }
        m_coveredBy = faces.id();
        m_aroundExposed = QRect();
    }
    const QRect pixels = faces.devicePixels(exposed);
    if (pixels != m_aroundExposed) {
        m_around = QRegion(pixels).subtracted(m_covered);
        m_aroundExposed = pixels;
    }
    painter->save();
    faces.begin(*painter);
    std::optional<RasterTarget> target = RasterTarget::of(*painter);
    const QRgb colour = brush.color().rgb();
    for (const QRect& rect : m_around) {
        if (target && brush.isOpaque())
            target->fill(rect, colour);
        else
            painter->fillRect(rect, brush.color());
    }
    painter->restore();
    return true;
}

} // namespace Ostrel::UI
