#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <Qt>

#include <optional>

namespace quillo {

// What a stroke draws when it is not freehand ink: a figure drawn in one drag with a
// modifier held, or a typed label. The stroke's points are samples of what it paints, so
// that erasing, undo and the repaint bounds treat it exactly as freehand ink.
struct InkShape {
    enum class Kind { line, rectangle, arrow, ellipse, text };

    Kind kind = Kind::line;
    QPointF from;        // the press point; for text the left end of the line, vertically centred
    QPointF to;          // the drag point, snapped for lines and arrows; unused for text
    QString text;        // text: what was typed
    double fontSize = 0; // text: pixel size of the font

    bool operator==(const InkShape&) const = default;

    // The figure a pen press draws with these modifiers and Tab held or not; none for
    // freehand ink. Alt and Super never choose one: window managers take those drags.
    static std::optional<Kind> kindForPress(Qt::KeyboardModifiers modifiers, bool tabHeld);
    // The end of a line from `from` toward `to`: within a few degrees of horizontal,
    // vertical or diagonal it lies exactly on that direction, at the same length.
    static QPointF snappedEnd(QPointF from, QPointF to);
    // The pixel size of a label's font for a pen of this width at this brush scale.
    static double labelFontSize(double penWidth, double brushScale);

    // Nothing to keep: a line or arrow shorter than a point, a box without extent, a label
    // without a visible character.
    bool isDegenerate() const;

    // The path a figure strokes with a pen of `width`: all of it in one path, so that a
    // translucent pen paints crossings, corners and the arrow's tip only once.
    QPainterPath path(double width) const;
    struct ArrowHead {
        QPointF tip, left, right; // the barbs run from the tip back to left and right
    };
    // The head of an arrow drawn with a pen of `width`: it grows with the width, and never
    // takes more than half of the shaft.
    ArrowHead arrowHead(double width) const;

    // Points of what the figure paints, at most a few points apart along lines and over the
    // glyphs of a label; never empty.
    QList<QPointF> samples(double width) const;
};

} // namespace quillo
