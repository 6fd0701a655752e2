#include "XWaylandServices.h"

#include "XcbSupport.h"

#include <xcb/xtest.h>
#include "platform/Platform.h"
#include "platform/wayland/LayerShell.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/SnapshotCrop.h"
#include "platform/wayland/VirtualPointer.h"
#include "platform/wayland/WaylandOutputs.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

namespace quillo::platform::x11 {

namespace {

QRect screensFrame()
{
    QRect frame;
    for (QScreen* screen : QGuiApplication::screens())
        frame = frame.isNull() ? screen->geometry() : frame.united(screen->geometry());
    return frame;
}

// Long enough for XWayland and the compositor to take a window off the screen.
constexpr double stepAsideDelay = 0.12;
// Our windows come back this long after the last notch.
constexpr double comeBackDelay = 0.15;

} // namespace

bool isXWayland()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...; newer ones also have an
    // extension of that name.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name().startsWith(QLatin1String("XWAYLAND")))
            return true;
    }
    static const char name[] = "XWAYLAND";
    Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr));
    return reply && reply->present;
}

XWaylandScreenCapture::XWaylandScreenCapture()
    : m_portal(std::make_unique<wayland::PortalScreenshot>())
{
}

XWaylandScreenCapture::~XWaylandScreenCapture() = default;

std::optional<QImage> XWaylandScreenCapture::capture(const QRect& globalRect)
{
    return m_x11.capture(globalRect);
}

bool XWaylandScreenCapture::portalAvailable()
{
    return m_portal->isAvailable();
}

void XWaylandScreenCapture::captureSnapshot(const QRect& globalRect,
                                            std::function<void(SnapshotCapture)> done)
{
    // A real X server in a session that calls itself Wayland sees every window: without a
    // portal its own capture is the better answer.
    if (!isXWayland() && !m_portal->isAvailable()) {
        done({m_x11.capture(globalRect), {}});
        return;
    }
    // The frame is taken now, as the selection was made against it; so is the scale of
    // the output it lies on, which the portal's picture of all outputs may exceed.
    const QRect frame = screensFrame();
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const std::optional<double> outputScale =
        wayland::outputScaleOf(screens, wayland::queryWaylandOutputs(), globalRect);
    m_portal->take([done = std::move(done), frame, globalRect,
                    outputScale](wayland::PortalScreenshot::Result result) {
        if (!result.image) {
            done({std::nullopt, result.problem});
            return;
        }
        QImage part = wayland::cropToSelection(*result.image, frame, globalRect);
        if (part.isNull()) {
            done({std::nullopt, QStringLiteral("截图没有保存：截图门户给出的图片不含所选区域。")});
            return;
        }
        if (outputScale)
            part = wayland::atOutputScale(part, globalRect.size(), *outputScale);
        done({std::move(part), {}});
    });
}

XWaylandScrollInjector::XWaylandScrollInjector()
{
    // Made at start, so that Wayland clients have bound the new pointer device long before
    // the first notch.
    m_pointer = wayland::VirtualPointer::connect(nullptr, &m_problem);
}

XWaylandScrollInjector::~XWaylandScrollInjector()
{
    m_postTimer.reset();
    m_returnTimer.reset();
    comeBack();
    m_nudgeTimer.reset();
}

bool XWaylandScrollInjector::hasVirtualPointer() const
{
    return m_pointer && m_pointer->isConnected();
}

bool XWaylandScrollInjector::x11ClientUnderPointer() const
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_window_t root = rootWindow();
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!pointer || !tree)
        return false;
    std::vector<xcb_window_t> ours;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle())
            ours.push_back(static_cast<xcb_window_t>(window->winId()));
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_atom_t wmClass = XCB_ATOM_WM_CLASS;
    // Topmost first. The X server would name the compositor's own helper windows too (its
    // window manager's, its drag and drop one), which are nobody the user points at: an
    // application's window carries its class.
    for (int i = count - 1; i >= 0; --i) {
        const xcb_window_t window = children[i];
        if (std::find(ours.begin(), ours.end(), window) != ours.end())
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry)
            continue;
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        if (!frame.contains(pointer->root_x, pointer->root_y))
            continue;
        Reply<xcb_get_property_reply_t> cls(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, wmClass, XCB_ATOM_STRING, 0, 64), nullptr));
        if (cls && xcb_get_property_value_length(cls.get()) > 0)
            return true;
        // A frame or wrapper without a class of its own: look one level down.
        Reply<xcb_query_tree_reply_t> inner(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (inner && xcb_query_tree_children_length(inner.get()) > 0)
            return true;
    }
    return false;
}

bool XWaylandScrollInjector::postScroll(int verticalLines, int horizontalLines)
{
    if (verticalLines == 0 && horizontalLines == 0)
        return false;
    // Decided once per burst of notches: the window below does not change within one.
    const bool burstRunning = m_returnTimer && m_returnTimer->isActive();
    if (!burstRunning) {
        m_toWayland = hasVirtualPointer() && !x11ClientUnderPointer();
        qCDebug(lcX11) << "scroll burst for" << (m_toWayland ? "a Wayland window" : "X11");
    }
    if (!m_toWayland) {
        m_returnTimer =
            platform::current().timers().start(comeBackDelay, false, this, [this] { comeBack(); });
        return m_x11.postScroll(verticalLines, horizontalLines);
    }
    m_pendingVertical += verticalLines;
    m_pendingHorizontal += horizontalLines;
    if (m_aside.empty()) {
        stepAside();
        // The notches go out once the compositor no longer shows our windows there.
        m_postTimer = platform::current().timers().start(stepAsideDelay, false, this,
                                                         [this] { flushPending(); });
    } else if (!m_postTimer || !m_postTimer->isActive()) {
        flushPending();
    }
    m_returnTimer =
        platform::current().timers().start(comeBackDelay, false, this, [this] { comeBack(); });
    return true;
}

void XWaylandScrollInjector::flushPending()
{
    const int vertical = std::exchange(m_pendingVertical, 0);
    const int horizontal = std::exchange(m_pendingHorizontal, 0);
    qCDebug(lcX11) << "wheel notches for a Wayland window:" << vertical << horizontal;
    if (m_pointer && (vertical || horizontal)) {
        // The compositor has read what XWayland sent meanwhile (our windows gone) once it
        // answers us; then, with nothing moved, it looks again for the window under its
        // cursor.
        m_pointer->sync();
        m_pointer->nudge();
        m_pointer->scroll(vertical, horizontal);
    }
}

void XWaylandScrollInjector::stepAside()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle() ||
            !window->flags().testFlag(Qt::WindowTransparentForInput))
            continue;
        xcb_unmap_window(c, static_cast<xcb_window_t>(window->winId()));
        m_aside.emplace_back(window);
    }
    qCDebug(lcX11) << "windows stepping aside:" << m_aside.size();
    // XWayland has taken them in before the notches go out (a round trip).
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void XWaylandScrollInjector::comeBack()
{
    flushPending();
    xcb_connection_t* c = connection();
    std::vector<QPointer<QWindow>> aside = std::exchange(m_aside, {});
    if (!c)
        return;
    for (const QPointer<QWindow>& window : aside) {
        if (!window || !window->isVisible() || !window->handle())
            continue;
        const auto id = static_cast<xcb_window_t>(window->winId());
        xcb_map_window(c, id);
        if (!window->flags().testFlag(Qt::WindowTransparentForInput))
            discardError(
                xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME));
    }
    raiseAll(aside);
    // Once the compositor shows them again, it should find them under its cursor: without
    // a movement it would keep the pointer with the window below.
    if (!aside.empty() && m_pointer)
        m_nudgeTimer =
            platform::current().timers().start(stepAsideDelay, false, this, [this, aside] {
                if (!m_pointer)
                    return;
                m_pointer->nudge();
                // While our windows were away the compositor may have activated an X11
                // window under its cursor and raised it above them in the X stacking, where
                // XWayland would give it the overlay's clicks: once it has handled the
                // movement, put ours on top again.
                m_pointer->sync();
                raiseAll(aside);
            });
}

void XWaylandScrollInjector::raiseAll(const std::vector<QPointer<QWindow>>& windows)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    for (const QPointer<QWindow>& window : windows) {
        if (!window || !window->isVisible() || !window->handle())
            continue;
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, static_cast<xcb_window_t>(window->winId()),
                             XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(c);
}

XWaylandStackingGuard::XWaylandStackingGuard()
{
    xcb_connection_t* c = connection();
    if (!c || !QCoreApplication::instance())
        return;
    // Our connection's mask on the root is Qt's: add to it, do not replace it.
    const xcb_window_t root = rootWindow();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (!attributes)
        return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
}

XWaylandStackingGuard::~XWaylandStackingGuard()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XWaylandStackingGuard::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr* result)
{
    (void)result;
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    bool managed = false;
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        managed = configure->event == rootWindow() && !configure->override_redirect;
    } else if (type == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        managed = map->event == rootWindow() && !map->override_redirect;
    }
    // Managed windows are never ours above the overlay: our raise below only moves
    // override-redirect windows, so it cannot feed itself. Once per event-loop turn.
    if (managed && !m_pending) {
        m_pending = true;
        QMetaObject::invokeMethod(
            this, [this] { raiseOurs(); }, Qt::QueuedConnection);
    }
    return false;
}

void XWaylandStackingGuard::raiseOurs()
{
    m_pending = false;
    xcb_connection_t* c = connection();
    if (!c)
        return;
    std::vector<xcb_window_t> ours;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->handle() &&
            window->flags().testFlag(Qt::X11BypassWindowManagerHint))
            ours.push_back(static_cast<xcb_window_t>(window->winId()));
    }
    if (ours.empty())
        return;
    // Raised bottom to top as they stand, so the floating toolbar stays above the overlay.
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        if (std::find(ours.begin(), ours.end(), children[i]) == ours.end())
            continue;
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, children[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(c);
}

XWaylandOverlayStacking::XWaylandOverlayStacking()
{
    m_layers = wayland::LayerShell::connect(nullptr, &m_problem);
    qCDebug(lcX11) << "layer shell:" << (m_layers ? QStringLiteral("yes") : m_problem);
}

XWaylandOverlayStacking::~XWaylandOverlayStacking()
{
    endInkWithoutWindow();
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
}

bool XWaylandOverlayStacking::hasLayerShell() const
{
    return m_layers && m_layers->isConnected();
}

void XWaylandOverlayStacking::raiseAndFocus(QWindow* window)
{
    if (!keyboardHeldWithoutFocus()) {
        X11OverlayStacking::raiseAndFocus(window);
        return;
    }
    // An X focus request would make the compositor give its keyboard to the X window,
    // away from the layer surface.
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

bool XWaylandOverlayStacking::grabKeyboard(QWindow* window)
{
    // X11 clients of the session still see the X grab; the compositor's keyboard comes
    // from the layer surface.
    const bool x11 = X11OverlayStacking::grabKeyboard(window);
    m_x11Grab = x11;
    if (!hasLayerShell() || !window)
        return x11;
    if (m_keyWindow != window) {
        if (m_keyWindow)
            m_keyWindow->removeEventFilter(this);
        m_keyWindow = window;
        window->installEventFilter(this);
    }
    const bool held = m_layers->holdKeyboard([this](const wayland::KeyInput& key) { deliver(key); });
    qCDebug(lcX11) << "keyboard through a layer surface:" << held << "X grab:" << x11;
    if (held && !x11 && !m_x11GrabRetry) {
        // Refused while the window is not on screen yet: until the grab is had, the keys go
        // to the window directly.
        m_x11GrabAttemptsLeft = 75;
        m_x11GrabRetry = platform::current().timers().start(0.02, true, this, [this] {
            QWindow* target = m_keyWindow.data();
            if (!target || !m_layers || !m_layers->holdsKeyboard() || --m_x11GrabAttemptsLeft < 0) {
                m_x11GrabRetry.reset();
                return;
            }
            if (X11OverlayStacking::grabKeyboard(target)) {
                m_x11Grab = true;
                m_x11GrabRetry.reset();
                qCDebug(lcX11) << "X grab beside the layer keyboard";
            }
        });
    }
    return held || x11;
}

void XWaylandOverlayStacking::releaseKeyboard()
{
    // Before the grab goes, so that the releases reach the window that had the presses.
    releaseInjectedKeys();
    m_x11GrabRetry.reset();
    X11OverlayStacking::releaseKeyboard();
    m_x11Grab = false;
    if (m_keyWindow) {
        m_keyWindow->removeEventFilter(this);
        m_keyWindow.clear();
    }
    if (m_layers && m_layers->holdsKeyboard()) {
        m_layers->releaseKeyboard();
        qCDebug(lcX11) << "keyboard of the layer surface let go";
    }
}

bool XWaylandOverlayStacking::keyboardHeldWithoutFocus() const
{
    return m_layers && m_layers->holdsKeyboard();
}

void XWaylandOverlayStacking::deliver(const wayland::KeyInput& key)
{
    QWindow* window = m_keyWindow.data();
    if (!window)
        return;
    // The compositor's X window manager gives the X focus to no window of ours while its
    // keyboard is with the layer surface, so Qt has no active window and no focus object,
    // and the input method takes no part. Qt is told what an X FocusIn would tell it.
    if (key.pressed && QGuiApplication::focusWindow() != window) {
        QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    xcb_connection_t* c = connection();
    if (c && m_x11Grab && key.nativeScanCode >= 8 && key.nativeScanCode <= 255) {
        // Through the X server, to our grab: the key then takes the very path of an X11
        // session's keys, the input method's included. The X server repeats held keys.
        if (key.autoRepeat)
            return;
        const auto code = static_cast<uint8_t>(key.nativeScanCode);
        std::erase(m_injected, code);
        if (key.pressed)
            m_injected.push_back(code);
        xcb_test_fake_input(c, key.pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                            XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(c);
        return;
    }
    // The window passes it on to its focus widget, as it does the X server's keys.
    QKeyEvent event(key.pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.key, key.modifiers,
                    key.nativeScanCode, key.keysym, key.nativeModifiers, key.text, key.autoRepeat);
    QCoreApplication::sendEvent(window, &event);
}

void XWaylandOverlayStacking::releaseInjectedKeys()
{
    xcb_connection_t* c = connection();
    const std::vector<uint8_t> down = std::exchange(m_injected, {});
    if (!c || down.empty())
        return;
    for (uint8_t code : down)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(c);
}

bool XWaylandOverlayStacking::eventFilter(QObject* watched, QEvent* event)
{
    // The X server sees no modifiers while the compositor's keyboard is with the layer
    // surface: the held ones join the pointer's events (Shift for a line, and so on).
    if (watched == m_keyWindow && m_layers && m_layers->hasKeyboardFocus()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Wheel: {
            auto* input = static_cast<QInputEvent*>(event);
            input->setModifiers(input->modifiers() | m_layers->heldModifiers());
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool XWaylandOverlayStacking::showInkWithoutWindow(QWindow* window,
                                                   std::function<void(QPainter&)> paint)
{
    if (!hasLayerShell() || !window || !paint)
        return false;
    xcb_connection_t* c = connection();
    if (!c || !window->handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Where the window's content lies in XWayland's (the compositor's layout) coordinates.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, rootWindow(), 0, 0), nullptr));
    if (!origin)
        return false;
    const QPoint at(origin->dst_x, origin->dst_y);
    const qreal ratio = window->devicePixelRatio();
    const bool shown = m_layers->showPicture(
        [at, ratio, paint](QImage& picture, const QRect& layoutRect, int scale) {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.scale(scale, scale);
            painter.translate(at - layoutRect.topLeft());
            painter.scale(ratio, ratio);
            paint(painter);
        });
    if (!shown)
        return false;
    // The ink is on screen before the window goes, so that it never blinks.
    m_layers->sync();
    m_layers->sync();
    m_inkWindow = window;
    m_inkWindowPosition = window->position();
    // Off every output, left of them all, where the compositor has it under no cursor;
    // still mapped, so that Qt keeps painting it and its changes are seen.
    QRect frame;
    for (QScreen* screen : QGuiApplication::screens())
        frame = frame.isNull() ? screen->geometry() : frame.united(screen->geometry());
    window->setPosition(frame.left() - window->width() - 64, frame.top());
    qCDebug(lcX11) << "pointer mode: ink on" << m_layers->picturesOnScreen()
                   << "layer surfaces, the overlay off the screen";
    return true;
}

void XWaylandOverlayStacking::repaintInkWithoutWindow()
{
    if (m_inkWindow && m_layers)
        m_layers->repaintPicture();
}

void XWaylandOverlayStacking::endInkWithoutWindow()
{
    if (QWindow* window = m_inkWindow.data()) {
        window->setPosition(m_inkWindowPosition);
        // XWayland shows it again before the layer's ink goes.
        if (xcb_connection_t* c = connection()) {
            Reply<xcb_get_input_focus_reply_t> sync(
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
    }
    m_inkWindow.clear();
    if (m_layers && m_layers->showsPicture()) {
        m_layers->hidePicture();
        qCDebug(lcX11) << "pointer mode ended: the overlay is back";
    }
}

WaylandSession XWaylandSessionInfo::waylandSession()
{
    WaylandSession session;
    session.isWayland = true;
    session.snapshotPortal = m_capture.portalAvailable();
    session.virtualPointer = m_scroll.hasVirtualPointer();
    session.virtualPointerProblem = m_scroll.virtualPointerProblem();
    session.layerShell = m_stacking.hasLayerShell();
    session.layerShellProblem = m_stacking.layerShellProblem();
    return session;
}

} // namespace quillo::platform::x11
