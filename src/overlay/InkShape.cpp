/*
 * Turns a drag or a typed label into geometry: which figure a press starts, where a line's end
 * snaps, the path to stroke and the points that stand for it. path() and samples() must follow the
 * same outline, since one is painted and the other represents it; both take an arrow's barbs from
 * arrowHead() and need the same width for that. Text has no path here and gets its samples from
 * TextLabelLayout.
 */
#include "InkShape.h"

#include "TextLabelLayout.h"

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo {

namespace {

// Applies to either side of a direction, so 8 of every 45 degrees snap.
constexpr double snapDegrees = 4;
constexpr double sampleSpacing = 6; // apart along a figure's lines: well inside the eraser

// Divides the segment evenly, with both ends exact: a length of 20 gives 4 steps of 5. At least
// one step keeps the division valid when a and b coincide.
void sampleSegment(QList<QPointF>& points, QPointF a, QPointF b)
{
    const double length = QLineF(a, b).length();
    const int steps = std::max(1, static_cast<int>(std::ceil(length / sampleSpacing)));
    // Skips a when the previous segment ended there, so joined segments do not double their
    // corner.
    for (int i = points.isEmpty() || points.last() != a ? 0 : 1; i <= steps; ++i)
        points.append(a + (b - a) * (double(i) / steps));
}

} // namespace

std::optional<InkShape::Kind> InkShape::kindForPress(Qt::KeyboardModifiers modifiers, bool tabHeld)
{
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier, control = modifiers & Qt::ControlModifier;
    // Tested before the single modifiers, which would otherwise claim the combination. Tab counts
    // only when neither is held.
    if (control && shift)
        return Kind::arrow;
    if (control)
        return Kind::rectangle;
    if (shift)
        return Kind::line;
    if (tabHeld)
        return Kind::ellipse;
    return std::nullopt;
}

// From (0, 0), a drag to (100, 5) lies 2.9 degrees off horizontal and ends at about (100.12, 0);
// one to (100, 10) is 5.7 degrees off and stays.
QPointF InkShape::snappedEnd(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (length < 1e-9)
        return to;
    const double step = std::numbers::pi / 4;
    const double angle = std::atan2(d.y(), d.x());
    const double nearest = std::round(angle / step) * step;
    if (std::abs(angle - nearest) > snapDegrees * std::numbers::pi / 180)
        return to;
    // Exact zeros on the axes: no stray sub-pixel slope.
    const long octant = std::lround(nearest / step);
    // Even octants are the axes, where cos or sin may come out near 6e-17 instead of 0. Diagonals
    // must not be rounded: 0.707 would become 1 and lengthen the line.
    const double c = octant % 2 == 0 ? std::round(std::cos(nearest)) : std::cos(nearest);
    const double s = octant % 2 == 0 ? std::round(std::sin(nearest)) : std::sin(nearest);
    return from + QPointF(c * length, s * length);
}

// Width 4 at scale 1 gives 12 + 18 = 30.
double InkShape::labelFontSize(double penWidth, double brushScale)
{
    // Readable from the back of a room with the thinnest pen; a highlighter writes headings.
    return std::clamp(std::round(12 + 4.5 * brushScale * penWidth), 14.0, 240.0);
}

bool InkShape::isDegenerate() const
{
    switch (kind) {
    case Kind::line:
    case Kind::arrow:
        return QLineF(from, to).length() < 1;
    case Kind::rectangle:
    case Kind::ellipse:
        // Both extents must be under a point, so a flat drag of 50 by 0 is kept.
        return std::abs(to.x() - from.x()) < 1 && std::abs(to.y() - from.y()) < 1;
    case Kind::text:
        return text.trimmed().isEmpty();
    }
    return true;
}

// With width 4 the barbs are 20 long on a shaft of 100, but 15 on a shaft of 30.
InkShape::ArrowHead InkShape::arrowHead(double width) const
{
    const QLineF shaft(from, to);
    const double length = std::min(3 * width + 8, shaft.length() / 2);
    // Starts at the tip because setLength() and setAngle() keep the first point fixed and move
    // only the barb's far end.
    QLineF back(to, from);
    back.setLength(length);
    QLineF left = back, right = back;
    left.setAngle(back.angle() + 28);
    right.setAngle(back.angle() - 28);
    return {to, left.p2(), right.p2()};
}

QPainterPath InkShape::path(double width) const
{
    QPainterPath p;
    switch (kind) {
    case Kind::line:
        p.moveTo(from);
        p.lineTo(to);
        break;
    case Kind::arrow: {
        p.moveTo(from);
        p.lineTo(to);
        const ArrowHead head = arrowHead(width);
        // One run through the tip, so the pen joins the barbs there.
        p.moveTo(head.left);
        p.lineTo(head.tip);
        p.lineTo(head.right);
        break;
    }
    case Kind::rectangle:
        // A drag up or to the left gives negative sizes; normalizing makes the result independent
        // of direction.
        p.addRect(QRectF(from, to).normalized());
        break;
    case Kind::ellipse:
        p.addEllipse(QRectF(from, to).normalized());
        break;
    case Kind::text:
        break;
    }
    return p;
}

QList<QPointF> InkShape::samples(double width) const
{
    QList<QPointF> points;
    switch (kind) {
    case Kind::line:
        sampleSegment(points, from, to);
        break;
    case Kind::arrow: {
        sampleSegment(points, from, to);
        const ArrowHead head = arrowHead(width);
        sampleSegment(points, head.left, head.tip);
        sampleSegment(points, head.tip, head.right);
        break;
    }
    case Kind::rectangle: {
        const QRectF r = QRectF(from, to).normalized();
        sampleSegment(points, r.topLeft(), r.topRight());
        sampleSegment(points, r.topRight(), r.bottomRight());
        sampleSegment(points, r.bottomRight(), r.bottomLeft());
        sampleSegment(points, r.bottomLeft(), r.topLeft());
        break;
    }
    case Kind::ellipse: {
        const QRectF r = QRectF(from, to).normalized();
        const double a = r.width() / 2, b = r.height() / 2;
        // Evenly in the angle: no two samples further apart than on the circle round the
        // longer axis, and the curve between two of them bows out by a fraction of a point.
        const double around = 2 * std::numbers::pi * std::max(a, b);
        // An ellipse of 200 by 100 gets 105 steps; the floor of 24 keeps small ones round.
        const int n = std::max(24, static_cast<int>(std::ceil(around / sampleSpacing)));
        // Includes n, so the last sample returns to the first and closes the loop.
        for (int i = 0; i <= n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            points.append(r.center() + QPointF(a * std::cos(t), b * std::sin(t)));
        }
        break;
    }
    case Kind::text:
        return TextLabelLayout(text, fontSize, from).samples();
    }
    if (points.isEmpty())
        points.append(from);
    return points;
}

} // namespace quillo
