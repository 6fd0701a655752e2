#include "Backend.h"

#include "AutostartLoginItems.h"
#include "BundleInfoReader.h"
#include "QtTime.h"
#include "X11HotKeys.h"
#include "X11Services.h"
#include "XWaylandServices.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QWindow>

namespace quillo::platform {

namespace {

class WindowFlagPassthrough final : public InputPassthrough {
public:
    void setIgnoresMouseEvents(QWindow* window, bool ignores) override
    {
        if (window)
            window->setFlag(Qt::WindowTransparentForInput, ignores);
    }
};

// The false tells the caller that no scroll went out.
class NoScrollInjector final : public ScrollInjector {
public:
    bool postScroll(int, int) override { return false; }
};

// Without a display server to ask, Qt's own view of the pointer: right as long as our
// windows receive the mouse events, which nothing here takes away.
class QtPointerQuery final : public PointerQuery {
public:
    std::optional<QPoint> position() override { return QCursor::pos(); }
    bool primaryButtonHeld() override
    {
        // Qt keeps this state from the events it has received, so it is as fresh as the last one
        // and not a query of the device.
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    }
};

class NoScreenCapture final : public ScreenCapture {
public:
    // An empty result, not a blank image, lets the caller tell "no capture" from a dark screen.
    std::optional<QImage> capture(const QRect&) override { return std::nullopt; }
};

// No window id ever comes out of here, so activate() has none of ours to act on.
class NoActiveWindow final : public ActiveWindowService {
public:
    std::optional<WindowId> activeWindow() override { return std::nullopt; }
    void activate(WindowId) override {}
};

class QtStacking final : public OverlayStacking {
public:
    void prepareOverlayWindow(QWindow*) override {}
    void raiseAndFocus(QWindow* window) override
    {
        if (window) {
            // Raising changes only the stacking order; the keyboard focus has to be asked for
            // separately.
            window->raise();
            window->requestActivate();
        }
    }
};

// There is no compositor to ask, so the answer is fixed.
class AssumeCompositing final : public CompositorProbe {
public:
    bool isCompositing() override { return true; }
};

class NoHotKeys final : public HotKeyService {
public:
    // The handler is dropped, not kept: with no key to register, nothing would ever call it.
    void installHandler(std::function<void()>) override {}
    void removeHandler() override {}
    // The result is -1 whatever the key; unavailableReason() carries the explanation in words.
    int registerHotKey(uint32_t, uint32_t) override { return -1; }
    void unregisterHotKey() override {}
    std::optional<QString> unavailableReason() const override
    {
        return QStringLiteral("此桌面不支持全局快捷键");
    }
};

// Shared by NullPlatform and X11Platform: both report a default-constructed WaylandSession.
class NotWayland final : public SessionInfo {
public:
    WaylandSession waylandSession() override { return {}; }
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// What every Linux desktop has, whatever the display: real time, files, the clipboard,
// the system log.
class DesktopPlatform : public Platform {
public:
    // The executable path is passed on as bytes, which selects the QByteArray constructor and
    // keeps a path that is not UTF-8 intact. The bundle file is read here once, so a change to it
    // shows only in a newly built platform.
    DesktopPlatform() : m_loginItems(runningExecutablePath()), m_bundle(readInstalledBundleInfo())
    {
    }

    Clock& clock() override { return m_time; }
    TimerSource& timers() override { return m_time; }
    ClipboardService& clipboard() override { return m_clipboard; }
    LoginItemService& loginItems() override { return m_loginItems; }
    UrlOpener& urlOpener() override { return m_urls; }
    SystemLog& systemLog() override { return m_log; }
    const BundleInfo& bundleInfo() override { return m_bundle; }

private:
    // One object serves as both the clock and the timer source.
    x11::QtTime m_time;
    x11::QtClipboardService m_clipboard;
    AutostartLoginItems m_loginItems;
    DesktopUrlOpener m_urls;
    x11::SyslogSystemLog m_log;
    BundleInfo m_bundle;
};

// No X display (offscreen, or a platform plugin Quillo does not know): no global hot key,
// injection or capture.
class NullPlatform final : public DesktopPlatform {
public:
    InputPassthrough& inputPassthrough() override { return m_passthrough; }
    ScrollInjector& scrollInjector() override { return m_scroll; }
    PointerQuery& pointerQuery() override { return m_pointer; }
    ScreenCapture& screenCapture() override { return m_capture; }
    ActiveWindowService& activeWindow() override { return m_active; }
    OverlayStacking& overlayStacking() override { return m_stacking; }
    CompositorProbe& compositor() override { return m_compositor; }
    HotKeyService& hotKeys() override { return m_hotKeys; }
    SessionInfo& session() override { return m_session; }

private:
    NotWayland m_session;
    WindowFlagPassthrough m_passthrough;
    NoScrollInjector m_scroll;
    QtPointerQuery m_pointer;
    NoScreenCapture m_capture;
    NoActiveWindow m_active;
    QtStacking m_stacking;
    AssumeCompositing m_compositor;
    NoHotKeys m_hotKeys;
};

// What X11 gives on any X server.
class X11Common : public DesktopPlatform {
public:
    // Scrolling, capture and the session are left to the derived platforms, which differ in them.
    InputPassthrough& inputPassthrough() override { return m_passthrough; }
    PointerQuery& pointerQuery() override { return m_pointer; }
    ActiveWindowService& activeWindow() override { return m_active; }
    OverlayStacking& overlayStacking() override { return m_stacking; }
    CompositorProbe& compositor() override { return m_compositor; }
    HotKeyService& hotKeys() override { return m_hotKeys; }

private:
    x11::X11InputPassthrough m_passthrough;
    x11::X11PointerQuery m_pointer;
    x11::X11ActiveWindow m_active;
    x11::X11OverlayStacking m_stacking;
    x11::X11CompositorProbe m_compositor;
    x11::X11HotKeys m_hotKeys;
};

class X11Platform final : public X11Common {
public:
    ScrollInjector& scrollInjector() override { return m_scroll; }
    ScreenCapture& screenCapture() override { return m_capture; }
    SessionInfo& session() override { return m_session; }

private:
    x11::X11ScrollInjector m_scroll;
    x11::X11ScreenCapture m_capture;
    NotWayland m_session;
};

// XWayland in a Wayland session: snapshots, scrolling of Wayland windows, the keyboard
// during an annotation and pointer mode's clicks through the desktop.
class XWaylandPlatform final : public X11Common {
public:
    ScrollInjector& scrollInjector() override { return m_scroll; }
    ScreenCapture& screenCapture() override { return m_capture; }
    SessionInfo& session() override { return m_session; }
    // Replaces the X11Common answer, so callers get the XWayland stacking and not the plain X11
    // one.
    OverlayStacking& overlayStacking() override { return m_overlay; }

private:
    x11::XWaylandScrollInjector m_scroll;
    x11::XWaylandScreenCapture m_capture;
    x11::XWaylandOverlayStacking m_overlay;
    // Built from the three members above, so it must stay declared after them: members are
    // constructed in order of declaration and destroyed in reverse.
    x11::XWaylandSessionInfo m_session{m_capture, m_scroll, m_overlay};
    // No accessor hands this out; it is held for as long as the platform lives, and goes first
    // when the platform is destroyed.
    x11::XWaylandStackingGuard m_stacking;
};

// The order of the tests matters, as each one guards the next: no application object, another
// platform plugin, no X11 interface, and last an interface without a connection.
bool onX11()
{
    auto* app = qGuiApp;
    return app && QGuiApplication::platformName() == QLatin1String("xcb") &&
           app->nativeInterface<QNativeInterface::QX11Application>() &&
           app->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

} // namespace

std::unique_ptr<Platform> loadBackend()
{
    // The Qt plugin in use decides first, not the session: in a Wayland session with Qt's own
    // Wayland plugin, onX11() is false and the result is NullPlatform. With "xcb" in that same
    // session it is XWaylandPlatform.
    if (onX11()) {
        // Rootless XWayland sees no Wayland window: capturing or scrolling through X alone
        // would miss them.
        if (x11::isWaylandSession() || x11::isXWayland())
            return std::make_unique<XWaylandPlatform>();
        return std::make_unique<X11Platform>();
    }
    // The caller gets a platform in this case too, never a null pointer.
    return std::make_unique<NullPlatform>();
}

} // namespace quillo::platform
