/*
 * Reduces a rendering to a one-bit mask with a bit per tile, set when a pixel in that tile has
 * non-zero alpha, and turns the mask into a region scaled back to logical pixels.
 */
#include "OverlayInkRegion.h"

#include <QBitmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace quillo {

QRegion inkRegion(const QImage& rendering, int tile)
{
    if (rendering.isNull())
        return {};
    tile = std::max(tile, 1);
    const QImage image = rendering.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    // One tile of logical pixels covers this many device pixels.
    const int step = std::max(1, int(std::lround(tile * dpr)));
    // Rounded up, so a partial tile at the right or bottom edge still counts: 10 pixels in steps
    // of 4 give 3 columns.
    const int columns = (image.width() + step - 1) / step;
    const int rows = (image.height() + step - 1) / step;

    QImage tiles(columns, rows, QImage::Format_MonoLSB);
    tiles.setColor(0, qRgb(255, 255, 255)); // 0: nothing
    tiles.setColor(1, qRgb(0, 0, 0));       // 1: ink (QBitmap counts black as set)
    tiles.fill(0);
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* tileLine = tiles.scanLine(y / step);
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const int column = x / step;
            // MonoLSB keeps the leftmost pixel in the lowest bit: column 10 is bit 2 of byte 1.
            tileLine[column >> 3] |= uchar(1u << (column & 7));
            any = true;
            // The rest of this tile's row adds nothing new.
            x = (column + 1) * step - 1;
        }
    }
    if (!any)
        return {};
    const QRegion inTiles(QBitmap::fromImage(tiles));
    // Taken from the rounded step, not from `tile`, so tiles stay aligned with the pixels scanned:
    // at a ratio of 1.1, 4 gives step 4 and scale 3.64.
    const qreal scale = step / dpr;
    return QTransform::fromScale(scale, scale).map(inTiles);
}

} // namespace quillo
