#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QTransform>

#include <vector>

namespace Ostrel::UI {

class DMXChannel;
class RasterTarget;

// The pictures of channel cells at one scale on one device: each cell's
// channel number and each level's text rendered once, exactly as the cell
// would draw them there, so that a cell is drawn by filling its whole
// device pixels with its level's colour and copying two small pictures
// onto it.
//
// Glyphs are placed by sub-pixel position, so a text's pixels depend on
// where in a pixel the cell starts. A level's text is drawn on the level's
// colour and shared by the cells of one column (their horizontal offset
// within a pixel is the same), moved to each row by the whole pixels its
// vertical offset shifts it (glyphs snap to whole pixel rows). A channel
// number is one picture per cell, white on transparent, laid over whatever
// level the cell shows: exact as long as no two of its glyphs blend into
// one pixel, else that number is drawn directly. Whatever cannot be shared
// or laid over exactly is drawn directly, and so is every text when a probe
// finds that a picture would not match direct drawing to the pixel (text
// drawn for a subpixel screen, another blending of glyphs).
//
// Made for what a painter holds when a pass begins (its transforms,
// device, resolution and hints) and for one cell size; made anew when any
// of them changes, or an application font is added.
class CellFaces {
public:
    // Where one cell lands on the device, and its channel number's picture.
    struct Placement {
        quint64 faces = 0;  // the CellFaces that placed it; 0: not placed
        QTransform world;   // the cell's own world transform
        QRect fill;         // the device pixels the cell covers
        QPoint origin;      // the device pixel its pictures are placed from
        QRect gap;          // the background left of it its layer paints with it
        int column = -1;    // -1: the cell's texts are drawn directly
        int row = -1;
        QImage index;       // the channel number, white on transparent
        QRect indexBox;     // where it lies, from the origin
        int indexCoverage = -1; // where its coverage starts in the faces' store
        bool indexMade = false;
        bool indexDirect = false; // its glyphs blend into shared pixels
    };

    CellFaces(QPainter& painter, QSizeF cellSize);

    // Whether these faces serve the painter as it is now.
    bool serves(const QPainter& painter, QSizeF cellSize) const;

    // One pass: begin() makes the painter draw in device pixels; a cell
    // placed on device pixels is filled by the caller and gets its texts
    // from drawTexts() (written to `target` when there is one); any other
    // cell is drawn by drawWhole(). The caller saves the painter's state
    // before and restores it after.
    void begin(QPainter& painter);
    void drawTexts(QPainter& painter, RasterTarget* target, DMXChannel& cell, Placement& placement);
    void drawWhole(QPainter& painter, DMXChannel& cell, Placement& placement);

    // Whether cells are filled to whole device pixels (else each is drawn
    // on its own, under its own transform).
    bool fillsDevicePixels() const { return m_fast; }
    // Places the cell for these faces when they have not; false when the
    // cell is not filled to device pixels (another size, no fast path).
    bool place(QPainter& painter, DMXChannel& cell, Placement& placement);
    // The device pixels of a rectangle of the layer's (scene) coordinates.
    QRect devicePixels(const QRectF& sceneRect) const;
    // The widget painted on, when it was one, and device pixels in its
    // own coordinates (what it updates).
    QWidget* widget() const { return m_widget; }
    QRect widgetPixels(const QRect& devicePixels) const;
    quint64 id() const { return m_id; }

    // Whether level texts and channel numbers are copied as pictures (else
    // drawn directly on the filled cells).
    bool copiesTexts() const { return m_copy == Copy::Yes; }

private:
    struct Key {
        QTransform world;
        QTransform device;
        qreal devicePixelRatio = 1.0;
        int dpiX = 0;
        int dpiY = 0;
        QPainter::RenderHints hints;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal opacity = 1.0;
        QSizeF cellSize;
        quint64 fonts = 0;
        bool raster = false;

        bool operator==(const Key& other) const;
    };
    static Key keyOf(const QPainter& painter, QSizeF cellSize);

    // A level's text on the level's colour, for one column.
    struct ValueFace {
        bool made = false;
        bool shared = false; // false: drawn directly in every row
        int pixels = -1;     // where its pixels start in the column's store
        QRect box;           // where it lies, from the origin (first row)
    };
    // The level texts of the cells of one column, their pixels together.
    struct Column {
        double phase = 0.0;
        std::vector<ValueFace> faces;
        std::vector<quint32> pixels;
    };
    // How far the texts of a row sit from those of the first row placed.
    struct Row {
        double phase = 0.0;
        bool known = false;
        int shift = 0;
    };
    enum class Copy { Unknown, Yes, No };

    void placeAnew(QPainter& painter, DMXChannel& cell, Placement& placement);
    int columnFor(double phase);
    int rowFor(double phase, const DMXChannel& cell);
    void decideCopy(const DMXChannel& cell);
    bool indexLaysOverExactly(DMXChannel& cell, const QTransform& at, QSize size, const QImage& index) const;
    void makeIndex(DMXChannel& cell, Placement& placement);
    ValueFace& valueFace(DMXChannel& cell, const Placement& placement);
    void drawDirect(QPainter& painter, const QTransform& world, void (*text)(DMXChannel&, QPainter&), DMXChannel& cell);

    // A picture at this resolution, transparent or filled with `background`,
    // drawn with `device` as the painter's transform by `draw`.
    template <class Draw>
    QImage render(const QTransform& device, QSize size, Draw&& draw, const QColor& background = QColor()) const;
    QSize canvasSize(double phaseX, double phaseY) const;
    QTransform atPhase(double phaseX, double phaseY) const;

    Key m_key;
    quint64 m_id = 0;
    QPointer<QWidget> m_widget;
    bool m_fast = false;       // cells filled to device pixels in one pass
    QTransform m_toDevice;     // the world transform that draws in device pixels
    double m_scaleX = 1.0;     // device pixels per cell unit
    double m_scaleY = 1.0;
    bool m_numbersShown = false;
    Copy m_copy = Copy::Unknown;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    // The channel numbers' coverage (white text: alpha is all there is),
    // one byte a pixel, cell after cell as they were made: read all at
    // every repaint of a universe in motion, so kept small and together.
    std::vector<quint8> m_coverage;
};

} // namespace Ostrel::UI
