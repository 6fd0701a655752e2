#include "platform/wayland/SnapshotCrop.h"

#include <QTest>

using quillo::platform::wayland::cropToSelection;

namespace {

// Every pixel tells where it is: red and green the position in steps of 8, blue the rest.
QImage positionalImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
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
        QTest::newRow("scale 1.5") << hd << QSize(2880, 1620) << QRect(301, 251, 301, 201)
                                   << QRect(452, 377, 451, 301) << 1.5;
        QTest::newRow("a screen left of the first: frame origin negative")
            << QRect(-1920, 0, 3840, 1080) << QSize(3840, 1080) << QRect(-100, 10, 200, 100)
            << QRect(1820, 10, 200, 100) << 1.0;
        QTest::newRow("partly off the screens: cut to them")
            << hd << QSize(1920, 1080) << QRect(1800, 1000, 300, 300) << QRect(1800, 1000, 120, 80)
            << 1.0;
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
        QCOMPARE(part.pixel(0, 0), screens.pixel(expectedPixels.topLeft()));
        QCOMPARE(part.pixel(part.width() - 1, part.height() - 1),
                 screens.pixel(expectedPixels.bottomRight()));
    }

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
        const QImage screens = picture.isEmpty() ? QImage() : positionalImage(picture);
        QVERIFY(cropToSelection(screens, QRect(0, 0, 1920, 1080), selection).isNull());
    }
};

QTEST_GUILESS_MAIN(TestSnapshotCrop)
#include "tst_snapshotcrop.moc"
