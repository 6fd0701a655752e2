#include "XWaylandServices.h"

#include "XcbSupport.h"
#include "platform/Platform.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/SnapshotCrop.h"
#include "platform/wayland/VirtualPointer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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
constexpr double stepAsideDelay = 0.04;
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
    Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        c, xcb_query_extension(c, sizeof name - 1, name), nullptr));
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
    // The frame is taken now, as the selection was made against it.
    const QRect frame = screensFrame();
    m_portal->take([done = std::move(done), frame,
                    globalRect](wayland::PortalScreenshot::Result result) {
        if (!result.image) {
            done({std::nullopt, result.problem});
            return;
        }
        QImage part = wayland::cropToSelection(*result.image, frame, globalRect);
        if (part.isNull()) {
            done({std::nullopt, QStringLiteral("截图没有保存：截图门户给出的图片不含所选区域。")});
            return;
        }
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
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr));
    if (!pointer || pointer->child == XCB_WINDOW_NONE)
        return false;
    // Our pass-through windows are not what the user points at.
    for (const QPointer<QWindow>& aside : m_aside) {
        if (aside && aside->handle() && static_cast<xcb_window_t>(aside->winId()) == pointer->child)
            return false;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && static_cast<xcb_window_t>(window->winId()) == pointer->child)
            return !window->flags().testFlag(Qt::WindowTransparentForInput) ? true : false;
    }
    return true;
}

bool XWaylandScrollInjector::postScroll(int verticalLines, int horizontalLines)
{
    if (verticalLines == 0 && horizontalLines == 0)
        return false;
    if (!hasVirtualPointer() || (m_aside.empty() && x11ClientUnderPointer()))
        return m_x11.postScroll(verticalLines, horizontalLines);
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
    m_returnTimer = platform::current().timers().start(comeBackDelay, false, this,
                                                       [this] { comeBack(); });
    return true;
}

void XWaylandScrollInjector::flushPending()
{
    const int vertical = std::exchange(m_pendingVertical, 0);
    const int horizontal = std::exchange(m_pendingHorizontal, 0);
    if (m_pointer && (vertical || horizontal))
        m_pointer->scroll(vertical, horizontal);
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
    xcb_flush(c);
    // Nothing moved: the compositor finds the window under its cursor anew.
    if (m_pointer)
        m_pointer->nudge();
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
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        if (!window->flags().testFlag(Qt::WindowTransparentForInput))
            discardError(xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, id,
                                                     XCB_CURRENT_TIME));
    }
    xcb_flush(c);
}

WaylandSession XWaylandSessionInfo::waylandSession()
{
    WaylandSession session;
    session.isWayland = true;
    session.snapshotPortal = m_capture.portalAvailable();
    session.virtualPointer = m_scroll.hasVirtualPointer();
    session.virtualPointerProblem = m_scroll.virtualPointerProblem();
    return session;
}

} // namespace quillo::platform::x11
