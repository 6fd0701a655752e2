/*
 * Checks the arithmetic that turns a picture of the screens into the part the user selected. The
 * tests follow the steps in turn: cropToSelection maps a selection in points to pixels of the
 * picture, outputScaleOf finds the scale of the one output under the selection, and atOutputScale
 * brings a cropped part down to that scale. Crops are recognised by their pixels, because
 * positionalImage paints each pixel with a colour worked out from its position. No display is
 * needed; all sizes and layouts come from the data tables.
 */
#include "platform/wayland/SnapshotCrop.h"

#include <QTest>

using quillo::platform::wayland::atOutputScale;
using quillo::platform::wayland::cropToSelection;
using quillo::platform::wayland::outputScaleOf;
using quillo::platform::wayland::WaylandOutput;

// A data table has a column of WaylandOutput lists, so the type must be known to Qt's meta-type
// system. The macro specialises a global template and has to stand outside the namespaces.
Q_DECLARE_METATYPE(WaylandOutput)

namespace {

// Every pixel tells where it is: red and green the position in steps of 8, blue the rest.
QImage positionalImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // RGB32 keeps one 32-bit QRgb per pixel, so a row can be written directly as an array.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Pixel (452, 377) gets red 56, green 47 and blue 4 * 32 + 1 * 4 = 132. Blue reaches at
        // most 252, so it does not overflow. Red and green wrap after 2048 pixels, so two pixels
        // exactly that far apart look the same.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x / 8) % 256, (y / 8) % 256, (x % 8) * 32 + (y % 8) * 4);
    }
    return image;
}

} // namespace

class TestSnapshotCrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crop_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("expectedPixels"); // in the picture
        QTest::addColumn<qreal>("expectedRatio");

        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("scale 1") << hd << QSize(1920, 1080) << QRect(300, 250, 300, 200)
                                 << QRect(300, 250, 300, 200) << 1.0;
        QTest::newRow("scale 2: the portal's pixels, not points")
            << hd << QSize(3840, 2160) << QRect(300, 250, 300, 200) << QRect(600, 500, 600, 400)
            << 2.0;
        // The edges are rounded, not the size: left 301 * 1.5 = 451.5 becomes 452 and right 602 *
        // 1.5 is 903, which leaves 451 pixels. Rounding the width by itself would give 452.
        QTest::newRow("scale 1.5") << hd << QSize(2880, 1620) << QRect(301, 251, 301, 201)
                                   << QRect(452, 377, 451, 301) << 1.5;
        // The selection is measured from the frame's corner, not from zero: -100 - (-1920) = 1820.
        QTest::newRow("a screen left of the first: frame origin negative")
            << QRect(-1920, 0, 3840, 1080) << QSize(3840, 1080) << QRect(-100, 10, 200, 100)
            << QRect(1820, 10, 200, 100) << 1.0;
        // 1920 - 1800 leaves 120 columns and 1080 - 1000 leaves 80 rows of the 300 asked for.
        QTest::newRow("partly off the screens: cut to them")
            << hd << QSize(1920, 1080) << QRect(1800, 1000, 300, 300) << QRect(1800, 1000, 120, 80)
            << 1.0;
        // 800 / 1920 and 600 / 1080 differ, so this picture is no scaled view of the frame and the
        // selection has no place in it.
        QTest::newRow("a window the user picked in the portal's dialog: whole")
            << hd << QSize(800, 600) << QRect(300, 250, 300, 200) << QRect(0, 0, 800, 600) << 1.0;
    }
    void crop()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, picture);
        QFETCH(QRect, selection);
        QFETCH(QRect, expectedPixels);
        QFETCH(qreal, expectedRatio);
        const QImage screens = positionalImage(picture);
        const QImage part = cropToSelection(screens, frame, selection);
        QCOMPARE(part.size(), expectedPixels.size());
        QCOMPARE(part.devicePixelRatio(), expectedRatio);
        // Size and ratio alone would pass for a part cut from the wrong place; the two opposite
        // corner pixels pin down its position.
        QCOMPARE(part.pixel(0, 0), screens.pixel(expectedPixels.topLeft()));
        QCOMPARE(part.pixel(part.width() - 1, part.height() - 1),
                 screens.pixel(expectedPixels.bottomRight()));
    }

    // Cases with no pixels to return; a null image is the answer expected for each.
    void nothingToCrop_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("selection");
        QTest::newRow("no picture") << QSize() << QRect(10, 10, 50, 50);
        QTest::newRow("empty selection") << QSize(1920, 1080) << QRect(10, 10, 0, 50);
        QTest::newRow("selection off every screen") << QSize(1920, 1080) << QRect(2000, 10, 50, 50);
    }
    void nothingToCrop()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, selection);
        // QSize() is invalid and counts as empty, so that row passes a null image instead of
        // painting one.
        const QImage screens = picture.isEmpty() ? QImage() : positionalImage(picture);
        QVERIFY(cropToSelection(screens, QRect(0, 0, 1920, 1080), selection).isNull());
    }

    void outputScale_data()
    {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QList<WaylandOutput>>("outputs");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<double>("expected"); // 0: none
        // Scale 2 (1920x1080 pixels, 960x540 points) beside scale 1, as XWayland shows them.
        const QList<QRect> screens{{0, 0, 960, 540}, {960, 0, 1024, 400}};
        // Each output pairs its rectangle in points with its size in pixels; the scale is their
        // quotient, here 1920 / 960 = 2 and 1024 / 1024 = 1.
        const QList<WaylandOutput> outputs{{{0, 0, 960, 540}, {1920, 1080}},
                                           {{960, 0, 1024, 400}, {1024, 400}}};
        QTest::newRow("on the scale-2 output")
            << screens << outputs << QRect(100, 80, 300, 200) << 2.0;
        QTest::newRow("on the scale-1 output")
            << screens << outputs << QRect(1000, 50, 300, 200) << 1.0;
        // The selection runs from x 800 to 1200 and crosses the border at 960, so no single scale
        // fits it.
        QTest::newRow("across both: none")
            << screens << outputs << QRect(800, 100, 400, 200) << 0.0;
        QTest::newRow("scale 1.5") << QList<QRect>{{0, 0, 1280, 720}}
                                   << QList<WaylandOutput>{{{0, 0, 1280, 720}, {1920, 1080}}}
                                   << QRect(10, 10, 100, 100) << 1.5;
        // The screen is 1920 points wide here and the output 960, so their rectangles do not match
        // and the selection cannot be placed on the output.
        QTest::newRow("XWayland in pixels, not the layout's points: none")
            << QList<QRect>{{0, 0, 1920, 1080}}
            << QList<WaylandOutput>{{{0, 0, 960, 540}, {1920, 1080}}} << QRect(10, 10, 100, 100)
            << 0.0;
        // The selection lies wholly on an output that does match; one unmatched output is still
        // enough to give no scale.
        QTest::newRow("an output XWayland does not show: none")
            << QList<QRect>{{0, 0, 960, 540}} << outputs << QRect(10, 10, 100, 100) << 0.0;
        QTest::newRow("no Wayland outputs: none")
            << screens << QList<WaylandOutput>{} << QRect(10, 10, 100, 100) << 0.0;
    }
    void outputScale()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QList<WaylandOutput>, outputs);
        QFETCH(QRect, selection);
        QFETCH(double, expected);
        const std::optional<double> scale = outputScaleOf(screens, outputs, selection);
        // Zero stands for "no scale" in the table, so a returned scale of 0 would go unnoticed
        // here.
        QCOMPARE(scale.value_or(0.0), expected);
    }

    void atOutputScale_data()
    {
        QTest::addColumn<QSize>("part");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<qreal>("expectedRatio");
        QTest::newRow("the portal's 2 on a scale-1 output: its own pixels")
            << QSize(600, 400) << 1.0 << QSize(300, 200) << 1.0;
        QTest::newRow("2 on a scale-1.5 output")
            << QSize(600, 400) << 1.5 << QSize(450, 300) << 1.5;
        QTest::newRow("already the output's scale")
            << QSize(600, 400) << 2.0 << QSize(600, 400) << 2.0;
        // The part has 300 pixels for 300 points, a ratio of 1; reaching 2 would only invent
        // pixels, so size and ratio both stay.
        QTest::newRow("coarser than the output: never enlarged")
            << QSize(300, 200) << 2.0 << QSize(300, 200) << 1.0;
    }
    void atOutputScale()
    {
        QFETCH(QSize, part);
        QFETCH(double, scale);
        QFETCH(QSize, expected);
        QFETCH(qreal, expectedRatio);
        QImage picture = positionalImage(part);
        // Every part stands for a selection 300 points wide, so 600 pixels make a ratio of 2 and
        // 300 pixels a ratio of 1.
        picture.setDevicePixelRatio(double(part.width()) / 300);
        // The leading :: is needed because the test method of the same name hides the function
        // inside this class.
        const QImage result = ::atOutputScale(picture, QSize(300, 200), scale);
        QCOMPARE(result.size(), expected);
        QCOMPARE(result.devicePixelRatio(), expectedRatio);
    }

    // Averaged, not sampled: a 2x2 block of the portal's pixels makes one.
    void atOutputScaleAverages()
    {
        QImage picture(4, 2, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it must be filled before single pixels are set.
        picture.fill(Qt::black);
        picture.setPixel(0, 0, qRgb(200, 200, 200));
        picture.setPixel(1, 1, qRgb(200, 200, 200));
        const QImage result = ::atOutputScale(picture, QSize(2, 1), 1.0);
        QCOMPARE(result.size(), QSize(2, 1));
        // The left block holds 200, 0, 0 and 200, whose mean is 100; picking one pixel would give
        // 200 or 0. The right block is all black.
        QCOMPARE(qRed(result.pixel(0, 0)), 100);
        QCOMPARE(qRed(result.pixel(1, 0)), 0);
    }
};

QTEST_GUILESS_MAIN(TestSnapshotCrop)
#include "tst_snapshotcrop.moc"
