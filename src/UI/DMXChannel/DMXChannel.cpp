#include "UI/DMXChannel/DMXChannel.h"

#include "UI/DMXChannel/CellTextCache.h"
#include "UI/DMXChannel/DMXChannelLayer.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <array>
#include <utility>

namespace Ostrel::UI {

namespace {

const QString kFontFamily = QStringLiteral("Source Code Pro");

// Every text a cell writes for a level, made once: 0-255 the decimal
// numbers (which the percent display shares), 256 + v the hexadecimal
// text of v.
constexpr int kLabelCount = 512;

const std::array<QString, kLabelCount>& labelTexts()
{
    static const std::array<QString, kLabelCount> texts = [] {
        std::array<QString, kLabelCount> made;
        for (int v = 0; v < 256; ++v) {
            made[std::size_t(v)] = QString::number(v);
            made[std::size_t(256 + v)] = QString::number(v, 16).toUpper();
        }
        return made;
    }();
    return texts;
}

// Which of those texts a level shows in a display; -1 for none.
int labelId(DMXChannel::ValueDisplay display, unsigned char value)
{
    switch (display) {
    case DMXChannel::ValueDisplay::Hex:
        return 256 + value;
    case DMXChannel::ValueDisplay::Percent:
        return int(value) * 100 / 255;
    case DMXChannel::ValueDisplay::None:
        return -1;
    case DMXChannel::ValueDisplay::Decimal:
        break;
    }
    return value; // decimal, and any other display
}

} // namespace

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
    // The layer is told when a cell moves or is hidden.
    setFlag(ItemSendsGeometryChanges);
}

DMXChannel::~DMXChannel()
{
    // QGraphicsItem's own destructor takes the cell out of its scene, but no
    // longer reaches this class: leave the layer now.
    if (m_layer)
        m_layer->detach(this);
}

QColor DMXChannel::levelColour(unsigned char value)
{
    const int green = int(float(value) / 255.0f * 156.0f + 44.0f);
    return QColor(44, green, 44);
}

void DMXChannel::changed(bool indexTextChanged)
{
    if (m_layer)
        m_layer->cellChanged(this, indexTextChanged);
}

void DMXChannel::setChannelIndex(int index)
{
    QString text = QString::number(index);
    if (text == m_indexText)
        return;
    m_indexText = std::move(text);
    changed(true);
}

void DMXChannel::setChannelValue(unsigned char value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_background = levelColour(value);
    m_levelColoured = true;
    changed();
}

// A window sets these on all 512 cells at once; a cell that already shows
// what is asked costs no repaint.
void DMXChannel::setDrawChannelIndex(bool draw)
{
    if (draw == m_drawChannelIndex)
        return;
    m_drawChannelIndex = draw;
    changed();
}

void DMXChannel::setValueDisplay(ValueDisplay display)
{
    if (display == m_valueDisplay)
        return;
    m_valueDisplay = display;
    changed();
}

QString DMXChannel::valueLabel() const
{
    const int id = labelId(m_valueDisplay, m_value);
    return id < 0 ? QString() : labelTexts()[std::size_t(id)];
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

QVariant DMXChannel::itemChange(GraphicsItemChange change, const QVariant& value)
{
    switch (change) {
    case ItemSceneChange:
        if (m_layer)
            m_layer->detach(this);
        break;
    case ItemSceneHasChanged:
        if (QGraphicsScene* now = value.value<QGraphicsScene*>())
            DMXChannelLayer::forScene(now)->attach(this);
        break;
    case ItemPositionHasChanged:
    case ItemVisibleHasChanged:
        if (m_layer)
            m_layer->cellMoved(this);
        break;
    default:
        break;
    }
    return QGraphicsItem::itemChange(change, value);
}

void DMXChannel::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    drawCell(painter, option->exposedRect);
}

void DMXChannel::drawCell(QPainter* painter, const QRectF& exposed)
{
    painter->setClipRect(exposed);
    // Filled to whole device pixels: an antialiased edge at a fractional
    // position costs a rasterised fill for nothing a technician can see.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(boundingRect(), m_background);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    if (m_drawChannelIndex && showsChannelNumbers(painter->worldTransform()))
        drawIndexText(painter, exposed);
    drawValueText(painter, exposed);
}

bool DMXChannel::showsChannelNumbers(const QTransform& world)
{
    // Zoomed out so far that a scene unit covers at most 0.85 pixels, the
    // channel numbers would be unreadable; the level is always drawn.
    return QStyleOptionGraphicsItem::levelOfDetailFromTransform(world) > 0.85;
}

void DMXChannel::drawIndexText(QPainter* painter, const QRectF& exposed)
{
    painter->setClipRect(exposed);
    painter->setFont(m_indexFont);
    painter->setPen(m_indexColour);
    CellTextCache::shared().drawText(painter, m_indexRect, Qt::AlignLeft | Qt::AlignVCenter, m_indexText, m_indexMemo);
}

bool DMXChannel::drawValueText(QPainter* painter, const QRectF& exposed)
{
    const int id = labelId(m_valueDisplay, m_value);
    if (id < 0)
        return false;
    painter->setClipRect(exposed);
    painter->setFont(m_valueFont);
    painter->setPen(m_valueColour);
    return CellTextCache::shared().drawText(painter, m_valueRect, Qt::AlignCenter, labelTexts()[std::size_t(id)],
        m_valueMemo);
}

} // namespace Ostrel::UI
