/*
 * Tests for the drawing canvas, run against a fake platform, so time, click-through and followed
 * pointer motion are driven by hand. Most tests build a fresh CanvasFixture, send input through Qt
 * events or the probe, and then compare the probe's view of the canvas's state or a painted image
 * with expected values. Toolbar buttons are found by label, so the label list ties together the
 * layout, click, key and hover tests. Methods ending in _data supply rows for the test of the same
 * name, which fetches the columns by their exact names. No state passes from one test to the next.
 */
#include "CanvasFixture.h"
#include "overlay/SystemColors.h"

#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quillo;
using Probe = CanvasViewProbe;

namespace {

// Left to right, as the toolbar lays them out. The index matters as well as the text: 1 to 8, the
// pens and the two arrows, are the fixed square buttons, while the others are sized by their text.
// The same strings serve as keys for finding a button's rectangle and for naming the pressed,
// hovered or flashed one.
const QStringList expectedLabels = {
    QStringLiteral("1 画笔"), QStringLiteral("pen:0"),  QStringLiteral("pen:1"),
    QStringLiteral("pen:2"),  QStringLiteral("pen:3"),  QStringLiteral("pen:4"),
    QStringLiteral("pen:5"),  QStringLiteral("↓"),      QStringLiteral("↑"),
    QStringLiteral("2 橡皮"), QStringLiteral("3 撤销"), QStringLiteral("4 清空"),
    QStringLiteral("5 截图"), QStringLiteral("6 隐藏"), QStringLiteral("7 穿透"),
    QStringLiteral("8 激光"), QStringLiteral("完成"),
};

// Blends with a real painter on one pixel, so expected colours go through the same source-over
// arithmetic as painted ones. The bottom colour may itself be translucent, or Qt::transparent for
// nothing below, and the result then keeps an alpha under 1.
QColor over(const QColor& top, const QColor& bottom)
{
    QImage px(1, 1, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and both fills below blend with what is already there,
    // so the pixel must be cleared first.
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.fillRect(0, 0, 1, 1, bottom);
    p.fillRect(0, 0, 1, 1, top);
    // The painter has to let go of the image before its pixel is read.
    p.end();
    return px.pixelColor(0, 0);
}

// Allows a difference of 2 in each channel, alpha included. Premultiplied pixels lose a little to
// rounding when they are blended and again when they are converted back, so exact equality would
// be too strict for translucent colours.
bool closeColor(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
}

// Records the keys that the canvas hands on.
class KeyHost : public QWidget {
public:
    // In order of arrival. A key shows up here only if the canvas ignored its event, since Qt then
    // offers it to the parent widget.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. Each one makes its own
// canvas, so tests can be added or moved without upsetting others.
class TestCanvasView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbarLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1200x800") << QSize(1200, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("two screens 3360x1080") << QSize(3360, 1080);
        // Only 70 points high: the buttons end at 46 and start at 8, which puts the top of the
        // rounded background at 0, the very edge of the canvas.
        QTest::newRow("short canvas") << QSize(1500, 70);
    }
    void toolbarLayout()
    {
        // Checks the geometry by the rules it follows from. The row of buttons hangs from the
        // bottom right corner, 24 points in from both edges: on 1200x800 the last button ends at x
        // = 1176 and all of them at y = 776, and their height of 38 puts their tops at 738.
        QFETCH(QSize, size);
        CanvasFixture f(size);
        const QList<ToolbarItem> items = Probe::toolbarItems(*f.canvas);
        QCOMPARE(items.size(), 17);
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].label, expectedLabels[i]);
            const QRectF r = items[i].rect;
            QCOMPARE(r.height(), 38.0);
            QCOMPARE(r.bottom(), size.height() - 24.0);
            // The pen swatches and the two arrows are 38 point squares. Text buttons are at least
            // 48 wide and a whole number of points.
            const bool fixed = i >= 1 && i <= 8;
            if (fixed)
                QCOMPARE(r.width(), 38.0);
            else
                QVERIFY(r.width() >= 48 && r.width() == std::ceil(r.width()));
            // Neighbours are 6 points apart. Together with the right edge checked after the loop,
            // this fixes the place of the whole row.
            if (i > 0)
                QCOMPARE(r.left(), items[i - 1].rect.right() + 6);
        }
        QCOMPARE(items.last().rect.right(), size.width() - 24.0);

        // Pixels: the rounded background reaches 8 points past the buttons, no further.
        const QRectF frame = Probe::toolbarFrame(*f.canvas);
        QCOMPARE(frame, QRectF(items.first().rect.topLeft(), items.last().rect.bottomRight())
                            .adjusted(-8, -8, 8, 8));
        const QImage image = Probe::paintFromScratch(*f.canvas);
        // Halfway down the background, where its straight sides lie. Near the rounded corners a
        // sample inside the frame could already be transparent.
        const int midY = qRound(frame.center().y());
        QCOMPARE(qAlpha(image.pixel(qRound(frame.right()) + 2, midY)), 0);
        QCOMPARE(qAlpha(image.pixel(qRound(frame.left()) - 2, midY)), 0);
        // On the short canvas the frame starts at 0, and a sample 2 points above it would lie
        // outside the image, so that row skips this check.
        if (frame.top() > 2)
            QCOMPARE(qAlpha(image.pixel(qRound(frame.center().x()), qRound(frame.top()) - 2)), 0);
        // In the gap between two buttons only the background shows.
        const int gapX = qRound(items[0].rect.right() + 3);
        // The gap is 6 points wide, so 3 points past the first button is its middle. The alpha of
        // the blend is compared too, which would show a background painted twice.
        QVERIFY(
            closeColor(image.pixelColor(gapX, midY),
                       over(colors::withAlpha(colors::windowBackground(), 0.9), Qt::transparent)));
    }

    // The toolbar keeps to the screen it is given and to the canvas's size as they change,
    // also after it has been laid out for earlier ones.
    void toolbarFollowsItsScreenAndSize()
    {
        // With no screen set, the toolbar uses the canvas's full width of 3360. Each later step
        // reads the layout again on the same canvas, so a layout kept from the step before would
        // be caught.
        CanvasFixture f(QSize(3360, 1080));
        QCOMPARE(Probe::toolbarItems(*f.canvas).last().rect.right(), 3360 - 24.0);

        // The left screen of two, the shorter one.
        f.canvas->setToolbarScreen(QRect(0, 0, 1440, 900));
        QCOMPARE(Probe::toolbarItems(*f.canvas).last().rect.right(), 1440 - 24.0);
        // The buttons end 24 points above the screen's bottom at 900, and the background reaches 8
        // further: 884. The canvas itself is 1080 high, so this also shows that the height is
        // taken from the screen.
        QCOMPARE(Probe::toolbarFrame(*f.canvas).bottom(), 900 - 24.0 + 8);

        // The canvas shrinks below the screen it was given: its own edges hold.
        f.canvas->setToolbarScreen(QRect(0, 0, 3360, 1080));
        QCOMPARE(Probe::toolbarItems(*f.canvas).last().rect.right(), 3360 - 24.0);
        // The screen is still 3360 wide while the canvas is now 1200, so the smaller of the two
        // has to count. Otherwise the last button would end at 3336, outside the canvas.
        f.canvas->resize(1200, 800);
        const QList<ToolbarItem> items = Probe::toolbarItems(*f.canvas);
        // A canvas made at the final size serves as the reference: the path by which a size was
        // reached must leave no trace in the layout.
        CanvasFixture fresh(QSize(1200, 800));
        const QList<ToolbarItem> expected = Probe::toolbarItems(*fresh.canvas);
        QCOMPARE(items.size(), expected.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].rect, expected[i].rect);
        // Looking a button up by its label must give the new place as well, since the click tests
        // aim with it.
        QCOMPARE(Probe::buttonRect(*f.canvas, QStringLiteral("完成")), expected.last().rect);
    }

    void textButtonsNeverNarrowerThan48()
    {
        CanvasFixture f;
        // The font of the buttons, rebuilt here: the application's font at 13 pixels, demi-bold.
        // If the toolbar's font changes, this has to change with it, or the widths below no longer
        // agree.
        const QFontMetricsF metrics([] {
            QFont font = QApplication::font();
            font.setPixelSize(13);
            font.setWeight(QFont::DemiBold);
            return font;
        }());
        for (const ToolbarItem& item : Probe::toolbarItems(*f.canvas)) {
            // Skips the square buttons. No text button can be lost this way, as none is narrower
            // than 48.
            if (item.rect.width() == 38)
                continue;
            // Text width plus 24, rounded up, but at least 48. A label 30.2 wide gives 54.2 and so
            // 55; one 20 wide gives 44 and so 48.
            QCOMPARE(item.rect.width(),
                     std::max(std::ceil(metrics.horizontalAdvance(item.label) + 24), 48.0));
        }
    }

    void swatchAlpha_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("alpha");
        QTest::newRow("opaque pen") << 0 << 1.0;
        QTest::newRow("ink pen 3") << 3 << 1.0;
        // The highlighters' swatches are painted at 0.75, stronger than the 0.45 that their ink
        // has on the canvas.
        QTest::newRow("highlighter 4 at 0.75") << 4 << 0.75;
        QTest::newRow("highlighter 5 at 0.75") << 5 << 0.75;
    }
    void swatchAlpha()
    {
        QFETCH(int, index);
        QFETCH(double, alpha);
        CanvasFixture f;
        const QString label = QStringLiteral("pen:%1").arg(index);
        const QPointF centre = Probe::buttonRect(*f.canvas, label).center();
        const QImage image = Probe::paintFromScratch(*f.canvas);
        const Pen pen = f.canvas->penPalette()[index];
        // Two layers lie under a swatch: the toolbar's background and on it the button's own, both
        // at 0.9. The result is still slightly translucent, so the pen's colour has to be blended
        // over it and not over an opaque colour.
        const QColor background = over(colors::withAlpha(colors::controlBackground(), 0.9),
                                       colors::withAlpha(colors::windowBackground(), 0.9));
        const QColor expected = over(colors::withAlpha(pen.color, alpha), background);
        QVERIFY(closeColor(image.pixelColor(centre.toPoint()), expected));
        // The circle is 16 points across in a normal button.
        const QPointF edge = centre + QPointF(9, 0);
        QVERIFY(closeColor(image.pixelColor(edge.toPoint()), background));
    }

    void noToolbarInPointerMode()
    {
        // The painted image must equal an untouched one pixel for pixel, so neither toolbar nor
        // background may leave a trace while the pointer goes to the applications below.
        CanvasFixture f;
        f.canvas->togglePointerMode();
        QVERIFY(f.canvas->pointerMode());
        const QImage image = Probe::paintFromScratch(*f.canvas);
        QImage blank = Probe::blankScreen(*f.canvas);
        QCOMPARE(image, blank);
    }

    void toolbarClick_data()
    {
        QTest::addColumn<QString>("releaseOver"); // a label, or empty for bare canvas
        QTest::addColumn<bool>("runs");
        QTest::newRow("released inside") << QStringLiteral("6 隐藏") << true;
        QTest::newRow("released outside") << QString() << false;
        QTest::newRow("released over another button") << QStringLiteral("4 清空") << false;
    }
    // A button runs only when press and release are both over it. The press always goes to the
    // button that hides the ink, and the row decides where the release falls, so the ink's
    // visibility tells whether it ran.
    void toolbarClick()
    {
        QFETCH(QString, releaseOver);
        QFETCH(bool, runs);
        CanvasFixture f;
        // This stroke is the evidence for two things at the end: it would be gone if the clear
        // button had run on release, and a second one would be there if the press or release had
        // started drawing.
        f.draw({{100, 100}, {200, 200}});
        const QPointF press = Probe::buttonRect(*f.canvas, QStringLiteral("6 隐藏")).center();
        const QPointF release = releaseOver.isEmpty()
                                    ? QPointF(300, 300)
                                    : Probe::buttonRect(*f.canvas, releaseOver).center();
        QTest::mousePress(f.canvas, Qt::LeftButton, {}, press.toPoint());
        QCOMPARE(Probe::pressed(*f.canvas), QStringLiteral("6 隐藏"));
        // While a button is held the cursor is the arrow, whatever the tool. The last check sees
        // that the tool's own cursor is back once the press is over, even if nothing ran.
        QCOMPARE(f.canvas->cursorForCurrentTool().shape(), Qt::ArrowCursor);
        QTest::mouseRelease(f.canvas, Qt::LeftButton, {}, release.toPoint());
        QVERIFY(!Probe::pressed(*f.canvas));
        QCOMPARE(f.canvas->inkVisible(), !runs);
        QCOMPARE(f.strokes().size(), 1); // "4 清空" never ran, no stroke was started
        QVERIFY(f.canvas->cursorForCurrentTool().shape() != Qt::ArrowCursor);
    }

    void pressOnToolbarStartsNothing_data()
    {
        QTest::addColumn<int>("toolIndex");
        QTest::newRow("pen") << 0;
        QTest::newRow("snapshot") << 1;
        QTest::newRow("laser") << 2;
        QTest::newRow("eraser") << 3;
    }
    // For each tool, a press on a button must do none of the tool's work: no stroke begun, no
    // snapshot rectangle, nothing erased, and the tool itself unchanged. Only the press is sent,
    // because the release would run the button.
    void pressOnToolbarStartsNothing()
    {
        QFETCH(int, toolIndex);
        CanvasFixture f;
        // A point 3 points in from the corner is inside the button and clear of the round swatch
        // in its middle, so the whole button is shown to take the press, not just the circle.
        const QPointF corner = Probe::buttonRect(*f.canvas, QStringLiteral("pen:2")).topLeft();
        // Ink under the button (only the eraser could reach it).
        f.strokes().append(InkStroke{{corner + QPointF(3, 3)}, Pen{Qt::red, 4, 1}, 0, 0, {}});
        switch (toolIndex) {
        case 1:
            f.canvas->beginSnapshotSelection();
            break;
        case 2:
            f.canvas->selectLaserPen();
            break;
        case 3:
            f.canvas->selectEraser();
            break;
        default:
            break;
        }
        // Taken after the switch above, so it holds the row's tool. A press that selected pen 2 at
        // once would make it differ.
        const CanvasTool before = Probe::tool(*f.canvas);
        Probe::down(*f.canvas, corner + QPointF(3, 3));
        QVERIFY(!Probe::currentStroke(*f.canvas));
        QVERIFY(!Probe::snapshotRect(*f.canvas));
        QCOMPARE(f.strokes().size(), 1);
        QVERIFY(Probe::tool(*f.canvas) == before);
    }

    void brushSteps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("steps"); // negative: thinner
        QTest::addColumn<double>("expected");
        QTest::newRow("one thicker") << 1.0 << 1 << 1.18;
        QTest::newRow("one thinner") << 1.0 << -1 << 0.85;
        // Six steps give about 0.377, still above the minimum of 0.35. The seventh would give
        // about 0.321 and is held at 0.35, where the scale stays for further steps.
        QTest::newRow("six thinner") << 1.0 << -6 << std::pow(0.85, 6);
        QTest::newRow("seven thinner stop at 0.35") << 1.0 << -7 << 0.35;
        QTest::newRow("ten thinner") << 1.0 << -10 << 0.35;
        // 2.9 times 1.18 is about 3.42, above the maximum, so the step ends at 3.
        QTest::newRow("2.9 thicker stops at 3") << 2.9 << 1 << 3.0;
    }
    // Runs the same steps twice, through the static functions and through clicks on the arrow
    // buttons, and expects one result, so the buttons cannot drift away from the functions.
    void brushSteps()
    {
        QFETCH(double, start);
        QFETCH(int, steps);
        QFETCH(double, expected);
        double scale = start;
        for (int i = 0; i < std::abs(steps); ++i)
            scale = steps < 0 ? CanvasView::thinnerBrushScale(scale)
                              : CanvasView::thickerBrushScale(scale);
        // Repeated multiplication collects rounding errors, so the comparison is relative and not
        // exact.
        QVERIFY(qFuzzyCompare(scale, expected));

        // The same through the toolbar's arrows.
        CanvasFixture f;
        f.canvas->brushScale = start;
        const QPointF button =
            Probe::buttonRect(*f.canvas, steps < 0 ? QStringLiteral("↓") : QStringLiteral("↑"))
                .center();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::mouseClick(f.canvas, Qt::LeftButton, {}, button.toPoint());
        QVERIFY(qFuzzyCompare(f.canvas->brushScale, expected));
    }

    // Each row names the key, the label that must flash and the one effect expected. An empty
    // label means that nothing flashes.
    void keyMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("flashed");
        QTest::addColumn<QString>("effect");
        const int none = Qt::NoModifier;
        QTest::newRow("1") << int(Qt::Key_1) << none << "1 画笔"
                           << "pen";
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << "1 画笔"
                                << "pen";
        QTest::newRow("2") << int(Qt::Key_2) << none << "2 橡皮"
                           << "eraser";
        QTest::newRow("3") << int(Qt::Key_3) << none << "3 撤销"
                           << "undo";
        QTest::newRow("4") << int(Qt::Key_4) << none << "4 清空"
                           << "clear";
        QTest::newRow("5") << int(Qt::Key_5) << none << "5 截图"
                           << "snapshot";
        QTest::newRow("6") << int(Qt::Key_6) << none << "6 隐藏"
                           << "hide";
        QTest::newRow("7") << int(Qt::Key_7) << none << "7 穿透"
                           << "pointer";
        QTest::newRow("8") << int(Qt::Key_8) << none << "8 激光"
                           << "laser";
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << none << "↓"
                           << "thinner";
        QTest::newRow("]") << int(Qt::Key_BracketRight) << none << "↑"
                           << "thicker";
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << "3 撤销"
                                << "undo";
        QTest::newRow("Super+Z") << int(Qt::Key_Z) << int(Qt::MetaModifier) << "3 撤销"
                                 << "undo";
        QTest::newRow("Z alone") << int(Qt::Key_Z) << none << ""
                                 << "passed on";
        QTest::newRow("Y alone") << int(Qt::Key_Y) << none << ""
                                 << "passed on";
        // The key belongs to the canvas even when there is nothing to redo: it neither flashes a
        // button nor reaches the parent.
        QTest::newRow("Ctrl+Shift+Z, nothing undone")
            << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
            << "nothing";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "完成"
                                << "dismiss";
        QTest::newRow("Down") << int(Qt::Key_Down) << none << "↓"
                              << "thinner";
        QTest::newRow("Up") << int(Qt::Key_Up) << none << "↑"
                            << "thicker";
        QTest::newRow("other key") << int(Qt::Key_Q) << none << ""
                                   << "passed on";
    }
    // Checks all the possible effects for each key, not just the named one, so a key that does its
    // work and something else besides fails too. The canvas sits in a KeyHost, which shows whether
    // the key was passed on.
    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, flashed);
        QFETCH(QString, effect);
        platform::fake::FakePlatform fp;
        KeyHost host;
        host.resize(1200, 800);
        // The host is the parent and so owns the canvas, which needs no delete.
        auto* canvas = new CanvasView(QRectF(0, 0, 1200, 800), AppConfig{}, &host);
        host.winId();
        int dismissed = 0;
        canvas->onDismiss = [&] {
            ++dismissed;
        };
        // Two separate dots, so that undo (one left), clear (none left) and the other keys (both
        // left) give different counts.
        Probe::down(*canvas, {10, 10});
        Probe::up(*canvas, {10, 10});
        Probe::down(*canvas, {50, 10});
        Probe::up(*canvas, {50, 10});
        // The keys that choose a tool can only be seen to work from a different one. With a pen
        // still selected, key 1 would pass without doing anything.
        canvas->selectEraser();

        QTest::keyClick(canvas, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // No flash is read as an empty string, to match the empty labels in the rows.
        QCOMPARE(Probe::flashed(*canvas).value_or(QString()), flashed);
        const CanvasTool::Kind kind = Probe::tool(*canvas).kind;
        // Both sides are booleans: the tool is a pen exactly when the row says so. After any other
        // effect it must not have become one.
        QCOMPARE(kind == CanvasTool::Kind::pen, effect == "pen");
        QCOMPARE(kind == CanvasTool::Kind::snapshot, effect == "snapshot");
        QCOMPARE(kind == CanvasTool::Kind::laser, effect == "laser");
        const int expectedStrokes = effect == "undo" ? 1 : effect == "clear" ? 0 : 2;
        QCOMPARE(Probe::strokes(*canvas).size(), expectedStrokes);
        QCOMPARE(canvas->inkVisible(), effect != "hide");
        QCOMPARE(canvas->pointerMode(), effect == "pointer");
        const double scale = effect == "thinner" ? 0.85 : effect == "thicker" ? 1.18 : 1.0;
        QVERIFY(qFuzzyCompare(canvas->brushScale, scale));
        QCOMPARE(dismissed, effect == "dismiss" ? 1 : 0);
        // Passed on means that the host got this key once and nothing else. For all other rows its
        // list must differ from that.
        QCOMPARE(host.keys == QList<int>{key}, effect == "passed on");
    }

    // This test sets no dismiss callback, and Escape has to cope with that: the button flashes as
    // usual and nothing else is asked for.
    void escapeWithoutDismissOnlyFlashes()
    {
        CanvasFixture f;
        QTest::keyClick(f.canvas, Qt::Key_Escape);
        QCOMPARE(Probe::flashed(*f.canvas), QStringLiteral("完成"));
    }

    // Each flash ends by a timer, and an older timer must not end a newer flash. The fake clock
    // makes this exact: key 2 at 0, key 3 at 0.1, a look at 0.15 when the first timer is due, and
    // another at 0.24 when the second flash is over as well.
    void flashBelongsToTheLatestKey()
    {
        CanvasFixture f;
        QTest::keyClick(f.canvas, Qt::Key_2);
        f.fp.time.advance(0.1);
        QTest::keyClick(f.canvas, Qt::Key_3);
        f.fp.time.advance(0.05); // the first flash's timer has fired
        QCOMPARE(Probe::flashed(*f.canvas), QStringLiteral("3 撤销"));
        f.fp.time.advance(0.09);
        QVERIFY(!Probe::flashed(*f.canvas));
    }

    void strokeWidth_data()
    {
        QTest::addColumn<int>("pen");
        QTest::addColumn<double>("defaultWidth");
        QTest::addColumn<double>("brush");
        QTest::addColumn<double>("pressure"); // < 0: a mouse
        QTest::addColumn<double>("width");
        // Pen 1 is 7 wide here, and a mouse draws at 0.9 of the pen's width: 6.3. A tablet at full
        // pressure gives the same.
        QTest::newRow("mouse, pen 1") << 1 << 4.0 << 1.0 << -1.0 << 6.3;
        // Pressures below 0.15 count as 0.15, so this row and the next expect the same width.
        QTest::newRow("tablet 0.1, pen 1") << 1 << 4.0 << 1.0 << 0.1 << 7 * 0.662;
        QTest::newRow("tablet 0.15 is the floor") << 1 << 4.0 << 1.0 << 0.15 << 7 * 0.662;
        QTest::newRow("tablet full pressure") << 1 << 4.0 << 1.0 << 1.0 << 6.3;
        // 1.0 times 0.35 times 0.9 would be 0.315, so the minimum width of 1.2 takes over.
        QTest::newRow("thin pen keeps 1.2") << 0 << 1.0 << 0.35 << -1.0 << 1.2;
        // Pen 2 is 8 wide, and with the scale at 2 and the mouse's 0.9 that makes 14.4.
        QTest::newRow("brush scales") << 2 << 4.0 << 2.0 << -1.0 << 8 * 2 * 0.9;
    }
    void strokeWidth()
    {
        QFETCH(int, pen);
        QFETCH(double, defaultWidth);
        QFETCH(double, brush);
        QFETCH(double, pressure);
        QFETCH(double, width);
        AppConfig config;
        // Set before the canvas is made, because the palette is built from the configuration: pen
        // 0 takes this width.
        config.defaultPenWidth = defaultWidth;
        CanvasFixture f({1200, 800}, config);
        f.canvas->selectPen(pen);
        f.canvas->brushScale = brush;
        if (pressure < 0) {
            QTest::mousePress(f.canvas, Qt::LeftButton, {}, QPoint(100, 100));
            QTest::mouseMove(f.canvas, QPoint(120, 110));
            QTest::mouseRelease(f.canvas, Qt::LeftButton, {}, QPoint(120, 110));
        } else {
            QVERIFY(f.sendTablet(QEvent::TabletPress, {100, 100}, pressure));
            QVERIFY(f.sendTablet(QEvent::TabletMove, {120, 110}, pressure));
            // A pen leaving the tablet reports no pressure. The stroke must keep the width it was
            // drawn with and not thin out at the release.
            QVERIFY(f.sendTablet(QEvent::TabletRelease, {120, 110}, 0));
        }
        QCOMPARE(f.strokes().size(), 1);
        QVERIFY(std::abs(f.strokes()[0].pen.width - width) < 1e-5);
        // The press and the move give one point each; the release adds none.
        QCOMPARE(f.strokes()[0].points.size(), 2);
    }

    void selectPenClamps_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("chosen");
        QTest::newRow("below") << -3 << 0;
        QTest::newRow("inside") << 4 << 4;
        QTest::newRow("above") << 99 << 5;
    }
    // The palette's indexes run from 0 to 5, and a request outside is moved to the nearer end.
    // Choosing a pen also leaves pointer mode, so that mode is switched on first and the
    // platform's last click-through call is checked to be false.
    void selectPenClamps()
    {
        QFETCH(int, requested);
        QFETCH(int, chosen);
        CanvasFixture f;
        f.canvas->togglePointerMode();
        f.canvas->selectPen(requested);
        QCOMPARE(f.canvas->currentPenIndex(), chosen);
        QVERIFY(Probe::tool(*f.canvas) == CanvasTool::penTool(f.canvas->penPalette()[chosen]));
        QVERIFY(!f.canvas->pointerMode());
        QCOMPARE(f.fp.passthrough.calls.back().second, false);
    }

    // Follows one canvas through everything that keeps or empties the redo stack. The order
    // matters: each step starts from the counts left by the one before.
    void redoStack()
    {
        CanvasFixture f;
        f.draw({{10, 10}});
        f.draw({{50, 50}});
        f.draw({{90, 90}});
        f.canvas->undo();
        f.canvas->undo();
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(Probe::redoStack(*f.canvas).size(), 2);
        // Undo took the stroke at (90, 90) first and then the one at (50, 50). The latest undone
        // is last in the list, which is the end redo takes from.
        QCOMPARE(Probe::redoStack(*f.canvas).last().points.first(), QPointF(10 + 40, 10 + 40));

        f.canvas->selectLaserPen();
        f.draw({{300, 300}});
        QCOMPARE(Probe::redoStack(*f.canvas).size(), 2); // a laser stroke keeps it

        f.canvas->selectEraser();
        Probe::erase(*f.canvas, {700, 700}); // removes nothing
        QCOMPARE(Probe::redoStack(*f.canvas).size(), 2);
        // This removes the laser stroke drawn above. Any stroke really erased empties the stack,
        // whereas the miss just before left both entries in place.
        Probe::erase(*f.canvas, {300, 300});
        QVERIFY(Probe::redoStack(*f.canvas).isEmpty());

        // Puts the stroke at (10, 10) on the stack again, so that the new ink below has something
        // to discard.
        f.canvas->undo();
        f.canvas->selectPen(0);
        f.draw({{400, 400}});
        QVERIFY(Probe::redoStack(*f.canvas).isEmpty()); // undone strokes are gone for good

        f.canvas->clearInk();
        QVERIFY(f.strokes().isEmpty());
        f.canvas->undo(); // nothing to undo: ignored
        QVERIFY(Probe::redoStack(*f.canvas).isEmpty());
    }

    // Undo during a drag must cancel the stroke under way and leave the finished one, and the
    // release that still follows must not bring the cancelled stroke back.
    void undoWhileDrawingTakesTheStrokeBeingDrawn()
    {
        CanvasFixture f;
        f.draw({{10, 10}, {60, 10}});
        CanvasViewProbe::down(*f.canvas, {10, 100});
        CanvasViewProbe::drag(*f.canvas, {60, 100});
        f.canvas->undo(); // before the release, as a command-line undo can come
        QCOMPARE(f.strokes().size(), 1);
        CanvasViewProbe::up(*f.canvas, {60, 100});
        QCOMPARE(f.strokes().size(), 1);
        // The count alone does not tell which stroke is left. The finished one lies level at y =
        // 10 and the cancelled one at y = 100, so a y below 90 identifies the finished one.
        QCOMPARE(f.strokes().first().points.first().y(), f.strokes().first().points.last().y());
        QVERIFY(f.strokes().first().points.first().y() < 50 + 40);
        f.canvas->undo();
        QVERIFY(f.strokes().isEmpty());
    }

    // Steps, one letter each: d draws a new ink stroke, l a laser stroke, u undoes, r redoes
    // with the key, c clears, e erases the stroke drawn first, E erases where nothing is.
    void redoSequence_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("redoKey");
        QTest::addColumn<QList<int>>("strokes"); // which drawn strokes remain, in order
        QTest::addColumn<int>("redoable");
        QTest::newRow("undo, redo") << "dddur"
                                    << "Ctrl+Shift+Z" << QList<int>{0, 1, 2} << 0;
        QTest::newRow("Super+Shift+Z") << "dddur"
                                       << "Super+Shift+Z" << QList<int>{0, 1, 2} << 0;
        QTest::newRow("Ctrl+Y") << "dddur"
                                << "Ctrl+Y" << QList<int>{0, 1, 2} << 0;
        // Three drawn and two undone leaves stroke 0, with 2 and then 1 on the stack. One redo
        // brings back 1, and 2 remains to be redone.
        QTest::newRow("latest undone comes back first") << "ddduur"
                                                        << "Ctrl+Y" << QList<int>{0, 1} << 1;
        QTest::newRow("undo all, redo all") << "dddduuuurrrr"
                                            << "Ctrl+Shift+Z" << QList<int>{0, 1, 2, 3} << 0;
        QTest::newRow("redo past the stack is ignored") << "ddurrr"
                                                        << "Ctrl+Y" << QList<int>{0, 1} << 0;
        QTest::newRow("nothing undone") << "ddr"
                                        << "Ctrl+Y" << QList<int>{0, 1} << 0;
        // Strokes 0 and 1 are undone, then stroke 2 is drawn and empties the stack, so the redo
        // finds nothing and only 2 remains.
        QTest::newRow("a new stroke empties it") << "dduudr"
                                                 << "Ctrl+Y" << QList<int>{2} << 0;
        // Stroke 1 is undone, laser stroke 2 is drawn, and the redo appends 1 at the end: the
        // order becomes 0, 2, 1 and not the order of drawing.
        QTest::newRow("a laser stroke keeps it") << "ddulr"
                                                 << "Ctrl+Y" << QList<int>{0, 2, 1} << 0;
        QTest::newRow("clearing empties it") << "ddduucr"
                                             << "Ctrl+Y" << QList<int>{} << 0;
        // Undo leaves 0 and 1, and erasing 0 leaves 1. It also empties the stack, so stroke 2 does
        // not come back.
        QTest::newRow("erasing something empties it") << "ddduer"
                                                      << "Ctrl+Y" << QList<int>{1} << 0;
        QTest::newRow("erasing nothing keeps it") << "ddduEr"
                                                  << "Ctrl+Y" << QList<int>{0, 1, 2} << 0;
        QTest::newRow("undo after redo") << "ddurur"
                                         << "Ctrl+Shift+Z" << QList<int>{0, 1} << 0;
    }
    void redoSequence()
    {
        QFETCH(QString, steps);
        QFETCH(QString, redoKey);
        QFETCH(QList<int>, strokes);
        QFETCH(int, redoable);
        CanvasFixture f;
        // QKeySequence knows the Super key as Meta, so the name is replaced in a copy before
        // parsing. Element 0 is the first, and here the only, key combination.
        const QKeyCombination combination =
            QKeySequence(QString(redoKey).replace("Super", "Meta"))[0];
        // Counts ink and laser strokes alike, so a laser stroke takes a number too. Undo does not
        // lower it, and no number is used twice.
        int drawn = 0;
        // Stroke i is a dot at (40 + 60 i, 300): it is known by its point.
        auto strokeAt = [](int i) {
            return QPointF(40 + 60 * i, 300);
        };
        for (QChar step : steps) {
            switch (step.unicode()) {
            case 'd':
                // Chosen for each ink stroke, because an earlier step may have left the laser
                // selected.
                f.canvas->selectPen(1);
                f.draw({strokeAt(drawn++)});
                break;
            case 'l':
                f.canvas->selectLaserPen();
                f.draw({strokeAt(drawn++)});
                break;
            case 'u':
                f.canvas->undo();
                break;
            case 'r':
                QTest::keyClick(f.canvas, combination.key(), combination.keyboardModifiers());
                break;
            case 'c':
                f.canvas->clearInk();
                break;
            case 'e':
                Probe::erase(*f.canvas, strokeAt(0));
                break;
            case 'E':
                Probe::erase(*f.canvas, {1000, 700});
                break;
            }
        }
        // Turns each stroke's place back into its number: x = 160 gives (160 - 40) / 60 = 2.
        QList<int> remaining;
        for (const InkStroke& s : f.strokes())
            remaining.append(static_cast<int>(std::lround((s.points.first().x() - 40) / 60)));
        QCOMPARE(remaining, strokes);
        QCOMPARE(Probe::redoStack(*f.canvas).size(), redoable);
    }

    // The modifiers choose the shape, and -1 stands for freehand. Alt and Super are listed to show
    // that they choose none. Tab is no modifier in Qt, so it has a column of its own and is held
    // as a key.
    void modifierDrag_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("tab");
        QTest::addColumn<int>("kind"); // -1: freehand ink
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("plain") << 0 << false << -1;
        QTest::newRow("Shift: line") << shift << false << int(InkShape::Kind::line);
        QTest::newRow("Ctrl: rectangle") << ctrl << false << int(InkShape::Kind::rectangle);
        QTest::newRow("Ctrl+Shift: arrow") << (ctrl | shift) << false << int(InkShape::Kind::arrow);
        QTest::newRow("Tab held: ellipse") << 0 << true << int(InkShape::Kind::ellipse);
        QTest::newRow("Alt: freehand") << int(Qt::AltModifier) << false << -1;
        QTest::newRow("Super: freehand") << int(Qt::MetaModifier) << false << -1;
    }
    void modifierDrag()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, tab);
        QFETCH(int, kind);
        KeyHost host;
        host.resize(1200, 800);
        platform::fake::FakePlatform fp;
        auto* canvas = new CanvasView(QRectF(0, 0, 1200, 800), AppConfig{}, &host);
        host.winId();
        // The highlighter's colour, opacity and width can be told from an ordinary pen's, so the
        // checks at the end show that a shape takes them from the selected pen.
        canvas->selectPen(4); // the translucent orange highlighter
        if (tab)
            QTest::keyPress(canvas, Qt::Key_Tab);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QTest::mousePress(canvas, Qt::LeftButton, mods, QPoint(100, 100));
        // QTest::mouseMove cannot carry modifiers, so from here on the shape depends on what the
        // canvas remembered at the press.
        QTest::mouseMove(canvas, QPoint(200, 160));
        // The preview follows the pointer before the release.
        const std::optional<InkStroke>& current = Probe::currentStroke(*canvas);
        QVERIFY(current);
        QCOMPARE(current->shape != nullptr, kind >= 0);
        QTest::mouseMove(canvas, QPoint(300, 203));
        QTest::mouseRelease(canvas, Qt::LeftButton, mods, QPoint(300, 203));
        if (tab)
            QTest::keyRelease(canvas, Qt::Key_Tab);
        QVERIFY(host.keys.isEmpty()); // Tab is the canvas's key

        QList<InkStroke>& strokes = Probe::strokes(*canvas);
        QCOMPARE(strokes.size(), 1);
        const InkStroke& s = strokes.first();
        // The pen's colour, opacity and width, as freehand ink would have them.
        const Pen pen = canvas->penPalette()[4];
        QCOMPARE(s.pen.color, pen.color);
        QCOMPARE(s.pen.alpha, pen.alpha);
        // Shapes get the mouse's 0.9 of the pen's width, just like freehand strokes.
        QVERIFY(std::abs(s.pen.width - 0.9 * pen.width) < 1e-9);
        QVERIFY(!s.isLaser());
        if (kind < 0) {
            QVERIFY(!s.shape);
            // Freehand keeps what it was given: the press and the two moves.
            QCOMPARE(s.points.size(), 3);
            return;
        }
        QVERIFY(s.shape);
        QCOMPARE(int(s.shape->kind), kind);
        QCOMPARE(s.shape->from, QPointF(100, 100));
        QCOMPARE(s.shape->to, QPointF(300, 203)); // far from any snapping direction
        // A shape's points are not the pointer's track but samples along its outline, worked out
        // from its kind, ends and width. The eraser measures to these points, so they must agree
        // with the shape.
        QCOMPARE(s.points, s.shape->samples(s.pen.width));
    }

    void shapeKindIsChosenAtThePress()
    {
        CanvasFixture f;
        // Shift at the press only: a line to the release, though Ctrl is held there.
        QTest::mousePress(f.canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
        // This direction, 50 across and 80 down, is steep enough to be left as it is, so the end
        // can be compared exactly.
        QTest::mouseMove(f.canvas, QPoint(150, 180));
        QTest::mouseRelease(f.canvas, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 300));
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].shape->kind, InkShape::Kind::line);
        // The end is where the last drag sample was.
        QCOMPARE(f.strokes()[0].shape->to, QPointF(150, 180));
        // Nearly level: snapped to level, at the same length.
        f.canvas->undo();
        Probe::downWith(*f.canvas, {100, 100}, Qt::ShiftModifier);
        Probe::drag(*f.canvas, {400, 106});
        Probe::up(*f.canvas, {400, 106});
        // The pointer went 300 across and 6 down, a little over 1 degree off level. The line is
        // turned to level and keeps its length of about 300.06, so it ends slightly to the right
        // of the pointer.
        QCOMPARE(f.strokes()[0].shape->to, QPointF(100 + std::hypot(300.0, 6.0), 100));

        // Shift pressed after the press: freehand.
        QTest::mousePress(f.canvas, Qt::LeftButton, {}, QPoint(400, 100));
        QTest::mouseMove(f.canvas, QPoint(450, 150));
        QTest::mouseRelease(f.canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(450, 150));
        QCOMPARE(f.strokes().size(), 2);
        QVERIFY(!f.strokes()[1].shape);

        // Tab let go: freehand again; a repeated release of a held Tab does not count.
        QTest::keyPress(f.canvas, Qt::Key_Tab);
        // The last argument marks the event as an auto-repeat. If it counted as a real release,
        // the next drag would be freehand although Tab is still down.
        QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(f.canvas, &repeated);
        f.draw({{500, 500}, {560, 540}});
        QCOMPARE(f.strokes().last().shape->kind, InkShape::Kind::ellipse);
        QTest::keyRelease(f.canvas, Qt::Key_Tab);
        f.draw({{500, 500}, {560, 540}});
        QVERIFY(!f.strokes().last().shape);
    }

    void modifierClickLeavesNothing_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    // A shape needs a drag: with press and release in one place there is no extent to draw. A
    // plain click, by contrast, leaves a dot. The stroke drawn first shows that the click does not
    // remove earlier ink either.
    void modifierClickLeavesNothing()
    {
        QFETCH(int, modifiers);
        CanvasFixture f;
        f.draw({{50, 50}, {60, 60}});
        QTest::mouseClick(f.canvas, Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          QPoint(300, 300));
        QCOMPARE(f.strokes().size(), 1);
        QVERIFY(!Probe::currentStroke(*f.canvas));
    }

    // Takes a rectangle through undo, redo, erase and clear beside a freehand stroke, since both
    // kinds share one list and one redo stack.
    void shapesEditLikeInk()
    {
        CanvasFixture f;
        f.canvas->selectPen(1);
        f.draw({{40, 40}, {80, 60}});
        Probe::downWith(*f.canvas, {200, 200}, Qt::ControlModifier);
        Probe::drag(*f.canvas, {400, 300});
        Probe::up(*f.canvas, {400, 300});
        QCOMPARE(f.strokes().size(), 2);
        f.canvas->undo();
        QCOMPARE(f.strokes().size(), 1);
        f.canvas->redo();
        QCOMPARE(f.strokes().last().shape->kind, InkShape::Kind::rectangle);
        // The eraser finds the outline anywhere along it, never the empty inside.
        Probe::erase(*f.canvas, {300, 250});
        QCOMPARE(f.strokes().size(), 2);
        // 14 points below the top side, and far from its corners. With a reach of 18 a sample has
        // to lie within about 11 points to the left or right, so this holds only while the outline
        // is sampled closely enough.
        Probe::erase(*f.canvas, {300, 214});
        QCOMPARE(f.strokes().size(), 1);
        f.canvas->undo();
        QVERIFY(f.strokes().isEmpty());
        f.canvas->redo();
        QCOMPARE(f.strokes().size(), 1);
        f.canvas->clearInk();
        QVERIFY(f.strokes().isEmpty());
    }

    // The board keys act as switches: a board's own key takes it away again, and the other key
    // replaces it without passing through none. For W, K, K that means white, dark, none.
    void boardKeys_data()
    {
        QTest::addColumn<QString>("keys"); // W, K; ^ before a key holds Ctrl
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("handedOn");
        const int none = int(CanvasView::Board::none), white = int(CanvasView::Board::white),
                  dark = int(CanvasView::Board::dark);
        QTest::newRow("W lays the white board") << "W" << white << 0;
        QTest::newRow("W again takes it away") << "WW" << none << 0;
        QTest::newRow("K lays the dark board") << "K" << dark << 0;
        QTest::newRow("K after W switches") << "WK" << dark << 0;
        QTest::newRow("W after K switches") << "KW" << white << 0;
        QTest::newRow("K twice after W") << "WKK" << none << 0;
        QTest::newRow("Ctrl+W is not ours") << "^W" << none << 1;
        QTest::newRow("Ctrl+K is not ours") << "W^K" << white << 1;
    }
    void boardKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, board);
        QFETCH(int, handedOn);
        platform::fake::FakePlatform fp;
        KeyHost host;
        host.resize(1200, 800);
        auto* canvas = new CanvasView(QRectF(0, 0, 1200, 800), AppConfig{}, &host);
        host.winId();
        Probe::down(*canvas, {100, 100});
        Probe::up(*canvas, {100, 100});
        Qt::KeyboardModifiers modifiers;
        for (QChar k : keys) {
            if (k == '^') {
                // Holds Ctrl for the next letter only; it is let go again after that key.
                modifiers = Qt::ControlModifier;
                continue;
            }
            QTest::keyClick(canvas, k == 'W' ? Qt::Key_W : Qt::Key_K, modifiers);
            modifiers = {};
        }
        QCOMPARE(int(canvas->board()), board);
        // QTest sends a held Ctrl as a key press of its own, which may reach the host as well.
        // Counting just the two letters keeps it out of the sum.
        QCOMPARE(host.keys.count(Qt::Key_W) + host.keys.count(Qt::Key_K), handedOn);
        QCOMPARE(Probe::strokes(*canvas).size(), 1); // the ink stays
        QVERIFY(!Probe::flashed(*canvas));           // no toolbar button of its own
    }

    // Checks the order of the layers, from board to ink to toolbar, at points where each can be
    // told apart. The blue stroke runs level at y = 300 and the orange highlighter upright at x =
    // 400, so they cross at (400, 300).
    void boardUnderTheInk()
    {
        CanvasFixture f;
        f.canvas->selectPen(1);
        f.draw({{300, 300}, {500, 300}});
        f.canvas->selectPen(4);
        f.draw({{400, 200}, {400, 400}});
        const QColor blue = f.canvas->penPalette()[1].color;
        const QColor orange = f.canvas->penPalette()[4].color;
        for (CanvasView::Board board : {CanvasView::Board::white, CanvasView::Board::dark}) {
            // The second pass turns the dark board on while the white one still lies there, so it
            // also covers switching. The dark board is the one left after the loop.
            f.canvas->toggleBoard(board);
            const QColor under = CanvasView::boardColor(board);
            QImage screen = Probe::blankScreen(*f.canvas);
            Probe::paint(*f.canvas, screen, QRegion(f.canvas->rect()));
            // The board everywhere, opaque, to the corners; the ink on it.
            for (QPoint p : {QPoint(0, 0), QPoint(1199, 0), QPoint(0, 799), QPoint(1199, 799),
                             QPoint(700, 600)})
                QCOMPARE(screen.pixelColor(p), under);
            QCOMPARE(screen.pixelColor(350, 300), blue);
            QColor highlighted = orange;
            highlighted.setAlphaF(0.45f);
            // The highlighter's ink has an opacity of 0.45. It must show the board through it here
            // and the blue stroke through it at the crossing.
            QVERIFY(closeColor(screen.pixelColor(400, 250), over(highlighted, under)));
            QVERIFY(closeColor(screen.pixelColor(400, 300), over(highlighted, blue)));
            // The toolbar stays on top of it.
            const QPointF button = Probe::buttonRect(*f.canvas, QStringLiteral("完成")).center();
            QVERIFY(screen.pixelColor(button.toPoint()) != under);
            QCOMPARE(screen, Probe::paintFromScratch(*f.canvas));

            // Pointer mode shows the applications below; back from it, the board returns.
            f.canvas->togglePointerMode();
            Probe::paint(*f.canvas, screen, QRegion(f.canvas->rect()));
            // The same image still holds the opaque board from before, so painting has to replace
            // old pixels with transparent ones. Merely leaving the board out would let it stay
            // visible.
            QCOMPARE(qAlpha(screen.pixel(700, 600)), 0);
            QCOMPARE(screen.pixelColor(350, 300), blue);
            f.canvas->togglePointerMode();
            QCOMPARE(f.canvas->board(), board);
            Probe::paint(*f.canvas, screen, QRegion(f.canvas->rect()));
            QCOMPARE(screen.pixelColor(700, 600), under);
        }
        // Undo, erase and clear leave the board; hiding the ink too.
        f.canvas->setInkVisible(false);
        QImage hidden = Probe::blankScreen(*f.canvas);
        Probe::paint(*f.canvas, hidden, QRegion(f.canvas->rect()));
        // This point lies on the blue stroke, so seeing the board's colour there shows that the
        // ink is hidden and the board is not.
        QCOMPARE(hidden.pixelColor(350, 300), CanvasView::boardColor(CanvasView::Board::dark));
        f.canvas->setInkVisible(true);
        f.canvas->clearInk();
        QCOMPARE(f.canvas->board(), CanvasView::Board::dark);
    }

    void eraserDistance_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("removed");
        QTest::newRow("exactly 18") << QPointF(100, 118) << true;
        QTest::newRow("18.01") << QPointF(100, 118.01) << false;
        // 12 across and 13 down is a distance of about 17.7, within the reach of 18. Distance is
        // measured as a circle and not per axis.
        QTest::newRow("diagonal within") << QPointF(300 + 12, 100 + 13) << true;
        // 100 points from both samples: the eraser looks at the stroke's points, not at the line
        // painted between them.
        QTest::newRow("on the line between samples") << QPointF(200, 100) << false;
    }
    void eraserDistance()
    {
        QFETCH(QPointF, at);
        QFETCH(bool, removed);
        CanvasFixture f;
        f.canvas->selectPen(4); // wide: its paint covers the eraser point
        f.draw({{100, 100}, {300, 100}});
        // A second stroke out of reach of all the rows' points, which must remain whatever happens
        // to the first.
        f.draw({{100, 400}});
        f.canvas->selectEraser();
        Probe::erase(*f.canvas, at);
        QCOMPARE(f.strokes().size(), removed ? 1 : 2);
        QCOMPARE(f.strokes().last().points.first(), QPointF(100, 400));
    }

    // Hiding affects painting only. A stroke drawn while the ink is hidden is stored and appears
    // once the ink is shown again, and the toolbar stays visible throughout, so the ink can be
    // brought back with it.
    void hiddenInkIsStillCollected()
    {
        CanvasFixture f;
        f.canvas->setInkVisible(false);
        f.draw({{100, 100}, {200, 200}});
        QCOMPARE(f.strokes().size(), 1);
        const QImage hidden = Probe::paintFromScratch(*f.canvas);
        QCOMPARE(qAlpha(hidden.pixel(150, 150)), 0);
        QVERIFY(qAlpha(hidden.pixel(Probe::toolbarFrame(*f.canvas).center().toPoint())) > 0);
        f.canvas->setInkVisible(true);
        QCOMPARE(qAlpha(Probe::paintFromScratch(*f.canvas).pixel(150, 150)), 255);
    }

    void hoverRepaintsOnlyChanges()
    {
        CanvasFixture f;
        auto moveTo = [&](QPoint p) {
            QMouseEvent move(QEvent::MouseMove, p, f.canvas->mapToGlobal(p), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(f.canvas, &move);
        };
        const QRectF a = Probe::buttonRect(*f.canvas, QStringLiteral("2 橡皮"));
        const QRectF b = Probe::buttonRect(*f.canvas, QStringLiteral("3 撤销"));
        // Empties what has gathered so far. Each later call returns only the area changed since
        // the call before, so one step cannot hide behind another.
        Probe::takeRepaintRegion(*f.canvas);
        moveTo(a.center().toPoint());
        QCOMPARE(Probe::hovered(*f.canvas), QStringLiteral("2 橡皮"));
        QCOMPARE(f.canvas->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(Probe::takeRepaintRegion(*f.canvas).contains(a.center().toPoint()));
        moveTo((a.center() + QPointF(3, 2)).toPoint());
        // Moving within one button changes nothing on screen, so no repaint may be asked for.
        QVERIFY(Probe::takeRepaintRegion(*f.canvas).isEmpty());
        moveTo(b.center().toPoint());
        const QRegion changed = Probe::takeRepaintRegion(*f.canvas);
        // Going from one button to the next has to repaint both: the old one loses its highlight
        // and the new one gains it. The bare canvas stays out of the region.
        QVERIFY(changed.contains(a.center().toPoint()) && changed.contains(b.center().toPoint()));
        QVERIFY(!changed.contains(QPoint(100, 100)));
        moveTo(QPoint(100, 100));
        QVERIFY(!Probe::hovered(*f.canvas));
        QVERIFY(f.canvas->cursor().shape() != Qt::ArrowCursor);
    }

    // A mouse drag's motion comes straight from the platform, in window coordinates, and
    // joins the stroke sample by sample; the move Qt makes to the release point, where
    // the last followed sample already is, adds nothing. A tablet drag keeps its events.
    void followedDragMotion_data()
    {
        QTest::addColumn<QPoint>("canvasAt"); // the canvas's place in its window
        QTest::newRow("canvas filling its window") << QPoint(0, 0);
        QTest::newRow("canvas moved in its window") << QPoint(30, 20);
    }
    void followedDragMotion()
    {
        QFETCH(QPoint, canvasAt);
        CanvasFixture f;
        f.canvas->move(canvasAt);
        auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            QMouseEvent event(type, p, f.canvas->mapToGlobal(p), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(f.canvas, &event);
        };
        QVERIFY(!f.fp.pointer.followed);
        send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        // The press asks the platform to follow the pointer in the host's window, and the release
        // below must end that, or motion would go on arriving after the stroke is done.
        QCOMPARE(f.fp.pointer.followed, f.host.windowHandle());
        const QPointF offset(canvasAt);
        // Motion arrives in window coordinates, so the canvas's place is added here and the canvas
        // has to take it off again. With the canvas at (30, 20) the first sample is sent as (140,
        // 124) and must be stored as (110, 104). The fractions of the second one must survive.
        for (const QPointF p : {QPointF(110, 104), QPointF(121.5, 109.25), QPointF(130, 112)})
            f.fp.pointer.onFollowedMotion(p + offset);
        // The move Qt makes to the release point, where the last sample already is.
        send(QEvent::MouseMove, {130, 112}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {130, 112}, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!f.fp.pointer.followed);
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].points,
                 (QList<QPointF>{{100, 100}, {110, 104}, {121.5, 109.25}, {130, 112}}));

        // After a followed drag, a plain one takes every move Qt gives it.
        send(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, {210, 200}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, {210, 200}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {210, 200}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(f.strokes()[1].points, (QList<QPointF>{{200, 200}, {210, 200}, {210, 200}}));

        // A tablet pen is not followed: its pressure comes with its own events.
        QVERIFY(f.sendTablet(QEvent::TabletPress, {300, 300}, 0.5));
        QVERIFY(!f.fp.pointer.followed);
        QVERIFY(f.sendTablet(QEvent::TabletRelease, {300, 300}, 0.5));
    }

    void cursorForTool_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QPoint>("hotSpot");
        QTest::newRow("pen, white ring") << "pen" << int(Qt::BitmapCursor) << QPoint(14, 14);
        QTest::newRow("laser") << "laser" << int(Qt::BitmapCursor) << QPoint(15, 15);
        QTest::newRow("eraser") << "eraser" << int(Qt::BitmapCursor) << QPoint(17, 17);
        QTest::newRow("snapshot") << "snapshot" << int(Qt::CrossCursor) << QPoint();
        QTest::newRow("pointer mode") << "pointer" << int(Qt::ArrowCursor) << QPoint();
    }
    // Reads the cursor set on the widget itself, so it also shows that changing the tool updates
    // it at once. The pen row needs no branch, as a pen is the tool a new canvas starts with.
    void cursorForTool()
    {
        QFETCH(QString, tool);
        QFETCH(int, shape);
        QFETCH(QPoint, hotSpot);
        CanvasFixture f;
        if (tool == "laser")
            f.canvas->selectLaserPen();
        else if (tool == "eraser")
            f.canvas->selectEraser();
        else if (tool == "snapshot")
            f.canvas->beginSnapshotSelection();
        else if (tool == "pointer")
            f.canvas->togglePointerMode();
        const QCursor cursor = f.canvas->cursor();
        QCOMPARE(int(cursor.shape()), shape);
        // Only bitmap cursors have a hot spot of their own to check; the rows for standard shapes
        // leave that column empty.
        if (shape == Qt::BitmapCursor)
            QCOMPARE(cursor.hotSpot(), hotSpot);
    }

    void applyRebuildsPens()
    {
        CanvasFixture f;
        f.draw({{100, 100}});
        AppConfig config;
        config.defaultPenWidth = 9;
        config.laserColorHex = QStringLiteral("not a colour");
        config.laserWidth = 6;
        // The selected tool carries a pen of its own beside the palette, so a new configuration
        // has to reach both. Strokes already drawn stay as they are: 4 times 0.9, the old width.
        f.canvas->apply(config);
        QCOMPARE(f.canvas->penPalette()[0].width, 9.0);
        QCOMPARE(Probe::tool(*f.canvas).pen.width, 9.0);
        QCOMPARE(f.strokes()[0].pen.width, 4 * 0.9); // drawn strokes keep their pens
        f.canvas->selectLaserPen();
        // A laser colour that cannot be parsed falls back to the system red instead of giving an
        // invalid colour.
        QCOMPARE(Probe::tool(*f.canvas).pen.color, colors::systemRed());
        config.laserColorHex = QStringLiteral("#00ff00");
        // Applied while the laser is the selected tool: its colour and width must change at once,
        // without selecting it again.
        f.canvas->apply(config);
        QCOMPARE(Probe::tool(*f.canvas).pen.color, QColor(0, 255, 0));
        QCOMPARE(Probe::tool(*f.canvas).pen.width, 6.0);
    }

    void pointerModeCallbacks()
    {
        // The callback and the platform hear of real changes only. Setting the mode to what it
        // already is tells nothing, and choosing a tool ends the mode, so the list holds exactly
        // one true and one false.
        CanvasFixture f;
        QList<bool> told;
        f.canvas->onPointerModeChanged = [&](bool on) {
            told.append(on);
        };
        f.canvas->togglePointerMode();
        QCOMPARE(f.fp.passthrough.calls.back().second, true);
        f.canvas->setPointerMode(true); // unchanged: not told again
        f.canvas->selectEraser();
        QCOMPARE(told, (QList<bool>{true, false}));
        QCOMPARE(f.fp.passthrough.calls.back().second, false);
    }
};

// Provides main() with a QApplication, which the widgets and fonts need. The moc output is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestCanvasView)
#include "tst_canvasview.moc"
