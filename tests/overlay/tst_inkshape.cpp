/*
 * Checks the geometry and painting of shaped ink strokes: lines, rectangles, arrows, ellipses and
 * text labels. Most painting tests build a stroke through a small factory, draw it on a
 * transparent image and read alpha values back, so any alpha above zero is paint from the stroke.
 * The same stroke's sample points and paint bounds are then held against those pixels, which ties
 * drawing, erasing and repainting to one geometry. The remaining tests call the shape functions
 * directly and compare plain numbers. Tests share no state; each builds its own strokes and
 * images.
 */
#include "overlay/InkStroke.h"
#include "overlay/TextLabelLayout.h"

#include <QLineF>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quillo;
using Kind = InkShape::Kind;

// Lets Kind be the type of a test data column, as addColumn<Kind> and QFETCH(Kind, ...) need
// further down.
Q_DECLARE_METATYPE(InkShape::Kind)

namespace {

// The coordinates in the tests are chosen to fit this 400 by 300 canvas; paint beyond it is cut
// off and no pixel check would see it.
QImage render(const InkStroke& stroke, QSize size = {400, 300})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so without this fill the alpha checks would read noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    stroke.draw(painter, 0);
    return image;
}

// Builds the shapes that are defined by two points. Text and font size stay empty here, so label
// tests call InkStroke::shaped themselves.
InkStroke figure(Kind kind, QPointF from, QPointF to, double width = 6, double alpha = 1)
{
    return InkStroke::shaped(InkShape{kind, from, to, {}, 0}, Pen{Qt::red, width, alpha}, 0);
}

// Rounds to the nearest whole coordinate and reads the pixel that starts there: (100.6, 80.2)
// reads pixel (101, 80), which spans 101 to 102 and 80 to 81. The point must lie on the image.
int alphaAt(const QImage& image, QPointF p)
{
    return qAlpha(image.pixel(p.toPoint()));
}

// Scans the whole image, so one pixel that is too opaque is enough to raise the result.
int maxAlpha(const QImage& image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

// Every painted pixel lies within the stroke's paint bounds and within one of its pieces.
bool paintedWithinBounds(const InkStroke& stroke, const QImage& image)
{
    // Pieces are held to a looser rule than the overall bounds: the bounds must contain the whole
    // pixel, while a piece need only overlap it, since a pixel may straddle the edge between two
    // pieces.
    const QList<QRectF> pieces = stroke.paintPieces();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Even the faintest antialiased fringe counts as painted, so the bounds have to
            // include it.
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            const QRectF px(x, y, 1, 1);
            if (!stroke.paintBounds().contains(px) ||
                std::none_of(pieces.begin(), pieces.end(),
                             [&](const QRectF& r) { return r.intersects(px); })) {
                // The caller's QVERIFY would only report that the function returned false; this
                // names the first offending pixel, in row order.
                qWarning("pixel %d,%d is painted outside the bounds", x, y);
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, and calls a slot ending in _data first to fill the
// table for the slot of the same name. The test then runs once per row. Names and types in QFETCH
// must match the columns added there.
class TestInkShape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindForPress_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("tab");
        // The column is an int rather than a Kind so that it can also hold the -1 that stands for
        // an empty optional.
        QTest::addColumn<int>("kind"); // -1: freehand ink
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier, meta = Qt::MetaModifier;
        QTest::newRow("none") << 0 << false << -1;
        QTest::newRow("Shift") << shift << false << int(Kind::line);
        QTest::newRow("Ctrl") << ctrl << false << int(Kind::rectangle);
        QTest::newRow("Ctrl+Shift") << (ctrl | shift) << false << int(Kind::arrow);
        QTest::newRow("Tab") << 0 << true << int(Kind::ellipse);
        // A modifier that selects a shape takes precedence over Tab, which on its own would give
        // an ellipse.
        QTest::newRow("Shift with Tab") << shift << true << int(Kind::line);
        QTest::newRow("Alt") << alt << false << -1;
        QTest::newRow("Super") << meta << false << -1;
        // Alt or Super cancels the choice even when Shift or Ctrl is also held, and likewise for
        // Tab below.
        QTest::newRow("Alt+Shift") << (alt | shift) << false << -1;
        QTest::newRow("Ctrl+Super") << (ctrl | meta) << false << -1;
        QTest::newRow("Alt with Tab") << alt << true << -1;
        QTest::newRow("keypad") << int(Qt::KeypadModifier) << false << -1;
    }
    void kindForPress()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, tab);
        QFETCH(int, kind);
        const std::optional<Kind> chosen =
            InkShape::kindForPress(Qt::KeyboardModifiers(modifiers), tab);
        QCOMPARE(chosen ? int(*chosen) : -1, kind);
    }

    void lineSnapping_data()
    {
        // Both columns are offsets from the start point, not positions; the test adds them to its
        // own start.
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("snapped");
        // Snapping turns the line but keeps its length: (100, 3) is about 1.7 degrees off
        // horizontal and ends at (100.045, 0), not at (100, 0).
        const double l = std::hypot(100.0, 3.0);
        QTest::newRow("near horizontal") << QPointF(100, 3) << QPointF(l, 0);
        QTest::newRow("near horizontal, leftward") << QPointF(-100, -3) << QPointF(-l, 0);
        QTest::newRow("near vertical") << QPointF(3, 100) << QPointF(0, l);
        QTest::newRow("near vertical, up") << QPointF(-3, -100) << QPointF(0, -l);
        // The same length split evenly over both axes: hypot(100, 97) is about 139.32, so each
        // component is about 98.51.
        const double d = std::hypot(100.0, 97.0) / std::sqrt(2.0);
        QTest::newRow("near diagonal") << QPointF(100, 97) << QPointF(d, d);
        QTest::newRow("near the other diagonal") << QPointF(-97, 100) << QPointF(-d, d);
        // This row and the next enclose the snapping limit, which must lie between 3.9 and 4.1
        // degrees from an axis.
        QTest::newRow("3.9 degrees snaps")
            << QPointF(100 * std::cos(3.9 * M_PI / 180), 100 * std::sin(3.9 * M_PI / 180))
            << QPointF(100, 0);
        QTest::newRow("4.1 degrees stays")
            << QPointF(100 * std::cos(4.1 * M_PI / 180), 100 * std::sin(4.1 * M_PI / 180))
            << QPointF(100 * std::cos(4.1 * M_PI / 180), 100 * std::sin(4.1 * M_PI / 180));
        QTest::newRow("free angle stays") << QPointF(100, 30) << QPointF(100, 30);
        // A zero offset has no direction to snap. The end must come back as the start; a NaN from
        // dividing by the length would fail the distance check.
        QTest::newRow("no length") << QPointF(0, 0) << QPointF(0, 0);
    }
    void lineSnapping()
    {
        QFETCH(QPointF, to);
        QFETCH(QPointF, snapped);
        const QPointF from(200, 150);
        const QPointF end = InkShape::snappedEnd(from, from + to);
        // The message prints the end relative to the start, the same form as the table rows.
        QVERIFY2(
            QLineF(end, from + snapped).length() < 1e-9,
            qPrintable(QStringLiteral("%1,%2").arg(end.x() - from.x()).arg(end.y() - from.y())));
    }

    void straightLinePixels()
    {
        // A horizontal line of width 6: painted along it, nothing beyond half the width.
        const InkStroke line = figure(Kind::line, {50, 100}, {350, 100});
        // The pen covers y from 97 to 103. Pixel 350 begins where the line ends, so full alpha
        // there needs a cap that reaches past the endpoint.
        const QImage image = render(line);
        for (int x = 50; x <= 350; x += 10)
            QCOMPARE(alphaAt(image, {x + 0.0, 100}), 255);
        // Runs over the full image width, so the caps are held to the same height as the line.
        for (int x = 0; x < 400; ++x) {
            for (int y : {90, 95, 105, 110})
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
        }
        QVERIFY(paintedWithinBounds(line, image));
    }

    void rectangleFromEitherDirection_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("down right") << QPointF(100, 80) << QPointF(300, 220);
        QTest::newRow("up left") << QPointF(300, 220) << QPointF(100, 80);
        QTest::newRow("down left") << QPointF(300, 80) << QPointF(100, 220);
        QTest::newRow("up right") << QPointF(100, 220) << QPointF(300, 80);
    }
    void rectangleFromEitherDirection()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        const InkStroke box = figure(Kind::rectangle, from, to);
        const QImage image = render(box);
        // Whole images are compared, so the drag direction may not change even one antialiased
        // pixel.
        QCOMPARE(image, render(figure(Kind::rectangle, {100, 80}, {300, 220})));
        // The outline: edges and corners painted, inside and outside clear.
        for (QPointF p : {QPointF(200, 80), QPointF(200, 220), QPointF(100, 150), QPointF(300, 150),
                          QPointF(100, 80), QPointF(300, 220)})
            QCOMPARE(alphaAt(image, p), 255);
        // The pen reaches 3 to each side of the outline, so these points, 10 or more away from it,
        // must be clear; the first two also show that the box is not filled.
        for (QPointF p : {QPointF(200, 150), QPointF(110, 90), QPointF(200, 70), QPointF(90, 150),
                          QPointF(310, 230)})
            QCOMPARE(alphaAt(image, p), 0);
        QVERIFY(paintedWithinBounds(box, image));
    }

    void arrowHead_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<double>("length");
        // The head is three pen widths plus 8 long, here 18.8, as long as that is no more than
        // half the shaft.
        QTest::newRow("thin pen") << 3.6 << QPointF(300, 100) << 3 * 3.6 + 8;
        QTest::newRow("thick pen, longer head") << 12.0 << QPointF(300, 100) << 3 * 12.0 + 8;
        QTest::newRow("upward") << 6.0 << QPointF(100, 20) << 3 * 6.0 + 8;
        // The shaft is 40 long, so half of it, 20, replaces the 3 * 12 + 8 = 44 that the pen would
        // give.
        QTest::newRow("short shaft: half of it") << 12.0 << QPointF(140, 100) << 20.0;
    }
    void arrowHead()
    {
        QFETCH(double, width);
        QFETCH(QPointF, to);
        QFETCH(double, length);
        const InkShape arrow{Kind::arrow, {100, 100}, to, {}, 0};
        const InkShape::ArrowHead head = arrow.arrowHead(width);
        QCOMPARE(head.tip, to);
        // Points from the tip back to the tail, the direction from which the barbs' angle is
        // measured.
        const QPointF back = QPointF(100, 100) - to;
        for (QPointF barb : {head.left, head.right}) {
            const QPointF b = barb - to;
            const double bl = std::hypot(b.x(), b.y());
            QVERIFY(std::abs(bl - length) < 1e-9);
            // The dot product over both lengths gives the cosine of the angle between barb and
            // shaft, which must be 28 degrees. It has no sign, so two barbs on the same side would
            // pass here; the side check below rules that out.
            const double cosine =
                (b.x() * back.x() + b.y() * back.y()) / (bl * std::hypot(back.x(), back.y()));
            QVERIFY(std::abs(std::acos(cosine) * 180 / M_PI - 28) < 1e-6);
        }
        // The barbs lie on either side of the shaft.
        const QPointF d = to - QPointF(100, 100);
        // Cross product with the shaft: its sign tells the side of the line and it is zero on the
        // line, so a negative product means strictly opposite sides.
        auto side = [&](QPointF q) {
            const QPointF v = q - QPointF(100, 100);
            return d.x() * v.y() - d.y() * v.x();
        };
        QVERIFY(side(head.left) * side(head.right) < 0);
        // Painted: the barbs' ends and the shaft; erasing finds the head.
        const InkStroke stroke = figure(Kind::arrow, {100, 100}, to, width);
        const QImage image = render(stroke);
        QCOMPARE(alphaAt(image, head.left), 255);
        QCOMPARE(alphaAt(image, head.right), 255);
        QCOMPARE(alphaAt(image, (QPointF(100, 100) + to) / 2), 255);
        for (QPointF barb : {head.left, head.right})
            QVERIFY(std::any_of(stroke.points.begin(), stroke.points.end(),
                                [&](QPointF q) { return QLineF(q, barb).length() < 1e-9; }));
        QVERIFY(paintedWithinBounds(stroke, image));
    }

    void ellipse_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("wide") << QPointF(50, 50) << QPointF(350, 250);
        QTest::newRow("dragged up left") << QPointF(350, 250) << QPointF(50, 50);
        QTest::newRow("small circle") << QPointF(190, 140) << QPointF(210, 160);
        QTest::newRow("flat") << QPointF(20, 148) << QPointF(380, 152);
    }
    void ellipse()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        const InkStroke stroke = figure(Kind::ellipse, from, to, 4);
        // A drag up and left gives a rectangle of negative size; normalizing it keeps the half
        // axes positive and the corners in their usual places.
        const QRectF r = QRectF(from, to).normalized();
        const double a = r.width() / 2, b = r.height() / 2;
        // Samples lie on the ellipse, close enough together for the eraser.
        for (qsizetype i = 0; i < stroke.points.size(); ++i) {
            const QPointF q = stroke.points[i] - r.center();
            // The ellipse equation, x²/a² + y²/b² = 1, relative to the centre. It divides by both
            // half axes, so every row needs some width and height.
            QVERIFY(std::abs(q.x() * q.x() / (a * a) + q.y() * q.y() / (b * b) - 1) < 1e-9);
            if (i > 0)
                QVERIFY(QLineF(stroke.points[i - 1], stroke.points[i]).length() <= 6.01);
        }
        const QImage image = render(stroke);
        // The four extremes of the curve need only be clearly painted, which leaves room for
        // pixels the curved outline covers in part.
        for (QPointF p : {QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()),
                          QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom())})
            QVERIFY(alphaAt(image, p) > 100);
        // Only the two large rows get here. The flat ellipse has b = 2, the reach of its pen, so
        // its centre is painted; the small circle, with b exactly 10, is left out too.
        if (b > 10)
            QCOMPARE(alphaAt(image, r.center()), 0);
        // The corner is only clear on a large ellipse. On the small circle this point is about 8.5
        // from the centre, under a pen that covers radii 8 to 12.
        if (a > 20 && b > 20)
            QCOMPARE(alphaAt(image, r.topLeft() + QPointF(4, 4)), 0);
        QVERIFY(paintedWithinBounds(stroke, image));
    }

    void samplesAlongLines_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("line") << Kind::line;
        QTest::newRow("rectangle") << Kind::rectangle;
        QTest::newRow("arrow") << Kind::arrow;
    }
    void samplesAlongLines()
    {
        QFETCH(Kind, kind);
        const InkStroke stroke = figure(kind, {40, 30}, {333, 211});
        QVERIFY(stroke.points.size() > 10);
        // Every point of every painted pixel is within a few points of a sample.
        const QImage image = render(stroke);
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                // Skips the faint antialiased edge and looks at pixels that are at least about
                // half opaque, on a grid of every third row and column.
                if (qAlpha(image.pixel(x, y)) < 128)
                    continue;
                const QPointF c(x + 0.5, y + 0.5);
                const bool near =
                    std::any_of(stroke.points.begin(), stroke.points.end(),
                                [&](QPointF q) { return QLineF(q, c).length() <= 6; });
                QVERIFY2(near, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    void translucentWithoutDarkerJoints_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("line") << Kind::line << QPointF(300, 200);
        QTest::newRow("rectangle") << Kind::rectangle << QPointF(300, 200);
        // The sides are 10 apart and the pen is 19.8 wide, so top and bottom cover each other.
        QTest::newRow("thin rectangle: sides overlap") << Kind::rectangle << QPointF(300, 110);
        QTest::newRow("arrow") << Kind::arrow << QPointF(300, 200);
        QTest::newRow("short arrow: head over shaft") << Kind::arrow << QPointF(130, 110);
        QTest::newRow("ellipse") << Kind::ellipse << QPointF(300, 200);
        QTest::newRow("flat ellipse") << Kind::ellipse << QPointF(300, 108);
    }
    void translucentWithoutDarkerJoints()
    {
        QFETCH(Kind, kind);
        QFETCH(QPointF, to);
        // A highlighter: 22 points at 0.45, as a mouse draws it.
        const InkStroke stroke = figure(kind, {100, 100}, to, 22 * 0.9, 0.45);
        const QImage image = render(stroke);
        // One coat gives 0.45 * 255 = 114.75, rounded to 115. Parts blended separately would reach
        // 1 - 0.55² = 0.6975 where they overlap, about 178, and the maximum would show it. The
        // tolerance of 1 allows for rounding in the blending.
        const int expected = qRound(0.45 * 255);
        QVERIFY(std::abs(maxAlpha(image) - expected) <= 1);
    }

    void degenerate_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("degenerate");
        // A length of 0.5 still counts as none while 1 in the next line row does not, so the limit
        // lies between them.
        QTest::newRow("line without length") << Kind::line << QPointF(100.5, 100) << true;
        QTest::newRow("line") << Kind::line << QPointF(101, 100) << false;
        QTest::newRow("arrow without length") << Kind::arrow << QPointF(100, 100) << true;
        QTest::newRow("box without extent") << Kind::rectangle << QPointF(100.5, 100.5) << true;
        // Extent in one direction is enough: this box has no width but is 60 high.
        QTest::newRow("flat box") << Kind::rectangle << QPointF(100, 160) << false;
        QTest::newRow("ellipse without extent") << Kind::ellipse << QPointF(100, 100) << true;
    }
    void degenerate()
    {
        QFETCH(Kind, kind);
        QFETCH(QPointF, to);
        QFETCH(bool, degenerate);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((InkShape{kind, {100, 100}, to, {}, 0}.isDegenerate()), degenerate);
        // Even a degenerate shape must yield at least one sample.
        QVERIFY(!figure(kind, {100, 100}, to).points.isEmpty());
    }

    void labelFontFollowsTheBrush_data()
    {
        QTest::addColumn<double>("penWidth");
        QTest::addColumn<double>("brush");
        QTest::addColumn<double>("size");
        // The first three rows fit 12 + 4.5 * penWidth * brush, rounded: 4 * 1.18 gives 33.24,
        // hence 33, and 22 gives 111.
        QTest::newRow("default pen") << 4.0 << 1.0 << 30.0;
        QTest::newRow("thicker brush") << 4.0 << 1.18 << 33.0;
        QTest::newRow("highlighter") << 22.0 << 1.0 << 111.0;
        QTest::newRow("floor") << 1.0 << 0.35 << 14.0;
        // The same formula would give 309 for 22 * 3, so this row shows the cap at 240.
        QTest::newRow("ceiling") << 22.0 << 3.0 << 240.0;
    }
    void labelFontFollowsTheBrush()
    {
        QFETCH(double, penWidth);
        QFETCH(double, brush);
        QFETCH(double, size);
        QCOMPARE(InkShape::labelFontSize(penWidth, brush), size);
    }

    void labelSamplesCoverItsGlyphs()
    {
        const InkShape label{Kind::text, {100, 150}, {}, QStringLiteral("Hi 你好"), 40};
        const InkStroke stroke = InkStroke::shaped(label, Pen{Qt::blue, 6, 1}, 0);
        const QImage image = render(stroke);
        QVERIFY(maxAlpha(image) == 255);
        QVERIFY(paintedWithinBounds(stroke, image));
        // Every painted pixel is near a sample; the space between the words has none of
        // its own, so a point in the gap but far from both words is not near one.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                ++painted;
                const QPointF c(x + 0.5, y + 0.5);
                // A label's samples may lie further from its paint than those of the outlines: 18
                // is allowed here, against 6 for lines.
                QVERIFY(std::any_of(stroke.points.begin(), stroke.points.end(),
                                    [&](QPointF q) { return QLineF(q, c).length() <= 18; }));
            }
        }
        // Guards against the loop passing because hardly anything was painted.
        QVERIFY(painted > 200);
        // Nothing is painted at the anchor's left or far right of the text.
        const TextLabelLayout layout(label.text, label.fontSize, label.from);
        QVERIFY(layout.lineRect().left() == 100);
        QVERIFY(std::abs(layout.lineRect().center().y() - 150) < 1e-9);
        QCOMPARE(alphaAt(image, {90, 150}), 0);
        QCOMPARE(alphaAt(image, {layout.lineRect().right() + 6, 150}), 0);
    }

    void emptyLabelIsItsAnchor()
    {
        const InkShape label{Kind::text, {100, 150}, {}, QString(), 40};
        const InkStroke stroke = InkStroke::shaped(label, Pen{Qt::blue, 6, 1}, 0);
        // An empty label keeps one sample, its anchor, so the stroke's point list is not empty
        // although nothing gets painted.
        QCOMPARE(stroke.points, QList<QPointF>{QPointF(100, 150)});
        QVERIFY(label.isDegenerate());
        QCOMPARE(maxAlpha(render(stroke)), 0);
        // Text made only of spaces counts as empty: no samples along its width, just the anchor.
        const InkShape spaces{Kind::text, {100, 150}, {}, QStringLiteral("   "), 40};
        QCOMPARE(spaces.samples(6), QList<QPointF>{QPointF(100, 150)});
        QVERIFY(spaces.isDegenerate());
    }
};

// Supplies main() with an application object, which text painting needs for its fonts. The moc
// include after it is required because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(TestInkShape)
#include "tst_inkshape.moc"
