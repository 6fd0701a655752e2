#include "OverlayWindowController.h"

#include "CanvasView.h"
#include "OverlayInkRegion.h"
#include "OverlayKeyboardGrab.h"
#include "OverlayWindow.h"
#include "PointerToolbarController.h"
#include "VirtualFrame.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWindow>

namespace quillo {

namespace {

// The window of the last showing, hidden, with its native window and backing store: the
// next showing takes it instead of building one at the hot key. Its canvas is new each
// time, so every showing still starts with no ink and the settings of that moment.
QPointer<OverlayWindow>& spareWindow()
{
    static QPointer<OverlayWindow> spare;
    return spare;
}

OverlayWindow* takeWindow(const QRect& frame)
{
    OverlayWindow* window = spareWindow().data();
    spareWindow().clear();
    if (!window)
        return new OverlayWindow(frame);
    // A parked window comes back when it is shown, wearing its cursor by then.
    if (!window->parkedFrom() && window->geometry() != frame)
        window->setGeometry(frame);
    return window;
}

// Out of sight until the next showing: parked off the screens, still mapped, where the
// platform can (showing it again is then a move, not a map), hidden otherwise.
void putAway(OverlayWindow* window)
{
    if (window->parkedFrom() || !window->isVisible())
        return;
    auto& stacking = platform::current().overlayStacking();
    QWindow* handle = window->windowHandle();
    const QRect home = window->geometry();
    if (const auto place = handle ? stacking.parkingPlace(handle) : std::nullopt) {
        window->move(*place);
        if (stacking.parked(handle)) {
            window->setParkedFrom(home);
            return;
        }
    }
    window->hide();
    // Hidden on its frame, where a map ahead looks for it.
    if (window->geometry() != home)
        window->setGeometry(home);
}

// What the window needs before it is mapped, whoever maps it: a window kept from an
// earlier showing may have been left letting clicks through, and the cursor is the
// window's before the map, so the server shows it at once instead of after the pointer's
// enter event has come back to us.
void readyForMap(OverlayWindow* window, QWindow* handle, const QCursor& cursor)
{
    platform::current().inputPassthrough().setIgnoresMouseEvents(handle, false);
    window->setCursor(cursor);
    if (handle)
        handle->setCursor(cursor);
}

} // namespace

void OverlayWindowController::prepareWindow()
{
    if (spareWindow())
        return;
    auto* window = new OverlayWindow(virtualFrame());
    window->winId();
    platform::current().overlayStacking().prepareOverlayWindow(window->windowHandle());
    spareWindow() = window;
}

void OverlayWindowController::mapAhead(const AppConfig& config)
{
    OverlayWindow* window = spareWindow().data();
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return;
    const QRect frame = virtualFrame();
    if (window->parkedFrom() ? *window->parkedFrom() != frame
                             : window->isVisible() || window->geometry() != frame)
        return;
    auto& platform = platform::current();
    if (!platform.compositor().isCompositing())
        return;
    readyForMap(window, handle, CanvasView::startingCursor(config, window->devicePixelRatioF()));
    platform.overlayStacking().mapAhead(handle);
}

OverlayWindowController::OverlayWindowController(const AppConfig& config)
{
    const QRect frame = virtualFrame();
    m_window = takeWindow(frame);
    m_canvas = new CanvasView(QRectF(0, 0, frame.width(), frame.height()), config, m_window);
    m_canvas->setGeometry(0, 0, frame.width(), frame.height());
    m_canvas->setToolbarScreen(cornerScreen().translated(-frame.topLeft()));

    const QPointer<OverlayWindowController> self(this);
    m_canvas->onDismiss = [self] {
        if (self)
            self->dismiss();
    };
    m_canvas->onPointerModeChanged = [self](bool on) {
        if (self)
            self->pointerModeChanged(on);
    };
    m_window->onWillClose = [self] {
        if (self)
            self->windowWillClose();
    };
    m_window->setContent(m_canvas);
    m_canvas->installEventFilter(this);
    m_keyboardGrab = std::make_unique<OverlayKeyboardGrab>(m_window);
}

OverlayWindowController::~OverlayWindowController()
{
    endInkWithoutWindow();
    m_keyboardGrab.reset();
    m_pointerToolbar.reset();
    if (CanvasView* canvas = m_canvas.data()) {
        canvas->removeEventFilter(this);
        canvas->onDismiss = nullptr;
        canvas->onPointerModeChanged = nullptr;
    }
    OverlayWindow* window = m_window.data();
    if (window) {
        window->onWillClose = nullptr;
        putAway(window);
        window->setContent(nullptr);
        window->setFrozenBackground(std::nullopt);
        window->unsetCursor();
        if (!spareWindow()) {
            spareWindow() = window;
        } else {
            // The last call into us often comes from the canvas's own key or mouse handler.
            window->deleteLater();
        }
    }
    if (CanvasView* canvas = m_canvas.data()) {
        canvas->hide();
        canvas->deleteLater();
    }
    // A parked window keeps its picture: cleared now, so that the next showing does not
    // bring this one's ink back for a frame.
    if (window && window->parkedFrom())
        window->repaint();
}

CanvasView* OverlayWindowController::canvas() const
{
    return m_canvas;
}

QWidget* OverlayWindowController::window() const
{
    return m_window;
}

QWindow* OverlayWindowController::windowHandle() const
{
    return m_window ? m_window->windowHandle() : nullptr;
}

void OverlayWindowController::show()
{
    OverlayWindow* window = m_window.data();
    CanvasView* canvas = m_canvas.data();
    if (!window || !canvas)
        return;
    auto& platform = platform::current();
    // Asked before anything of ours comes forward, read once the window is mapped.
    const auto previousApplication = platform.activeWindow().activeWindowLater();

    const QRect frame = virtualFrame();
    const bool compositing = platform.compositor().isCompositing();
    if (window->parkedFrom() && !compositing) {
        // Parked while a compositor ran, which has gone: mapped anew over the picture below.
        window->hide();
        window->setParkedFrom(std::nullopt);
    }
    if (!compositing) {
        // Nothing would blend the window's transparent parts with the desktop: lay a
        // picture of it under the ink. Once shown, the screen holds our own window.
        if (!window->isVisible() || !window->frozenBackground())
            window->setFrozenBackground(platform.screenCapture().capture(frame));
    } else {
        window->setFrozenBackground(std::nullopt);
    }
    chooseFramePath();
    canvas->setGeometry(0, 0, frame.width(), frame.height());
    canvas->setToolbarScreen(cornerScreen().translated(-frame.topLeft()));

    window->winId();
    QWindow* handle = windowHandle();
    platform.overlayStacking().prepareOverlayWindow(handle);
    // After a map ahead this is the same cursor: nothing new goes to the server.
    readyForMap(window, handle, canvas->cursor());
    // On its frame, wearing its cursor: a parked window comes back from off the screens
    // here (where a map ahead has not moved it already).
    window->setParkedFrom(std::nullopt);
    window->setGeometry(frame);
    // The canvas came after its window was shown when that window waited parked.
    canvas->show();
    window->show();
    window->raise();
    window->activateWindow();
    platform.overlayStacking().raiseAndFocus(handle);
    canvas->setFocus(Qt::ActiveWindowFocusReason);
    // Qt asks for each widget shown to be painted once the event loop comes round, which
    // is after the map's expose has painted the whole window: a second screen-sized upload
    // to the server while the compositor is bringing the window in. Asked for now, the
    // painting goes with that expose.
    QCoreApplication::removePostedEvents(window, QEvent::UpdateLater);
    QCoreApplication::removePostedEvents(canvas, QEvent::UpdateLater);
    window->update();
    m_previousApplication = previousApplication();
}

void OverlayWindowController::dismiss()
{
    endInkWithoutWindow();
    m_pointerToolbar.reset();
    // Unmapping would end the grab by itself; a parked window keeps its map.
    if (m_keyboardGrab)
        m_keyboardGrab->setWanted(false);
    if (OverlayWindow* window = m_window.data()) {
        showWholeWindow();
        putAway(window);
    }
    // The callback usually drops this controller: run a copy and touch nothing after it.
    if (auto callback = onClose)
        callback();
}

void OverlayWindowController::windowWillClose()
{
    if (auto callback = onClose)
        callback();
}

void OverlayWindowController::placePointerToolbar()
{
    if (!m_pointerToolbar)
        m_pointerToolbar = std::make_unique<PointerToolbarController>(m_canvas);
    m_pointerToolbar->placeIn(cornerScreen());
}

void OverlayWindowController::chooseFramePath()
{
    // The canvas's frames skip Qt's repaint unless something has to follow them: the
    // window's own picture of the desktop under the ink, or in pointer mode the ink's
    // region and its copy on the compositor's layers, which follow the canvas's repaints.
    OverlayWindow* window = m_window.data();
    CanvasView* canvas = m_canvas.data();
    if (window && canvas)
        canvas->setFramesStraightToWindow(!window->frozenBackground() && !canvas->pointerMode());
}

void OverlayWindowController::pointerModeChanged(bool on)
{
    auto& platform = platform::current();
    chooseFramePath();
    // Clicks and keys go to the applications below in pointer mode.
    if (m_keyboardGrab)
        m_keyboardGrab->setWanted(!on);
    if (on) {
        // The toolbar shows last: once it is on screen, clicks already go below (one made
        // as it appeared went to the overlay while the ink's region was being worked out).
        placePointerToolbar();
        platform.inputPassthrough().setIgnoresMouseEvents(windowHandle(), true);
        if (m_previousApplication)
            platform.activeWindow().activate(*m_previousApplication);
        const QPointer<OverlayWindowController> self(this);
        m_inkWithoutWindow = platform.overlayStacking().showInkWithoutWindow(
            windowHandle(), [self](QPainter& painter) {
                if (self)
                    self->paintInkWithoutWindow(painter);
            });
        if (!m_inkWithoutWindow && !platform.compositor().isCompositing())
            updateVisibleRegion();
        // Activation may restack the other window; keep ours above it.
        if (m_window)
            m_window->raise();
        if (m_pointerToolbar)
            m_pointerToolbar->show();
        return;
    }
    endInkWithoutWindow();
    // Likewise the window takes the mouse back before the toolbar goes.
    if (m_window) {
        showWholeWindow();
        QWindow* handle = windowHandle();
        platform.inputPassthrough().setIgnoresMouseEvents(handle, false);
        m_window->raise();
        m_window->activateWindow();
        platform.overlayStacking().raiseAndFocus(handle);
        m_canvas->setFocus(Qt::ActiveWindowFocusReason);
    }
    m_pointerToolbar.reset();
}

void OverlayWindowController::updateVisibleRegion()
{
    if (!m_window || !m_canvas)
        return;
    // The canvas draws no toolbar in pointer mode: what it paints now is the ink alone.
    m_renderingForRegion = true;
    const QImage rendering = m_window->renderContentOnly();
    m_renderingForRegion = false;
    const QRegion region = inkRegion(rendering).translated(m_canvas->pos());
    if (m_visibleRegion == region)
        return;
    m_visibleRegion = region;
    platform::current().overlayStacking().setVisibleRegion(windowHandle(), region);
}

void OverlayWindowController::paintInkWithoutWindow(QPainter& painter)
{
    if (!m_window || !m_canvas)
        return;
    // The canvas draws no toolbar in pointer mode: this is the ink alone.
    m_renderingForRegion = true;
    m_window->renderContentOnly(painter);
    m_renderingForRegion = false;
    // The floating toolbar is a window of its own below the compositor's layers: no ink
    // over it, as with the window.
    if (m_pointerToolbar && m_pointerToolbar->panel()) {
        // Window coordinates of where the window stands on screen (it is away meanwhile).
        QWidget* panel = m_pointerToolbar->panel();
        const QRect there = panel->geometry().translated(-virtualFrame().topLeft());
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(there, Qt::transparent);
    }
}

void OverlayWindowController::endInkWithoutWindow()
{
    if (!m_inkWithoutWindow)
        return;
    m_inkWithoutWindow = false;
    m_regionUpdatePending = false;
    platform::current().overlayStacking().endInkWithoutWindow();
}

void OverlayWindowController::showWholeWindow()
{
    m_regionUpdatePending = false;
    if (!m_visibleRegion)
        return;
    m_visibleRegion.reset();
    platform::current().overlayStacking().setVisibleRegion(windowHandle(), std::nullopt);
}

bool OverlayWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // While the window shows only the ink, follow every repaint of the canvas (undo, clear,
    // hide, a fading laser trail) once the repaint is done.
    if (watched == m_canvas && event->type() == QEvent::Paint &&
        (m_visibleRegion || m_inkWithoutWindow) && !m_renderingForRegion &&
        !m_regionUpdatePending) {
        m_regionUpdatePending = true;
        const QPointer<OverlayWindowController> self(this);
        platform::current().timers().singleShot(0, this, [self] {
            OverlayWindowController* controller = self.data();
            if (!controller || !controller->m_regionUpdatePending)
                return;
            controller->m_regionUpdatePending = false;
            if (controller->m_inkWithoutWindow)
                platform::current().overlayStacking().repaintInkWithoutWindow();
            else if (controller->m_visibleRegion)
                controller->updateVisibleRegion();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
