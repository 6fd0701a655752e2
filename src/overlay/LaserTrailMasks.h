#pragma once

#include "InkStroke.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>

#include <array>

class QPainter;

namespace quillo {

// How much of each pixel the three layers of a committed laser line cover, rendered once.
// While a trail fades only its opacity changes: laying each layer's colour at the new
// opacity through its coverage gives the pixels that stroking the three layers again
// gives, for a small part of the work. Kept in tiles along the line, so a long trail over
// a large screen holds little.
class LaserTrailMasks {
public:
    // Renders the coverage of `stroke` (a laser line of two samples or more) as a canvas of
    // `canvasSize` points paints it, one device pixel a point.
    LaserTrailMasks(const InkStroke& stroke, QSize canvasSize);

    // Made for this stroke: the same samples (shared with it; a committed stroke keeps
    // them) and the same pen.
    bool isFor(const InkStroke& stroke) const;

    // Paints what stroke.draw() paints at opacity `alpha`, where it meets `area`; the
    // painter is clipped as the caller wants it.
    void paint(QPainter& painter, double alpha, const QRect& area) const;

    // The masks hold device pixels of a painter that maps canvas points one to one, or
    // moves them by whole pixels: a scaled painter, or one moved by part of a pixel,
    // rasterizes differently, and is drawn on directly.
    static bool canPaintWith(const QPainter& painter);

    qsizetype tileCount() const { return m_tiles.size(); }

private:
    static constexpr int tileSize = 64;
    struct Tile {
        QPoint origin;
        std::array<QImage, 3> coverage; // Alpha8 per layer; null where a layer covers nothing
    };
    QList<QPointF> m_points;
    Pen m_pen;
    QList<Tile> m_tiles;
};

} // namespace quillo
