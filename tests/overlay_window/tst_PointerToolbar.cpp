/*
 * Checks the overlay's pointer toolbar: button order and sizes, panel placement, mouse handling,
 * timed flashes and painted pixels. Qt Test runs init before each test function and each of its
 * data rows, giving it a fresh canvas and a view bound to it, then cleanup tears them down. Most
 * tests send mouse events straight to that view and read the result from the canvas or from the
 * view's pressed, hovered and flashed labels. Two tests build a whole OverlayWindowController
 * instead, because pointer mode and the panel's lifetime belong there. Time moves only when a test
 * advances the fake platform's clock.
 */
#include "OverlayTestSupport.h"

#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"
#include "overlay/PointerToolbarController.h"
#include "overlay/PointerToolbarView.h"
#include "overlay/SystemColors.h"
#include "overlay/VirtualFrame.h"
#include "platform/fake/FakePlatform.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace quillo;

namespace {

// Left-to-right order of the row. The label test compares the whole list, so order counts as well
// as content, and the size test sums widths over it; a button added to or removed from the view
// must be changed here too.
const QStringList expectedLabels = {
    QStringLiteral("1 画笔"), QStringLiteral("pen:0"),  QStringLiteral("pen:1"),
    QStringLiteral("pen:2"),  QStringLiteral("pen:3"),  QStringLiteral("pen:4"),
    QStringLiteral("pen:5"),  QStringLiteral("↓"),      QStringLiteral("↑"),
    QStringLiteral("2 橡皮"), QStringLiteral("3 撤销"), QStringLiteral("4 清空"),
    QStringLiteral("5 截图"), QStringLiteral("6 隐藏"), QStringLiteral("8 激光"),
    QStringLiteral("完成")};

// A copy: the view replaces its items whenever it lays them out again.
std::optional<PointerToolbarView::Item> itemOf(const PointerToolbarView& view, const QString& label)
{
    for (const auto& item : view.items())
        if (item.label == label)
            return item;
    return std::nullopt;
}

// Source-over blending with straight alpha: the lower colour counts only through what the upper
// one lets by. For 0.92 over 0.92, b is 0.92 * 0.08 = 0.0736 and the result's alpha is 0.9936. The
// channels are divided by that alpha, so at least one of the two colours must not be fully
// transparent.
QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    const double b = below.alphaF() * (1 - a);
    const double out = a + b;
    return QColor::fromRgbF(float((top.redF() * a + below.redF() * b) / out),
                            float((top.greenF() * a + below.greenF() * b) / out),
                            float((top.blueF() * a + below.blueF() * b) / out), float(out));
}

// Compares on the 0 to 255 scale, channel by channel, alpha included. The slack absorbs rounding
// in painting and in the float blend above: 200 against 203 passes, 200 against 204 does not.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestPointerToolbar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void buttonsAreTheCanvasToolbarsWithoutPassThrough();
    void buttonWidths_data();
    void buttonWidths();
    void preferredSizeAndLayout();
    void rowIsRightAlignedWhenItDoesNotFit();
    void panelSitsAtTheBottomRightOfAllScreens_data();
    void panelSitsAtTheBottomRightOfAllScreens();
    void actionsReachTheCanvas_data();
    void actionsReachTheCanvas();
    void thickerKeepsPointerModeAndFlashesForItsTime();
    void laterFlashIsNotClearedByEarlierTimer();
    void releaseOutsideThePressedButtonRunsNothing_data();
    void releaseOutsideThePressedButtonRunsNothing();
    void pickingAToolEndsPointerMode();
    void hoverFollowsTheMouseWithoutActivation();
    void drawsFrameButtonsAndSwatches();
    void withoutCanvasButtonsStillFlashAndSwatchesAreEmpty();

private:
    // Declared in dependency order, so that implicit destruction, which runs backwards, matches
    // the order used in cleanup: view, canvas, platform, home.
    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
    std::unique_ptr<CanvasView> m_canvas;
    std::unique_ptr<PointerToolbarView> m_view;
};

void TestPointerToolbar::init()
{
    m_home = std::make_unique<PrivateHome>();
    // Not passed to any constructor here, yet its clock drives the view's flash timers, so it has
    // to exist before the canvas and the view and outlive them.
    m_fp = std::make_unique<platform::fake::FakePlatform>();
    m_canvas = std::make_unique<CanvasView>(QRectF(0, 0, 800, 600), AppConfig{});
    m_view = std::make_unique<PointerToolbarView>(m_canvas.get());
    // Lays the row out for the view's present size, so tests can look up button rectangles without
    // showing the view first.
    m_view->rebuildItems(QRectF(m_view->rect()));
}

void TestPointerToolbar::cleanup()
{
    m_view.reset();
    m_canvas.reset();
    // Runs deletions queued during the test while the fake platform and the private home still
    // exist; otherwise they could spill over into the next test.
    runDeferredDeletes();
    m_fp.reset();
    m_home.reset();
}

void TestPointerToolbar::buttonsAreTheCanvasToolbarsWithoutPassThrough()
{
    QStringList labels;
    for (const auto& item : m_view->items())
        labels.push_back(item.label);
    QCOMPARE(labels, expectedLabels);
    QVERIFY(!labels.contains(QStringLiteral("7 穿透")));
}

void TestPointerToolbar::buttonWidths_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("swatch") << QStringLiteral("pen:3");
    QTest::newRow("thinner") << QStringLiteral("↓");
    QTest::newRow("thicker") << QStringLiteral("↑");
    QTest::newRow("short text") << QStringLiteral("完成");
    QTest::newRow("numbered text") << QStringLiteral("2 橡皮");
}

void TestPointerToolbar::buttonWidths()
{
    QFETCH(QString, label);
    const double width = PointerToolbarView::buttonWidth(label);
    // Swatches and arrows have a fixed width equal to the button height of 38, which makes them
    // square whatever the font is.
    if (label.startsWith(QStringLiteral("pen:")) || label == QStringLiteral("↓") ||
        label == QStringLiteral("↑")) {
        QCOMPARE(width, 38.0);
        return;
    }
    // Measured with the view's own font, so the expectation holds on machines with different
    // fonts. Text 20.3 wide gives 44.3, rounded up to 45 and then raised to the minimum of 48;
    // text 40.2 wide gives 65.
    const double text = QFontMetricsF(PointerToolbarView::buttonFont()).horizontalAdvance(label);
    QCOMPARE(width, std::max(std::ceil(text + 24), 48.0));
    QVERIFY(width >= 48);
    QCOMPARE(width, std::floor(width));
}

void TestPointerToolbar::preferredSizeAndLayout()
{
    double sum = 0;
    for (const QString& label : expectedLabels)
        sum += PointerToolbarView::buttonWidth(label);
    const QSize size = m_view->preferredSize();
    // Sixteen buttons leave 15 gaps of 6, which is 90, and the two side margins of 8 add 16. The
    // height is 38 plus the same two margins, 54.
    QCOMPARE(size, QSize(int(sum + 90 + 16), 54));
    QCOMPARE(m_view->size(), size);

    // Buttons stand 8 points inside every edge, 6 apart, 38 high.
    const auto& items = m_view->items();
    QCOMPARE(items.first().rect.left(), 8.0);
    QCOMPARE(items.last().rect.right(), size.width() - 8.0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].rect.top(), 8.0);
        QCOMPARE(items[i].rect.height(), 38.0);
        QCOMPARE(items[i].rect.bottom(), size.height() - 8.0);
        QCOMPARE(items[i].rect.width(), PointerToolbarView::buttonWidth(items[i].label));
        if (i > 0)
            QCOMPARE(items[i].rect.left(), items[i - 1].rect.right() + 6);
    }
}

void TestPointerToolbar::rowIsRightAlignedWhenItDoesNotFit()
{
    // Starts at x = 100 rather than 0, so a layout that ignored the origin of its bounds would
    // fail. The last button must end at 400 - 8 = 392, and the surplus runs off the left side.
    const QRectF narrow(100, 0, 300, 54);
    m_view->rebuildItems(narrow);
    QCOMPARE(m_view->items().last().rect.right(), narrow.right() - 8);
    QVERIFY(m_view->items().first().rect.left() < narrow.left());

    // Exactly as wide as needed is "does not fit" too: the rule is a strict comparison.
    const double needed = m_view->preferredSize().width();
    m_view->rebuildItems(QRectF(0, 0, needed, 54));
    QCOMPARE(m_view->items().first().rect.left(), 8.0);
    // One point of slack tells the two alignments apart: a right-aligned row would now start at 9,
    // while a left-aligned one stays at 8. At the exact width both give 8.
    m_view->rebuildItems(QRectF(0, 0, needed + 1, 54));
    QCOMPARE(m_view->items().first().rect.left(), 8.0);
}

void TestPointerToolbar::panelSitsAtTheBottomRightOfAllScreens_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("topLeft");
    // Must equal the width passed to frameIn in the test below, since the expected corners are
    // computed from it.
    const int w = 500;
    QTest::newRow("two screens") << QRect(0, 0, 3360, 1080)
                                 << QPoint(3360 - w - 24, 1080 - 24 - 54);
    // The union's origin is negative, so its right edge is -1920 + 3360 = 1440 and the panel's
    // left is 1440 - 500 - 24 = 916. Using the width alone as the right edge would put it at 2836.
    QTest::newRow("screen on the left")
        << QRect(-1920, 0, 3360, 1080) << QPoint(1440 - w - 24, 1080 - 24 - 54);
    QTest::newRow("screen above") << QRect(0, -900, 1920, 1980)
                                  << QPoint(1920 - w - 24, 1080 - 24 - 54);
}

void TestPointerToolbar::panelSitsAtTheBottomRightOfAllScreens()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(PointerToolbarController::frameIn(frame, QSize(500, 54)),
             QRect(topLeft, QSize(500, 54)));
}

void TestPointerToolbar::actionsReachTheCanvas_data()
{
    // The expected values describe the canvas after one click, starting from pen 0, scale 1.0 and
    // visible ink. Each row changes one of them and so also shows that the other two stay put.
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("penIndex");
    QTest::addColumn<double>("brushScale");
    QTest::addColumn<bool>("inkVisible");
    QTest::newRow("swatch 3") << QStringLiteral("pen:3") << 3 << 1.0 << true;
    QTest::newRow("swatch 5") << QStringLiteral("pen:5") << 5 << 1.0 << true;
    QTest::newRow("thinner") << QStringLiteral("↓") << 0 << 0.85 << true;
    QTest::newRow("thicker") << QStringLiteral("↑") << 0 << 1.18 << true;
    QTest::newRow("hide") << QStringLiteral("6 隐藏") << 0 << 1.0 << false;
}

void TestPointerToolbar::actionsReachTheCanvas()
{
    QFETCH(QString, label);
    QFETCH(int, penIndex);
    QFETCH(double, brushScale);
    QFETCH(bool, inkVisible);
    const auto item = itemOf(*m_view, label);
    QVERIFY(item);
    click(m_view.get(), item->rect.center());
    QCOMPARE(m_canvas->currentPenIndex(), penIndex);
    // The scale is the result of floating-point arithmetic, so it is compared with a tolerance
    // instead of exactly.
    QVERIFY(std::abs(m_canvas->brushScale - brushScale) < 1e-9);
    QCOMPARE(m_canvas->inkVisible(), inkVisible);
    QCOMPARE(m_view->flashedLabel(), std::optional<QString>(label));
}

void TestPointerToolbar::thickerKeepsPointerModeAndFlashesForItsTime()
{
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    canvas->togglePointerMode();
    PointerToolbarView* view = controller.pointerToolbar()->toolbarView();
    // The controller made this view itself, so init's layout does not cover it; its rectangles are
    // laid out here before they are looked up.
    view->rebuildItems(QRectF(view->rect()));

    click(view, itemOf(*view, QStringLiteral("↑"))->rect.center());
    QVERIFY(std::abs(canvas->brushScale - 1.18) < 1e-9);
    QVERIFY(canvas->pointerMode());
    QVERIFY(controller.pointerToolbar());
    QCOMPARE(view->flashedLabel(), std::optional<QString>(QStringLiteral("↑")));
    QVERIFY(!view->pressedLabel());

    // The two steps bracket the flash time: still lit after 0.139 seconds, gone after 0.141.
    m_fp->time.advance(0.139);
    QCOMPARE(view->flashedLabel(), std::optional<QString>(QStringLiteral("↑")));
    m_fp->time.advance(0.002);
    QVERIFY(!view->flashedLabel());

    // Brush steps stop at their limits.
    for (int i = 0; i < 12; ++i)
        click(view, itemOf(*view, QStringLiteral("↑"))->rect.center());
    QCOMPARE(canvas->brushScale, 3.0);
}

void TestPointerToolbar::laterFlashIsNotClearedByEarlierTimer()
{
    // The first flash would end at about 0.14 and the second, started at 0.1, at about 0.24. The
    // checks at 0.15 and 0.25 fall just after each of these, and the final timer count shows that
    // neither flash leaves a timer behind.
    m_view->flashButton(QStringLiteral("3 撤销"));
    m_fp->time.advance(0.1);
    m_view->flashButton(QStringLiteral("4 清空"));
    m_fp->time.advance(0.05); // the first timer fires now
    QCOMPARE(m_view->flashedLabel(), std::optional<QString>(QStringLiteral("4 清空")));
    m_fp->time.advance(0.1);
    QVERIFY(!m_view->flashedLabel());
    QCOMPARE(m_fp->time.activeTimerCount(), 0);
}

void TestPointerToolbar::releaseOutsideThePressedButtonRunsNothing_data()
{
    QTest::addColumn<QString>("releaseOver");
    QTest::newRow("outside every button") << QString();
    QTest::newRow("over another button") << QStringLiteral("↓");
}

void TestPointerToolbar::releaseOutsideThePressedButtonRunsNothing()
{
    QFETCH(QString, releaseOver);
    const QPointF press = itemOf(*m_view, QStringLiteral("↑"))->rect.center();
    const QPointF release =
        releaseOver.isEmpty() ? QPointF(2, 2) : itemOf(*m_view, releaseOver)->rect.center();
    sendMouse(m_view.get(), QEvent::MouseButtonPress, press);
    QCOMPARE(m_view->pressedLabel(), std::optional<QString>(QStringLiteral("↑")));
    sendMouse(m_view.get(), QEvent::MouseButtonRelease, release);
    QVERIFY(!m_view->pressedLabel());
    // Both arrows change the scale, so an unchanged 1.0 proves that neither the pressed button nor
    // the one under the release ran.
    QCOMPARE(m_canvas->brushScale, 1.0);
    QVERIFY(!m_view->flashedLabel());

    // A press between buttons starts nothing.
    sendMouse(m_view.get(), QEvent::MouseButtonPress, QPointF(2, 2));
    QVERIFY(!m_view->pressedLabel());
}

void TestPointerToolbar::pickingAToolEndsPointerMode()
{
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    // A pen other than the default 0, so the later check can tell keeping the current pen from
    // resetting it.
    canvas->selectPen(2);
    canvas->togglePointerMode();
    // A guarded pointer, because the panel is hidden at once but deleted only when deferred
    // deletes run. The raw view pointer below must not be used after the click that ends pointer
    // mode.
    QPointer<QWidget> panel = controller.pointerToolbar()->panel();
    PointerToolbarView* view = controller.pointerToolbar()->toolbarView();
    view->rebuildItems(QRectF(view->rect()));

    click(view, itemOf(*view, QStringLiteral("1 画笔"))->rect.center());
    QVERIFY(!canvas->pointerMode());
    QCOMPARE(canvas->currentPenIndex(), 2);
    QVERIFY(!controller.pointerToolbar());
    QVERIFY(!isShown(panel));
    QVERIFY(!m_fp->passthrough.ignoring);
    QCOMPARE(controller.window()->focusWidget(), canvas);
    runDeferredDeletes();
    QVERIFY(!panel);
}

void TestPointerToolbar::hoverFollowsTheMouseWithoutActivation()
{
    QVERIFY(m_view->hasMouseTracking());
    QCOMPARE(m_view->focusPolicy(), Qt::NoFocus);
    const QPointF eraser = itemOf(*m_view, QStringLiteral("2 橡皮"))->rect.center();
    sendMouse(m_view.get(), QEvent::MouseMove, eraser);
    QCOMPARE(m_view->hoveredLabel(), std::optional<QString>(QStringLiteral("2 橡皮")));
    sendMouse(m_view.get(), QEvent::MouseMove, eraser + QPointF(3, 2));
    QCOMPARE(m_view->hoveredLabel(), std::optional<QString>(QStringLiteral("2 橡皮")));
    // In the left margin, since the first button starts at 8, but at the row's middle height of
    // 27. Leaving a button sideways must therefore clear the hover too.
    sendMouse(m_view.get(), QEvent::MouseMove, QPointF(2, 27));
    QVERIFY(!m_view->hoveredLabel());
    sendMouse(m_view.get(), QEvent::MouseMove, eraser);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_view.get(), &leave);
    QVERIFY(!m_view->hoveredLabel());
    // Hovering runs nothing.
    QCOMPARE(m_canvas->currentPenIndex(), 0);
    QVERIFY(!m_view->flashedLabel());
}

void TestPointerToolbar::drawsFrameButtonsAndSwatches()
{
    // Item rectangles are used directly as pixel positions from here on, which holds at a device
    // pixel ratio of 1.
    QImage shot = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto first = itemOf(*m_view, QStringLiteral("1 画笔"));
    const auto swatch0 = itemOf(*m_view, QStringLiteral("pen:0"));
    const auto swatch4 = itemOf(*m_view, QStringLiteral("pen:4"));
    const int midY = int(first->rect.center().y());

    // The orange frame along the left edge.
    const QColor frame = shot.pixelColor(0, midY);
    QVERIFY2(frame.red() > 200 && frame.green() > 100 && frame.green() < 190 && frame.blue() < 80,
             qPrintable(frame.name(QColor::HexArgb)));
    // Between two buttons: the window background at 0.92.
    const QColor gap = shot.pixelColor(int(first->rect.right() + 3), midY);
    QVERIFY(near(gap, colors::withAlpha(colors::windowBackground(), 0.92)));
    // A normal button's corner area: control background at 0.92 over the panel.
    const QColor buttonFill = shot.pixelColor(int(first->rect.left() + 3), midY);
    QVERIFY(near(buttonFill, over(colors::withAlpha(colors::controlBackground(), 0.92),
                                  colors::withAlpha(colors::windowBackground(), 0.92))));
    // Swatches: pen 0 opaque red; the translucent highlighter at 0.75.
    const QColor red = shot.pixelColor(swatch0->rect.center().toPoint());
    QVERIFY(near(red, over(m_canvas->penPalette()[0].color, buttonFill)));
    const QColor highlighter = shot.pixelColor(swatch4->rect.center().toPoint());
    QVERIFY(near(highlighter,
                 over(colors::withAlpha(m_canvas->penPalette()[4].color, 0.75), buttonFill)));

    // Pressed: the fill shrinks by 2 on each side, so the rim shows the panel.
    sendMouse(m_view.get(), QEvent::MouseButtonPress, first->rect.center());
    shot = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The button starts at 8 and its pressed fill at 10, so the pixel at 8 shows the panel and the
    // one at 12 lies inside the fill, which must also differ from the normal colour.
    QVERIFY(near(shot.pixelColor(int(first->rect.left()), midY), gap));
    QVERIFY(!near(shot.pixelColor(int(first->rect.left() + 4), midY), buttonFill));
    // Ends the press in the margin, so nothing runs and the hover check below starts without a
    // pressed button.
    sendMouse(m_view.get(), QEvent::MouseButtonRelease, QPointF(2, 2));

    // Hovered: full size, in the selected-control colour.
    sendMouse(m_view.get(), QEvent::MouseMove, first->rect.center());
    shot = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // One point inside the edge would still be panel if the fill were shrunk as it is for a press,
    // so a different colour here proves the full size.
    QVERIFY(!near(shot.pixelColor(int(first->rect.left() + 1), midY), gap));
    QVERIFY(near(shot.pixelColor(int(first->rect.left() + 4), midY + 8),
                 over(colors::withAlpha(colors::selectedControl(), 0.92),
                      colors::withAlpha(colors::windowBackground(), 0.92))));
}

void TestPointerToolbar::withoutCanvasButtonsStillFlashAndSwatchesAreEmpty()
{
    // Positions are taken while the canvas still exists, so the rest of the test depends only on
    // how the view copes without it.
    const QPointF undo = itemOf(*m_view, QStringLiteral("3 撤销"))->rect.center();
    const QPoint swatch = itemOf(*m_view, QStringLiteral("pen:1"))->rect.center().toPoint();
    const QPoint plain(int(itemOf(*m_view, QStringLiteral("pen:1"))->rect.left() + 4), swatch.y());
    m_canvas.reset();
    // The view does not own the canvas and notices its destruction by itself: canvas() turns null
    // instead of dangling.
    QVERIFY(!m_view->canvas());
    click(m_view.get(), undo);
    QCOMPARE(m_view->flashedLabel(), std::optional<QString>(QStringLiteral("3 撤销")));
    const QImage shot = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Centre and edge of the same swatch button, at the same height. Equal colours mean that only
    // the button's fill was drawn, with no pen colour on top.
    QVERIFY(near(shot.pixelColor(swatch), shot.pixelColor(plain)));
}

// The class with Q_OBJECT is declared in this source file rather than a header, so its moc output
// has to be included here, after the declaration.
QTEST_MAIN(TestPointerToolbar)
#include "tst_PointerToolbar.moc"
