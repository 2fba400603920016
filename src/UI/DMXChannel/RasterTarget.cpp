#include "UI/DMXChannel/RasterTarget.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cstring>

namespace Ostrel::UI {

namespace {

bool isIdentity(const QTransform& t)
{
    return t.m11() == 1.0 && t.m12() == 0.0 && t.m13() == 0.0 && t.m21() == 0.0 && t.m22() == 1.0 && t.m23() == 0.0
        && t.dx() == 0.0 && t.dy() == 0.0 && t.m33() == 1.0;
}

bool takesPixelsDirectly(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// x * a / 255 on each 8-bit channel, rounded as the painter rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// A premultiplied pixel over another: source + destination * (1 - alpha).
inline quint32 over(quint32 source, quint32 destination)
{
    return source + byteMul(destination, 255 - qAlpha(source));
}

// White of every coverage over one colour, kept for the colours asked (the
// levels' and a few others). The GUI thread's alone, as all painting.
using WhiteOver = std::array<quint32, 256>;

const WhiteOver& whiteOver(quint32 colour)
{
    // One per green, where the levels differ; another colour of the same
    // green takes the place over.
    struct Made {
        quint32 colour = 0;
        WhiteOver blended;
    };
    static std::array<Made, 256> made;
    Made& slot = made[(colour >> 8) & 0xFF];
    if (slot.colour != colour) {
        slot.colour = colour;
        for (int a = 0; a < 256; ++a)
            slot.blended[std::size_t(a)] = over(qRgba(a, a, a, a), colour);
    }
    return slot.blended;
}

// Whether over() is the painter's own blend on images of this format:
// every alpha of a white picture's pixels over every channel value,
// blended by both and compared, once per format.
bool blendMatchesPainter(QImage::Format format)
{
    static int known[2] = { -1, -1 };
    int& answer = known[format == QImage::Format_RGB32 ? 0 : 1];
    if (answer >= 0)
        return answer == 1;
    constexpr int kSide = 256 + 7; // past a multiple of any vector width
    QImage picture(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    QImage painted(kSide, kSide, format);
    for (int y = 0; y < kSide; ++y) {
        auto* source = reinterpret_cast<quint32*>(picture.scanLine(y));
        auto* destination = reinterpret_cast<quint32*>(painted.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const int a = x & 0xFF;
            source[x] = qRgba(a, a, a, a);
            destination[x] = qRgb(y & 0xFF, (y * 7) & 0xFF, 255 - (y & 0xFF));
        }
    }
    QImage blended = painted.copy();
    {
        QPainter painter(&painted);
        painter.drawImage(0, 0, picture);
    }
    bool same = true;
    for (int y = 0; y < kSide && same; ++y) {
        const auto* source = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        const auto* byPainter = reinterpret_cast<const quint32*>(painted.constScanLine(y));
        auto* row = reinterpret_cast<quint32*>(blended.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            if ((over(source[x], row[x]) | 0xff000000u) != (byPainter[x] | 0xff000000u)) {
                same = false;
                break;
            }
        }
    }
    answer = same ? 1 : 0;
    return same;
}

} // namespace

std::optional<RasterTarget> RasterTarget::of(const QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !isIdentity(painter.deviceTransform()))
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (!takesPixelsDirectly(image->format()))
        return std::nullopt;
    // The region being painted, in the image's pixels; no region is all.
    const QRect whole = image->rect();
    const QRegion system = engine->systemClip();
    QVector<QRect> clip;
    if (system.isEmpty()) {
        clip.append(whole);
    } else {
        for (const QRect& rect : system) {
            const QRect inside = rect & whole;
            if (!inside.isEmpty())
                clip.append(inside);
        }
    }
    // The very pixels the painter draws on: asking for writable bits could
    // detach the image and hand over a copy the painter never shows.
    auto* bits = const_cast<uchar*>(image->constBits());
    return RasterTarget(bits, image->bytesPerLine(), std::move(clip), blendMatchesPainter(image->format()));
}

RasterTarget::RasterTarget(uchar* bits, qsizetype stride, QVector<QRect> clip, bool blendsExactly)
    : m_bits(bits)
    , m_stride(stride)
    , m_clip(std::move(clip))
    , m_blendsExactly(blendsExactly)
{
}

QVector<QRect>::const_iterator RasterTarget::firstReaching(int top) const
{
    // The clip's rectangles come in bands from top to bottom (a region's
    // order).
    return std::lower_bound(m_clip.cbegin(), m_clip.cend(), top,
        [](const QRect& band, int y) { return band.bottom() < y; });
}

bool RasterTarget::touches(const QRect& rect) const
{
    for (auto clip = firstReaching(rect.top()); clip != m_clip.cend() && clip->top() <= rect.bottom(); ++clip) {
        if (clip->left() <= rect.right() && clip->right() >= rect.left())
            return true;
    }
    return false;
}

bool RasterTarget::takesWhole(const QRect& rect) const
{
    for (auto clip = firstReaching(rect.top()); clip != m_clip.cend() && clip->top() <= rect.top(); ++clip) {
        if (clip->contains(rect))
            return true;
    }
    return false;
}

template <class Row>
void RasterTarget::eachRow(const QRect& rect, Row&& row) const
{
    for (auto clip = firstReaching(rect.top()); clip != m_clip.cend() && clip->top() <= rect.bottom(); ++clip) {
        if (clip->left() > rect.right() || clip->right() < rect.left())
            continue;
        const QRect inside = rect & *clip;
        if (inside.isEmpty())
            continue;
        const int left = inside.left();
        const int right = inside.right() + 1;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            row(y, left, right);
    }
}

void RasterTarget::fill(const QRect& rect, QRgb colour)
{
    const quint32 pixel = colour | 0xff000000u;
    eachRow(rect, [&](int y, int left, int right) {
        auto* line = reinterpret_cast<quint32*>(m_bits + y * m_stride);
        std::fill(line + left, line + right, pixel);
    });
}

void RasterTarget::fillRows(int top, int bottom, const std::vector<Span>& spans)
{
    if (spans.empty() || bottom <= top)
        return;
    const QRect whole(QPoint(spans.front().left, top), QPoint(spans.back().right - 1, bottom - 1));
    if (!takesWhole(whole)) {
        for (const Span& span : spans)
            fill(QRect(span.left, top, span.right - span.left, bottom - top), span.colour);
        return;
    }
    const int left = whole.left();
    m_scanline.resize(std::size_t(whole.width()));
    bool gapless = true;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        std::fill(m_scanline.begin() + (span.left - left), m_scanline.begin() + (span.right - left),
            span.colour | 0xff000000u);
        gapless = gapless && (i == 0 || spans[i - 1].right == span.left);
    }
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<quint32*>(m_bits + y * m_stride);
        if (gapless) {
            std::memcpy(line + left, m_scanline.data(), m_scanline.size() * sizeof(quint32));
            continue;
        }
        for (const Span& span : spans)
            std::memcpy(line + span.left, m_scanline.data() + (span.left - left),
                std::size_t(span.right - span.left) * sizeof(quint32));
    }
}

void RasterTarget::copy(const quint32* pixels, const QRect& box)
{
    eachRow(box, [&](int y, int left, int right) {
        const quint32* source = pixels + (y - box.top()) * box.width() + (left - box.left());
        auto* line = reinterpret_cast<quint32*>(m_bits + y * m_stride);
        std::memcpy(line + left, source, std::size_t(right - left) * sizeof(quint32));
    });
}

bool RasterTarget::blendWhite(const quint8* coverage, const QRect& box, QRgb under)
{
    if (!m_blendsExactly)
        return false;
    // Under is all there is, so each coverage gives one pixel, blended
    // once per colour (coverage 0 gives the colour itself).
    const WhiteOver& blended = whiteOver(under | 0xff000000u);
    eachRow(box, [&](int y, int left, int right) {
        const quint8* alpha = coverage + (y - box.top()) * box.width() + (left - box.left());
        auto* line = reinterpret_cast<quint32*>(m_bits + y * m_stride);
        for (int x = left; x < right; ++x, ++alpha)
            line[x] = blended[*alpha];
    });
    return true;
}

} // namespace Ostrel::UI
