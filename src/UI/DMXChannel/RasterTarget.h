#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QtGui/qrgb.h>

#include <optional>

class QPainter;

namespace Ostrel::UI {

// The pixels a painter draws on, written directly: a universe in motion
// repaints 512 small cells, each a fill and two small pictures, and the
// painter sets every row of every one of them up anew, which costs more
// than the pixels. Only where that is sure to land as the painter would
// put it: a raster image of 32-bit pixels, drawn on in device pixels (the
// painter's transform changes nothing) without a clip of its own, and only
// within the region being painted.
class RasterTarget {
public:
    // The painter's pixels, or none.
    static std::optional<RasterTarget> of(const QPainter& painter);

    // Fills a rectangle with an opaque colour.
    void fill(const QRect& rect, QRgb colour);
    // Copies an opaque picture (RGB32) with its top left at `at`.
    void copy(const QImage& picture, QPoint at);
    // Lays a premultiplied picture over what is there, as the painter
    // blends it (false when this blend has not been found to match the
    // painter's on this kind of image: the caller draws it then).
    bool blend(const QImage& picture, QPoint at);

private:
    RasterTarget(uchar* bits, qsizetype stride, QVector<QRect> clip, bool blendsExactly);
    // Calls `row(y, left, right)` for every row segment of `rect` within
    // the clip (right exclusive).
    template <class Row>
    void eachRow(const QRect& rect, Row&& row) const;

    uchar* m_bits;
    qsizetype m_stride;
    QVector<QRect> m_clip;
    bool m_blendsExactly;
};

} // namespace Ostrel::UI
