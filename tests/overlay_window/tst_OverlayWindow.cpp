#include "OverlayTestSupport.h"

#include "overlay/CanvasView.h"
#include "overlay/OverlayInkRegion.h"
#include "overlay/OverlayWindow.h"
#include "overlay/OverlayWindowController.h"
#include "overlay/PointerToolbarController.h"
#include "overlay/PointerToolbarView.h"
#include "overlay/VirtualFrame.h"
#include "overlay/WindowFramePainter.h"
#include "platform/fake/FakePlatform.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace quillo;
using platform::WindowId;

namespace {

QPointF centreOf(const PointerToolbarView* view, const QString& label)
{
    for (const auto& item : view->items())
        if (item.label == label)
            return item.rect.center();
    return {};
}

// A short horizontal pen stroke on the canvas.
void drawStroke(CanvasView* canvas, QPointF from, QPointF to)
{
    QList<QPointF> points;
    for (int i = 0; i <= 10; ++i)
        points.push_back(from + (to - from) * (i / 10.0));
    drag(canvas, points);
}

// Calls back when the floating toolbar of pointer mode is shown or hidden.
class PointerToolbarWatcher final : public QObject {
public:
    explicit PointerToolbarWatcher(std::function<void(QEvent::Type)> seen) : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~PointerToolbarWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() &&
                widget->windowTitle() == QStringLiteral("quillo-pointer-toolbar"))
                m_seen(event->type());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent::Type)> m_seen;
};

} // namespace

class TestOverlayWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void virtualFrameIsTheUnionOfScreens_data();
    void virtualFrameIsTheUnionOfScreens();
    void toolbarsKeepToTheCornerScreen_data();
    void toolbarsKeepToTheCornerScreen();
    void windowCoversAllScreensAboveEverything();
    void showRemembersTheActiveWindowAndTakesTheKeyboard();
    void dismissHidesAndReportsTheClose();
    void closingTheWindowReportsTheClose();
    void dismissInPointerModeRemovesTheFloatingToolbar();
    void pointerModeHandsTheMouseToThePreviousWindowAndBack();
    void pointerModeWithoutPreviousWindowActivatesNothing();
    void floatingToolbarIsOnScreenOnlyWhileClicksGoBelow_data();
    void floatingToolbarIsOnScreenOnlyWhileClicksGoBelow();
    void callbacksDoNothingOnceTheControllerIsGone();
    void droppingTheControllerFromItsOwnCloseIsSafe();
    void newShowingStartsOutsidePointerMode();
    void windowMappedAheadWearsTheNewCanvasCursor_data();
    void windowMappedAheadWearsTheNewCanvasCursor();
    void aWindowParkedBetweenShowingsComesBackBlank_data();
    void aWindowParkedBetweenShowingsComesBackBlank();
    void focusComingAndGoingRepaintsNothing();
    void framesOfInkGoStraightToTheScreen_data();
    void framesOfInkGoStraightToTheScreen();
    void aFollowedDragRestsUntilEachFrameIsDue_data();
    void aFollowedDragRestsUntilEachFrameIsDue();
    void inPointerModeTheLayersFollowEachChangeOfInk();
    void sharedMemoryIsToldFromTheMemoryMap_data();
    void sharedMemoryIsToldFromTheMemoryMap();
    void aFrameIsPaintedInThePartOfTheImageItIsIn_data();
    void aFrameIsPaintedInThePartOfTheImageItIsIn();
    void withoutCompositorTheDesktopIsLaidUnderTheInk();
    void withCompositorNothingIsCaptured();
    void withoutCompositorPointerModeShowsOnlyTheInk();
    void pointerModeShowsTheInkWithoutTheWindowWhereThePlatformCan();
    void inkRegionCoversWhatIsPainted();

private:
    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
};

void TestOverlayWindow::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_fp = std::make_unique<platform::fake::FakePlatform>();
}

void TestOverlayWindow::cleanup()
{
    runDeferredDeletes();
    m_fp.reset();
    m_home.reset();
}

void TestOverlayWindow::virtualFrameIsTheUnionOfScreens_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("none") << QList<QRect>{} << QRect();
    QTest::newRow("one") << QList<QRect>{{0, 0, 1920, 1080}} << QRect(0, 0, 1920, 1080);
    QTest::newRow("side by side") << QList<QRect>{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}}
                                  << QRect(0, 0, 3360, 1080);
    QTest::newRow("left of the main screen")
        << QList<QRect>{{0, 0, 1440, 900}, {-1920, 0, 1920, 1080}} << QRect(-1920, 0, 3360, 1080);
    QTest::newRow("above, offset")
        << QList<QRect>{{0, 0, 1920, 1080}, {200, -900, 1440, 900}} << QRect(0, -900, 1920, 1980);
    QTest::newRow("three with a gap")
        << QList<QRect>{{0, 0, 800, 600}, {1000, 0, 800, 600}, {0, 600, 800, 600}}
        << QRect(0, 0, 1800, 1200);
}

void TestOverlayWindow::virtualFrameIsTheUnionOfScreens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, frame);
    QCOMPARE(virtualFrameOf(screens), frame);
}

void TestOverlayWindow::toolbarsKeepToTheCornerScreen_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("corner");
    QTest::newRow("none") << QList<QRect>{} << QRect();
    QTest::newRow("one") << QList<QRect>{{0, 0, 1920, 1080}} << QRect(0, 0, 1920, 1080);
    QTest::newRow("side by side, same height: the right one")
        << QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}} << QRect(1920, 0, 1920, 1080);
    QTest::newRow("the right one shorter (scale 2 beside scale 1): corner on neither")
        << QList<QRect>{{0, 0, 960, 540}, {960, 0, 1024, 400}} << QRect(960, 0, 1024, 400);
    QTest::newRow("a small one beside a big one: the big one's corner is nearer")
        << QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 400, 300}} << QRect(0, 0, 1920, 1080);
    QTest::newRow("below, narrower")
        << QList<QRect>{{0, 0, 1920, 1080}, {0, 1080, 1280, 720}} << QRect(0, 1080, 1280, 720);
    QTest::newRow("left of the main screen, taller")
        << QList<QRect>{{0, 0, 1440, 900}, {-1920, 0, 1920, 1200}} << QRect(0, 0, 1440, 900);
    QTest::newRow("equally near: the first")
        << QList<QRect>{{0, 0, 2000, 1000}, {0, 1000, 1000, 1000}} << QRect(0, 0, 2000, 1000);
}

void TestOverlayWindow::toolbarsKeepToTheCornerScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, corner);
    QCOMPARE(cornerScreenOf(screens), corner);
}

void TestOverlayWindow::windowCoversAllScreensAboveEverything()
{
    OverlayWindowController controller{AppConfig{}};
    QWidget* window = controller.window();
    QVERIFY(window);
    QVERIFY(window->isWindow());
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::X11BypassWindowManagerHint));
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(controller.canvas()->window(), window);

    controller.show();
    QCOMPARE(window->geometry(), virtualFrame());
    QCOMPARE(controller.canvas()->geometry(), QRect(QPoint(0, 0), virtualFrame().size()));
}

void TestOverlayWindow::showRemembersTheActiveWindowAndTakesTheKeyboard()
{
    m_fp->windows.active = WindowId{42};
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    QCOMPARE(controller.previousApplication(), std::optional<WindowId>(WindowId{42}));
    QWindow* handle = controller.window()->windowHandle();
    QVERIFY(handle);
    QCOMPARE(m_fp->stacking.prepared.size(), size_t(1));
    QCOMPARE(m_fp->stacking.prepared.back(), QPointer<QWindow>(handle));
    QCOMPARE(m_fp->stacking.raised.size(), size_t(1));
    QCOMPARE(m_fp->stacking.raised.back(), QPointer<QWindow>(handle));
    QVERIFY(controller.window()->isVisible());
    // Keys go to the canvas without a click.
    QCOMPARE(controller.window()->focusWidget(), controller.canvas());
    QVERIFY(m_fp->windows.activated.empty());
}

void TestOverlayWindow::dismissHidesAndReportsTheClose()
{
    OverlayWindowController controller{AppConfig{}};
    int closes = 0;
    controller.onClose = [&] {
        ++closes;
    };
    controller.show();
    m_fp->windows.active = WindowId{7};
    controller.dismiss();
    QVERIFY(!controller.window()->isVisible());
    QCOMPARE(closes, 1);
    // Nothing is handed back on dismissal.
    QVERIFY(m_fp->windows.activated.empty());

    // Without a close callback dismissing still hides.
    OverlayWindowController bare{AppConfig{}};
    bare.show();
    bare.dismiss();
    QVERIFY(!bare.window()->isVisible());
}

void TestOverlayWindow::closingTheWindowReportsTheClose()
{
    OverlayWindowController controller{AppConfig{}};
    int closes = 0;
    controller.onClose = [&] {
        ++closes;
    };
    controller.show();
    QVERIFY(controller.window()->close());
    QCOMPARE(closes, 1);
}

void TestOverlayWindow::dismissInPointerModeRemovesTheFloatingToolbar()
{
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    controller.canvas()->togglePointerMode();
    QVERIFY(controller.pointerToolbar());
    QPointer<QWidget> panel = controller.pointerToolbar()->panel();
    QVERIFY(isShown(panel));

    controller.dismiss();
    QVERIFY(!controller.pointerToolbar());
    QVERIFY(!isShown(panel));
    runDeferredDeletes();
    QVERIFY(!panel);
}

void TestOverlayWindow::pointerModeHandsTheMouseToThePreviousWindowAndBack()
{
    m_fp->windows.active = WindowId{99};
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    QWindow* handle = controller.window()->windowHandle();
    CanvasView* canvas = controller.canvas();

    canvas->togglePointerMode();
    QVERIFY(canvas->pointerMode());
    QCOMPARE(m_fp->windows.activated.size(), size_t(1));
    QCOMPARE(m_fp->windows.activated.back(), WindowId{99});
    QVERIFY(m_fp->passthrough.ignoring);
    QVERIFY(controller.pointerToolbar());
    QWidget* panel = controller.pointerToolbar()->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), PointerToolbarController::frameIn(cornerScreen(), panel->size()));
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(panel->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    const size_t raisedBefore = m_fp->stacking.raised.size();
    canvas->togglePointerMode();
    QVERIFY(!controller.pointerToolbar());
    QVERIFY(!m_fp->passthrough.ignoring);
    QCOMPARE(m_fp->passthrough.calls.back().first, QPointer<QWindow>(handle));
    QCOMPARE(m_fp->stacking.raised.size(), raisedBefore + 1);
    QCOMPARE(m_fp->stacking.raised.back(), QPointer<QWindow>(handle));
    QCOMPARE(controller.window()->focusWidget(), canvas);
    // Only the way into pointer mode hands the focus away.
    QCOMPARE(m_fp->windows.activated.size(), size_t(1));

    // A tool picked anywhere ends pointer mode the same way.
    canvas->togglePointerMode();
    QVERIFY(controller.pointerToolbar());
    canvas->selectEraser();
    QVERIFY(!controller.pointerToolbar());
    QVERIFY(!m_fp->passthrough.ignoring);
}

void TestOverlayWindow::pointerModeWithoutPreviousWindowActivatesNothing()
{
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    controller.canvas()->togglePointerMode();
    QVERIFY(controller.pointerToolbar());
    QVERIFY(m_fp->windows.activated.empty());
}

// The toolbar appearing is what tells the user (and the end-to-end tests) that pointer mode
// is on: a click made as soon as it shows must reach the application below, and one made
// as soon as it goes must draw.
void TestOverlayWindow::floatingToolbarIsOnScreenOnlyWhileClicksGoBelow_data()
{
    QTest::addColumn<bool>("compositing");
    QTest::addColumn<bool>("inkWithoutWindow");
    QTest::newRow("compositor") << true << false;
    QTest::newRow("no compositor: the window shaped to the ink") << false << false;
    QTest::newRow("ink shown without the window") << false << true;
}

void TestOverlayWindow::floatingToolbarIsOnScreenOnlyWhileClicksGoBelow()
{
    QFETCH(bool, compositing);
    QFETCH(bool, inkWithoutWindow);
    m_fp->compositorProbe.compositing = compositing;
    m_fp->stacking.canShowInkWithoutWindow = inkWithoutWindow;
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    drawStroke(canvas, QPointF(100, 100), QPointF(300, 100));

    struct State {
        bool ignoring = false;
        bool shapedToInk = false;
        bool inkAway = false;
    };
    std::vector<std::pair<QEvent::Type, State>> seen;
    const PointerToolbarWatcher watcher([&](QEvent::Type type) {
        const auto& regions = m_fp->stacking.visibleRegions;
        seen.emplace_back(type, State{m_fp->passthrough.ignoring,
                                      !regions.empty() && regions.back().second.has_value(),
                                      bool(m_fp->stacking.inkWithoutWindowFor)});
    });

    canvas->togglePointerMode();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].first, QEvent::Show);
    QVERIFY(seen[0].second.ignoring);
    QCOMPARE(seen[0].second.shapedToInk, !compositing && !inkWithoutWindow);
    QCOMPARE(seen[0].second.inkAway, inkWithoutWindow);

    canvas->togglePointerMode();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[1].first, QEvent::Hide);
    QVERIFY(!seen[1].second.ignoring);
    QVERIFY(!seen[1].second.shapedToInk);
    QVERIFY(!seen[1].second.inkAway);
}

void TestOverlayWindow::callbacksDoNothingOnceTheControllerIsGone()
{
    auto controller = std::make_unique<OverlayWindowController>(AppConfig{});
    int closes = 0;
    controller->onClose = [&] {
        ++closes;
    };
    controller->show();
    CanvasView* canvas = controller->canvas();
    QVERIFY(canvas->onDismiss && canvas->onPointerModeChanged);
    const std::function<void()> dismiss = canvas->onDismiss;
    const std::function<void(bool)> pointerModeChanged = canvas->onPointerModeChanged;

    controller.reset();
    dismiss();
    pointerModeChanged(true);
    pointerModeChanged(false);
    QCOMPARE(closes, 0);
    QVERIFY(m_fp->windows.activated.empty());
}

void TestOverlayWindow::droppingTheControllerFromItsOwnCloseIsSafe()
{
    // As the application does: the close callback drops the controller while the click
    // that ended the overlay is still being handled by the floating toolbar.
    auto controller = std::make_unique<OverlayWindowController>(AppConfig{});
    QPointer<QWidget> window = controller->window();
    QPointer<CanvasView> canvas = controller->canvas();
    int closes = 0;
    controller->onClose = [&] {
        ++closes;
        controller.reset();
    };
    controller->show();
    controller->canvas()->togglePointerMode();
    auto* view = controller->pointerToolbar()->toolbarView();
    view->rebuildItems(QRectF(view->rect()));
    click(view, centreOf(view, QStringLiteral("完成")));
    QCOMPARE(closes, 1);
    QVERIFY(!controller);
    QVERIFY(window);
    QVERIFY(!isShown(window));
    runDeferredDeletes();
    // The canvas goes with its showing; the window waits, hidden, for the next one.
    QVERIFY(!canvas);
    QVERIFY(window);
    QVERIFY(!isShown(window));
}

void TestOverlayWindow::newShowingStartsOutsidePointerMode()
{
    // The first showing ends with ink, the laser and pointer mode on, clicks let through.
    auto first = std::make_unique<OverlayWindowController>(AppConfig{});
    first->show();
    drawStroke(first->canvas(), QPointF(100, 100), QPointF(300, 100));
    first->canvas()->selectLaserPen();
    first->canvas()->togglePointerMode();
    QPointer<QWidget> panel = first->pointerToolbar()->panel();
    QPointer<QWidget> firstWindow = first->window();
    QPointer<CanvasView> firstCanvas = first->canvas();
    first->dismiss();
    first.reset();
    runDeferredDeletes();
    QVERIFY(!panel);
    QVERIFY(!firstCanvas);

    // The next one is built in the same window, fresh, with the settings of its moment.
    AppConfig config;
    config.defaultPenWidth = 9;
    OverlayWindowController second{config};
    QCOMPARE(second.window(), firstWindow.data());
    second.show();
    QVERIFY(!second.canvas()->pointerMode());
    QVERIFY(!second.pointerToolbar());
    QCOMPARE(second.canvas()->penPalette().first().width, 9.0);
    QVERIFY(second.canvas()->cursor().shape() == Qt::BitmapCursor);
    QVERIFY(second.window()->testAttribute(Qt::WA_SetCursor));
    QVERIFY(!m_fp->passthrough.calls.empty());
    QCOMPARE(m_fp->passthrough.calls.back().first,
             QPointer<QWindow>(second.window()->windowHandle()));
    QCOMPARE(m_fp->passthrough.calls.back().second, false);
    QCOMPARE(second.canvas()->parentWidget(), second.window());
    const QImage shot = second.window()->grab().toImage();
    QCOMPARE(shot.pixelColor(200, 100).alpha(), 0); // no ink from before
}

void TestOverlayWindow::windowMappedAheadWearsTheNewCanvasCursor_data()
{
    QTest::addColumn<AppConfig::CursorStyle>("style");
    QTest::addColumn<double>("penWidth");
    QTest::addColumn<bool>("compositing");
    for (AppConfig::CursorStyle style : AppConfig::allCursorStyles()) {
        QTest::addRow("%s", qPrintable(AppConfig::cursorStyleText(style))) << style << 6.0 << true;
    }
    QTest::newRow("a wide pen") << AppConfig::CursorStyle::solidDot << 31.0 << true;
    QTest::newRow("without a compositor") << AppConfig::CursorStyle::solidDot << 6.0 << false;
}

void TestOverlayWindow::windowMappedAheadWearsTheNewCanvasCursor()
{
    QFETCH(AppConfig::CursorStyle, style);
    QFETCH(double, penWidth);
    QFETCH(bool, compositing);
    m_fp->compositorProbe.compositing = compositing;
    // A first showing, in other settings, leaves its window kept for the next.
    auto first = std::make_unique<OverlayWindowController>(AppConfig{});
    first->show();
    first->canvas()->selectLaserPen();
    first->dismiss();
    first.reset();
    runDeferredDeletes();

    AppConfig config;
    config.cursorStyle = style;
    config.defaultPenWidth = penWidth;
    OverlayWindowController::mapAhead(config);
    if (!compositing) {
        // The picture of the desktop is taken first, by the showing itself.
        QVERIFY(m_fp->stacking.mappedAhead.empty());
        return;
    }
    QCOMPARE(m_fp->stacking.mappedAhead.size(), size_t(1));
    const QPointer<QWindow> mapped = m_fp->stacking.mappedAhead.back();
    QVERIFY(mapped);
    const QCursor worn = mapped->cursor();

    OverlayWindowController controller{config};
    QCOMPARE(controller.window()->windowHandle(), mapped.data());
    controller.show();
    // The very cursor the canvas starts with: the same picture, so nothing is made again
    // for the server once the window is on screen.
    QCOMPARE(worn.shape(), Qt::BitmapCursor);
    QCOMPARE(controller.canvas()->cursor().pixmap().cacheKey(), worn.pixmap().cacheKey());
    QCOMPARE(mapped->cursor().pixmap().cacheKey(), worn.pixmap().cacheKey());
}

namespace {

// What the window last handed to the screen (the offscreen platform keeps it).
QImage onScreen(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Whether the window last showed ink at `point`: anything but what it shows where nothing
// was ever drawn.
bool inkShownAt(QWidget* window, QPoint point)
{
    const QImage shown = onScreen(window).convertToFormat(QImage::Format_RGB32);
    return shown.pixel(point) != shown.pixel(600, 400);
}

} // namespace

void TestOverlayWindow::aWindowParkedBetweenShowingsComesBackBlank_data()
{
    QTest::addColumn<bool>("canPark");
    QTest::addColumn<bool>("parkHolds");
    QTest::addColumn<bool>("compositorStays");
    QTest::addColumn<bool>("parked");
    QTest::newRow("parked") << true << true << true << true;
    QTest::newRow("the compositor goes while it waits") << true << true << false << true;
    QTest::newRow("no parking here") << false << true << true << false;
    QTest::newRow("still on screen once moved") << true << false << true << false;
}

void TestOverlayWindow::aWindowParkedBetweenShowingsComesBackBlank()
{
    QFETCH(bool, canPark);
    QFETCH(bool, parkHolds);
    QFETCH(bool, compositorStays);
    QFETCH(bool, parked);
    m_fp->stacking.canPark = canPark;
    m_fp->stacking.parkHolds = parkHolds;
    auto first = std::make_unique<OverlayWindowController>(AppConfig{});
    first->show();
    QWidget* shown = first->window();
    if (!shown)
        QFAIL("no window");
    QPointer<QWidget> window = shown;
    const QRect frame = shown->geometry();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // A stroke along y, its frames brought by the fake clock.
    const auto stroke = [this](CanvasView* canvas, int y) {
        sendMouse(canvas, QEvent::MouseButtonPress, QPointF(100, y));
        for (int i = 1; i <= 20; ++i) {
            m_fp->time.advance(0.02);
            QCoreApplication::processEvents();
            sendMouse(canvas, QEvent::MouseMove, QPointF(100 + 10 * i, y), Qt::LeftButton);
        }
        sendMouse(canvas, QEvent::MouseButtonRelease, QPointF(300, y));
        m_fp->time.advance(0.1);
        QCoreApplication::processEvents();
    };
    stroke(first->canvas(), 100);
    QVERIFY(inkShownAt(window, QPoint(200, 100)));
    QVERIFY(m_fp->stacking.keyboardGrabbedFor);
    first->dismiss();
    // Whatever keeps the window, the keyboard is the desktop's again at once.
    QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
    first.reset();
    runDeferredDeletes();

    auto* kept = qobject_cast<OverlayWindow*>(window.data());
    if (!kept)
        QFAIL("the window went with its showing");
    QCOMPARE(kept->isVisible(), parked);
    QCOMPARE(kept->parkedFrom().has_value(), parked);
    if (parked) {
        QCOMPARE(*kept->parkedFrom(), frame);
        QVERIFY(!kept->geometry().intersects(frame));
        // Its picture is cleared while it waits: none of this showing's ink comes back.
        QVERIFY(!inkShownAt(window, QPoint(200, 100)));
    }

    m_fp->compositorProbe.compositing = compositorStays;
    AppConfig config;
    OverlayWindowController::mapAhead(config);
    QCOMPARE(m_fp->stacking.mappedAhead.size(), size_t(compositorStays ? 1 : 0));
    auto owned = std::make_unique<OverlayWindowController>(config);
    OverlayWindowController& second = *owned;
    QCOMPARE(second.window(), window.data());
    second.show();
    QVERIFY(!kept->parkedFrom());
    QCOMPARE(kept->geometry(), frame);
    QVERIFY(kept->isVisible());
    QVERIFY(second.canvas()->isVisible());
    QCOMPARE(kept->frozenBackground().has_value(), !compositorStays);
    QVERIFY(m_fp->stacking.keyboardGrabbedFor);
    QCoreApplication::processEvents();
    QVERIFY(!inkShownAt(window, QPoint(200, 100)));
    stroke(second.canvas(), 200);
    QVERIFY(inkShownAt(window, QPoint(200, 200)));
    second.dismiss();
    owned.reset();
    runDeferredDeletes();
    // The next test starts with a window of its own.
    delete window.data();
}

namespace {

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// An overlay on screen, its repaints through Qt counted from the first exposure on.
struct CountedOverlay {
    CountedOverlay() { controller.show(); }
    bool exposed()
    {
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        QCoreApplication::processEvents();
        canvas->installEventFilter(&counter);
        window->installEventFilter(&counter);
        return true;
    }

    OverlayWindowController controller{AppConfig{}};
    CanvasView* canvas = controller.canvas();
    QWidget* window = controller.window();
    PaintCounter counter;
};

} // namespace

void TestOverlayWindow::focusComingAndGoingRepaintsNothing()
{
    // The window is as large as the screens: each repaint of it is a screen-sized upload.
    CountedOverlay overlay;
    QVERIFY(overlay.exposed());
    CanvasView* canvas = overlay.canvas;
    QWidget* window = overlay.window;
    const PaintCounter& counter = overlay.counter;

    canvas->clearFocus();
    QCoreApplication::processEvents();
    canvas->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window, &activate);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    // What is counted does reach the canvas.
    canvas->update(QRect(0, 0, 10, 10));
    QTRY_VERIFY(counter.paints > 0);
}

void TestOverlayWindow::framesOfInkGoStraightToTheScreen_data()
{
    QTest::addColumn<bool>("compositing");
    QTest::newRow("over the desktop") << true;
    QTest::newRow("over a picture of it, the window's own painting") << false;
}

// A frame of ink is painted into the window's backing store as it is made, with no repaint
// through Qt to wait for, and the screen then holds what a repaint of the window would
// paint. Where the window paints a picture of the desktop itself, its frames still come
// through Qt's repaint, which paints that picture too.
void TestOverlayWindow::framesOfInkGoStraightToTheScreen()
{
    QFETCH(bool, compositing);
    m_fp->compositorProbe.compositing = compositing;
    CountedOverlay overlay;
    QVERIFY(overlay.exposed());
    CanvasView* canvas = overlay.canvas;
    QWidget* window = overlay.window;
    const PaintCounter& counter = overlay.counter;
    const auto screen = [window] {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Samples 4 ms apart: most of them wait for a frame, which the fake clock brings, and
    // the event loop turns between them.
    const auto turn = [this](double seconds) {
        m_fp->time.advance(seconds);
        QCoreApplication::processEvents();
    };
    sendMouse(canvas, QEvent::MouseButtonPress, QPointF(100, 200));
    for (int i = 1; i <= 60; ++i) {
        turn(0.004);
        sendMouse(canvas, QEvent::MouseMove, QPointF(100 + 5 * i, 200 + (i % 7) * 3),
                  Qt::LeftButton);
    }
    turn(0.1);
    sendMouse(canvas, QEvent::MouseButtonRelease, QPointF(400, 200 + (60 % 7) * 3));
    turn(0.1);
    turn(0);

    const QImage shot = screen();
    const QColor ink = shot.pixelColor(250, 200 + (30 % 7) * 3);
    QVERIFY2(ink.red() > 200 && ink.blue() < 120, qPrintable(ink.name()));
    // Not one repaint through Qt where the frames go straight to the window; all of them
    // where the window's own painting has to be in them.
    if (compositing)
        QCOMPARE(counter.paints, 0);
    else
        QVERIFY(counter.paints > 10);
    // What a repaint of the whole window paints, the way its backing store is painted.
    QImage repainted(shot.size(), shot.format());
    window->render(&repainted);
    QCOMPARE(screen(), repainted);
}

void TestOverlayWindow::aFollowedDragRestsUntilEachFrameIsDue_data()
{
    QTest::addColumn<bool>("compositing");
    QTest::addColumn<double>("lateness"); // of every timer
    QTest::addColumn<bool>("sleeps");     // the platform sleeps through each rest
    QTest::newRow("frames straight to the window") << true << 0.0 << false;
    QTest::newRow("frames straight to the window, timers 3 ms late") << true << 0.003 << false;
    QTest::newRow("frames straight to the window, each rest slept") << true << 0.0 << true;
    QTest::newRow("frames through Qt's repaint, still to come") << false << 0.0 << false;
}

// A fast followed drag: after each frame painted straight to the window, the platform may
// rest until the next one is due, and not a moment longer, which would put the frames
// behind the display. Not before a repaint through Qt, which has not painted the frame yet,
// and not once the button is up.
void TestOverlayWindow::aFollowedDragRestsUntilEachFrameIsDue()
{
    QFETCH(bool, compositing);
    QFETCH(double, lateness);
    QFETCH(bool, sleeps);
    m_fp->compositorProbe.compositing = compositing;
    CountedOverlay overlay;
    QVERIFY(overlay.exposed());
    m_fp->time.setLateness(lateness);
    CanvasView* canvas = overlay.canvas;
    const double hz = canvas->screen()->refreshRate();
    const double frame = hz >= 20 && hz <= 500 ? 1 / hz : 1.0 / 60;
    const auto turn = [this](double seconds) {
        m_fp->time.advance(seconds);
        QCoreApplication::processEvents();
    };
    auto& pointer = m_fp->pointer;
    sendMouse(canvas, QEvent::MouseButtonPress, QPointF(100, 200));
    QVERIFY(pointer.followed);
    const double start = m_fp->time.now();
    const int samples = 400; // 1 ms apart
    int i = 1;
    const auto send = [&] {
        pointer.onFollowedMotion(canvas->mapTo(overlay.window, QPointF(100 + i, 200 + i % 9)));
        ++i;
    };
    // As a real rest: time goes by, waking takes a moment, and the samples that came
    // meanwhile are handed over together after it.
    const auto sleepThrough = [&](size_t restsBefore) {
        if (!sleeps || pointer.rests.size() == restsBefore)
            return false;
        const double slept = pointer.rests.back().seconds + 0.0002;
        m_fp->time.advance(slept);
        for (int k = 0; k <= int(slept / 0.001) && i <= samples; ++k)
            send();
        QCoreApplication::processEvents();
        return true;
    };
    while (i <= samples) {
        size_t restsBefore = pointer.rests.size();
        turn(0.001);
        if (sleepThrough(restsBefore))
            continue;
        restsBefore = pointer.rests.size();
        send();
        QCoreApplication::processEvents();
        sleepThrough(restsBefore);
    }
    const auto rests = pointer.rests;
    sendMouse(canvas, QEvent::MouseButtonRelease, QPointF(100 + samples, 200 + samples % 9));
    for (int k = 0; k < 5; ++k)
        turn(frame);
    QCOMPARE(pointer.rests.size(), rests.size());
    if (!compositing) {
        QVERIFY(rests.empty());
        return;
    }
    // One a frame, not one a sample.
    const double span = m_fp->time.now() - start;
    QVERIFY2(rests.size() >= span / frame - 8 && rests.size() <= span / frame + 1,
             qPrintable(QString::number(rests.size())));
    for (const auto& rest : rests) {
        QVERIFY2(rest.seconds > 0 && rest.seconds <= frame + 1e-9,
                 qPrintable(QString::number(rest.seconds)));
        // Each ends on the display's rhythm, counted from the frame of the press.
        const double frames = (rest.at + rest.seconds - start) / frame;
        QVERIFY2(std::abs(frames - std::round(frames)) < 1e-6, qPrintable(QString::number(frames)));
    }
}

// A Wayland compositor with layers shows the ink there in pointer mode, and is told of
// each change, however the canvas paints its frames.
void TestOverlayWindow::inPointerModeTheLayersFollowEachChangeOfInk()
{
    m_fp->stacking.canShowInkWithoutWindow = true;
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    drawStroke(canvas, QPointF(100, 100), QPointF(300, 100));
    drawStroke(canvas, QPointF(100, 200), QPointF(300, 200));
    canvas->togglePointerMode();
    QVERIFY(m_fp->stacking.inkWithoutWindowFor);

    const int before = m_fp->stacking.inkRepaints;
    canvas->undo(); // from the hot key or the command line: the canvas has no clicks now
    for (int i = 0; i < 10 && m_fp->stacking.inkRepaints == before; ++i) {
        m_fp->time.advance(0.05);
        QCoreApplication::processEvents();
    }
    QVERIFY(m_fp->stacking.inkRepaints > before);
}

void TestOverlayWindow::sharedMemoryIsToldFromTheMemoryMap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shared");
    QTest::newRow("heap") << "heap" << false;
    QTest::newRow("private mapping, as a large malloc") << "private" << false;
    QTest::newRow("shared mapping, as a segment passed by the X server") << "shared" << true;
    QTest::newRow("System V segment") << "sysv" << true;
}

// How frames learn whether Qt sends them through shared memory: from where the backing
// store's pixels live. Each kind is looked up at its start and in its middle.
void TestOverlayWindow::sharedMemoryIsToldFromTheMemoryMap()
{
    QFETCH(QString, kind);
    QFETCH(bool, shared);
    constexpr size_t size = 1 << 22;
    std::unique_ptr<char[]> heap;
    void* memory = nullptr;
    if (kind == "heap") {
        heap = std::make_unique<char[]>(64);
        memory = heap.get();
    } else if (kind == "private" || kind == "shared") {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      (kind == "shared" ? MAP_SHARED : MAP_PRIVATE) | MAP_ANONYMOUS, -1, 0);
        QVERIFY(memory != MAP_FAILED);
    } else {
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            QSKIP("no System V shared memory here");
        memory = shmat(id, nullptr, 0);
        shmctl(id, IPC_RMID, nullptr); // goes once detached
        QVERIFY(memory != reinterpret_cast<void*>(-1));
    }
    const size_t probe = heap ? 32 : size / 2;
    QCOMPARE(inSharedMapping(memory), shared);
    QCOMPARE(inSharedMapping(static_cast<char*>(memory) + probe), shared);
    if (kind == "private" || kind == "shared")
        munmap(memory, size);
    else if (kind == "sysv")
        shmdt(memory);
}

void TestOverlayWindow::aFrameIsPaintedInThePartOfTheImageItIsIn_data()
{
    QTest::addColumn<QRect>("area"); // points
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("whole"); // the whole image is painted
    const QRect some(102, 57, 13, 9);
    QTest::newRow("ratio 1") << some << qreal(1) << false;
    QTest::newRow("ratio 2") << some << qreal(2) << false;
    QTest::newRow("ratio 1.5: corner at an even point") << some << qreal(1.5) << false;
    QTest::newRow("ratio 1.25") << some << qreal(1.25) << false;
    QTest::newRow("by the top left corner, ratio 1.5") << QRect(0, 1, 5, 5) << qreal(1.5) << false;
    QTest::newRow("over the far edges, ratio 1.75")
        << QRect(390, 290, 40, 40) << qreal(1.75) << false;
    QTest::newRow("no corner of whole pixels near, ratio 4/3")
        << some << qreal(4.0 / 3.0 + 1e-9) << true;
    QTest::newRow("nothing asked") << QRect() << qreal(1) << true;
}

// Its corner a whole number of points and of pixels from the image's, so that whatever is
// painted there lands on the pixels a painter on the whole image would give it, and big
// enough for what a scaled clip rounds outward.
void TestOverlayWindow::aFrameIsPaintedInThePartOfTheImageItIsIn()
{
    QFETCH(QRect, area);
    QFETCH(qreal, ratio);
    QFETCH(bool, whole);
    const QRect image(0, 0, int(std::ceil(400 * ratio)), int(std::ceil(300 * ratio)));
    const QRect part = paintedPart(area, ratio, image);
    if (whole) {
        QCOMPARE(part, image);
        return;
    }
    QVERIFY(image.contains(part));
    QVERIFY2(part.width() < image.width() / 2 && part.height() < image.height() / 2,
             qPrintable(QStringLiteral("%1x%2").arg(part.width()).arg(part.height())));
    const QPointF corner = QPointF(part.topLeft()) / ratio;
    QCOMPARE(corner, corner.toPoint());
    const QRectF device(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio);
    const QRect needed = device.toAlignedRect().adjusted(-1, -1, 1, 1) & image;
    QVERIFY2(part.contains(needed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(part.x())
                                                   .arg(part.y())
                                                   .arg(part.width())
                                                   .arg(part.height())));
}

void TestOverlayWindow::withoutCompositorTheDesktopIsLaidUnderTheInk()
{
    m_fp->compositorProbe.compositing = false;
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    QCOMPARE(m_fp->capture.requests, QList<QRect>{virtualFrame()});

    drawStroke(controller.canvas(), QPointF(100, 100), QPointF(300, 100));
    const QImage shot = controller.window()->grab().toImage();
    // Away from the ink: the captured desktop, opaque.
    QCOMPARE(shot.pixelColor(50, 400), m_fp->capture.fillColor);
    // On the ink: the pen's colour (pen 0 is red), not the desktop.
    const QColor ink = shot.pixelColor(200, 100);
    QCOMPARE(ink.alpha(), 255);
    QVERIFY2(ink.red() > 200 && ink.blue() < 120, qPrintable(ink.name()));

    // Showing again while up keeps the first picture: the screen now shows our window.
    controller.show();
    QCOMPARE(m_fp->capture.requests.size(), 1);
}

void TestOverlayWindow::withCompositorNothingIsCaptured()
{
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    QVERIFY(m_fp->capture.requests.isEmpty());
    const QImage shot = controller.window()->grab().toImage();
    QCOMPARE(shot.pixelColor(50, 400).alpha(), 0);
    controller.canvas()->togglePointerMode();
    QVERIFY(m_fp->stacking.visibleRegions.empty());
}

void TestOverlayWindow::withoutCompositorPointerModeShowsOnlyTheInk()
{
    m_fp->compositorProbe.compositing = false;
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    QWindow* handle = controller.window()->windowHandle();
    drawStroke(canvas, QPointF(100, 100), QPointF(300, 100));

    canvas->togglePointerMode();
    QVERIFY(!m_fp->stacking.visibleRegions.empty());
    const auto& [window, region] = m_fp->stacking.visibleRegions.back();
    QCOMPARE(window, QPointer<QWindow>(handle));
    QVERIFY(region.has_value());
    QVERIFY(region->contains(QPoint(200, 100)));
    QVERIFY(region->contains(QPoint(100, 100)));
    QVERIFY(!region->contains(QPoint(200, 140)));
    QVERIFY(!region->contains(QPoint(500, 500)));
    // The canvas toolbar is hidden in pointer mode; the floating one is a window of its own.
    const QRect frame = virtualFrame();
    QVERIFY(!region->contains(QPoint(frame.width() - 40, frame.height() - 40)));

    // Clearing from the floating toolbar leaves nothing to show once the canvas repainted.
    auto* view = controller.pointerToolbar()->toolbarView();
    view->rebuildItems(QRectF(view->rect()));
    click(view, centreOf(view, QStringLiteral("4 清空")));
    QCoreApplication::processEvents(); // the window is exposed: repaints reach the screen
    canvas->repaint();
    m_fp->time.advance(0);
    QVERIFY(controller.visibleRegion().has_value());
    QVERIFY(controller.visibleRegion()->isEmpty());
    QVERIFY(m_fp->stacking.visibleRegions.back().second->isEmpty());

    // Leaving pointer mode shows the whole window again.
    canvas->selectPen(0);
    QCOMPARE(m_fp->stacking.visibleRegions.back().second, std::optional<QRegion>());
    QVERIFY(!controller.visibleRegion());
}

// XWayland with a layer shell: the platform shows the ink, painted by the controller, and
// follows each change of it until pointer mode ends.
void TestOverlayWindow::pointerModeShowsTheInkWithoutTheWindowWhereThePlatformCan()
{
    m_fp->compositorProbe.compositing = false; // the shaped window would be the other way
    m_fp->stacking.canShowInkWithoutWindow = true;
    OverlayWindowController controller{AppConfig{}};
    controller.show();
    CanvasView* canvas = controller.canvas();
    drawStroke(canvas, QPointF(100, 100), QPointF(300, 100));
    QVERIFY(!m_fp->stacking.inkWithoutWindowFor);

    canvas->togglePointerMode();
    QCOMPARE(m_fp->stacking.inkWithoutWindowFor,
             QPointer<QWindow>(controller.window()->windowHandle()));
    QVERIFY(m_fp->stacking.visibleRegions.empty());
    QVERIFY(m_fp->stacking.inkPainter);
    auto picture = [this] {
        const QRect frame = virtualFrame();
        QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_fp->stacking.inkPainter(painter);
        return image;
    };
    QImage shown = picture();
    QVERIFY2(shown.pixelColor(200, 100).red() > 200, qPrintable(shown.pixelColor(200, 100).name()));
    QCOMPARE(shown.pixelColor(200, 140).alpha(), 0);
    // No ink (nor the hidden canvas toolbar) where the floating toolbar stands.
    QWidget* panel = controller.pointerToolbar()->panel();
    const QRect panelArea = panel->geometry().translated(-virtualFrame().topLeft());
    QCOMPARE(shown.pixelColor(panelArea.center()).alpha(), 0);

    // Clearing from the floating toolbar: the canvas repaints, the platform is told.
    auto* view = controller.pointerToolbar()->toolbarView();
    view->rebuildItems(QRectF(view->rect()));
    const int before = m_fp->stacking.inkRepaints;
    click(view, centreOf(view, QStringLiteral("4 清空")));
    QCoreApplication::processEvents();
    canvas->repaint();
    m_fp->time.advance(0);
    QVERIFY(m_fp->stacking.inkRepaints > before);
    shown = picture();
    QCOMPARE(shown.pixelColor(200, 100).alpha(), 0);

    // Drawing mode again: the window comes back; a second pointer mode ends at dismiss.
    canvas->selectPen(0);
    QCOMPARE(m_fp->stacking.inkEnds, 1);
    QVERIFY(!m_fp->stacking.inkWithoutWindowFor);
    canvas->togglePointerMode();
    QVERIFY(m_fp->stacking.inkWithoutWindowFor);
    controller.dismiss();
    QCOMPARE(m_fp->stacking.inkEnds, 2);
}

void TestOverlayWindow::inkRegionCoversWhatIsPainted()
{
    QImage empty(200, 100, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QVERIFY(inkRegion(empty).isEmpty());

    QImage dot = empty;
    {
        QPainter p(&dot);
        p.fillRect(QRect(50, 20, 3, 3), QColor(255, 0, 0, 10)); // faint still counts
    }
    const QRegion region = inkRegion(dot, 4);
    QVERIFY(region.contains(QPoint(51, 21)));
    QVERIFY(region.boundingRect().width() <= 8);
    QVERIFY(!region.contains(QPoint(60, 21)));

    // At a pixel ratio of 2 the region is in logical pixels.
    QImage hidpi(400, 200, QImage::Format_ARGB32_Premultiplied);
    hidpi.fill(Qt::transparent);
    hidpi.setPixel(300, 150, qRgba(0, 0, 255, 255));
    hidpi.setDevicePixelRatio(2);
    const QRegion logical = inkRegion(hidpi, 4);
    QVERIFY(logical.contains(QPoint(150, 75)));
    QVERIFY(!logical.contains(QPoint(300, 150)));
}

QTEST_MAIN(TestOverlayWindow)
#include "tst_OverlayWindow.moc"
