#pragma once

#include "X11Services.h"
#include "platform/Services.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWindow;

namespace quillo::platform {
class Timer;
}

namespace quillo::platform::wayland {
class LayerShell;
struct KeyInput;
class PortalScreenshot;
class VirtualPointer;
} // namespace quillo::platform::wayland

// Quillo in a Wayland session runs through XWayland. These services give what X11 cannot
// there: they see Wayland windows through the desktop (the Screenshot portal, the
// compositor's virtual pointer) and keep X11 for XWayland's own clients.

namespace quillo::platform::x11 {

// Whether the X server is XWayland (its extension is present): the X server then sees only
// X11 clients, never the Wayland windows beside them.
bool isXWayland();

// Region snapshots through the Screenshot portal, cropped to the selection in the portal
// picture's own pixel scale; immediate captures (a frozen background) stay X11's.
class XWaylandScreenCapture final : public ScreenCapture {
public:
    XWaylandScreenCapture();
    ~XWaylandScreenCapture() override;
    std::optional<QImage> capture(const QRect& globalRect) override;
    void captureSnapshot(const QRect& globalRect,
                         std::function<void(SnapshotCapture)> done) override;
    bool portalAvailable();

private:
    X11ScreenCapture m_x11;
    std::unique_ptr<wayland::PortalScreenshot> m_portal;
};

// Wheel notches for the window under the pointer: an X11 client gets XTest buttons; a Wayland
// window (X sees none there) gets them from a virtual pointer of the compositor's, while
// Quillo's own pass-through windows step off the screen for a moment, since XWayland keeps
// the compositor's input for them whatever their X input shape says.
class XWaylandScrollInjector final : public QObject, public ScrollInjector {
public:
    XWaylandScrollInjector();
    ~XWaylandScrollInjector() override;
    bool postScroll(int verticalLines, int horizontalLines) override;

    bool hasVirtualPointer() const;
    const QString& virtualPointerProblem() const { return m_problem; }

private:
    bool x11ClientUnderPointer() const;
    void stepAside();
    void comeBack();
    void flushPending();
    static void raiseAll(const std::vector<QPointer<QWindow>>& windows);

    X11ScrollInjector m_x11;
    std::unique_ptr<wayland::VirtualPointer> m_pointer;
    QString m_problem;
    std::vector<QPointer<QWindow>> m_aside;
    bool m_toWayland = false;
    int m_pendingVertical = 0;
    int m_pendingHorizontal = 0;
    std::unique_ptr<Timer> m_postTimer;
    std::unique_ptr<Timer> m_returnTimer;
    std::unique_ptr<Timer> m_nudgeTimer;
};

// The compositor raises an X11 window it activates to the top of the X stacking, above
// our override-redirect windows, and XWayland then gives that window the clicks meant for
// the overlay. This puts ours back on top whenever a managed window is mapped or restacked.
class XWaylandStackingGuard final : public QObject, public QAbstractNativeEventFilter {
public:
    XWaylandStackingGuard();
    ~XWaylandStackingGuard() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void raiseOurs();

    bool m_pending = false;
    bool m_installed = false;
};

// The compositor gives an override-redirect XWayland window neither the keyboard nor a way
// to let clicks through to Wayland windows. Where it has a layer shell, the overlay's keys
// come from a layer surface of Quillo's own that takes the keyboard, and in pointer mode
// the ink is shown by layer surfaces that take no input while the X window leaves the
// screen. Without a layer shell this is X11's stacking alone.
class XWaylandOverlayStacking final : public QObject, public X11OverlayStacking {
public:
    XWaylandOverlayStacking();
    ~XWaylandOverlayStacking() override;
    void raiseAndFocus(QWindow* window) override;
    // The compositor's keyboard and stacking are taken when the overlay is shown.
    bool mapAhead(QWindow*) override { return false; }
    std::optional<QPoint> parkingPlace(QWindow*) override { return std::nullopt; }
    bool parked(QWindow*) override { return false; }
    bool grabKeyboard(QWindow* window) override;
    void releaseKeyboard() override;
    bool keyboardHeldWithoutFocus() const override;
    bool showInkWithoutWindow(QWindow* window, std::function<void(QPainter&)> paint) override;
    void repaintInkWithoutWindow() override;
    void endInkWithoutWindow() override;

    bool hasLayerShell() const;
    const QString& layerShellProblem() const { return m_problem; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliver(const wayland::KeyInput& key);
    void releaseInjectedKeys();

    std::unique_ptr<wayland::LayerShell> m_layers;
    QString m_problem;
    QPointer<QWindow> m_keyWindow;
    bool m_x11Grab = false;
    std::unique_ptr<Timer> m_x11GrabRetry;
    int m_x11GrabAttemptsLeft = 0;
    std::vector<uint8_t> m_injected; // X keycodes pressed through XTest, not released yet
    QPointer<QWindow> m_inkWindow;
    QPoint m_inkWindowPosition;
};

class XWaylandSessionInfo final : public SessionInfo {
public:
    XWaylandSessionInfo(XWaylandScreenCapture& capture, XWaylandScrollInjector& scroll,
                        XWaylandOverlayStacking& stacking)
        : m_capture(capture), m_scroll(scroll), m_stacking(stacking)
    {
    }
    WaylandSession waylandSession() override;

private:
    XWaylandScreenCapture& m_capture;
    XWaylandScrollInjector& m_scroll;
    XWaylandOverlayStacking& m_stacking;
};

} // namespace quillo::platform::x11
