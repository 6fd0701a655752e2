#include "overlay/CursorArt.h"

#include <QPixmap>
#include <QTest>

#include <cmath>
#include <functional>

using quillo::AppConfig;
using quillo::CursorArt;

Q_DECLARE_METATYPE(CursorArt)

namespace {

using PixelTest = std::function<bool(const QColor&)>;

bool isWhiteInk(const QColor& c)
{
    return c.alphaF() > 0.5 && c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

bool isOpaque(const QColor& c)
{
    return c.alphaF() > 0.5;
}

// Width in points of the run from the leftmost to the rightmost matching pixel of the
// horizontal line through the image centre.
double extentThroughCentre(const QImage& image, const PixelTest& matches)
{
    const int y = image.height() / 2;
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (matches(image.pixelColor(x, y))) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    if (first < 0)
        return 0;
    return (last - first + 1) / image.devicePixelRatio();
}

QColor colourAtPoint(const QImage& image, QPointF point)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * dpr), int(point.y() * dpr));
}

constexpr qreal fine = 8; // pixels per point for measuring

} // namespace

class TestCursorArt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizesAndHotSpots_data();
    void sizesAndHotSpots();
    void drawnDiameterFollowsLimits_data();
    void drawnDiameterFollowsLimits();
    void eraserRingIsAlwaysSixteen();
    void whiteRingDotIgnoresColour();
    void opacityScalesTheDot();
    void pencilDrawsFromItsTipDownwards();
    void forStylePicksTheDrawing_data();
    void forStylePicksTheDrawing();
    void previewStretchesTheArt();
    void cursorCarriesImageAndHotSpot_data();
    void cursorCarriesImageAndHotSpot();
};

void TestCursorArt::sizesAndHotSpots_data()
{
    QTest::addColumn<CursorArt>("art");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("hotSpot");
    QTest::addColumn<qreal>("dpr");
    const QColor red(Qt::red);
    for (qreal dpr : {1.0, 2.0, 1.5}) {
        const QByteArray s = "@" + QByteArray::number(dpr);
        QTest::newRow("whiteRingDot" + s)
            << CursorArt::whiteRingDot(4, dpr) << QSizeF(28, 28) << QPointF(14, 14) << dpr;
        QTest::newRow("solidDot" + s)
            << CursorArt::solidDot(red, 4, 1, dpr) << QSizeF(28, 28) << QPointF(14, 14) << dpr;
        QTest::newRow("crosshair" + s)
            << CursorArt::crosshair(red, 4, 1, dpr) << QSizeF(30, 30) << QPointF(15, 15) << dpr;
        QTest::newRow("softRing" + s)
            << CursorArt::softRing(red, 4, 1, dpr) << QSizeF(34, 34) << QPointF(17, 17) << dpr;
        QTest::newRow("pencilOutline" + s)
            << CursorArt::pencilOutline(dpr) << QSizeF(32, 32) << QPointF(5, 6) << dpr;
        QTest::newRow("laser" + s)
            << CursorArt::laser(red, 4, dpr) << QSizeF(30, 30) << QPointF(15, 15) << dpr;
    }
}

void TestCursorArt::sizesAndHotSpots()
{
    QFETCH(CursorArt, art);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, hotSpot);
    QFETCH(qreal, dpr);
    QCOMPARE(art.size, size);
    QCOMPARE(art.hotSpot, hotSpot);
    QCOMPARE(art.image.devicePixelRatio(), dpr);
    QCOMPARE(art.image.size(), (size * dpr).toSize());
    QVERIFY(art.image.hasAlphaChannel());
    // Corners stay transparent: the art is drawn around the centre only.
    QCOMPARE(art.image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(art.image.pixelColor(art.image.width() - 1, art.image.height() - 1).alpha(), 0);
}

void TestCursorArt::drawnDiameterFollowsLimits_data()
{
    // The measured run covers the shape plus its outline's outer half on each side.
    QTest::addColumn<CursorArt>("art");
    QTest::addColumn<int>("test"); // 0: white ink, 1: any opaque ink
    QTest::addColumn<double>("expected");

    const QColor black(Qt::black);
    const QColor blue(0, 0, 255);
    // solidDot: opaque disc of D, white outline inside it.
    QTest::newRow("solidDot 1pt -> 6") << CursorArt::solidDot(blue, 1, 1, fine) << 1 << 6.0;
    QTest::newRow("solidDot 4pt -> 5.6") << CursorArt::solidDot(blue, 4, 1, fine) << 1 << 5.6 + 0.4;
    QTest::newRow("solidDot 8pt -> 9.2") << CursorArt::solidDot(blue, 8, 1, fine) << 1 << 9.2;
    QTest::newRow("solidDot 40pt -> 12") << CursorArt::solidDot(blue, 40, 1, fine) << 1 << 12.0;
    // softRing: white ring of D, line width 1.3.
    QTest::newRow("softRing 0pt -> 9") << CursorArt::softRing(black, 0, 1, fine) << 0 << 9 + 1.3;
    QTest::newRow("softRing 8pt -> 9.92")
        << CursorArt::softRing(black, 8, 1, fine) << 0 << 9.92 + 1.3;
    QTest::newRow("softRing 40pt -> 16")
        << CursorArt::softRing(black, 40, 1, fine) << 0 << 16 + 1.3;
    // whiteRingDot: white ring of D, line width 1.5.
    QTest::newRow("whiteRingDot 1pt -> 9") << CursorArt::whiteRingDot(1, fine) << 0 << 9 + 1.5;
    QTest::newRow("whiteRingDot 6pt -> 9.92")
        << CursorArt::whiteRingDot(6, fine) << 0 << 9.92 + 1.5;
    QTest::newRow("whiteRingDot 40pt -> 14") << CursorArt::whiteRingDot(40, fine) << 0 << 14 + 1.5;
    // crosshair: white dot of D, arms (in black) start 4.5 from the centre.
    QTest::newRow("crosshair dot 1pt -> 3.2")
        << CursorArt::crosshair(black, 1, 1, fine) << 0 << 3.2;
    QTest::newRow("crosshair dot 15pt -> 5.7")
        << CursorArt::crosshair(black, 15, 1, fine) << 0 << 5.7;
    QTest::newRow("crosshair dot 40pt -> 7")
        << CursorArt::crosshair(black, 40, 1, fine) << 0 << 7.0;
    // laser: ring of D in the colour, line width 1.1 (the glow is too faint to count).
    QTest::newRow("laser 1pt -> 8") << CursorArt::laser(blue, 1, fine) << 1 << 8 + 1.1;
    QTest::newRow("laser 6pt -> 8.8") << CursorArt::laser(blue, 6, fine) << 1 << 8.8 + 1.1;
    QTest::newRow("laser 40pt -> 12") << CursorArt::laser(blue, 40, fine) << 1 << 12 + 1.1;
}

void TestCursorArt::drawnDiameterFollowsLimits()
{
    QFETCH(CursorArt, art);
    QFETCH(int, test);
    QFETCH(double, expected);
    const double measured = extentThroughCentre(art.image, test == 0 ? isWhiteInk : isOpaque);
    if (std::abs(measured - expected) > 0.3)
        QFAIL(qPrintable(QStringLiteral("measured %1, expected %2").arg(measured).arg(expected)));
}

void TestCursorArt::eraserRingIsAlwaysSixteen()
{
    // The eraser cursor's inputs: black, 22, 0.8.
    const CursorArt art = CursorArt::softRing(Qt::black, 22, 0.8, fine);
    QCOMPARE(CursorArt::softRingDiameter(22), 16.0);
    QVERIFY(std::abs(extentThroughCentre(art.image, isWhiteInk) - (16 + 1.3)) <= 0.3);
}

void TestCursorArt::whiteRingDotIgnoresColour()
{
    const CursorArt red = CursorArt::forStyle(AppConfig::CursorStyle::whiteRingDot, Qt::red, 5, 1);
    const CursorArt blue =
        CursorArt::forStyle(AppConfig::CursorStyle::whiteRingDot, Qt::blue, 5, 0.3);
    QCOMPARE(red.image, blue.image);
    bool sawInk = false;
    for (int y = 0; y < red.image.height(); ++y) {
        for (int x = 0; x < red.image.width(); ++x) {
            const QColor c = red.image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            sawInk = true;
            // Only white and the black halo: no hue anywhere.
            QVERIFY2(std::abs(c.red() - c.blue()) <= 2 && std::abs(c.red() - c.green()) <= 2,
                     qPrintable(QStringLiteral("pixel %1,%2 is coloured").arg(x).arg(y)));
        }
    }
    QVERIFY(sawInk);
    // The centre dot is white.
    QVERIFY(isWhiteInk(colourAtPoint(red.image, red.hotSpot)));
}

void TestCursorArt::opacityScalesTheDot()
{
    // The disc at alpha a lies over its halo at a x 0.25.
    const CursorArt opaque = CursorArt::solidDot(QColor(0, 0, 255), 10, 1, fine);
    const CursorArt faint = CursorArt::solidDot(QColor(0, 0, 255), 10, 0.65, fine);
    QCOMPARE(colourAtPoint(opaque.image, opaque.hotSpot).alpha(), 255);
    QVERIFY(std::abs(colourAtPoint(faint.image, faint.hotSpot).alphaF() - (0.65 + 0.1625 * 0.35)) <
            0.01);
    // The halo around the disc: alpha x 0.25. D = 11, so 6.5 from the centre is halo only.
    const QPointF halo = opaque.hotSpot + QPointF(6.8, 0);
    QVERIFY(std::abs(colourAtPoint(opaque.image, halo).alphaF() - 0.25) < 0.01);
}

void TestCursorArt::pencilDrawsFromItsTipDownwards()
{
    const CursorArt art = CursorArt::pencilOutline(fine);
    // The tip is at the hot spot, inked in the dark outline.
    const QColor tip = colourAtPoint(art.image, QPointF(5.05, 6.05));
    QVERIFY(tip.alphaF() > 0.5);
    QVERIFY(tip.red() < 80);
    // The short stroke lies above the tip (small y), not mirrored to the bottom.
    QVERIFY(colourAtPoint(art.image, QPointF(9.3, 2.6)).alphaF() > 0.8);
    QCOMPARE(colourAtPoint(art.image, QPointF(9.3, 29.4)).alpha(), 0);
    // The body is filled white between its outlines.
    const QColor body = colourAtPoint(art.image, QPointF(15, 20));
    QVERIFY(isWhiteInk(body));
}

void TestCursorArt::forStylePicksTheDrawing_data()
{
    QTest::addColumn<AppConfig::CursorStyle>("style");
    QTest::addColumn<CursorArt>("expected");
    const QColor c(30, 140, 60);
    QTest::newRow("whiteRingDot") << AppConfig::CursorStyle::whiteRingDot
                                  << CursorArt::whiteRingDot(7, 2);
    QTest::newRow("solidDot") << AppConfig::CursorStyle::solidDot
                              << CursorArt::solidDot(c, 7, 0.7, 2);
    QTest::newRow("crosshair") << AppConfig::CursorStyle::crosshair
                               << CursorArt::crosshair(c, 7, 0.7, 2);
    QTest::newRow("softRing") << AppConfig::CursorStyle::softRing
                              << CursorArt::softRing(c, 7, 0.7, 2);
    QTest::newRow("pencilOutline")
        << AppConfig::CursorStyle::pencilOutline << CursorArt::pencilOutline(2);
}

void TestCursorArt::forStylePicksTheDrawing()
{
    QFETCH(AppConfig::CursorStyle, style);
    QFETCH(CursorArt, expected);
    const CursorArt art = CursorArt::forStyle(style, QColor(30, 140, 60), 7, 0.7, 2);
    QCOMPARE(art.size, expected.size);
    QCOMPARE(art.hotSpot, expected.hotSpot);
    QCOMPARE(art.image, expected.image);
}

void TestCursorArt::previewStretchesTheArt()
{
    const CursorArt art = CursorArt::whiteRingDot(40, fine);
    const QImage preview = art.preview(1.6, fine);
    QCOMPARE(preview.devicePixelRatio(), fine);
    QCOMPARE(preview.size(),
             QSize(int(std::ceil(28 * 1.6 * fine)), int(std::ceil(28 * 1.6 * fine))));
    // The ring grows with the image: (14 + 1.5) x 1.6.
    const double ring = extentThroughCentre(preview, isWhiteInk);
    QVERIFY2(std::abs(ring - 15.5 * 1.6) <= 0.4, qPrintable(QString::number(ring)));

    const QImage plain = CursorArt::solidDot(Qt::blue, 4, 1).preview(1.6);
    QCOMPARE(plain.size(), QSize(45, 45));
    QCOMPARE(plain.devicePixelRatio(), 1.0);
}

void TestCursorArt::cursorCarriesImageAndHotSpot_data()
{
    // The hot spot is in device pixels: the pixmap reaches the display pixel for pixel.
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QSize>("pixmapSize");
    QTest::addColumn<QPoint>("ringHotSpot");
    QTest::addColumn<QPoint>("pencilHotSpot");
    QTest::newRow("ratio 1") << 1.0 << QSize(34, 34) << QPoint(17, 17) << QPoint(5, 6);
    QTest::newRow("ratio 1.5") << 1.5 << QSize(51, 51) << QPoint(26, 26) << QPoint(8, 9);
    QTest::newRow("ratio 2") << 2.0 << QSize(68, 68) << QPoint(34, 34) << QPoint(10, 12);
}

void TestCursorArt::cursorCarriesImageAndHotSpot()
{
    QFETCH(double, dpr);
    QFETCH(QSize, pixmapSize);
    QFETCH(QPoint, ringHotSpot);
    QFETCH(QPoint, pencilHotSpot);
    const QCursor cursor = CursorArt::softRing(Qt::black, 22, 0.8, dpr).cursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), ringHotSpot);
    QCOMPARE(cursor.pixmap().devicePixelRatio(), dpr);
    QCOMPARE(cursor.pixmap().size(), pixmapSize);
    QCOMPARE(CursorArt::pencilOutline(dpr).cursor().hotSpot(), pencilHotSpot);
}

QTEST_MAIN(TestCursorArt)
#include "tst_CursorArt.moc"
