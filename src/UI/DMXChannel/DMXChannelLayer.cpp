#include "UI/DMXChannel/DMXChannelLayer.h"

#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/RasterTarget.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <tuple>

namespace Ostrel::UI {

namespace {

// Changed cells not yet placed on their view repainted each by its own
// rectangle (which a view widens by a pixel all round) before the layer is
// repainted as a whole.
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
    repaint(m_slots.size() - 1);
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
    // Slots moved: the changed cells are asked for as a whole.
    if (!m_changed.empty())
        m_changedLost = true;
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
        repaint(std::size_t(cell->m_layerSlot));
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

void DMXChannelLayer::repaint(std::size_t index)
{
    const Slot& slot = m_slots[index];
    // A cell placed on the scene's one view repaints exactly its pixels
    // there: a universe in motion then repaints the cells and not the
    // background between them. Asked for once for all changed cells.
    if (m_viewport && slot.placement.faces == m_faces->id() && !slot.placement.fill.isEmpty()) {
        m_changed.push_back(index);
        if (!m_changedPosted) {
            m_changedPosted = true;
            QMetaObject::invokeMethod(&m_poster, [this] { repaintChanged(); }, Qt::QueuedConnection);
        }
        return;
    }
    repaint(slot.sceneRect);
}

void DMXChannelLayer::repaintChanged()
{
    m_changedPosted = false;
    if (m_changedLost || !m_viewport || !m_faces) {
        m_changed.clear();
        m_changedLost = false;
        update();
        return;
    }
    // In the order pixels lie, so that a region takes each rectangle at its
    // end and joins neighbours in a row into one.
    std::sort(m_changed.begin(), m_changed.end(), [this](std::size_t a, std::size_t b) {
        const QRect& x = m_slots[a].placement.fill;
        const QRect& y = m_slots[b].placement.fill;
        return std::make_pair(x.top(), x.left()) < std::make_pair(y.top(), y.left());
    });
    const bool gaps = m_gapsLeftBy == m_faces->id() && m_arrangedBy == m_faces->id();
    QRegion pixels;
    for (const std::size_t index : m_changed) {
        const CellFaces::Placement& placement = m_slots[index].placement;
        if (placement.faces == m_faces->id() && !placement.fill.isEmpty())
            pixels += m_faces->widgetPixels(gaps ? placement.fill | placement.gap : placement.fill);
        else // placed anew since: its rectangle on every view
            repaint(m_slots[index].sceneRect);
    }
    m_changed.clear();
    m_viewport->update(pixels);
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
    // A cell came, went, moved or was hidden: the bands are formed anew.
    m_arrangedBy = 0;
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
    CellFaces& faces = facesFor(*painter);
    painter->save();
    faces.begin(*painter);
    if (!faces.fillsDevicePixels()) {
        for (Slot& slot : m_slots) {
            if (slot.visible && option->exposedRect.intersects(slot.sceneRect))
                faces.drawWhole(*painter, *slot.cell, slot.placement);
        }
        painter->restore();
        return;
    }
    if (m_arrangedBy != faces.id())
        arrange(*painter, faces);
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    m_viewport = views.size() == 1 && views.front()->viewport() == faces.widget() ? faces.widget() : nullptr;
    std::optional<RasterTarget> target = RasterTarget::of(*painter);
    RasterTarget* pixels = target ? &*target : nullptr;
    const QRect exposed = faces.devicePixels(option->exposedRect);
    // Cells of another size than the first, drawn each by itself.
    for (Slot& slot : m_slots) {
        if (slot.visible && slot.placement.fill.isEmpty() && option->exposedRect.intersects(slot.sceneRect))
            faces.drawWhole(*painter, *slot.cell, slot.placement);
    }
    const bool gaps = m_gapsLeftBy == faces.id();
    const QRgb background = gaps && scene() ? scene()->backgroundBrush().color().rgb() : 0;
    for (const Band& band : m_bands) {
        if (band.bottom <= exposed.top() || band.top > exposed.bottom())
            continue;
        fillBand(*painter, pixels, band, gaps, background);
        for (const std::size_t index : band.cells) {
            Slot& slot = m_slots[index];
            const QRect& fill = slot.placement.fill;
            if (fill.intersects(exposed) && (!pixels || pixels->touches(fill)))
                faces.drawTexts(*painter, pixels, *slot.cell, slot.placement);
        }
    }
    painter->restore();
}

void DMXChannelLayer::fillBand(QPainter& painter, RasterTarget* target, const Band& band, bool gaps, QRgb background)
{
    m_spans.clear();
    for (const std::size_t index : band.cells) {
        const CellFaces::Placement& placement = m_slots[index].placement;
        if (gaps && !placement.gap.isEmpty())
            m_spans.push_back({ placement.gap.left(), placement.gap.right() + 1, background });
        m_spans.push_back({ placement.fill.left(), placement.fill.right() + 1, m_slots[index].cell->m_background.rgb() });
    }
    if (target) {
        target->fillRows(band.top, band.bottom, m_spans);
        return;
    }
    for (const RasterTarget::Span& span : m_spans)
        painter.fillRect(QRect(span.left, band.top, span.right - span.left, band.bottom - band.top), QColor::fromRgb(span.colour));
}

void DMXChannelLayer::arrange(QPainter& painter, CellFaces& faces)
{
    m_bands.clear();
    m_owned = QRegion();
    std::vector<std::size_t> placed;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        const bool onPixels = faces.place(painter, *slot.cell, slot.placement);
        slot.placement.gap = QRect();
        if (!onPixels)
            slot.placement.fill = QRect();
        else if (slot.visible)
            placed.push_back(i);
    }
    std::sort(placed.begin(), placed.end(), [this](std::size_t a, std::size_t b) {
        const QRect& x = m_slots[a].placement.fill;
        const QRect& y = m_slots[b].placement.fill;
        return std::make_tuple(x.top(), x.bottom(), x.left()) < std::make_tuple(y.top(), y.bottom(), y.left());
    });
    for (const std::size_t index : placed) {
        CellFaces::Placement& placement = m_slots[index].placement;
        const QRect& fill = placement.fill;
        if (m_bands.empty() || m_bands.back().top != fill.top() || m_bands.back().bottom != fill.bottom() + 1) {
            m_bands.push_back(Band { fill.top(), fill.bottom() + 1, {} });
        } else {
            // The narrow gap from the cell on its left, painted with it.
            const int from = m_slots[m_bands.back().cells.back()].placement.fill.right() + 1;
            if (fill.left() > from && fill.left() - from <= fill.width() / 4)
                placement.gap = QRect(from, fill.top(), fill.left() - from, fill.height());
        }
        m_bands.back().cells.push_back(index);
        m_owned += placement.gap;
        m_owned += fill;
    }
    m_arrangedBy = faces.id();
    m_aroundPainted = QRegion();
}

CellFaces& DMXChannelLayer::facesFor(QPainter& painter)
{
    const QSizeF cellSize = m_slots.front().cell->boundingRect().size();
    if (!m_faces || !m_faces->serves(painter, cellSize)) {
        m_faces = std::make_unique<CellFaces>(painter, cellSize);
        m_viewport = nullptr;
    }
    return *m_faces;
}

bool DMXChannelLayer::drawBackgroundAround(QPainter* painter, const QRectF& exposed, const QBrush& brush)
{
    if (m_slots.empty() || brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return false;
    CellFaces& faces = facesFor(*painter);
    if (!faces.fillsDevicePixels())
        return false;
    if (m_arrangedBy != faces.id())
        arrange(*painter, faces);
    m_gapsLeftBy = faces.id();
    // Only what is painted: the cells that changed, not the background
    // around them.
    QRegion painted(faces.devicePixels(exposed));
    if (const QPaintEngine* engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty())
        painted &= engine->systemClip();
    if (painted != m_aroundPainted) {
        m_around = painted.subtracted(m_owned);
        m_aroundPainted = painted;
    }
    painter->save();
    faces.begin(*painter);
    std::optional<RasterTarget> target = RasterTarget::of(*painter);
    for (const QRect& rect : m_around) {
        if (target)
            target->fill(rect, brush.color().rgb());
        else
            painter->fillRect(rect, brush.color());
    }
    painter->restore();
    return true;
}

} // namespace Ostrel::UI
