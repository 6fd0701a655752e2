#include "InkStroke.h"

#include "TextLabelLayout.h"

#include <QPainter>

#include <algorithm>

namespace quillo {

namespace {

QColor at(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

void fillOval(QPainter& painter, const QRectF& r, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(r);
}

void strokePath(QPainter& painter, const QPainterPath& path, double width, const QColor& color)
{
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

QRectF pointBounds(const QList<QPointF>& points, qsizetype from)
{
    double minX = points[from].x(), maxX = minX, minY = points[from].y(), maxY = minY;
    for (qsizetype i = from + 1; i < points.size(); ++i) {
        minX = std::min(minX, points[i].x());
        maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

} // namespace

QPainterPath InkStroke::linePath(const QList<QPointF>& points, const QList<QRectF>& within,
                                 double reach)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n == 0)
        return path;
    if (within.isEmpty()) {
        path.moveTo(points[0]);
        for (qsizetype i = 1; i + 1 < n; ++i)
            path.cubicTo(points[i], points[i], (points[i] + points[i + 1]) / 2);
        if (n >= 2)
            path.lineTo(points[n - 1]);
        return path;
    }

    // Segment k runs from start to end, pulled toward its control point (the sample).
    // A segment paints only within its control triangle grown by the reach; where a run
    // of kept segments is cut, the cap and the join it replaces both lie within half the
    // width of the cut point, which belongs to a segment that cannot reach `within`.
    auto touches = [&within, reach](QPointF a, QPointF b, QPointF c) {
        const double minX = std::min({a.x(), b.x(), c.x()}) - reach;
        const double maxX = std::max({a.x(), b.x(), c.x()}) + reach;
        const double minY = std::min({a.y(), b.y(), c.y()}) - reach;
        const double maxY = std::max({a.y(), b.y(), c.y()}) + reach;
        return std::any_of(within.begin(), within.end(), [&](const QRectF& r) {
            return maxX >= r.left() && minX <= r.right() && maxY >= r.top() && minY <= r.bottom();
        });
    };
    bool open = false;
    QPointF start = points[0];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const QPointF end = (points[i] + points[i + 1]) / 2;
        if (touches(start, points[i], end)) {
            if (!open)
                path.moveTo(start);
            path.cubicTo(points[i], points[i], end);
            open = true;
        } else {
            open = false;
        }
        start = end;
    }
    if (n >= 2 && touches(start, start, points[n - 1])) {
        if (!open)
            path.moveTo(start);
        path.lineTo(points[n - 1]);
    }
    return path;
}

InkStroke InkStroke::shaped(const InkShape& shape, const Pen& pen, double now)
{
    InkStroke stroke{{}, pen, now, now, {}, {}};
    stroke.setShape(shape);
    return stroke;
}

void InkStroke::setShape(const InkShape& newShape)
{
    shape = std::make_shared<const InkShape>(newShape);
    points = newShape.samples(pen.width);
}

void InkStroke::draw(QPainter& painter, double at_, std::optional<double> overrideAlpha,
                     const QList<QRectF>& within) const
{
    if (points.isEmpty())
        return;
    double a = 0;
    if (overrideAlpha) {
        a = *overrideAlpha;
    } else if (!lifetime) {
        a = pen.alpha;
    } else {
        const double r = (at_ - lastUpdatedAt) / *lifetime;
        a = pen.alpha * (r < 1 ? 1 - std::max(r, 0.0) : 0);
    }
    if (!(a > 0.01))
        return;

    const double w = pen.width;
    if (shape) {
        // Whole: cheap enough, and the painter's clip keeps it to what is asked for.
        if (shape->kind == InkShape::Kind::text)
            TextLabelLayout(shape->text, shape->fontSize, shape->from)
                .draw(painter, at(pen.color, a));
        else if (!shape->isDegenerate())
            strokePath(painter, shape->path(w), w, at(pen.color, a));
        return;
    }
    const bool laser = lifetime.has_value();
    if (points.size() == 1) {
        const QPointF p = points[0];
        const QRectF r(p.x() - w / 2, p.y() - w / 2, w, w);
        if (!laser) {
            fillOval(painter, r, at(pen.color, a));
        } else {
            fillOval(painter, grown(r, w), at(pen.color, 0.3 * a));
            fillOval(painter, grown(r, 0.28 * w), at(pen.color, 0.78 * a));
            fillOval(painter, grown(r, -0.28 * w), at(Qt::white, a));
        }
        return;
    }

    const QPainterPath path = linePath(points, within, paintReach());
    if (path.isEmpty())
        return;
    if (!laser) {
        strokePath(painter, path, w, at(pen.color, a));
    } else {
        for (const LaserLayer& layer : laserLayers(pen, a))
            strokePath(painter, path, layer.width, layer.color);
    }
}

std::array<InkStroke::LaserLayer, 3> InkStroke::laserLayers(const Pen& pen, double a)
{
    const double w = pen.width;
    return {LaserLayer{2.1 * w, at(pen.color, 0.24 * a)},
            LaserLayer{1.18 * w, at(pen.color, 0.72 * a)},
            LaserLayer{std::max(0.42 * w, 1.6), at(Qt::white, a)}};
}

double InkStroke::paintReach() const
{
    const double w = std::abs(pen.width);
    // A laser dot's halo has three times the width, a laser line's glow 2.1 times; the
    // core never gets thinner than 1.6.
    double reach = w / 2;
    if (lifetime)
        reach = std::max(points.size() == 1 ? 1.5 * w : 1.05 * w, 0.8);
    // Between two samples an ellipse bows out a little; a label's samples include the
    // corners of its glyphs' bounds.
    const double extra = !shape ? 0 : shape->kind == InkShape::Kind::text ? 1 - w / 2 : 1;
    return reach + 2 + extra; // antialiasing and round-off
}

QRectF InkStroke::paintBounds() const
{
    if (points.isEmpty())
        return {};
    return grown(pointBounds(points, 0), paintReach());
}

QRectF InkStroke::tailBounds() const
{
    if (points.isEmpty())
        return {};
    // Appending a sample changes the path only after the midpoint of the two samples
    // before it, which lies between them; a fresh second sample replaces the dot, whose
    // laser halo reaches further than the line.
    const QRectF tail =
        grown(pointBounds(points, std::max<qsizetype>(points.size() - 3, 0)), paintReach());
    if (points.size() == 2 && lifetime) {
        const double w = std::abs(pen.width);
        const double dot = std::max(1.5 * w, 0.8) + 2;
        return tail.united(grown(QRectF(points[0], points[0]), dot));
    }
    return tail;
}

QList<QRectF> InkStroke::paintPieces() const
{
    // Each piece holds the samples that its segments are built from, so together they
    // cover every segment and the round ends.
    constexpr qsizetype span = 12;
    // A label's samples are not in painting order: one piece, its whole bounds.
    if (shape && shape->kind == InkShape::Kind::text)
        return {paintBounds()};
    QList<QRectF> pieces;
    const double reach = paintReach();
    for (qsizetype from = 0; from < points.size(); from += span) {
        const qsizetype first = std::max<qsizetype>(from - 1, 0);
        const qsizetype last = std::min(from + span, points.size() - 1);
        QList<QPointF> run = points.mid(first, last - first + 1);
        pieces.append(grown(pointBounds(run, 0), reach));
    }
    return pieces;
}

} // namespace quillo
