#include "LaserTrailMasks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Qt's raster arithmetic for a premultiplied pixel spread over `a`/255 of a pixel: what
// it blends when a span covers only part of one.
uint partOf(uint pixel, uint a)
{
    uint result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint t = ((pixel >> shift) & 0xff) * a;
        result |= ((t + (t >> 8) + 0x80) >> 8) << shift;
    }
    return result;
}

// The premultiplied pixel that Qt paints for `color`, its rounding included.
uint paintedPixel(const QColor& color)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&pixel);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, 1, 1), color);
    painter.end();
    return reinterpret_cast<const uint*>(pixel.constScanLine(0))[0];
}

} // namespace

LaserTrailMasks::LaserTrailMasks(const InkStroke& stroke, QSize canvasSize)
    : m_points(stroke.points), m_pen(stroke.pen)
{
    // A dot is painted as discs, never from masks.
    if (m_points.size() < 2)
        return;
    const QRect canvas(QPoint(0, 0), canvasSize);
    QList<QPoint> origins;
    for (const QRectF& piece : stroke.paintPieces()) {
        const QRect r = piece.toAlignedRect() & canvas;
        if (r.isEmpty())
            continue;
        for (int y = r.top() / tileSize; y <= r.bottom() / tileSize; ++y)
            for (int x = r.left() / tileSize; x <= r.right() / tileSize; ++x)
                origins.append(QPoint(x * tileSize, y * tileSize));
    }
    std::sort(origins.begin(), origins.end(),
              [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
    if (origins.isEmpty())
        return;

    // Rendered where the screen has them, not moved to a tile's corner: the rasterizer
    // rounds coordinates, and the same coordinates give the same coverage.
    QImage scratch(canvasSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto layers = InkStroke::laserLayers(m_pen, 1);
    const double reach = stroke.paintReach();
    for (const QPoint& origin : std::as_const(origins)) {
        const QRect t = QRect(origin, QSize(tileSize, tileSize)) & canvas;
        const QList<QPolygonF> runs = InkStroke::lineRuns(m_points, {QRectF(t)}, reach);
        if (runs.isEmpty())
            continue;
        Tile tile{origin, {}};
        bool any = false;
        painter.setClipRect(t);
        for (size_t k = 0; k < layers.size(); ++k) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(t, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Opaque white over nothing leaves the coverage in the alpha, exactly.
            painter.fillPath(InkStroke::lineOutline(runs, layers[k].width), Qt::white);
            QImage coverage(t.size(), QImage::Format_Alpha8);
            bool covered = false;
            for (int y = 0; y < t.height(); ++y) {
                const uint* from =
                    reinterpret_cast<const uint*>(scratch.constScanLine(t.top() + y)) + t.left();
                uchar* to = coverage.scanLine(y);
                for (int x = 0; x < t.width(); ++x) {
                    to[x] = static_cast<uchar>(from[x] >> 24);
                    covered = covered || to[x] != 0;
                }
            }
            if (covered) {
                tile.coverage[k] = coverage;
                any = true;
            }
        }
        if (any)
            m_tiles.append(tile);
    }
}

bool LaserTrailMasks::isFor(const InkStroke& stroke) const
{
    return stroke.points.constData() == m_points.constData() &&
           stroke.points.size() == m_points.size() && stroke.pen == m_pen;
}

bool LaserTrailMasks::canPaintWith(const QPainter& painter)
{
    // Moved by whole pixels, the masks' pixels are still the ones a painter would paint.
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) &&
           t.dy() == std::round(t.dy()) && painter.opacity() == 1 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void LaserTrailMasks::paint(QPainter& painter, double alpha, const QRect& area) const
{
    if (!(alpha > 0.01))
        return; // as InkStroke::draw()
    const auto layers = InkStroke::laserLayers(m_pen, alpha);
    std::array<uint, 3> pixels{};
    for (size_t k = 0; k < layers.size(); ++k)
        pixels[k] = paintedPixel(layers[k].color);
    QImage layer(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
    for (const Tile& tile : m_tiles) {
        if (!QRect(tile.origin, QSize(tileSize, tileSize)).intersects(area))
            continue;
        // Layer by layer within a tile: the tiles do not overlap, so every pixel still
        // gets the three layers in their order.
        for (size_t k = 0; k < layers.size(); ++k) {
            const QImage& coverage = tile.coverage[k];
            if (coverage.isNull())
                continue;
            const uint pixel = pixels[k];
            for (int y = 0; y < coverage.height(); ++y) {
                const uchar* c = coverage.constScanLine(y);
                uint* to = reinterpret_cast<uint*>(layer.scanLine(y));
                for (int x = 0; x < coverage.width(); ++x)
                    to[x] = c[x] == 255 ? pixel : c[x] == 0 ? 0 : partOf(pixel, c[x]);
            }
            painter.drawImage(tile.origin, layer, QRect(QPoint(0, 0), coverage.size()));
        }
    }
}

} // namespace quillo
