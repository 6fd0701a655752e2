#include "InkStroke.h"

#include "TextLabelLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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

// Whether the segment from a to c, pulled toward b, can paint within `within` (empty: all).
// It paints only within its control triangle grown by the reach.
bool touches(const QList<QRectF>& within, double reach, QPointF a, QPointF b, QPointF c)
{
    if (within.isEmpty())
        return true;
    const double minX = std::min({a.x(), b.x(), c.x()}) - reach;
    const double maxX = std::max({a.x(), b.x(), c.x()}) + reach;
    const double minY = std::min({a.y(), b.y(), c.y()}) - reach;
    const double maxY = std::max({a.y(), b.y(), c.y()}) + reach;
    return std::any_of(within.begin(), within.end(), [&](const QRectF& r) {
        return maxX >= r.left() && minX <= r.right() && maxY >= r.top() && minY <= r.bottom();
    });
}

// Leaves out a point where the last one is: a piece of no length has no direction.
void appendPoint(QPolygonF& run, QPointF p)
{
    if (run.isEmpty() || run.constLast().x() != p.x() || run.constLast().y() != p.y())
        run.append(p);
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a, ap = p - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / length2, 0.0, 1.0) : 0;
    const QPointF d = ap - t * ab;
    return std::sqrt(QPointF::dotProduct(d, d));
}

// The curve from s to e with both control points at p, in pieces short enough to stay
// within `flatness` of it: it keeps within 3/4 of p's distance from the chord, and n
// pieces cut that by about n squared.
void appendCurve(QPolygonF& run, QPointF s, QPointF p, QPointF e, double flatness)
{
    const double bulge = 0.75 * distanceToSegment(p, s, e);
    // (NaN and huge curves in at most 16 pieces.)
    const int pieces =
        bulge > flatness ? int(std::min(16.0, std::ceil(std::sqrt(bulge / flatness)))) : 1;
    for (int j = 1; j < pieces; ++j) {
        const double t = double(j) / pieces, u = 1 - t;
        appendPoint(run, u * u * u * s + 3 * t * u * p + t * t * t * e);
    }
    appendPoint(run, e);
}

QPointF unit(QPointF v, double& length)
{
    length = std::sqrt(QPointF::dotProduct(v, v));
    return v / length;
}

// One side of a run's outline, from its first point to its last at `r` to the left, then
// the round cap at the far end. Every piece's edge runs between its own two offset ends, so
// what it paints does not depend on the pieces next to it: a joint changes nothing further
// than r + 1 from it. Joints turning away from this side are round; on the inner side the
// outline steps back along the offset line to where it crosses the next one and on from
// there (the edges there and back cancel), or, where they cross too far off, goes through
// the joint and the winding rule fills the overlap.
void outlineSide(QPolygonF& out, const QPolygonF& run, bool forward, double r, double step,
                 double cosStep)
{
    const qsizetype m = run.size() - 1;
    auto at = [&](qsizetype i) {
        return forward ? run[i] : run[m - i];
    };
    auto put = [&out](QPointF p) {
        appendPoint(out, p);
    };
    const double near = (r / (r + 1)) * (r / (r + 1)); // cos² of half the turn
    QPointF q = at(0), next = at(1);
    double length = 0;
    QPointF d = unit(next - q, length);
    put(q + r * QPointF(-d.y(), d.x()));
    for (qsizetype i = 1; i < m; ++i) {
        q = next;
        next = at(i + 1);
        double nextLength = 0;
        const QPointF e = unit(next - q, nextLength);
        const QPointF n1(-d.y(), d.x()), n2(-e.y(), e.x());
        const double cross = d.x() * e.y() - d.y() * e.x();
        const double dot = QPointF::dotProduct(d, e);
        put(q + r * n1);
        if (cross > 0) {
            const double retreat = r * cross / (1 + dot);
            if (1 + dot > 1e-9 && retreat <= 0.5 * length && retreat <= 0.5 * nextLength &&
                (1 + dot) / 2 >= near)
                put(q + r * (n1 + n2) / (1 + dot));
            else
                put(q);
        } else if (dot < cosStep) {
            const double angle = -std::atan2(-cross, dot);
            const int pieces = int(std::ceil(std::abs(angle) / step));
            const double c = std::cos(angle / pieces), s = std::sin(angle / pieces);
            QPointF v = r * n1;
            for (int k = 1; k < pieces; ++k) {
                v = QPointF(c * v.x() - s * v.y(), s * v.x() + c * v.y());
                put(q + v);
            }
        }
        put(q + r * n2);
        d = e;
        length = nextLength;
    }
    // The round cap at the far end, half a turn on from this side to the other.
    const QPointF n(-d.y(), d.x());
    const int pieces = int(std::ceil(M_PI / step));
    const double c = std::cos(M_PI / pieces), s = std::sin(-M_PI / pieces);
    QPointF v = r * n;
    put(next + v);
    for (int k = 1; k < pieces; ++k) {
        v = QPointF(c * v.x() - s * v.y(), s * v.x() + c * v.y());
        put(next + v);
    }
}

} // namespace

QList<QPolygonF> InkStroke::lineRuns(const QList<QPointF>& points, const QList<QRectF>& within,
                                     double reach, double flatness)
{
    QList<QPolygonF> runs;
    const qsizetype n = points.size();
    if (n == 0)
        return runs;
    if (n == 1)
        return {QPolygonF{points[0]}};
    // Piece k (1 <= k < n) runs from start(k) to end(k), pulled toward sample k; the last
    // one is straight.
    auto start = [&points](qsizetype k) {
        return k == 1 ? points[0] : (points[k - 1] + points[k]) / 2;
    };
    auto end = [&points, n](qsizetype k) {
        return k == n - 1 ? points[n - 1] : (points[k] + points[k + 1]) / 2;
    };
    auto kept = [&](qsizetype k) {
        return k == n - 1 ? touches(within, reach, start(k), start(k), points[n - 1])
                          : touches(within, reach, start(k), points[k], end(k));
    };
    for (qsizetype k = 1; k < n; ++k) {
        if (!kept(k))
            continue;
        QPolygonF run;
        // Room for the rest of the line: growing the run instead made a full rebuild of
        // the ink about a sixth slower.
        run.reserve(2 * (n - k) + 1);
        run.append(start(k));
        for (const qsizetype first = k; k < n && (k == first || kept(k)); ++k) {
            if (k == n - 1)
                appendPoint(run, points[n - 1]);
            else
                appendCurve(run, start(k), points[k], end(k), flatness);
        }
        runs.append(std::move(run));
    }
    return runs;
}

QPainterPath InkStroke::lineOutline(const QList<QPolygonF>& runs, double width, double flatness)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double r = std::abs(width) / 2;
    if (!(r > 0))
        return path;
    // Chords of an arc of this angle stay within the flatness of the circle; a huge pen
    // still gets a round end of a few dozen.
    const double step = std::max(r > flatness ? 2 * std::acos(1 - flatness / r) : M_PI, M_PI / 32);
    const double cosStep = std::cos(step);
    QPolygonF outline;
    for (const QPolygonF& run : runs) {
        outline.clear();
        if (run.size() == 1) {
            // A line of no length: a dot, as a round cap on either side.
            const int pieces = int(std::ceil(2 * M_PI / step));
            for (int k = 0; k < pieces; ++k) {
                const double a = 2 * M_PI * k / pieces;
                outline.append(run[0] + r * QPointF(std::cos(a), std::sin(a)));
            }
        } else {
            outline.reserve(4 * run.size() + 16);
            outlineSide(outline, run, true, r, step, cosStep);
            outlineSide(outline, run, false, r, step, cosStep);
        }
        path.addPolygon(outline);
        path.closeSubpath();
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

    // Flattened for the pixels the painter paints into.
    const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    const double pixel = scale > 0 ? 1 / scale : 1;
    const QList<QPolygonF> runs = lineRuns(points, within, paintReach(), lineFlatness * pixel);
    if (runs.isEmpty())
        return;
    if (!laser) {
        painter.fillPath(lineOutline(runs, w, arcFlatness * pixel), at(pen.color, a));
    } else {
        for (const LaserLayer& layer : laserLayers(pen, a))
            painter.fillPath(lineOutline(runs, layer.width, arcFlatness * pixel), layer.color);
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
