#pragma once

#include "InkShape.h"
#include "Pen.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <array>
#include <memory>
#include <optional>

class QPainter;

namespace quillo {

// One drawn line. Times are clock readings in seconds (platform::Clock::now()).
struct InkStroke {
    InkStroke() = default;
    // Built field by field, as a plain record; a stroke of freehand ink or laser has no shape.
    InkStroke(QList<QPointF> points_, Pen pen_, double createdAt_, double lastUpdatedAt_,
              std::optional<double> lifetime_, std::shared_ptr<const InkShape> shape_ = {})
        : points(std::move(points_)), pen(std::move(pen_)), createdAt(createdAt_),
          lastUpdatedAt(lastUpdatedAt_), lifetime(lifetime_), shape(std::move(shape_))
    {
    }

    QList<QPointF> points; // canvas coordinates, oldest first; never empty
    Pen pen;               // width already worked out when the stroke began
    double createdAt = 0;
    double lastUpdatedAt = 0;
    std::optional<double> lifetime; // present exactly for laser strokes
    // A figure or a label instead of freehand ink; `points` then sample what it paints.
    // Shared by copies, never changed: setShape() puts a new one in place.
    std::shared_ptr<const InkShape> shape;

    bool isLaser() const { return lifetime.has_value(); }

    // A stroke that paints `shape` with `pen`, begun at `now`.
    static InkStroke shaped(const InkShape& shape, const Pen& pen, double now);
    // Replaces the figure or label and samples it again.
    void setShape(const InkShape& newShape);

    // Paints into `painter`, leaving its pen and brush as it set them. With `within`, only
    // the pieces of a line that can reach that rectangle are stroked: the same pixels there,
    // for a fraction of the work when the painter is clipped to it.
    void draw(QPainter& painter, double at, std::optional<double> overrideAlpha = {},
              const QList<QRectF>& within = {}) const;

    // A laser line is three strokes of its path, bottom first: width and colour at opacity a.
    struct LaserLayer {
        double width;
        QColor color;
    };
    static std::array<LaserLayer, 3> laserLayers(const Pen& pen, double a);

    // The smoothed line through the samples (midpoints joined by curves pulled toward each
    // interior sample), flattened to within `flatness` of it. With `within` (and a reach),
    // only the segments whose paint can touch it: one polyline per run of them.
    static QList<QPolygonF> lineRuns(const QList<QPointF>& points, const QList<QRectF>& within = {},
                                     double reach = 0, double flatness = lineFlatness);
    // The area a round-capped, round-joined pen of `width` covers along `runs`, as one
    // path to fill (winding rule): what Qt's stroker gives, in far fewer edges, its arcs
    // within `flatness` of the circle. A joint changes nothing further than half the width
    // and one point from it, so a run's outline gives the whole line's pixels where the
    // run's pieces alone reach.
    static QPainterPath lineOutline(const QList<QPolygonF>& runs, double width,
                                    double flatness = arcFlatness);
    // How far, in pixels, draw() lets the line and the round ends stray from the true curve.
    static constexpr double lineFlatness = 0.25;
    static constexpr double arcFlatness = 0.1;
    // How far paint reaches from a sample, antialiasing included.
    double paintReach() const;
    // Everything draw() can touch.
    QRectF paintBounds() const;
    // What changes when the last sample has just been appended.
    QRectF tailBounds() const;
    // paintBounds() in pieces along the line: a far smaller area for a long stroke.
    QList<QRectF> paintPieces() const;
};

} // namespace quillo
