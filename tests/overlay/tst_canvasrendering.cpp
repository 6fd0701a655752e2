#include "CanvasViewProbe.h"
#include "platform/fake/FakePlatform.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace quillo;
using Probe = CanvasViewProbe;

namespace {

// A wavy stroke of `n` samples starting at `start`.
QList<QPointF> wave(QPointF start, int n, double step = 6)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(start + QPointF(i * step, 20 * std::sin(i * 0.4)));
    return points;
}

// What the ink layer must hold: the strokes drawn in order on a cleared image of the
// canvas's device pixels.
QImage drawnFromScratch(QSize size, qreal ratio, const QList<InkStroke>& strokes)
{
    QImage image(QSize(std::ceil(size.width() * ratio), std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const InkStroke& stroke : strokes)
        stroke.draw(painter, 0);
    return image;
}

} // namespace

// What the screen shows after painting only what the canvas asked to repaint must be what
// the plain drawing pass paints from scratch, at every step.
class TestCanvasRendering : public QObject {
    Q_OBJECT

private:
    platform::fake::FakePlatform* m_fp = nullptr;
    CanvasView* m_canvas = nullptr;
    QImage m_screen;
    int m_step = 0;

    bool m_paced = false;

    // Paced: frames come as the clock reaches them, each painting what the canvas handed
    // over for it. Otherwise everything asked for is painted at once.
    void settle()
    {
        if (!m_paced) {
            Probe::paintPending(*m_canvas, m_screen);
            return;
        }
        for (int round = 0; round < 8; ++round) {
            Probe::paintPresented(*m_canvas, m_screen);
            if (!Probe::frameWaiting(*m_canvas))
                return;
            m_fp->time.advance(Probe::frameInterval(*m_canvas));
        }
    }

    bool settledEqualsScratch(const char* what)
    {
        ++m_step;
        settle();
        const QImage scratch = Probe::paintFromScratch(*m_canvas);
        if (m_screen == scratch)
            return true;
        int differing = 0;
        QPoint first;
        for (int y = 0; y < scratch.height(); ++y)
            for (int x = 0; x < scratch.width(); ++x)
                if (m_screen.pixel(x, y) != scratch.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
        qWarning("step %d (%s): %d pixels differ, first at %d,%d: %08x vs %08x", m_step, what,
                 differing, first.x(), first.y(), m_screen.pixel(first), scratch.pixel(first));
        return false;
    }

    bool drawSampleBySample(const QList<QPointF>& points, const char* what)
    {
        Probe::down(*m_canvas, points.first());
        if (!settledEqualsScratch(what))
            return false;
        for (qsizetype i = 1; i < points.size(); ++i) {
            Probe::drag(*m_canvas, points[i]);
            if (!settledEqualsScratch(what))
                return false;
        }
        Probe::up(*m_canvas, points.last());
        return settledEqualsScratch(what);
    }

    bool drawShapeSampleBySample(Qt::KeyboardModifiers modifiers, const QList<QPointF>& points,
                                 const char* what)
    {
        Probe::downWith(*m_canvas, points.first(), modifiers);
        if (!settledEqualsScratch(what))
            return false;
        for (qsizetype i = 1; i < points.size(); ++i) {
            Probe::drag(*m_canvas, points[i]);
            if (!settledEqualsScratch(what))
                return false;
        }
        Probe::up(*m_canvas, points.last());
        return settledEqualsScratch(what);
    }

private Q_SLOTS:
    void init()
    {
        m_fp = new platform::fake::FakePlatform;
        m_canvas = new CanvasView(QRectF(0, 0, 1100, 700), AppConfig{});
        m_screen = Probe::blankScreen(*m_canvas);
        Probe::paint(*m_canvas, m_screen, QRegion(m_canvas->rect())); // first exposure
        Probe::takeRepaintRegion(*m_canvas);
        Probe::paintPresented(*m_canvas, m_screen);
        m_step = 0;
        m_paced = false;
    }
    void cleanup()
    {
        delete m_canvas;
        delete m_fp;
    }

    void mixedSequence_data()
    {
        QTest::addColumn<bool>("paced");
        QTest::newRow("every request painted") << false;
        QTest::newRow("frame-paced") << true;
    }
    void mixedSequence()
    {
        QFETCH(bool, paced);
        m_paced = paced;
        // Ink with opaque and translucent pens, crossing each other.
        for (int pen : {0, 4, 1, 5}) {
            m_canvas->selectPen(pen);
            QVERIFY(drawSampleBySample(wave(QPointF(40, 80 + pen * 60), 40), "ink"));
        }
        m_canvas->selectPen(2);
        QVERIFY(drawSampleBySample({{500, 500}}, "dot"));

        // Figures previewed while dragging, opaque and translucent, over the ink; one that
        // shrinks back while dragged and one dragged back to its press point (dropped).
        const QList<QPointF> drag = {{600, 100}, {640, 130}, {700, 220}, {820, 260},
                                     {760, 300}, {650, 180}, {900, 330}};
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        for (int pen : {1, 5}) {
            m_canvas->selectPen(pen);
            QVERIFY(drawShapeSampleBySample(shift, drag, "line"));
            QVERIFY(drawShapeSampleBySample(ctrl, wave(QPointF(120, 90), 12, 30), "rectangle"));
            QVERIFY(drawShapeSampleBySample(ctrl | shift, drag, "arrow"));
        }
        QTest::keyPress(m_canvas, Qt::Key_Tab);
        QVERIFY(drawShapeSampleBySample({}, wave(QPointF(300, 300), 10, 25), "ellipse"));
        QTest::keyRelease(m_canvas, Qt::Key_Tab);
        QVERIFY(drawShapeSampleBySample(ctrl, {{500, 500}, {560, 560}, {500, 500}}, "dropped"));

        // A label typed key by key, with a composition, a correction and a size change,
        // over the figures; a second one in a highlighter.
        for (int pen : {0, 4}) {
            m_canvas->selectPen(pen);
            QTest::keyClick(m_canvas, Qt::Key_T);
            Probe::down(*m_canvas, {560 + pen * 10.0, 120 + pen * 30.0});
            Probe::up(*m_canvas, {560 + pen * 10.0, 120 + pen * 30.0});
            QVERIFY(settledEqualsScratch("caret"));
            for (char c : QByteArray("Quillo gj")) {
                QTest::keyClick(m_canvas, c);
                QVERIFY(settledEqualsScratch("typing"));
            }
            QInputMethodEvent compose(QStringLiteral("biaozhu"), {});
            QApplication::sendEvent(m_canvas, &compose);
            QVERIFY(settledEqualsScratch("composing"));
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("标注"));
            QApplication::sendEvent(m_canvas, &commit);
            QVERIFY(settledEqualsScratch("committed"));
            QTest::keyClick(m_canvas, Qt::Key_Backspace);
            QVERIFY(settledEqualsScratch("backspace"));
            QTest::keyClick(m_canvas, Qt::Key_Home);
            QVERIFY(settledEqualsScratch("home"));
            QTest::keyClick(m_canvas, Qt::Key_Up);
            QVERIFY(settledEqualsScratch("bigger"));
            QTest::keyClick(m_canvas, Qt::Key_Down);
            QTest::keyClick(m_canvas, Qt::Key_Down);
            QVERIFY(settledEqualsScratch("smaller"));
            QTest::keyClick(m_canvas, Qt::Key_Return);
            QVERIFY(settledEqualsScratch("label"));
        }
        m_canvas->brushScale = 1;

        // A laser trail, then ink drawn over it while it still shows.
        m_canvas->selectLaserPen();
        QVERIFY(drawSampleBySample(wave(QPointF(60, 200), 30, 8), "laser"));
        Probe::down(*m_canvas, {700, 150});
        Probe::drag(*m_canvas, {702, 152});
        Probe::up(*m_canvas, {702, 152});
        QVERIFY(settledEqualsScratch("laser dot"));
        m_canvas->selectPen(4);
        QVERIFY(drawSampleBySample(wave(QPointF(100, 190), 25), "ink over laser"));

        // Hover across the toolbar.
        for (const QString& label :
             {QStringLiteral("pen:4"), QStringLiteral("pen:5"), QStringLiteral("完成")}) {
            Probe::hover(*m_canvas, Probe::buttonRect(*m_canvas, label).center());
            QVERIFY(settledEqualsScratch("hover"));
        }
        Probe::hover(*m_canvas, {10, 10});
        QVERIFY(settledEqualsScratch("hover off"));

        // Let the laser rest and fade, tick by tick, with hover changes in between.
        m_fp->time.advance(1.1);
        QVERIFY(settledEqualsScratch("rested"));
        for (int i = 0; i < 12; ++i) {
            m_fp->time.advance(1.0 / 30);
            if (i == 4)
                Probe::hover(*m_canvas, Probe::buttonRect(*m_canvas, QStringLiteral("↑")).center());
            QVERIFY(settledEqualsScratch("fading"));
        }
        QVERIFY(!Probe::strokes(*m_canvas).isEmpty());
        for (const InkStroke& s : Probe::strokes(*m_canvas))
            QVERIFY(!s.isLaser());

        // Erase a stroke in the middle of the cached ink, then undo twice.
        m_canvas->selectEraser();
        Probe::down(*m_canvas, wave(QPointF(40, 80 + 4 * 60), 40)[10]);
        Probe::up(*m_canvas, {0, 0});
        QVERIFY(settledEqualsScratch("erase"));
        m_canvas->undo();
        QVERIFY(settledEqualsScratch("undo"));
        m_canvas->undo();
        QVERIFY(settledEqualsScratch("undo again"));
        m_canvas->redo();
        QVERIFY(settledEqualsScratch("redo"));

        // Hide, draw unseen, show.
        m_canvas->setInkVisible(false);
        QVERIFY(settledEqualsScratch("hidden"));
        m_canvas->selectPen(3);
        QVERIFY(drawSampleBySample(wave(QPointF(300, 600), 20), "hidden ink"));
        m_canvas->setInkVisible(true);
        QVERIFY(settledEqualsScratch("shown"));

        // A second laser burst, undone while fading.
        m_canvas->selectLaserPen();
        QVERIFY(drawSampleBySample(wave(QPointF(200, 400), 15, 10), "laser 2"));
        m_fp->time.advance(1.2);
        QVERIFY(settledEqualsScratch("laser 2 fading"));
        m_canvas->undo();
        QVERIFY(settledEqualsScratch("laser undone"));

        // Boards come, switch and go under the ink, with the laser and ink drawn on them.
        m_canvas->toggleBoard(CanvasView::Board::white);
        QVERIFY(settledEqualsScratch("white board"));
        m_canvas->selectPen(5);
        QVERIFY(drawSampleBySample(wave(QPointF(250, 450), 20), "ink on the board"));
        QVERIFY(drawShapeSampleBySample(Qt::ControlModifier, wave(QPointF(600, 400), 6, 30),
                                        "box on the board"));
        m_canvas->selectLaserPen();
        QVERIFY(drawSampleBySample(wave(QPointF(200, 500), 10, 10), "laser on the board"));
        m_fp->time.advance(1.15);
        QVERIFY(settledEqualsScratch("laser fading on the board"));
        m_canvas->toggleBoard(CanvasView::Board::dark);
        QVERIFY(settledEqualsScratch("dark board"));
        m_canvas->undo();
        QVERIFY(settledEqualsScratch("undo on the board"));

        // Snapshot selection, pointer mode, pressing a button, clearing.
        m_canvas->beginSnapshotSelection();
        Probe::down(*m_canvas, {400, 300});
        QVERIFY(settledEqualsScratch("selection start"));
        for (QPointF q : {QPointF(500, 380), QPointF(350, 250), QPointF(420, 360)}) {
            Probe::drag(*m_canvas, q);
            QVERIFY(settledEqualsScratch("selection"));
        }
        Probe::up(*m_canvas, {420, 360});
        QVERIFY(settledEqualsScratch("selection end"));
        m_canvas->togglePointerMode();
        QVERIFY(settledEqualsScratch("pointer mode"));
        m_canvas->togglePointerMode();
        QVERIFY(settledEqualsScratch("pointer mode off"));
        m_canvas->toggleBoard(CanvasView::Board::dark);
        QVERIFY(settledEqualsScratch("no board"));
        const QPointF clear = Probe::buttonRect(*m_canvas, QStringLiteral("4 清空")).center();
        Probe::down(*m_canvas, clear);
        QVERIFY(settledEqualsScratch("pressed"));
        Probe::up(*m_canvas, clear);
        QVERIFY(settledEqualsScratch("cleared"));
        QVERIFY(Probe::strokes(*m_canvas).isEmpty());
        m_fp->time.advance(0.2);
        QVERIFY(settledEqualsScratch("flash over"));
    }

    // A fast mouse: samples 1 ms apart. Every sample goes into the stroke, the screen is
    // painted at most once per frame, no sample waits longer than a frame for it, and after
    // the last frame the screen is the plain drawing. Timers that run late (whole
    // milliseconds, a busy event loop) must not slow the frames below the display's rate.
    void framePacing_data()
    {
        QTest::addColumn<double>("lateness");
        QTest::newRow("timers on time") << 0.0;
        QTest::newRow("timers 3 ms late") << 0.003;
    }
    void framePacing()
    {
        QFETCH(double, lateness);
        m_fp->time.setLateness(lateness);
        const double frame = Probe::frameInterval(*m_canvas);
        QVERIFY(frame > 0.004 && frame <= 0.05);
        // An idle canvas paints the first sample at once.
        Probe::down(*m_canvas, {100, 100});
        QVERIFY(Probe::paintPresented(*m_canvas, m_screen));
        QVERIFY(!Probe::frameWaiting(*m_canvas));

        const QList<QPointF> points = wave(QPointF(100, 100), 600, 1.5);
        QList<double> frames;
        for (qsizetype i = 1; i < points.size(); ++i) {
            m_fp->time.advance(0.001);
            if (Probe::paintPresented(*m_canvas, m_screen))
                frames.append(m_fp->time.now());
            Probe::drag(*m_canvas, points[i]);
            if (Probe::paintPresented(*m_canvas, m_screen)) {
                frames.append(m_fp->time.now()); // after an idle frame: at once
                continue;
            }
            QVERIFY(Probe::frameWaiting(*m_canvas));
            // The frame that takes this sample is due within one frame of it.
            QVERIFY(m_fp->time.nextDueIn().has_value());
            QVERIFY(*m_fp->time.nextDueIn() <= frame + 1e-9);
        }
        QCOMPARE(Probe::currentStroke(*m_canvas)->points.size(), points.size());
        for (qsizetype i = 1; i < frames.size(); ++i)
            QVERIFY2(
                frames[i] - frames[i - 1] >= frame - 0.0011,
                qPrintable(QStringLiteral("frames %1 s apart").arg(frames[i] - frames[i - 1])));
        // 0.6 s of samples: about 36 frames at 60 Hz, never one per sample.
        const double span = 0.001 * (points.size() - 1);
        QVERIFY2(frames.size() <= span / frame + 2, qPrintable(QString::number(frames.size())));
        QVERIFY2(frames.size() >= span / frame - 2, qPrintable(QString::number(frames.size())));

        m_fp->time.advance(frame + lateness);
        Probe::paintPresented(*m_canvas, m_screen);
        QVERIFY(!Probe::frameWaiting(*m_canvas));
        QCOMPARE(m_screen, Probe::paintFromScratch(*m_canvas));

        // After an idle moment the next change is on screen at once again.
        m_fp->time.advance(0.5);
        Probe::up(*m_canvas, points.last());
        m_canvas->undo();
        QVERIFY(Probe::paintPresented(*m_canvas, m_screen));
        QVERIFY(!Probe::frameWaiting(*m_canvas));
        QVERIFY(settledEqualsScratch("undone"));
    }

    // A resting trail looks the same on every tick until the fade begins: nothing is
    // repainted for it, neither at release nor during the rest; each fading tick repaints
    // along the trail only, and the screen stays the plain drawing.
    void laserRepaintsOnlyWhenItsOpacityChanges()
    {
        m_canvas->selectLaserPen();
        const QList<QPointF> trail = wave(QPointF(100, 100), 80, 10);
        QVERIFY(drawSampleBySample(trail, "laser"));
        QVERIFY(Probe::hasFadeTimer(*m_canvas));
        QRegion along;
        for (const InkStroke& s : Probe::strokes(*m_canvas))
            for (const QRectF& piece : s.paintPieces())
                along += piece.toAlignedRect();

        int ticks = 0;
        for (double t = 0; t < 1.05; t += 1.0 / 30) {
            m_fp->time.advance(1.0 / 30);
            ++ticks;
            QVERIFY2(Probe::takeRepaintRegion(*m_canvas).isEmpty(),
                     qPrintable(QStringLiteral("repaint on resting tick %1").arg(ticks)));
        }
        int fadingRepaints = 0;
        while (Probe::hasFadeTimer(*m_canvas)) {
            m_fp->time.advance(1.0 / 30);
            const QRegion asked = Probe::takeRepaintRegion(*m_canvas);
            if (!asked.isEmpty()) {
                ++fadingRepaints;
                QVERIFY((asked - along).isEmpty());
            }
            Probe::paint(*m_canvas, m_screen, asked);
            QCOMPARE(m_screen, Probe::paintFromScratch(*m_canvas));
            QVERIFY(ticks++ < 200);
        }
        // The fade of the default 1.1 s lasts 0.308 s: about nine ticks, each one a repaint.
        QVERIFY(fadingRepaints >= 8 && fadingRepaints <= 11);
        for (const InkStroke& s : Probe::strokes(*m_canvas))
            QVERIFY(!s.isLaser());
    }

    void extremeSettingsDrawSanely_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("visible"); // whether the strokes leave ink

        const double huge = 1e308;
        QTest::newRow("1e308") << huge << huge << true;
        QTest::newRow("-1e308") << -huge << -huge << true;
        QTest::newRow("1e-300") << 1e-300 << 1e-300 << true;
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << 0.0 << true;
        QTest::newRow("negative zero") << -0.0 << -0.0 << true;
    }
    void extremeSettingsDrawSanely()
    {
        // Any number the settings file holds must draw: no NaN path, no rectangle that
        // overflows (the sanitizer build stops on one), no endless trail or timer.
        QFETCH(double, width);
        QFETCH(double, duration);
        QFETCH(bool, visible);
        AppConfig config;
        config.defaultPenWidth = width;
        config.laserWidth = width;
        config.laserDuration = duration;
        delete m_canvas;
        m_canvas = new CanvasView(QRectF(0, 0, 1100, 700), config);
        m_screen = Probe::blankScreen(*m_canvas);
        Probe::paint(*m_canvas, m_screen, QRegion(m_canvas->rect()));
        Probe::takeRepaintRegion(*m_canvas);

        const double painted = m_canvas->penPalette()[0].width;
        QVERIFY2(painted >= 0 && painted <= 256, qPrintable(QString::number(painted)));
        m_canvas->selectPen(0);
        QVERIFY(drawSampleBySample(wave(QPointF(100, 300), 12), "ink"));
        m_canvas->selectLaserPen();
        QVERIFY(drawSampleBySample(wave(QPointF(100, 500), 12, 8), "laser"));
        for (const InkStroke& stroke : std::as_const(Probe::strokes(*m_canvas))) {
            QVERIFY(std::isfinite(stroke.pen.width) && stroke.pen.width <= 256);
            const QRectF bounds = stroke.paintBounds();
            QVERIFY(std::isfinite(bounds.width()) && bounds.width() < 1e5);
        }
        const QImage shown = Probe::paintFromScratch(*m_canvas);
        QCOMPARE(qAlpha(shown.pixel(100, 300)) > 0, visible);
        m_canvas->selectEraser();
        Probe::erase(*m_canvas, {100, 300});
        QVERIFY(settledEqualsScratch("erased"));
        // The trail fades within the longest painted duration.
        m_fp->time.advance(60 + 1);
        for (const InkStroke& stroke : std::as_const(Probe::strokes(*m_canvas)))
            QVERIFY(!stroke.isLaser());
        QVERIFY(settledEqualsScratch("faded"));
        // The record the canvas was given is untouched.
        QCOMPARE(Probe::config(*m_canvas).laserWidth, width);
    }

    // Erasing in dense ink goes through the cached ink's index: it must take exactly the
    // strokes that a look at every sample would, and leave the plain drawing on screen.
    void eraseInDenseInkMatchesAScan()
    {
        for (int i = 0; i < 300; ++i) {
            const QPointF start(15 + (i * 97) % 1050, 15 + (i * 61) % 660);
            InkStroke stroke{
                wave(start, 8 + i % 13, 3 + i % 4), m_canvas->penPalette()[i % 6], 0, 0, {}};
            Probe::strokes(*m_canvas).append(stroke);
        }
        Probe::invalidateInkLayer(*m_canvas);
        QVERIFY(settledEqualsScratch("dense"));
        for (int k = 0; k < 40; ++k) {
            const QPointF p(20 + (k * 151) % 1040, 20 + (k * 89) % 640);
            QList<InkStroke> expected;
            for (const InkStroke& s : Probe::strokes(*m_canvas)) {
                const bool near = std::any_of(s.points.begin(), s.points.end(), [p](QPointF q) {
                    return std::hypot(q.x() - p.x(), q.y() - p.y()) <= 18;
                });
                if (!near)
                    expected.append(s);
            }
            Probe::erase(*m_canvas, p);
            QCOMPARE(Probe::strokes(*m_canvas).size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i)
                QCOMPARE(Probe::strokes(*m_canvas)[i].points, expected[i].points);
            QVERIFY(settledEqualsScratch("erased"));
        }
        QVERIFY(Probe::strokes(*m_canvas).size() < 300);
    }

    // The cached layer is rebuilt and repaired in tiles painted side by side. Whatever
    // crosses or runs along a seam, it must hold exactly the strokes drawn in order onto a
    // cleared image, at a whole and a fractional device pixel ratio.
    void layerTilesMatchScratch_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("pen");
        QTest::newRow("opaque, ratio 1") << qreal(1) << 0;
        QTest::newRow("highlighter, ratio 1") << qreal(1) << 4;
        QTest::newRow("opaque, ratio 1.5") << qreal(1.5) << 1;
        QTest::newRow("highlighter, ratio 1.5") << qreal(1.5) << 5;
        QTest::newRow("highlighter, ratio 1.25") << qreal(1.25) << 4;
    }
    void layerTilesMatchScratch()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, pen);
        const QSize size(1100, 700);
        const QList<Pen>& palette = m_canvas->penPalette();
        Pen wide = palette[pen];
        wide.width = 24;
        // Seams of both tilings, in points.
        QList<double> seams;
        for (int t : {CanvasInkLayer::tileSize, CanvasInkLayer::repairTileSize})
            for (int k = 1; k * t / ratio < 650; ++k)
                seams.append(k * t / ratio);
        QList<InkStroke> strokes;
        for (double s : std::as_const(seams)) {
            // Across the vertical and the horizontal seam, overlapping each other there.
            strokes.append({wave(QPointF(s - 40, s * 0.8), 14), palette[pen], 0, 0, {}});
            strokes.append({wave(QPointF(s - 30, s * 0.8 + 12), 10, 7), wide, 0, 0, {}});
            QList<QPointF> down;
            for (int i = 0; i < 12; ++i)
                down.append(QPointF(s * 1.3 + 15 * std::sin(i * 0.5), s - 50 + i * 9));
            strokes.append({down, wide, 0, 0, {}});
            // Along a seam, a hair off it; a dot on a corner of tiles.
            strokes.append(
                {{{s + 0.25, 20}, {s + 0.3, 200}, {s - 0.2, 380}}, palette[pen], 0, 0, {}});
            strokes.append({{QPointF(s, s)}, wide, 0, 0, {}});
        }
        const double s0 = seams.first();
        strokes.append(InkStroke::shaped(
            {InkShape::Kind::rectangle, {s0 - 30, s0 - 20}, {2 * s0 + 15, s0 + 25}, {}, 0},
            palette[pen], 0));
        strokes.append(InkStroke::shaped(
            {InkShape::Kind::text, {s0 - 25, 2 * s0}, {}, QStringLiteral("Quillo 标注"), 40},
            palette[pen], 0));

        auto scratch = [&] {
            return drawnFromScratch(size, ratio, strokes);
        };
        CanvasInkLayer layer;
        layer.ensure(size, ratio);
        layer.sync(strokes);
        QCOMPARE(layer.heldCount(), strokes.size());
        QVERIFY(layer.image() == scratch());

        // A thick bundle just beyond the eraser's reach, on the path of a stroke it takes:
        // the repair's busiest tile, which is painted in parts.
        for (int i = 0; i < 60; ++i)
            strokes.append({{{seams[1] + 40 + i % 5, seams[1] * 0.8 - 12},
                             {seams[1] + 42 + i % 3, seams[1] * 0.8 + 12}},
                            palette[i % 2 ? pen : 0],
                            0,
                            0,
                            {}});
        layer.sync(strokes);
        QVERIFY(layer.image() == scratch());

        // Erasing at seams: every stroke the eraser finds near a corner of tiles, as the
        // canvas removes them, the last first.
        for (double s : {seams[1], seams.last()}) {
            const QList<qsizetype> near = layer.heldNear(QRectF(s - 19, s * 0.8 - 19, 38, 38));
            QVERIFY(!near.isEmpty());
            for (qsizetype k = near.size() - 1; k >= 0; --k) {
                layer.strokeRemoved(near[k], strokes[near[k]].paintPieces());
                strokes.removeAt(near[k]);
            }
            layer.sync(strokes);
            QVERIFY(layer.image() == scratch());
        }
        // A new size drops everything: the rebuild must match as well.
        layer.invalidate();
        layer.sync(strokes);
        QVERIFY(layer.image() == scratch());
    }

    // The layer clears and rebuilds only what it inked; what it no longer holds must not
    // stay behind anywhere it once painted.
    void layerLeavesNoInkBehind_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cleared") << "cleared";
        QTest::newRow("one erased, then cleared") << "erased";
        QTest::newRow("rebuilt with other strokes") << "rebuilt";
        QTest::newRow("made anew at another size") << "resized";
    }
    void layerLeavesNoInkBehind()
    {
        QFETCH(QString, how);
        const qreal ratio = 1.5;
        const QList<Pen>& palette = m_canvas->penPalette();
        const QList<InkStroke> before = {{wave(QPointF(60, 80), 20), palette[0], 0, 0, {}},
                                         {wave(QPointF(600, 420), 20), palette[4], 0, 0, {}}};
        const QList<InkStroke> after = {{wave(QPointF(300, 250), 12), palette[1], 0, 0, {}}};
        auto scratch = [ratio](QSize size, const QList<InkStroke>& strokes) {
            return drawnFromScratch(size, ratio, strokes);
        };
        QSize size(900, 600);
        CanvasInkLayer layer;
        layer.ensure(size, ratio);
        layer.sync(before);
        QVERIFY(layer.image() == scratch(size, before));
        QVERIFY(layer.image() != scratch(size, {}));
        if (how == "cleared") {
            layer.clear();
        } else if (how == "erased") {
            layer.strokeRemoved(1, before[1].paintPieces());
            layer.clear();
        } else if (how == "rebuilt") {
            layer.invalidate();
        } else {
            size = QSize(880, 600);
            layer.ensure(size, ratio);
        }
        layer.sync(after);
        QVERIFY(layer.image() == scratch(size, after));
    }

    void manyStrokesThenUndoAll()
    {
        for (int i = 0; i < 60; ++i) {
            m_canvas->selectPen(i % 6);
            Probe::down(*m_canvas, QPointF(20 + (i * 37) % 900, 30 + (i * 53) % 600));
            for (const QPointF& p : wave(QPointF(20 + (i * 37) % 900, 30 + (i * 53) % 600), 20, 5))
                Probe::drag(*m_canvas, p);
            Probe::up(*m_canvas, {0, 0});
        }
        QVERIFY(settledEqualsScratch("many"));
        while (!Probe::strokes(*m_canvas).isEmpty()) {
            m_canvas->undo();
            QVERIFY(settledEqualsScratch("undo"));
        }
    }
};

QTEST_MAIN(TestCanvasRendering)
#include "tst_canvasrendering.moc"
