#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QtGui/qrgb.h>

#include <optional>
#include <vector>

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
    // One row's run of a colour, right exclusive.
    struct Span {
        int left;
        int right;
        QRgb colour;
    };
    // Fills rows top to bottom (exclusive) with runs side by side (from left
    // to right): one scanline made and copied to every row, the way memory
    // lies, when the clip takes them whole.
    void fillRows(int top, int bottom, const std::vector<Span>& spans);
    // Whether any of the rectangle is in the region being painted.
    bool touches(const QRect& rect) const;
    // Copies opaque pixels (row after row of `box`) into `box`.
    void copy(const quint32* pixels, const QRect& box);
    // Lays white of the given coverage (one byte a pixel, row after row of
    // `box`) over one colour, which is all there is under it, as the
    // painter blends a white picture (false when this blend has not been
    // found to match the painter's on this kind of image: the caller draws
    // it then).
    bool blendWhite(const quint8* coverage, const QRect& box, QRgb under);

private:
    RasterTarget(uchar* bits, qsizetype stride, QVector<QRect> clip, bool blendsExactly);
    // Calls `row(y, left, right)` for every row segment of `rect` within
    // the clip (right exclusive).
    template <class Row>
    void eachRow(const QRect& rect, Row&& row) const;
    // The clip's first rectangle that reaches down to `top`.
    QVector<QRect>::const_iterator firstReaching(int top) const;
    bool takesWhole(const QRect& rect) const;

    uchar* m_bits;
    qsizetype m_stride;
    QVector<QRect> m_clip;
    bool m_blendsExactly;
    std::vector<quint32> m_scanline;
};

} // namespace Ostrel::UI
