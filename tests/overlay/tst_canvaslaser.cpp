#include "CanvasFixture.h"

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using namespace quillo;
using Probe = CanvasViewProbe;
using Mode = CanvasViewProbe::Mode;

namespace {

double laserAlphaNow(CanvasFixture& f)
{
    return Probe::sharedLaserAlpha(*f.canvas, f.fp.time.now());
}

void sendWheel(CanvasView* canvas, QPointF pos, QPoint angleDelta)
{
    QWheelEvent event(pos, canvas->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &event);
}

void sendMouse(CanvasView* canvas, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, canvas->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

QList<int> verticalPosts(const CanvasFixture& f)
{
    QList<int> lines;
    for (const auto& [v, h] : f.fp.scroll.posted)
        lines.append(v);
    return lines;
}

// Places the fake pointer over canvas point `p`.
void movePointer(CanvasFixture& f, QPointF p)
{
    f.fp.pointer.pos = f.canvas->mapToGlobal(p).toPoint();
}

// A laser press at (400, 400) and a drag to (400, 450) that turns into a scroll (one
// notch up, 2 points left over), with the primary button held as far as the display
// server knows.
void startScrollingDrag(CanvasFixture& f)
{
    f.canvas->selectLaserPen();
    f.fp.pointer.primaryHeld = true;
    movePointer(f, {400, 400});
    Probe::down(*f.canvas, {400, 400});
    movePointer(f, {400, 450});
    Probe::drag(*f.canvas, {400, 450});
}

// Samples along y = start.y + amplitude * sin(i * turn), `step` apart in x.
QList<QPointF> wavyTrail(QPointF start, int n, double step, double amplitude, double turn)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(start + QPointF(i * step, amplitude * std::sin(i * turn)));
    return points;
}

} // namespace

using Trails = QList<QList<QPointF>>;

class TestCanvasLaser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gestureDecision_data()
    {
        // Offsets in screen terms: negative y is up.
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("posted");
        // The worked examples: (+3, +12) up scrolls, (+8, +12) draws, (+3, +4) waits.
        QTest::newRow("steep up becomes a scroll")
            << QPointF(3, -12) << int(Mode::scrolling) << QList<int>{};
        QTest::newRow("too slanted becomes a trail")
            << QPointF(8, -12) << int(Mode::drawing) << QList<int>{};
        QTest::newRow("small move waits") << QPointF(3, -4) << int(Mode::undecided) << QList<int>{};
        QTest::newRow("sideways trail") << QPointF(6, 0) << int(Mode::drawing) << QList<int>{};
        // A scroll's first step posts whatever whole notches it already holds.
        QTest::newRow("long steep up scrolls a notch")
            << QPointF(3, -60) << int(Mode::scrolling) << QList<int>{1};
        QTest::newRow("long steep down scrolls two")
            << QPointF(-3, 100) << int(Mode::scrolling) << QList<int>{-2};
        // Mainly vertical but not yet past 10 points: not a trail, still undecided.
        QTest::newRow("short vertical waits")
            << QPointF(0, -9) << int(Mode::undecided) << QList<int>{};
        QTest::newRow("short steep slant waits")
            << QPointF(4, 8) << int(Mode::undecided) << QList<int>{};
    }
    void gestureDecision()
    {
        QFETCH(QPointF, offset);
        QFETCH(int, mode);
        QFETCH(QList<int>, posted);
        CanvasFixture f;
        f.canvas->selectLaserPen();
        const QPointF s(400, 400);
        Probe::down(*f.canvas, s);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::undecided);
        Probe::drag(*f.canvas, s + offset);
        QCOMPARE(int(Probe::laserMode(*f.canvas)), mode);
        QList<int> lines;
        for (const auto& [v, h] : f.fp.scroll.posted)
            lines.append(v);
        QCOMPARE(lines, posted);
        Probe::up(*f.canvas, s + offset);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::idle);
        // A scroll drops the stroke; anything else leaves a trail (or a dot).
        const bool scrolled = mode == int(Mode::scrolling);
        QCOMPARE(f.strokes().size(), scrolled ? 0 : 1);
        if (!scrolled) {
            QCOMPARE(f.strokes()[0].points.size(), mode == int(Mode::drawing) ? 2 : 1);
            QCOMPARE(f.strokes()[0].lifetime, std::optional<double>(1.1));
            QCOMPARE(f.strokes()[0].pen.width, 4.0);
        }
    }

    // A drag arrives a few points at a time, as a real mouse reports it: steps from the
    // press point, in screen terms (negative y is up).
    void gestureSteps_data()
    {
        QTest::addColumn<QList<QPointF>>("steps");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("trailPoints"); // of the stroke in progress; -1: dropped
        QList<QPointF> slowDown, slowUp, slowSlant, jitter;
        for (int i = 1; i <= 6; ++i) {
            slowDown << QPointF(0, 2 * i);
            slowUp << QPointF(0, -2 * i);
            slowSlant << QPointF(2 * i, 2 * i);
            jitter << QPointF(i % 2, 2 * i);
        }
        QTest::newRow("slow vertical steps down scroll") << slowDown << int(Mode::scrolling) << -1;
        QTest::newRow("slow vertical steps up scroll") << slowUp << int(Mode::scrolling) << -1;
        QTest::newRow("slow vertical steps with jitter scroll")
            << jitter << int(Mode::scrolling) << -1;
        // The first sample past 5 points that is not mainly vertical decides: (4, 4).
        QTest::newRow("slow slanted steps draw") << slowSlant << int(Mode::drawing) << 6;
        QTest::newRow("a vertical start that turns sideways draws")
            << QList<QPointF>{{0, 2}, {0, 4}, {0, 6}, {0, 8}, {6, 8}, {12, 8}} << int(Mode::drawing)
            << 3;
        QTest::newRow("a vertical start that stops short stays undecided")
            << QList<QPointF>{{0, 3}, {0, 6}, {1, 9}, {0, 10}} << int(Mode::undecided) << 1;
    }
    void gestureSteps()
    {
        QFETCH(QList<QPointF>, steps);
        QFETCH(int, mode);
        QFETCH(int, trailPoints);
        CanvasFixture f;
        f.canvas->selectLaserPen();
        const QPointF s(400, 400);
        Probe::down(*f.canvas, s);
        for (const QPointF& step : steps)
            Probe::drag(*f.canvas, s + step);
        QCOMPARE(int(Probe::laserMode(*f.canvas)), mode);
        const auto& stroke = Probe::currentStroke(*f.canvas);
        QCOMPARE(stroke ? int(stroke->points.size()) : -1, trailPoints);
        QVERIFY(f.fp.scroll.posted.empty()); // 12 points are not a notch yet
    }

    void scrollingSteps()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        Probe::down(*f.canvas, {400, 400});
        Probe::drag(*f.canvas, {400, 340}); // 60 up: scroll starts, one notch, 12 left
        Probe::drag(*f.canvas, {400, 339}); // 1 point: nothing, reference kept
        Probe::drag(*f.canvas, {400, 337}); // 3 from the reference: 15 left, moves it
        Probe::drag(*f.canvas, {400, 300}); // 37 more: 52, one notch, 4 left
        Probe::drag(*f.canvas, {400, 500}); // 200 down: -196, four notches
        QCOMPARE(f.fp.scroll.posted, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {-4, 0}}));
    }

    // Once a notch has gone to the window below, that window may hold the pointer and the
    // canvas hears nothing more of the drag: the pointer's own position keeps it scrolling.
    void scrollFollowsThePointerWithoutMouseEvents_data()
    {
        QTest::addColumn<QList<int>>("pointerYs"); // one tracking tick each
        QTest::addColumn<QList<int>>("posted");
        // After the start, 2 points down are left over.
        QTest::newRow("down in steps") << QList<int>{498, 545, 545} << QList<int>{-1, -1, -1};
        QTest::newRow("back up") << QList<int>{500, 402, 300} << QList<int>{-1, -1, 1, 3};
        QTest::newRow("small steps move the reference without posting")
            << QList<int>{470, 490} << QList<int>{-1};
        QTest::newRow("a long jump clamps") << QList<int>{1450} << QList<int>{-1, -12};
    }
    void scrollFollowsThePointerWithoutMouseEvents()
    {
        QFETCH(QList<int>, pointerYs);
        QFETCH(QList<int>, posted);
        CanvasFixture f;
        startScrollingDrag(f);
        for (int y : pointerYs) {
            movePointer(f, {400, double(y)});
            f.fp.time.advance(1.0 / 60);
        }
        QCOMPARE(verticalPosts(f), posted);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::scrolling);
        // Each notch went out while the overlay let input through.
        QVERIFY(std::all_of(f.fp.scroll.postedWhileIgnoring.begin(),
                            f.fp.scroll.postedWhileIgnoring.end(), [](bool b) { return b; }));
    }

    void releaseSeenThroughThePointerEndsTheGesture()
    {
        CanvasFixture f;
        startScrollingDrag(f);
        // Held without moving: mouse handling stays off however long it lasts.
        f.fp.time.advance(0.5);
        QVERIFY(f.fp.passthrough.ignoring);
        QCOMPARE(verticalPosts(f), QList<int>{-1});

        f.fp.pointer.primaryHeld = false;
        f.fp.time.advance(1.0 / 60);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::idle);
        QVERIFY(f.strokes().isEmpty()); // the scroll dropped the stroke
        QVERIFY(!Probe::currentStroke(*f.canvas));
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
        const int queries = f.fp.pointer.queries;
        // The mouse is the canvas's again at once: the next press, however soon, is ours.
        QVERIFY(!f.fp.passthrough.ignoring);
        QCOMPARE(f.fp.time.activeTimerCount(), 0);
        // Nothing keeps asking after the pointer, and later moves post nothing.
        movePointer(f, {400, 600});
        f.fp.time.advance(1);
        QCOMPARE(f.fp.pointer.queries, queries);
        QCOMPARE(verticalPosts(f), QList<int>{-1});
    }

    void trackedReleaseLeavesTheMouseUsable()
    {
        // Through the event handlers, as on screen: the release never reaches the canvas.
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.fp.pointer.primaryHeld = true;
        movePointer(f, {400, 400});
        sendMouse(f.canvas, QEvent::MouseButtonPress, {400, 400}, Qt::LeftButton, Qt::LeftButton);
        movePointer(f, {400, 450});
        sendMouse(f.canvas, QEvent::MouseMove, {400, 450}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::scrolling);
        f.fp.pointer.primaryHeld = false;
        f.fp.time.advance(0.1);
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::idle);

        // The canvas no longer thinks the button is down: hovering reaches the toolbar,
        // and a release arriving late changes nothing.
        const QPointF button = Probe::buttonRect(*f.canvas, QStringLiteral("完成")).center();
        sendMouse(f.canvas, QEvent::MouseMove, button, Qt::NoButton, Qt::NoButton);
        QCOMPARE(Probe::hovered(*f.canvas), std::optional<QString>(QStringLiteral("完成")));
        sendMouse(f.canvas, QEvent::MouseButtonRelease, {400, 430}, Qt::LeftButton, Qt::NoButton);
        QVERIFY(f.strokes().isEmpty());
        QCOMPARE(verticalPosts(f), QList<int>{-1});
    }

    void mouseEventsThatStillArriveAreNotPostedTwice()
    {
        // The grab stayed with us: moves and the release come as events, and the pointer
        // reads the same place.
        CanvasFixture f;
        startScrollingDrag(f);
        movePointer(f, {400, 500});
        Probe::drag(*f.canvas, {400, 500});
        f.fp.time.advance(1.0 / 60);
        f.fp.time.advance(1.0 / 60);
        QCOMPARE(verticalPosts(f), (QList<int>{-1, -1}));
        Probe::up(*f.canvas, {400, 500});
        QCOMPARE(Probe::laserMode(*f.canvas), Mode::idle);
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0); // stopped at once, no tick needed
        f.fp.time.advance(0.06);
        QVERIFY(!f.fp.passthrough.ignoring);
        QCOMPARE(f.fp.time.activeTimerCount(), 0);
    }

    // Where the notches come from a pointer of their own, the drag stays with the canvas:
    // mouse handling comes back at once and nothing follows the pointer.
    void keptDragTakesTheMouseBackAtOnce()
    {
        CanvasFixture f;
        f.fp.scroll.dragResult = platform::ScrollInjector::DragPost::kept;
        startScrollingDrag(f);
        QCOMPARE(f.fp.scroll.dragPosts, std::vector<int>{-1});
        QCOMPARE(f.fp.scroll.postedWhileIgnoring, std::vector<bool>{true});
        QVERIFY(!f.fp.passthrough.ignoring);
        QCOMPARE(f.fp.time.activeTimerCount(), 0);
        movePointer(f, {400, 500});
        Probe::drag(*f.canvas, {400, 500});
        f.fp.time.advance(0.1);
        QCOMPARE(verticalPosts(f), (QList<int>{-1, -1}));
        QCOMPARE(f.fp.pointer.queries, 0);
        QCOMPARE(f.fp.scroll.dragEnds, 0);
        Probe::up(*f.canvas, {400, 500});
        QCOMPARE(f.fp.scroll.dragEnds, 1); // the injector may drop what it set up
        QVERIFY(f.strokes().isEmpty());
    }

    void noPointerTrackingWithoutAPostedNotch_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("injectorWorks");
        QTest::newRow("trail") << QPointF(440, 400) << true;
        QTest::newRow("still undecided") << QPointF(402, 403) << true;
        QTest::newRow("scroll below one notch") << QPointF(400, 447.9) << true;
        QTest::newRow("nothing could be posted") << QPointF(400, 460) << false;
    }
    void noPointerTrackingWithoutAPostedNotch()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, injectorWorks);
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.fp.scroll.succeeds = injectorWorks;
        f.fp.pointer.primaryHeld = true;
        movePointer(f, {400, 400});
        Probe::down(*f.canvas, {400, 400});
        Probe::drag(*f.canvas, to);
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
        f.fp.time.advance(0.1);
        QCOMPARE(f.fp.pointer.queries, 0);
    }

    // One notch per 48 points, the rest carried to the next step, at most 12 per step.
    void notchMapping_data()
    {
        QTest::addColumn<QList<double>>("distances"); // up positive, one step each
        QTest::addColumn<QList<int>>("notches");      // positive: content scrolls down (button 5)
        QTest::newRow("48 up is a notch") << QList<double>{48} << QList<int>{1};
        QTest::newRow("47.9 is nothing yet") << QList<double>{47.9} << QList<int>{0};
        QTest::newRow("100 down is two") << QList<double>{-100} << QList<int>{-2};
        QTest::newRow("remainders add up")
            << QList<double>{30, 30, 30, 6} << QList<int>{0, 1, 0, 1};
        QTest::newRow("small steps add up")
            << QList<double>{7, 7, 7, 7, 7, 7, 7} << QList<int>{0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("turning back uses up the remainder")
            << QList<double>{40, -40, -47, -1} << QList<int>{0, 0, 0, -1};
        QTest::newRow("1000 up clamps") << QList<double>{1000} << QList<int>{12};
        QTest::newRow("1000 down clamps") << QList<double>{-1000} << QList<int>{-12};
        QTest::newRow("a clamped step owes only the part notch")
            << QList<double>{1000, 10} << QList<int>{12, 1};
    }
    void notchMapping()
    {
        QFETCH(QList<double>, distances);
        QFETCH(QList<int>, notches);
        CanvasFixture f;
        QList<int> expected;
        for (qsizetype i = 0; i < distances.size(); ++i) {
            Probe::postScroll(*f.canvas, distances[i]);
            if (notches[i] != 0)
                expected.append(notches[i]);
            QCOMPARE(verticalPosts(f), expected);
        }
    }

    void eachScrollingDragStartsAfresh()
    {
        // What one drag left over is not posted by the next.
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.draw({{400, 400}, {400, 440}}); // 40 down: a scroll, no notch
        f.draw({{400, 400}, {400, 420}, {400, 430}});
        QVERIFY(f.fp.scroll.posted.empty());
        f.draw({{400, 400}, {400, 448}});
        QCOMPARE(verticalPosts(f), QList<int>{-1});
    }

    void trailStaysThenFades()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
        Probe::down(*f.canvas, {300, 300});
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0); // nothing committed yet
        Probe::drag(*f.canvas, {320, 300});
        Probe::drag(*f.canvas, {340, 300});
        Probe::up(*f.canvas, {340, 300});
        const double lastMove = f.fp.time.now();
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 1);

        f.fp.time.advance(1.09);
        QCOMPARE(laserAlphaNow(f), 1.0);
        QCOMPARE(f.strokes().size(), 1);
        // The first tick at or after 1.1 s starts the fade.
        f.fp.time.advance(0.05);
        QVERIFY(Probe::laserFadeStartAt(*f.canvas));
        const double fadeStart = *Probe::laserFadeStartAt(*f.canvas);
        QVERIFY(fadeStart - lastMove >= 1.1 && fadeStart - lastMove < 1.1 + 1.0 / 30 + 1e-9);
        f.fp.time.advance(0.154 - (f.fp.time.now() - fadeStart));
        QVERIFY(std::abs(laserAlphaNow(f) - 0.5) < 1e-6);
        QCOMPARE(f.strokes().size(), 1);

        // Removed at the first tick whose opacity is 0.01 or less, and the timer stops.
        while (f.strokes().size() == 1 && f.fp.time.now() < fadeStart + 1)
            f.fp.time.advance(*f.fp.time.nextDueIn()); // tick by tick
        QVERIFY(f.strokes().isEmpty());
        const double removedAt = f.fp.time.now();
        QVERIFY(removedAt - fadeStart >= 0.308 * 0.99);
        QVERIFY(removedAt - fadeStart < 0.308 + 1.0 / 30 + 1e-6);
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
        QVERIFY(!Probe::hasFadeTimer(*f.canvas));
    }

    void secondTrailRevivesTheFirst()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.draw({{100, 100}, {140, 100}});
        f.fp.time.advance(1.25); // fading
        QVERIFY(laserAlphaNow(f) < 1);
        f.draw({{100, 300}, {140, 300}});
        QCOMPARE(laserAlphaNow(f), 1.0);
        QCOMPARE(f.strokes().size(), 2);
        f.fp.time.advance(1.09);
        QCOMPARE(f.strokes().size(), 2);
        f.fp.time.advance(0.5);
        QVERIFY(f.strokes().isEmpty()); // both fade together
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
    }

    void dotFadesWithTheOthers()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.canvas->selectPen(0);
        f.draw({{50, 50}, {80, 80}}); // ink stays
        f.canvas->selectLaserPen();
        Probe::down(*f.canvas, {200, 200});
        Probe::drag(*f.canvas, {203, 203});
        Probe::up(*f.canvas, {203, 203});
        QCOMPARE(f.strokes().size(), 2);
        QCOMPARE(f.strokes()[1].points.size(), 1);
        f.fp.time.advance(2);
        QCOMPARE(f.strokes().size(), 1);
        QVERIFY(!f.strokes()[0].isLaser());
    }

    void fadeDurationLimits_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("fade");
        QTest::newRow("default") << 1.1 << 0.308;
        QTest::newRow("short: at least 0.18") << 0.2 << 0.18;
        QTest::newRow("zero") << 0.0 << 0.18;
        QTest::newRow("long: at most 0.55") << 5.0 << 0.55;
    }
    void fadeDurationLimits()
    {
        QFETCH(double, duration);
        QFETCH(double, fade);
        AppConfig config;
        config.laserDuration = duration;
        CanvasFixture f({1200, 800}, config);
        f.canvas->selectLaserPen();
        f.draw({{100, 100}, {140, 100}});
        while (!Probe::laserFadeStartAt(*f.canvas) && f.fp.time.now() < 1100)
            f.fp.time.advance(1.0 / 30);
        const double start = *Probe::laserFadeStartAt(*f.canvas);
        QVERIFY(std::abs(Probe::sharedLaserAlpha(*f.canvas, start + fade / 2) - 0.5) < 1e-6);
        QCOMPARE(Probe::sharedLaserAlpha(*f.canvas, start + fade), 0.0);
    }

    // A fading trail is painted from the coverage kept at its first fading frame instead of
    // being stroked again: on every tick the screen is what drawing from scratch gives.
    void fadingTrailMatchesDrawingFromScratch_data()
    {
        QTest::addColumn<Trails>("trails");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("inkBelow");
        QList<QPointF> zigzag{{100, 40}, {112, 40}};
        for (int i = 1; i < 70; ++i)
            zigzag.append(QPointF(112 + 14 * (i % 2), 40 + 7 * i));
        QList<QPointF> loop; // twice round, crossing itself, starting sideways
        for (int i = 0; i <= 120; ++i) {
            const double a = i * 4 * M_PI / 120;
            loop.append(QPointF(450 + 160 * std::sin(a), 300 - 160 * std::cos(a) + i));
        }
        const Trails wave{wavyTrail({40, 300}, 150, 5, 40, 0.12)};
        QTest::newRow("long wave") << wave << 4.0 << false;
        QTest::newRow("zigzag down") << Trails{zigzag} << 4.0 << false;
        QTest::newRow("self-crossing loop") << Trails{loop} << 4.0 << false;
        QTest::newRow("fractional samples, as from a tablet")
            << Trails{wavyTrail({33.37, 211.61}, 120, 6.29, 27.3, 0.21)} << 4.0 << false;
        QTest::newRow("two crossing trails")
            << Trails{wavyTrail({60, 120}, 90, 8, 20, 0.3),
                      {{300, 60}, {320, 70}, {360, 160}, {380, 330}, {395, 500}}}
            << 4.0 << false;
        QTest::newRow("thin: the core keeps 1.6") << wave << 1.0 << false;
        QTest::newRow("wide") << wave << 24.0 << false;
        QTest::newRow("over ink") << wave << 4.0 << true;
    }
    void fadingTrailMatchesDrawingFromScratch()
    {
        QFETCH(Trails, trails);
        QFETCH(double, width);
        QFETCH(bool, inkBelow);
        AppConfig config;
        config.laserWidth = width;
        CanvasFixture f({900, 640}, config);
        QImage screen = Probe::blankScreen(*f.canvas);
        if (inkBelow) {
            f.draw(wavyTrail({20, 280}, 120, 7, 30, 0.2));
            f.draw({{50, 200}, {400, 420}, {800, 260}});
        }
        f.canvas->selectLaserPen();
        for (const QList<QPointF>& trail : trails)
            f.draw(trail);
        QCOMPARE(f.strokes().size(), trails.size() + (inkBelow ? 2 : 0));
        Probe::paint(*f.canvas, screen, QRegion(f.canvas->rect()));
        Probe::takeRepaintRegion(*f.canvas);

        int ticks = 0;
        qsizetype tiles = 0;
        while (Probe::hasFadeTimer(*f.canvas) && ticks++ < 200) {
            f.fp.time.advance(1.0 / 30);
            Probe::paintPending(*f.canvas, screen);
            tiles = std::max(tiles, Probe::laserMaskTiles(*f.canvas));
            const QImage scratch = Probe::paintFromScratch(*f.canvas);
            if (screen != scratch) {
                int differing = 0;
                for (int y = 0; y < screen.height(); ++y)
                    for (int x = 0; x < screen.width(); ++x)
                        differing += screen.pixel(x, y) != scratch.pixel(x, y);
                QFAIL(qPrintable(QStringLiteral("tick %1, opacity %2: %3 pixels differ")
                                     .arg(ticks)
                                     .arg(laserAlphaNow(f))
                                     .arg(differing)));
            }
        }
        QVERIFY(tiles > 0); // the fade was painted from the kept coverage
        QCOMPARE(f.strokes().size(), inkBelow ? 2 : 0);
        QCOMPARE(Probe::laserMaskTiles(*f.canvas), 0);
    }

    void clearAndUndoStopTheFade()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        f.draw({{100, 100}, {140, 100}});
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 1);
        f.canvas->clearInk();
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);

        f.draw({{100, 100}, {140, 100}});
        f.fp.time.advance(1.2);
        f.canvas->undo(); // a fading laser stroke is undone like any other
        QVERIFY(f.strokes().isEmpty());
        f.fp.time.advance(0.1);
        QCOMPARE(f.fp.time.activeRepeatingTimerCount(), 0);
    }

    void passthroughRestoredAfterTheLastEvent()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        const QPointF at(300, 300);
        sendWheel(f.canvas, at, {0, -120});
        QVERIFY(f.fp.passthrough.ignoring);
        QCOMPARE(f.fp.scroll.postedWhileIgnoring, std::vector<bool>{true});
        f.fp.time.advance(0.03);
        sendWheel(f.canvas, at, {0, -240});
        f.fp.time.advance(0.049);
        QVERIFY(f.fp.passthrough.ignoring);
        f.fp.time.advance(0.002);
        QVERIFY(!f.fp.passthrough.ignoring);
        QCOMPARE(f.fp.scroll.posted, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
        QCOMPARE(f.fp.time.activeTimerCount(), 0);
    }

    void wheelRemaindersAddUp()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        for (int i = 0; i < 4; ++i)
            sendWheel(f.canvas, {300, 300}, {0, 40}); // a third of a notch each
        QCOMPARE(f.fp.scroll.posted, (std::vector<std::pair<int, int>>{{-1, 0}}));
    }

    void wheelNotForwarded_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("over the toolbar") << "toolbar";
        QTest::newRow("pen tool") << "pen";
        QTest::newRow("pointer mode") << "pointer";
    }
    void wheelNotForwarded()
    {
        QFETCH(QString, situation);
        CanvasFixture f;
        QPointF at(300, 300);
        if (situation != "pen")
            f.canvas->selectLaserPen();
        if (situation == "pointer") {
            f.canvas->togglePointerMode();
            f.fp.passthrough.calls.clear();
        }
        if (situation == "toolbar")
            at = Probe::buttonRect(*f.canvas, QStringLiteral("完成")).center();
        sendWheel(f.canvas, at, {0, -120});
        QVERIFY(f.fp.scroll.posted.empty());
        if (situation != "pointer")
            QVERIFY(!f.fp.passthrough.ignoring);
    }

    void restoreKeepsPointerMode()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        sendWheel(f.canvas, {300, 300}, {0, 120});
        f.canvas->setPointerMode(true); // pointer mode switched on meanwhile (no window call)
        f.fp.time.advance(0.06);
        QVERIFY(f.fp.passthrough.ignoring);
    }

    void restoreAfterCanvasGoneDoesNothing()
    {
        CanvasFixture f;
        f.canvas->selectLaserPen();
        sendWheel(f.canvas, {300, 300}, {0, 120});
        const size_t calls = f.fp.passthrough.calls.size();
        delete f.canvas;
        f.canvas = nullptr;
        f.fp.time.advance(0.1);
        QCOMPARE(f.fp.passthrough.calls.size(), calls);
    }
};

QTEST_MAIN(TestCanvasLaser)
#include "tst_canvaslaser.moc"
