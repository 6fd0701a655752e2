// The paint work of the canvas, rendered offscreen into an image as its paint event does.
#include "CanvasViewProbe.h"
#include "platform/fake/FakePlatform.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace quillo;
using Probe = CanvasViewProbe;

namespace {

// What a scene's strokes are: handwriting, or figures and labels of every kind.
enum class Content { ink, mixed };

// A canvas with `count` committed strokes, its screen painted once: ink strokes of 200
// samples, or in turn lines, boxes, arrows, ellipses and labels of a presentation's sizes.
struct Scene {
    Scene(QSize size, int count, Content content = Content::ink)
    {
        canvas = std::make_unique<CanvasView>(QRectF(QPointF(0, 0), QSizeF(size)), AppConfig{});
        // The seed is fixed, so scenes of the same size, count and content get the same strokes,
        // and results for them can be compared between runs.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> x(0, size.width()), y(0, size.height());
        std::uniform_real_distribution<double> turn(-0.35, 0.35), heading(0, 6.2832);
        std::uniform_real_distribution<double> extent(-260, 260);
        const QList<Pen>& palette = canvas->penPalette();
        static const QStringList words = {
            QStringLiteral("Step 3"),          QStringLiteral("注意"),      QStringLiteral("here!"),
            QStringLiteral("版本 2.1 的改动"), QStringLiteral("TODO: fix"), QStringLiteral("42"),
        };
        for (int i = 0; i < count; ++i) {
            Pen pen = palette[i % palette.size()];
            pen.width *= 0.9;
            const QPointF start(x(random), y(random));
            if (content == Content::mixed) {
                // Each axis moves by up to 260 points either way, so the end may lie left of or
                // above the start, and a figure near an edge may reach past the canvas.
                const QPointF end = start + QPointF(extent(random), extent(random));
                const int kind = i % 5;
                InkShape shape{InkShape::Kind::line, start, end, {}, 0};
                // Kind 0 keeps the line set above, so 10 strokes make two of each kind. A label
                // replaces the whole shape, as it has a start, a text and a font size but no end
                // point.
                if (kind == 1)
                    shape.kind = InkShape::Kind::rectangle;
                else if (kind == 2)
                    shape.kind = InkShape::Kind::arrow;
                else if (kind == 3)
                    shape.kind = InkShape::Kind::ellipse;
                else if (kind == 4)
                    shape = InkShape{InkShape::Kind::text,
                                     start,
                                     {},
                                     words[i % words.size()],
                                     InkShape::labelFontSize(palette[i % palette.size()].width, 1)};
                // Strokes go straight into the canvas's list, with no pointer events; the full
                // repaint at the end of the constructor is what first brings them to the screen.
                Probe::strokes(*canvas).append(InkStroke::shaped(shape, pen, 0));
                continue;
            }
            // Handwriting-like strokes: 200 samples 4 points apart, turning gently.
            QList<QPointF> points;
            QPointF p = start;
            double angle = heading(random);
            for (int k = 0; k < 200; ++k) {
                // The first sample is the start itself, and the path is at most 199 * 4 = 796
                // points long. Nothing holds it inside the canvas, so later samples may lie
                // outside.
                points.append(p);
                angle += turn(random);
                p += QPointF(4 * std::cos(angle), 4 * std::sin(angle));
            }
            Probe::strokes(*canvas).append(InkStroke{points, pen, 0, 0, {}});
        }
        // The image has to exist before the full repaint below can draw into it.
        screen = Probe::blankScreen(*canvas);
        repaintAll();
    }

    void repaintAll()
    {
        // The pending region is taken and dropped, because the whole canvas is painted next. Left
        // in place, it would be painted again in the next timed paintPending.
        Probe::takeRepaintRegion(*canvas);
        Probe::paint(*canvas, screen, QRegion(canvas->rect()));
    }
    void paintPending() { Probe::paintPending(*canvas, screen); }

    // Declared before the canvas, so the fake platform is there when the canvas is built and is
    // destroyed only after it.
    platform::fake::FakePlatform fp;
    std::unique_ptr<CanvasView> canvas;
    QImage screen;
};

const QSize hd(1920, 1080), uhd(3840, 2160), wide(7680, 2160);

// Times one pointer move plus the paint it causes, while a stroke is being drawn over the
// committed ones. The benchmark's argument is the number of strokes beneath.
void dragSample(benchmark::State& state, QSize size, Content content = Content::ink)
{
    Scene scene(size, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    const QPointF start(size.width() / 2.0, size.height() / 2.0);
    // Counts the samples of the current stroke. Iterations 1 to 99 drag to x offsets 4 to 396; the
    // 100th ends that stroke and starts again at offset 4. With the press, that makes 100 samples
    // a stroke.
    int samples = 0;
    Probe::down(c, start);
    for (auto _ : state) {
        // A stroke of 100 samples back and forth, then a new one.
        if (++samples == 100) {
            state.PauseTiming();
            // The finished stroke is undone, so the pile beneath stays at the requested count
            // however many iterations run.
            Probe::up(c, start);
            c.undo();
            // Painted here, and again after the press, so that the repaints caused by the undo and
            // the new press do not fall into the next timed sample.
            scene.paintPending();
            Probe::down(c, start);
            scene.paintPending();
            samples = 1;
            state.ResumeTiming();
        }
        Probe::drag(c, start + QPointF(samples * 4.0, 30 * std::sin(samples * 0.3)));
        scene.paintPending();
    }
}

void BM_DragSample_1920x1080(benchmark::State& state)
{
    dragSample(state, hd);
}
void BM_DragSample_7680x2160(benchmark::State& state)
{
    dragSample(state, wide);
}
// The same drag runs over 10 and over 5,000 strokes, so the gap between the two results shows how
// far the cost of a sample depends on the ink already there.
BENCHMARK(BM_DragSample_1920x1080)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragSample_7680x2160)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
// The same drag over figures and labels instead of handwriting.
void BM_DragSample_Mixed_1920x1080(benchmark::State& state)
{
    dragSample(state, hd, Content::mixed);
}
void BM_DragSample_Mixed_7680x2160(benchmark::State& state)
{
    dragSample(state, wide, Content::mixed);
}
BENCHMARK(BM_DragSample_Mixed_1920x1080)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragSample_Mixed_7680x2160)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Undo of the last stroke: its area is redrawn from the strokes under it.
void repaintAfterUndo(benchmark::State& state, Content content)
{
    Scene scene(uhd, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    for (auto _ : state) {
        c.undo();
        scene.paintPending();
        state.PauseTiming();
        // The undone stroke moves back from the redo stack to the end of the list. This restores
        // the drawing order and keeps the redo stack from growing with the iterations.
        Probe::strokes(c).append(Probe::redoStack(c).takeLast());
        // Puts the stroke back on the screen too, so the next undo again has ink to remove.
        scene.repaintAll();
        state.ResumeTiming();
    }
}
void BM_RepaintAfterUndo(benchmark::State& state)
{
    repaintAfterUndo(state, Content::ink);
}
void BM_RepaintAfterUndo_Mixed(benchmark::State& state)
{
    repaintAfterUndo(state, Content::mixed);
}
BENCHMARK(BM_RepaintAfterUndo)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterUndo_Mixed)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One eraser touch in the middle of the pile, where it finds the fewest strokes (at 5,000
// strokes on 3840x2160 every point lies under several: the counter says how many went).
// Every round starts from the same canvas: strokes, cached layer and screen are put back
// untimed.
void repaintAfterErase(benchmark::State& state, Content content)
{
    Scene scene(uhd, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    const QList<InkStroke> all = Probe::strokes(c);
    // Counts the strokes with a sample within 18 points of p, each once however many of its
    // samples are near. Distances go to the samples, not to the segments between them: a line
    // passing at 17.95, halfway between samples 4 apart, has its nearest ones at 18.06 and is not
    // counted.
    auto strokesNear = [&all](QPointF p) {
        return std::count_if(all.begin(), all.end(), [p](const InkStroke& s) {
            return std::any_of(s.points.begin(), s.points.end(), [p](const QPointF& q) {
                return std::hypot(q.x() - p.x(), q.y() - p.y()) <= 18;
            });
        });
    };
    QPointF at;
    // One more than any possible count, so the first point on the canvas is always accepted. If
    // none is found, this value stays and the check in the loop reports an error.
    qsizetype fewest = all.size() + 1;
    // Tries up to 20 strokes from the middle of the list: 5 to 9 of 10, or 2500 to 2519 of 5,000.
    // Every tenth sample is a candidate, which gives 20 for a handwriting stroke.
    for (qsizetype i = all.size() / 2; i < std::min(all.size(), all.size() / 2 + 20); ++i) {
        const QList<QPointF>& points = all[i].points;
        for (qsizetype k = 0; k < points.size(); k += 10) {
            if (!c.rect().contains(points[k].toPoint()))
                continue;
            // At least 1, since the point is itself a sample of one of the strokes. On a tie the
            // earlier point stays.
            const qsizetype n = strokesNear(points[k]);
            if (n < fewest) {
                fewest = n;
                at = points[k];
            }
        }
    }
    const CanvasInkLayer layer = Probe::inkLayer(c);
    const QImage screen = scene.screen;
    // The first round has to start as the later ones do, so the layer is restored and the screen
    // detached here as well. QImage shares its pixels until one copy is written to; without the
    // detach, the first timed paint would also pay for copying the whole screen.
    Probe::restoreInkLayer(c, layer);
    scene.screen.detach();
    for (auto _ : state) {
        Probe::erase(c, at);
        scene.paintPending();
        state.PauseTiming();
        // Compares the canvas's own result with the count found above, so a time is not reported
        // for a different amount of work. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (all.size() - Probe::strokes(c).size() != fewest) {
            state.SkipWithError("the erase removed other strokes than found");
            break;
        }
        Probe::strokes(c) = all;
        // Makes the list's copy now, untimed, rather than at the erase's first change to it. The
        // points inside each stroke stay shared with the saved list.
        Probe::strokes(c).detach();
        Probe::restoreInkLayer(c, layer);
        scene.screen = screen;
        scene.screen.detach();
        state.ResumeTiming();
    }
    state.counters["strokes_erased"] = static_cast<double>(fewest);
}
void BM_RepaintAfterErase(benchmark::State& state)
{
    repaintAfterErase(state, Content::ink);
}
void BM_RepaintAfterErase_Mixed(benchmark::State& state)
{
    repaintAfterErase(state, Content::mixed);
}
BENCHMARK(BM_RepaintAfterErase)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterErase_Mixed)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Times emptying the canvas together with the paint that follows. The strokes then come back from
// the saved list and the screen is repainted untimed, so each clear starts from a full canvas.
void repaintAfterClear(benchmark::State& state, Content content)
{
    Scene scene(uhd, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    const QList<InkStroke> all = Probe::strokes(c);
    for (auto _ : state) {
        c.clearInk();
        scene.paintPending();
        state.PauseTiming();
        Probe::strokes(c) = all;
        scene.repaintAll();
        state.ResumeTiming();
    }
}
void BM_RepaintAfterClear(benchmark::State& state)
{
    repaintAfterClear(state, Content::ink);
}
void BM_RepaintAfterClear_Mixed(benchmark::State& state)
{
    repaintAfterClear(state, Content::mixed);
}
BENCHMARK(BM_RepaintAfterClear)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterClear_Mixed)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Hiding and showing the ink: two full repaints from the kept layer.
void repaintAfterHideAndShow(benchmark::State& state, Content content)
{
    Scene scene(uhd, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    // The ink is visible again at the end of each iteration, so nothing has to be put back
    // untimed. The reported time covers both repaints together.
    for (auto _ : state) {
        c.setInkVisible(false);
        scene.paintPending();
        c.setInkVisible(true);
        scene.paintPending();
    }
}
void BM_RepaintAfterHideAndShow(benchmark::State& state)
{
    repaintAfterHideAndShow(state, Content::ink);
}
void BM_RepaintAfterHideAndShow_Mixed(benchmark::State& state)
{
    repaintAfterHideAndShow(state, Content::mixed);
}
BENCHMARK(BM_RepaintAfterHideAndShow)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterHideAndShow_Mixed)
    ->Arg(10)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

// The worst case: every stroke painted again (a new size, or an undo of a stroke that
// spans the whole canvas).
void fullRebuild(benchmark::State& state, Content content)
{
    Scene scene(uhd, static_cast<int>(state.range(0)), content);
    CanvasView& c = *scene.canvas;
    for (auto _ : state) {
        // Each iteration ends with the same strokes painted again, so the next one can invalidate
        // the layer without any untimed preparation.
        Probe::invalidateInkLayer(c);
        scene.paintPending();
    }
}
void BM_FullRebuild(benchmark::State& state)
{
    fullRebuild(state, Content::ink);
}
void BM_FullRebuild_Mixed(benchmark::State& state)
{
    fullRebuild(state, Content::mixed);
}
BENCHMARK(BM_FullRebuild)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRebuild_Mixed)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ToolbarHover(benchmark::State& state)
{
    Scene scene(uhd, 5000);
    CanvasView& c = *scene.canvas;
    // The buttons are looked up by their text, so these strings must match the toolbar's labels.
    // The centres are taken once, outside the timing.
    const QPointF a = Probe::buttonRect(c, QStringLiteral("2 橡皮")).center();
    const QPointF b = Probe::buttonRect(c, QStringLiteral("3 撤销")).center();
    bool flip = false;
    for (auto _ : state) {
        // The pointer goes to the other button each time, starting with the first, so each
        // iteration is a real change of hover.
        Probe::hover(c, (flip = !flip) ? a : b);
        scene.paintPending();
    }
}
BENCHMARK(BM_ToolbarHover)->Unit(benchmark::kMicrosecond);

// A fading laser trail over 5,000 ink strokes: one tick, against painting only the trail's
// region.
struct LaserScene : Scene {
    LaserScene() : Scene(uhd, 5000)
    {
        // Selected before the press, so that the trail is drawn with the laser and not with an ink
        // pen.
        canvas->selectLaserPen();
        QList<QPointF> trail;
        for (int k = 0; k < 60; ++k)
            trail.append(QPointF(1200 + k * 8, 900 + 40 * std::sin(k * 0.2)));
        Probe::down(*canvas, trail.first());
        for (const QPointF& p : trail)
            Probe::drag(*canvas, p);
        Probe::up(*canvas, trail.last());
        // This is the fake platform's clock, which moves only when told to. The benchmarks never
        // advance it again, so the trail keeps its age instead of fading out during a long run.
        fp.time.advance(1.2); // fading now
        paintPending();
    }
    QRect trailRegion() const
    {
        // Uniting with the initial null rectangle gives the other one unchanged. toAlignedRect
        // rounds outwards, so pixels the trail covers only in part are included: 10.2 to 20.7
        // becomes 10 to 21.
        QRectF r;
        for (const InkStroke& s : Probe::strokes(*canvas))
            if (s.isLaser())
                r = r.united(s.paintBounds());
        return r.toAlignedRect();
    }
};

void BM_LaserFadeTick(benchmark::State& state)
{
    LaserScene scene;
    for (auto _ : state) {
        Probe::fadeTick(*scene.canvas);
        scene.paintPending();
    }
}
BENCHMARK(BM_LaserFadeTick)->Unit(benchmark::kMicrosecond);

void BM_LaserTrailRegionRepaint(benchmark::State& state)
{
    LaserScene scene;
    // The region is worked out once, before timing. The loop paints it directly, without a tick,
    // as the baseline for BM_LaserFadeTick.
    const QRegion region(scene.trailRegion());
    for (auto _ : state)
        Probe::paint(*scene.canvas, scene.screen, region);
}
BENCHMARK(BM_LaserTrailRegionRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A value already in the environment is kept; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need the application object, and the scenes create theirs while the benchmarks run
    // below.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
