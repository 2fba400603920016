#include "UI/DMXChannel/CellFaces.h"

#include "UI/DMXChannel/CellTextCache.h"
#include "UI/DMXChannel/DMXChannel.h"
#include "UI/DMXChannel/RasterTarget.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

#include <cmath>

namespace Ostrel::UI {

namespace {

// Moves on when an application font is added or removed: a cell's font
// may then find another face, and every picture is made again.
quint64 fontGeneration = 1;

void watchFonts()
{
    static bool watching = false;
    if (watching || !qGuiApp)
        return;
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { ++fontGeneration; });
}

quint64 nextFacesId = 1;

// Exactly a scale (not a mirror) and a move, what whole-pixel placing
// assumes. QTransform::type() allows for rounding; this does not.
bool scalesOnly(const QTransform& t)
{
    return t.m12() == 0.0 && t.m21() == 0.0 && t.m13() == 0.0 && t.m23() == 0.0 && t.m33() == 1.0 && t.m11() > 0.0
        && t.m22() > 0.0;
}

bool isIdentity(const QTransform& t)
{
    return scalesOnly(t) && t.m11() == 1.0 && t.m22() == 1.0 && t.dx() == 0.0 && t.dy() == 0.0;
}

// Where something was drawn on a picture of one colour (0: transparent).
QRect inkBounds(const QImage& image, QRgb background = 0)
{
    int left = image.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == background)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Every glyph of a level text or a channel number, on the line of the
// level texts, apart so that no two blend into one pixel.
const QString kProbeText = QStringLiteral("0 1 2 3 4 5 6 7 8 9 A B C D E F");

QRectF probeLine(const DMXChannel& cell)
{
    const QRectF value = cell.valueRect();
    return QRectF(0.0, value.y(), 48.0 * cell.boundingRect().width(), value.height());
}

void drawProbe(QPainter& painter, const DMXChannel& cell)
{
    painter.setFont(cell.valueFont());
    painter.setPen(Qt::white);
    CellTextCache::Memo memo;
    CellTextCache::shared().drawText(&painter, probeLine(cell), Qt::AlignLeft | Qt::AlignVCenter, kProbeText, memo);
}

void setHints(QPainter& painter, QPainter::RenderHints hints)
{
    painter.setRenderHints(QPainter::RenderHints(~0), false);
    painter.setRenderHints(hints, true);
}

// Draws the probe text the way a cell's text reaches a window: a painter
// on a widget, where Qt may choose glyphs for a subpixel screen and blend
// them otherwise than on a picture.
class GlyphProbe : public QWidget {
public:
    GlyphProbe(const DMXChannel& cell, const QTransform& world, QPainter::RenderHints hints,
        Qt::LayoutDirection direction, QColor background)
        : m_cell(cell)
        , m_world(world)
        , m_hints(hints)
        , m_direction(direction)
        , m_background(background)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        setHints(painter, m_hints);
        painter.setLayoutDirection(m_direction);
        painter.setWorldTransform(m_world);
        drawProbe(painter, m_cell);
    }

private:
    const DMXChannel& m_cell;
    QTransform m_world;
    QPainter::RenderHints m_hints;
    Qt::LayoutDirection m_direction;
    QColor m_background;
};

} // namespace

bool CellFaces::Key::operator==(const Key& other) const
{
    return world == other.world && device == other.device && devicePixelRatio == other.devicePixelRatio
        && dpiX == other.dpiX && dpiY == other.dpiY && hints == other.hints && direction == other.direction
        && opacity == other.opacity && cellSize == other.cellSize && fonts == other.fonts && raster == other.raster;
}

CellFaces::Key CellFaces::keyOf(const QPainter& painter, QSizeF cellSize)
{
    Key key;
    key.world = painter.worldTransform();
    key.device = painter.deviceTransform();
    if (const QPaintDevice* device = painter.device()) {
        key.devicePixelRatio = device->devicePixelRatioF();
        key.dpiX = device->logicalDpiX();
        key.dpiY = device->logicalDpiY();
    }
    key.hints = painter.renderHints();
    key.direction = painter.layoutDirection();
    key.opacity = painter.opacity();
    key.cellSize = cellSize;
    key.fonts = fontGeneration;
    key.raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    return key;
}

CellFaces::CellFaces(QPainter& painter, QSizeF cellSize)
{
    watchFonts();
    m_key = keyOf(painter, cellSize);
    m_id = nextFacesId++;
    m_numbersShown = DMXChannel::showsChannelNumbers(m_key.world);
    m_scaleX = m_key.device.m11();
    m_scaleY = m_key.device.m22();
    if (QPaintDevice* device = painter.device(); device && device->devType() == QInternal::Widget)
        m_widget = static_cast<QWidget*>(device);
    if (!m_key.raster || m_key.opacity != 1.0 || !scalesOnly(m_key.world) || !scalesOnly(m_key.device)
        || m_key.dpiX <= 0 || m_key.dpiY <= 0)
        return;
    // The world transform under which the painter draws in device pixels:
    // the inverse of what the device adds (the window's offset, its pixel
    // ratio), when that is exact.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    bool invertible = false;
    const QTransform toDevice = painter.deviceTransform().inverted(&invertible);
    if (invertible) {
        painter.setWorldTransform(toDevice);
        m_fast = isIdentity(painter.deviceTransform());
        m_toDevice = toDevice;
    }
    painter.setWorldTransform(world);
}

bool CellFaces::serves(const QPainter& painter, QSizeF cellSize) const
{
    return keyOf(painter, cellSize) == m_key;
}

void CellFaces::begin(QPainter& painter)
{
    if (!m_fast)
        return;
    painter.setWorldTransform(m_toDevice);
    // Whole pixels need no antialiasing, and filling without it is a plain
    // fill instead of a rasterised shape.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void CellFaces::drawWhole(QPainter& painter, DMXChannel& cell, Placement& placement)
{
    if (placement.faces != m_id)
        placeAnew(painter, cell, placement);
    drawDirect(painter, placement.world, nullptr, cell);
}

void CellFaces::drawTexts(QPainter& painter, RasterTarget* target, DMXChannel& cell, Placement& placement)
{
    const bool numbers = m_numbersShown && cell.drawsChannelIndex();
    if (placement.column < 0) {
        if (numbers)
            drawDirect(painter, placement.world, [](DMXChannel& c, QPainter& p) { c.drawIndexText(&p, c.boundingRect()); }, cell);
        drawDirect(painter, placement.world, [](DMXChannel& c, QPainter& p) { c.drawValueText(&p, c.boundingRect()); }, cell);
        return;
    }
    if (numbers) {
        if (!placement.indexMade)
            makeIndex(cell, placement);
        if (placement.indexDirect)
            drawDirect(painter, placement.world, [](DMXChannel& c, QPainter& p) { c.drawIndexText(&p, c.boundingRect()); }, cell);
        else if (placement.indexCoverage >= 0) {
            const QRect box = placement.indexBox.translated(placement.origin);
            const quint8* coverage = m_coverage.data() + placement.indexCoverage;
            if (!(target && target->blendWhite(coverage, box, cell.m_background.rgb())))
                painter.drawImage(box.topLeft(), placement.index);
        }
    }
    if (cell.valueDisplay() == DMXChannel::ValueDisplay::None)
        return;
    const Row& row = m_rows[std::size_t(placement.row)];
    // A new cell shows its first level on a colour of its own until its
    // owner sets one: not the colour the pictures are made on.
    const ValueFace* face = cell.m_levelColoured ? &valueFace(cell, placement) : nullptr;
    if (!face || !face->shared || !row.known) {
        drawDirect(painter, placement.world, [](DMXChannel& c, QPainter& p) { c.drawValueText(&p, c.boundingRect()); }, cell);
        return;
    }
    if (face->pixels < 0)
        return;
    const quint32* pixels = m_columns[std::size_t(placement.column)].pixels.data() + face->pixels;
    const QRect box = face->box.translated(placement.origin + QPoint(0, row.shift));
    if (target)
        target->copy(pixels, box);
    else
        painter.drawImage(box.topLeft(),
            QImage(reinterpret_cast<const uchar*>(pixels), box.width(), box.height(), box.width() * 4, QImage::Format_RGB32));
}

void CellFaces::drawDirect(QPainter& painter, const QTransform& world, void (*text)(DMXChannel&, QPainter&),
    DMXChannel& cell)
{
    painter.save();
    setHints(painter, m_key.hints);
    painter.setWorldTransform(world);
    if (text)
        text(cell, painter);
    else
        cell.drawCell(&painter, cell.boundingRect());
    painter.restore();
}

bool CellFaces::place(QPainter& painter, DMXChannel& cell, Placement& placement)
{
    if (placement.faces != m_id)
        placeAnew(painter, cell, placement);
    return m_fast && cell.boundingRect().size() == m_key.cellSize;
}

QRect CellFaces::devicePixels(const QRectF& sceneRect) const
{
    return m_key.device.mapRect(sceneRect).toAlignedRect();
}

QRect CellFaces::widgetPixels(const QRect& devicePixels) const
{
    // The device adds the widget's offset in its window (and its pixel
    // ratio): what drawing in device pixels takes away.
    return m_toDevice.mapRect(QRectF(devicePixels)).toAlignedRect();
}

void CellFaces::placeAnew(QPainter& painter, DMXChannel& cell, Placement& placement)
{
    placement = Placement();
    placement.faces = m_id;
    // The transform the scene gives an item at the cell's place.
    placement.world = QTransform::fromTranslate(cell.pos().x(), cell.pos().y());
    placement.world *= m_key.world;
    if (!m_fast || cell.boundingRect().size() != m_key.cellSize)
        return;
    const QTransform was = painter.worldTransform();
    painter.setWorldTransform(placement.world);
    const QTransform device = painter.deviceTransform();
    painter.setWorldTransform(was);

    const double left = std::floor(device.dx());
    const double top = std::floor(device.dy());
    placement.origin = QPoint(int(left), int(top));
    // Rounded as the painter rounds a fill without antialiasing.
    const QRectF mapped = device.mapRect(cell.boundingRect());
    const int x1 = qRound(mapped.left());
    const int y1 = qRound(mapped.top());
    placement.fill = QRect(x1, y1, qRound(mapped.right()) - x1, qRound(mapped.bottom()) - y1);

    if (m_copy == Copy::Unknown)
        decideCopy(cell);
    if (m_copy != Copy::Yes)
        return;
    placement.column = columnFor(device.dx() - left);
    placement.row = rowFor(device.dy() - top, cell);
}

QTransform CellFaces::atPhase(double phaseX, double phaseY) const
{
    return QTransform(m_scaleX, 0.0, 0.0, m_scaleY, phaseX, phaseY);
}

QSize CellFaces::canvasSize(double phaseX, double phaseY) const
{
    return QSize(int(std::ceil(phaseX + m_key.cellSize.width() * m_scaleX)) + 2,
        int(std::ceil(phaseY + m_key.cellSize.height() * m_scaleY)) + 2);
}

template <class Draw>
QImage CellFaces::render(const QTransform& device, QSize size, Draw&& draw, const QColor& background) const
{
    QImage canvas(size, background.isValid() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // The fonts take their size from the resolution, as on the window.
    canvas.setDotsPerMeterX(qRound(m_key.dpiX / 0.0254));
    canvas.setDotsPerMeterY(qRound(m_key.dpiY / 0.0254));
    if (background.isValid())
        canvas.fill(background);
    else
        canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    setHints(painter, m_key.hints);
    painter.setLayoutDirection(m_key.direction);
    painter.setWorldTransform(device);
    draw(painter);
    painter.end();
    return canvas;
}

void CellFaces::decideCopy(const DMXChannel& cell)
{
    m_copy = Copy::No;
    const QTransform at = atPhase(0.0, 0.0);
    const QRectF line = at.mapRect(probeLine(cell));
    const QSize size(int(std::ceil(line.right())) + 2, int(std::ceil(line.bottom())) + 2);
    const auto probe = [&](QPainter& painter) { drawProbe(painter, cell); };
    const QImage laid = render(at, size, probe);
    if (laid.logicalDpiX() != m_key.dpiX || laid.logicalDpiY() != m_key.dpiY || inkBounds(laid).isNull())
        return;
    // On a few levels' colours: the probe drawn on a window as the cells
    // are, against the probe drawn on a picture and laid over the colour.
    const qreal ratio = m_key.devicePixelRatio;
    for (const int level : { 0, 85, 170, 255 }) {
        const QColor background = DMXChannel::levelColour(uchar(level));
        QImage direct(size, QImage::Format_RGB32);
        direct.setDevicePixelRatio(ratio);
        direct.fill(background);
        GlyphProbe window(cell, at * QTransform::fromScale(1.0 / ratio, 1.0 / ratio), m_key.hints, m_key.direction,
            background);
        window.resize(QSizeF(size.width() / ratio, size.height() / ratio).toSize());
        window.render(&direct, QPoint(), QRegion(), QWidget::RenderFlags());
        direct.setDevicePixelRatio(1.0);

        QImage laidOver(size, QImage::Format_RGB32);
        laidOver.fill(background);
        QPainter(&laidOver).drawImage(0, 0, laid);
        if (direct != laidOver || direct != render(at, size, probe, background))
            return;
    }
    m_copy = Copy::Yes;
}

int CellFaces::columnFor(double phase)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].phase == phase)
            return int(i);
    }
    Column column;
    column.phase = phase;
    column.faces.resize(std::size_t(3 * 256));
    m_columns.push_back(std::move(column));
    return int(m_columns.size()) - 1;
}

int CellFaces::rowFor(double phase, const DMXChannel& cell)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].phase == phase)
            return int(i);
    }
    Row row;
    row.phase = phase;
    if (m_rows.empty()) {
        row.known = true; // the row the others are measured against
    } else {
        // The same text drawn at this row's phase and at the first row's:
        // glyphs snap to pixel rows, so the two differ by a whole row or
        // two; anything else and this row's texts are drawn directly.
        const QSize size = canvasSize(0.0, 0.0) + QSize(int(std::ceil(probeLine(cell).width() * m_scaleX)), 2);
        const auto probe = [&](double phaseY) {
            return render(atPhase(0.0, phaseY), size, [&](QPainter& painter) { drawProbe(painter, cell); });
        };
        const QImage first = probe(m_rows.front().phase);
        const QImage here = probe(phase);
        for (const int shift : { 0, 1, -1, 2, -2 }) {
            if (here == first.copy(0, -shift, first.width(), first.height())) {
                row.known = true;
                row.shift = shift;
                break;
            }
        }
    }
    m_rows.push_back(row);
    return int(m_rows.size()) - 1;
}

void CellFaces::makeIndex(DMXChannel& cell, Placement& placement)
{
    placement.indexMade = true;
    placement.indexCoverage = -1;
    const double phaseX = m_columns[std::size_t(placement.column)].phase;
    const double phaseY = m_rows[std::size_t(placement.row)].phase;
    const QTransform at = atPhase(phaseX, phaseY);
    const QSize size = canvasSize(phaseX, phaseY);
    const QImage drawn = render(at, size, [&](QPainter& painter) { cell.drawIndexText(&painter, cell.boundingRect()); });
    const QRect ink = inkBounds(drawn);
    // Laid over the cell's own colour alone: the picture must lie within
    // the cell's filled pixels.
    const bool onFill = placement.fill.contains(ink.translated(placement.origin));
    placement.indexDirect = !ink.isNull() && (!onFill || !indexLaysOverExactly(cell, at, size, drawn));
    placement.index = ink.isNull() || placement.indexDirect ? QImage() : drawn.copy(ink);
    placement.indexBox = ink;
    if (placement.index.isNull())
        return;
    // White on transparent, premultiplied: every channel is the coverage.
    placement.indexCoverage = int(m_coverage.size());
    for (int y = 0; y < placement.index.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(placement.index.constScanLine(y));
        for (int x = 0; x < placement.index.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (line[x] != qRgba(a, a, a, a)) {
                placement.indexDirect = true;
                placement.index = QImage();
                m_coverage.resize(std::size_t(placement.indexCoverage));
                placement.indexCoverage = -1;
                return;
            }
            m_coverage.push_back(quint8(a));
        }
    }
}

bool CellFaces::indexLaysOverExactly(DMXChannel& cell, const QTransform& at, QSize size, const QImage& index) const
{
    // Glyphs that reach into one pixel blend there twice; laid over a
    // colour as one picture they would round otherwise. Added instead of
    // blended, such pixels come out brighter.
    const QImage added = render(at, size, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        cell.drawIndexText(&painter, cell.boundingRect());
    });
    if (added != index)
        return false;
    for (const int level : { 0, 255 }) {
        const QColor background = DMXChannel::levelColour(uchar(level));
        QImage laidOver(size, QImage::Format_RGB32);
        laidOver.fill(background);
        QPainter(&laidOver).drawImage(0, 0, index);
        const QImage direct = render(at, size, [&](QPainter& painter) { cell.drawIndexText(&painter, cell.boundingRect()); },
            background);
        if (direct != laidOver)
            return false;
    }
    return true;
}

CellFaces::ValueFace& CellFaces::valueFace(DMXChannel& cell, const Placement& placement)
{
    Column& column = m_columns[std::size_t(placement.column)];
    // One text per display and level (any display but these two writes decimal).
    const DMXChannel::ValueDisplay display = cell.valueDisplay();
    const int written = display == DMXChannel::ValueDisplay::Hex ? 1 : display == DMXChannel::ValueDisplay::Percent ? 2 : 0;
    ValueFace& face = column.faces[std::size_t(written * 256 + cell.value())];
    if (face.made)
        return face;
    face.made = true;
    // Made at the first row's phase; the other rows move it by their shift.
    const QTransform at = atPhase(column.phase, m_rows.front().phase);
    const QColor background = cell.backgroundColour();
    bool cut = false;
    const QImage drawn = render(at, canvasSize(column.phase, m_rows.front().phase),
        [&](QPainter& painter) { cut = cell.drawValueText(&painter, cell.boundingRect()); }, background);
    const QRect ink = inkBounds(drawn, background.rgb());
    if (ink.isNull()) {
        face.shared = true;
        return face;
    }
    // The clip of the text (the cell, or the text's rectangle when it
    // overflowed) could cut it in another row, where its edge rounds to a
    // pixel row differently from the glyphs: by less than a row and a half
    // each way, so glyphs farther from it than that are never cut.
    const QRectF clip = at.mapRect(cut ? cell.valueRect() : cell.boundingRect());
    face.shared = ink.top() >= clip.top() + 1.5 && ink.bottom() + 1 <= clip.bottom() - 1.5;
    face.box = ink;
    face.pixels = int(column.pixels.size());
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(drawn.constScanLine(y)) + ink.left();
        column.pixels.insert(column.pixels.end(), line, line + ink.width());
    }
    return face;
}

} // namespace Ostrel::UI
