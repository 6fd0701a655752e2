/*
 * Checks strokes by painting them into small images and reading the pixels back. The helpers at
 * the top build a stroke and render it, then measure the result as a radial boundary, a distance
 * to a line or a summed opacity. Some expectations are worked out by hand, while others come from
 * Qt's own stroker or from a second rendering of the same stroke. Strokes carry the time 10, so
 * drawing at 10 shows them unfaded. The last tests compare pens and tools as values and need no
 * image.
 */
#include "overlay/CanvasTool.h"
#include "overlay/InkStroke.h"
#include "overlay/WindowFramePainter.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace quillo;

namespace {

// Draws without limiting rectangles, so the whole stroke is painted. An empty `overrideAlpha`
// leaves the opacity to the stroke, while 0.0 is a real override.
QImage render(const InkStroke& stroke, double at, std::optional<double> overrideAlpha = {})
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    stroke.draw(painter, at, overrideAlpha);
    return image;
}

InkStroke stroke(QList<QPointF> points, QColor color, double width, double alpha,
                 std::optional<double> lifetime = {})
{
    // Both times are 10, so a test that draws at a later time knows the stroke's age: 11 is one
    // second on. Giving a lifetime turns plain ink into a laser stroke.
    return InkStroke{std::move(points), Pen{color, width, alpha}, 10.0, 10.0, lifetime};
}

double distance(int x, int y, QPointF c)
{
    // Pixel x covers x to x + 1, so its centre is half a pixel further on. Pixel 100,100 is
    // therefore about 0.71 from the point (100, 100), not 0.
    return std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y());
}

// Every pixel whose centre lies well inside radius r satisfies `inside`, every pixel well
// outside satisfies `outside`; antialiased edge pixels are left alone.
bool radialBoundary(const QImage& image, QPointF c, double r,
                    const std::function<bool(QRgb)>& inside,
                    const std::function<bool(QRgb)>& outside)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double d = distance(x, y, c);
            const QRgb px = image.pixel(x, y);
            // Half a pixel's diagonal is about 0.71, so with a margin of 0.75 the circle's edge
            // cannot cross a pixel that is tested.
            if (d < r - 0.75 && !inside(px)) {
                qWarning("inside pixel %d,%d (d=%.2f) is %08x", x, y, d, px);
                return false;
            }
            // The outer check stops 6 beyond the radius so that nested discs can be tested one at
            // a time. For the laser's middle disc of radius 7.8 it ends at 13.8, still within the
            // halo's 15.
            if (d > r + 0.75 && d < r + 6 && !outside(px)) {
                qWarning("outside pixel %d,%d (d=%.2f) is %08x", x, y, d, px);
                return false;
            }
        }
    }
    return true;
}

// The smoothed line as Qt's own curves: midpoints joined by curves pulled toward each
// interior sample.
QPainterPath qtPath(const QList<QPointF>& points)
{
    QPainterPath path(points[0]);
    // Both control points are the interior sample itself, and each curve starts where the last one
    // ended. With two points the loop does not run and the path is one straight line. The list
    // must not be empty.
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.cubicTo(points[i], points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

// The ends must differ: with a equal to b the division is 0 / 0. The caller checks that
// neighbouring points are distinct before it measures.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    // Clamping makes a point beyond an end measure to that end. For a = (0, 0), b = (10, 0) and p
    // = (13, 4), t is 1.3, cut to 1, and the distance is 5.
    const double t =
        std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

// Painted area in pixels, weighted by opacity: a half-covered opaque pixel adds 0.5. Zero means
// that nothing at all was painted.
double alphaSum(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// Has no red, so red in a rendering can come only from the laser's white core.
const QColor blue(0, 0, 255);

} // namespace

// Qt Test runs the private slots that return nothing and take no arguments, once per row where a
// `_data` slot of the same name exists. `spiral` and `rowsWithJumps` return lists, so they stay
// plain helpers although they stand among the slots.
class TestInkStroke : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opacityCutoff_data()
    {
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("paints");
        // The limit itself must not paint. 0.01 of 255 is 2.55, which would still leave a trace in
        // eight bits, so an empty image shows a cutoff and not rounding.
        QTest::newRow("exactly 0.01") << 0.01 << false;
        QTest::newRow("0.011") << 0.011 << true;
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("negative") << -1.0 << false;
    }
    void opacityCutoff()
    {
        QFETCH(double, alpha);
        QFETCH(bool, paints);
        // The pen's own alpha is 1, so only the override can keep the dot from showing.
        const InkStroke s = stroke({{100, 100}}, blue, 40, 1);
        QCOMPARE(alphaSum(render(s, 10, alpha)) > 0, paints);
    }

    void inkDotFillsCircleOfItsWidth()
    {
        const InkStroke s = stroke({{100, 100}}, blue, 8, 1);
        const QImage image = render(s, 10);
        QVERIFY(radialBoundary(
            image, {100, 100}, 4, [](QRgb p) { return qAlpha(p) == 255 && qBlue(p) == 255; },
            [](QRgb p) { return qAlpha(p) == 0; }));
        // The boundary check skips the band from 3.25 to 4.75 around the centre. The area covers
        // that band too, so a dot slightly too large or too small fails here.
        const double area = alphaSum(image);
        // Antialiased coverage runs a little short of the exact area (50.3).
        QVERIFY2(std::abs(area - M_PI * 16) < 1.5, qPrintable(QString::number(area)));
    }

    void laserDotHasThreeDiscs()
    {
        // Width 10: halo 30 at 0.3, middle 15.6 at 0.78 over it, white core 4.4.
        const InkStroke s = stroke({{100, 100}}, blue, 10, 1, 2.0);
        const QImage image = render(s, 10);
        const int halo = qRound(0.3 * 255);
        // The middle disc at 0.78 lets 22% of the halo through: 0.78 + 0.3 × 0.22 = 0.846, or 216
        // of 255.
        const int middle = qRound((0.78 + 0.3 * 0.22) * 255);
        auto near = [](int a, int b) {
            return std::abs(a - b) <= 2;
        };
        QVERIFY(radialBoundary(
            image, {100, 100}, 15, [](QRgb p) { return qAlpha(p) >= 70; },
            [](QRgb p) { return qAlpha(p) == 0; }));
        // The outer test accepts halo or nothing, so an opacity between the two, as from a disc
        // that is too wide, fails.
        QVERIFY(radialBoundary(
            image, {100, 100}, 7.8, [&](QRgb p) { return qAlpha(p) >= middle - 2; },
            [&](QRgb p) { return qAlpha(p) == 0 || near(qAlpha(p), halo); }));
        // Only the white core carries red.
        QVERIFY(radialBoundary(
            image, {100, 100}, 2.2, [](QRgb p) { return qRed(p) == 255 && qAlpha(p) == 255; },
            [](QRgb p) { return qRed(p) == 0; }));
    }

    void laserLineCore_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("coreWidth");
        // 0.42 × 2 would be only 0.84, so the minimum of 1.6 applies. At width 10 the factor gives
        // 4.2, which is above it.
        QTest::newRow("thin line keeps a 1.6 core") << 2.0 << 1.6;
        QTest::newRow("wide line core 0.42 w") << 10.0 << 4.2;
    }
    void laserLineCore()
    {
        QFETCH(double, width);
        QFETCH(double, coreWidth);
        const InkStroke s = stroke({{20, 100}, {180, 100}}, blue, width, 1, 2.0);
        const QImage image = render(s, 10);
        // The red channel across the line measures the white core's width.
        double red = 0;
        // Partly covered pixels add fractions, which lets a sum over whole pixels measure 4.2.
        // That core spans y from 97.9 to 102.1: four full pixels and two edge pixels of 0.1 each.
        // Column 100 is far from the round ends.
        for (int y = 0; y < image.height(); ++y)
            red += qRed(image.pixel(100, y)) / 255.0;
        QVERIFY2(std::abs(red - coreWidth) < 0.1, qPrintable(QString::number(red)));
    }

    // Through the first sample, each midpoint and the last sample, never further from the
    // smoothed curve than the flatness, and with nothing of no length in it.
    void flattenedLineFollowsTheCurve()
    {
        // The repeated (40, 40) gives a curve that ends on its own control point, followed by one
        // that starts there, a place where a piece of no length could slip in.
        const QList<QPointF> pts = {{0, 0}, {40, 0}, {40, 40}, {40, 40}, {0, 40}};
        const QList<QPolygonF> runs = InkStroke::lineRuns(pts);
        QCOMPARE(runs.size(), 1);
        const QPolygonF& line = runs[0];
        QCOMPARE(line.first(), QPointF(0, 0));
        QCOMPARE(line.last(), QPointF(0, 40));
        // The midpoint of (40, 0) and (40, 40), where the first curve ends and the second begins.
        QVERIFY(line.contains(QPointF(40, 20)));
        for (qsizetype i = 1; i < line.size(); ++i)
            QVERIFY(line[i] != line[i - 1]);
        const QPolygonF curve = qtPath(pts).toSubpathPolygons(QTransform::fromScale(1, 1))[0];
        // Takes the points of Qt's flattened curve one by one and finds the nearest piece of our
        // line, so a corner cut too far shows up as a large distance.
        for (const QPointF& c : curve) {
            double nearest = 1e9;
            for (qsizetype i = 1; i < line.size(); ++i)
                nearest = std::min(nearest, distanceToSegment(c, line[i - 1], line[i]));
            QVERIFY2(
                nearest <= InkStroke::lineFlatness + 0.01,
                qPrintable(QStringLiteral("%1,%2 is %3 off").arg(c.x()).arg(c.y()).arg(nearest)));
        }
    }

    // What Qt's stroker paints for the same line and pen, up to the flatness at the edges:
    // no hole where a tight turn folds the outline, no spike where it turns back, the same
    // ink in all.
    void outlineCoversWhatQtStrokes_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("alpha");
        QList<QPointF> wave, zigzag, spiral;
        for (int i = 0; i < 40; ++i)
            wave.append(QPointF(10 + i * 4.5, 100 + 30 * std::sin(i * 0.3)));
        for (int i = 0; i < 12; ++i)
            zigzag.append(QPointF(20 + i * 14, i % 2 ? 60 : 140));
        // The radius starts at 2 and grows by about 5 a turn, while the pen reaches 13 to each
        // side. The inner turns fold over themselves and neighbouring turns overlap, which at 0.45
        // would show as darker ink if the overlaps were painted twice.
        for (int i = 0; i < 60; ++i)
            spiral.append(QPointF(100 + (2 + i * 0.4) * std::cos(i * 0.5),
                                  100 + (2 + i * 0.4) * std::sin(i * 0.5)));
        QTest::newRow("wave, thin") << wave << 2.0 << 1.0;
        QTest::newRow("wave, wide highlighter") << wave << 14.0 << 0.45;
        QTest::newRow("zigzag, sharp turns") << zigzag << 9.0 << 1.0;
        // The last sample lies one point below the first, so the line reverses almost completely
        // at x = 170.
        QTest::newRow("turning back on itself")
            << QList<QPointF>{{30, 100}, {170, 100}, {30, 101}} << 12.0 << 1.0;
        QTest::newRow("spiral tighter than the pen") << spiral << 26.0 << 0.45;
        QTest::newRow("repeated samples")
            << QList<QPointF>{{50, 50}, {50, 50}, {120, 90}, {120, 90}, {150, 40}} << 7.0 << 1.0;
    }
    void outlineCoversWhatQtStrokes()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, width);
        QFETCH(double, alpha);
        const InkStroke s = stroke(points, blue, width, alpha);
        const QImage ours = render(s, 10);
        QImage qt(ours.size(), QImage::Format_ARGB32_Premultiplied);
        qt.fill(Qt::transparent);
        {
            // The scope ends the painter before the image is read.
            QPainter painter(&qt);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor color = blue;
            color.setAlphaF(float(alpha));
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(qtPath(points));
        }
        // Makes the tolerance follow the pen's opacity. Solid 0.45 ink has an alpha of about 115,
        // so a fixed limit of 127 would let a complete hole pass; half of 115 does not.
        const int full = qAlpha(qt.pixel(qRound(points[0].x()), qRound(points[0].y())));
        for (int y = 0; y < qt.height(); ++y)
            for (int x = 0; x < qt.width(); ++x) {
                const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(qt.pixel(x, y));
                // Edge pixels move with the flattening (up to a third of a pixel here, at
                // the tip of a turn back); a hole or a spike is a whole pixel.
                QVERIFY2(
                    std::abs(a - b) <= full / 2,
                    qPrintable(
                        QStringLiteral("%1,%2: %3 against Qt's %4").arg(x).arg(y).arg(a).arg(b)));
            }
        // An outline slightly too wide or too narrow all along could stay within the tolerance of
        // each pixel. It adds up in the total, which may differ by less than 1%.
        const double area = alphaSum(ours), expected = alphaSum(qt);
        QVERIFY2(std::abs(area - expected) < 0.01 * expected,
                 qPrintable(QStringLiteral("%1 against %2").arg(area).arg(expected)));
    }

    // A spiral that leaves the clip and comes back over itself.
    static QList<QPointF> spiral()
    {
        // The radius runs from 20 to 79.5 in nearly five turns, about 12.6 apart. The pen used
        // with it is 14 wide, so neighbouring turns overlap.
        QList<QPointF> points;
        for (int i = 0; i < 120; ++i) {
            const double a = i * 0.25;
            points.append(
                QPointF(100 + (20 + i * 0.5) * std::cos(a), 100 + (20 + i * 0.5) * std::sin(a)));
        }
        return points;
    }
    // Rows written left to right, each with a long jump back to the start of the next:
    // the jumps are pieces far longer than the clip, and they cross it and the rows.
    static QList<QPointF> rowsWithJumps()
    {
        QList<QPointF> points;
        // Rows lie at y = 40, 80, 120 and 160, with every second sample 3 lower so that they are
        // not straight. The first jump runs from (190, 43) to (10, 80).
        for (int row = 0; row < 4; ++row)
            for (int x = 10; x <= 190; x += 12)
                points.append(QPointF(x, 40 + 40 * row + (x % 24 == 10 ? 0 : 3)));
        return points;
    }

    void croppedStrokeMatchesWholeStroke_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("laser");
        QTest::addColumn<QRect>("clip");
        QTest::addColumn<qreal>("ratio"); // device pixels a point
        QTest::newRow("opaque ink, middle")
            << spiral() << 1.0 << false << QRect(80, 70, 40, 30) << qreal(1);
        QTest::newRow("highlighter over its own crossings")
            << spiral() << 0.45 << false << QRect(60, 60, 90, 80) << qreal(1);
        QTest::newRow("laser, edge") << spiral() << 1.0 << true << QRect(0, 90, 70, 50) << qreal(1);
        // The clip's nearest corner is about 113 from the spiral's centre and the ink ends near
        // 87, so both images must stay empty.
        QTest::newRow("nothing near")
            << spiral() << 0.45 << false << QRect(180, 0, 20, 20) << qreal(1);
        QTest::newRow("jumps, by a row's start")
            << rowsWithJumps() << 1.0 << false << QRect(4, 70, 30, 20) << qreal(1);
        QTest::newRow("highlighter, jumps crossing")
            << rowsWithJumps() << 0.45 << false << QRect(90, 45, 20, 30) << qreal(1);
        QTest::newRow("laser, jumps crossing")
            << rowsWithJumps() << 1.0 << true << QRect(60, 50, 30, 30) << qreal(1);
        // With a fractional ratio the clip's edges can fall inside a device pixel: 61 × 1.5 =
        // 91.5.
        QTest::newRow("highlighter, ratio 1.5")
            << spiral() << 0.45 << false << QRect(61, 57, 47, 33) << qreal(1.5);
        QTest::newRow("jumps, ratio 1.25")
            << rowsWithJumps() << 1.0 << false << QRect(91, 47, 21, 31) << qreal(1.25);
        QTest::newRow("laser, ratio 2")
            << spiral() << 1.0 << true << QRect(3, 91, 70, 50) << qreal(2);
        QTest::newRow("ratio 1.75, by the corner")
            << rowsWithJumps() << 0.45 << false << QRect(0, 0, 40, 50) << qreal(1.75);
    }
    // Painted through a view of the part of the image the clip is in, as frames are.
    void croppedStrokeMatchesWholeStroke()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, alpha);
        QFETCH(bool, laser);
        QFETCH(QRect, clip);
        QFETCH(qreal, ratio);
        const InkStroke s =
            stroke(points, blue, 14, alpha, laser ? std::optional(2.0) : std::nullopt);
        const int side = int(std::ceil(200 * ratio));
        // The ratio is set before painting, so the stroke and the clip are given in points in both
        // images.
        auto blank = [side, ratio] {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            return image;
        };
        QImage whole = blank();
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(clip);
            // The reference passes no rectangles: the stroke is drawn in full and only the
            // painter's clip cuts it.
            s.draw(painter, 10);
        }
        QImage cropped = blank();
        paintInPart(cropped, QRegion(clip), [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(clip);
            // The empty third argument keeps the stroke's own opacity. The rectangles after it
            // tell the stroke which part is wanted.
            s.draw(painter, 10, {}, {QRectF(clip)});
        });
        // Exact equality, with no tolerance: leaving out distant pieces must not change even an
        // antialiased edge or a translucent crossing within the clip.
        QCOMPARE(cropped, whole);
    }

    void twoPointLineHasRoundEnds()
    {
        const InkStroke s = stroke({{50, 100}, {150, 100}}, blue, 10, 1);
        const QImage image = render(s, 10);
        // A round cap reaches w/2 beyond the end on the axis, but not at the corner.
        QCOMPARE(qAlpha(image.pixel(153, 100)), 255);
        // This pixel's nearest corner is 4 across and 4 up from the line's end, about 5.7 away and
        // beyond the radius of 5. A square cap would cover it.
        QCOMPARE(qAlpha(image.pixel(154, 95)), 0);
    }

    void laserFadesOverItsLifetime_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the last update") << 9.0 << 1.0;
        // One second into a lifetime of two: 1 - (11 - 10) / 2 = 0.5. Before the last update the
        // result is held at 1 and does not rise above it.
        QTest::newRow("halfway") << 11.0 << 0.5;
        QTest::newRow("at the end") << 12.0 << 0.0;
        QTest::newRow("later") << 20.0 << 0.0;
    }
    void laserFadesOverItsLifetime()
    {
        QFETCH(double, at);
        QFETCH(double, expected);
        const InkStroke s = stroke({{100, 100}}, blue, 40, 1, 2.0);
        const InkStroke reference = stroke({{100, 100}}, blue, 40, 1, 2.0);
        // Compares whole images, so fading must dim the halo, middle and core just as an override
        // of the same value does.
        QCOMPARE(render(s, at), render(reference, 10, expected));
    }

    void overrideIgnoresAgeAndPenAlpha()
    {
        const InkStroke old = stroke({{100, 100}}, blue, 20, 0.3, 2.0);
        const InkStroke ink = stroke({{100, 100}}, blue, 20, 0.3);
        const InkStroke fresh = stroke({{100, 100}}, blue, 20, 1.0, 2.0);
        // At 100 the old stroke is long past its end at 12, yet the override shows it just like a
        // fresh one with a full pen alpha.
        QCOMPARE(render(old, 100, 0.8), render(fresh, 10, 0.8));
        // 0.8 × 255 = 204. Multiplying by the pen's 0.3 as well would give about 61.
        QCOMPARE(qAlpha(render(ink, 10, 0.8).pixel(100, 100)), qRound(0.8 * 255));
        QCOMPARE(qAlpha(render(ink, 10).pixel(100, 100)), qRound(0.3 * 255));
    }

    void equality()
    {
        const Pen a{QColor(1, 2, 3), 4, 0.5};
        const Pen same{QColor(1, 2, 3), 4, 0.5};
        QCOMPARE(a, same);
        QVERIFY(!(a == Pen{QColor(1, 2, 3), 4.5, 0.5}));
        // The same pen in a different kind of tool must not compare equal.
        QVERIFY(!(CanvasTool::penTool(a) == CanvasTool::laserTool(a)));
        QVERIFY(CanvasTool::penTool(a) == CanvasTool::penTool(same));
        QVERIFY(CanvasTool::eraserTool() == CanvasTool::eraserTool());
        QVERIFY(!(CanvasTool::eraserTool() == CanvasTool::snapshotTool()));
    }

    void basePalette()
    {
        const QList<Pen>& palette = Pen::basePalette();
        // A failed comparison leaves the test here, so the loop below cannot index past the end of
        // a shorter palette.
        QCOMPARE(palette.size(), 6);
        const double widths[] = {3, 7, 8, 7, 22, 22};
        const double alphas[] = {1, 1, 1, 1, 0.45, 0.45};
        // Compares by position, so reordering the palette fails even if the same pens remain.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(palette[i].width, widths[i]);
            QCOMPARE(palette[i].alpha, alphas[i]);
        }
    }
};

// Supplies `main`. The moc output is included after it because the `Q_OBJECT` class is defined in
// this source file and not in a header.
QTEST_MAIN(TestInkStroke)
#include "tst_inkstroke.moc"
