#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;
class QWindow;

namespace quillo::platform {

// An opaque top-level window of another application.
struct WindowId {
    uint64_t value = 0;
    bool operator==(const WindowId&) const = default;
};

// Lets every mouse event through a shown window, and back.
class InputPassthrough {
public:
    virtual ~InputPassthrough() = default;
    virtual void setIgnoresMouseEvents(QWindow* window, bool ignores) = 0;
};

// Synthesised wheel notches that reach whatever window is under the pointer.
class ScrollInjector {
public:
    virtual ~ScrollInjector() = default;
    // Positive vertical lines scroll the content down (wheel towards the user: button 5),
    // negative scroll up (button 4). Returns false when nothing could be posted.
    virtual bool postScroll(int verticalLines, int horizontalLines) = 0;

    // Notches for a scrolling drag, posted while the primary button is held in a drag of
    // ours. `kept`: the window below got the notches and nothing else, and the drag's
    // moves and release still come to us. `handedOver`: posted, but the window below may
    // now hold the pointer (and get the rest of the drag) until the button is let go.
    enum class DragPost { failed, kept, handedOver };
    virtual DragPost postDragScroll(int verticalLines)
    {
        return postScroll(verticalLines, 0) ? DragPost::handedOver : DragPost::failed;
    }
    // The scrolling drag is over: whatever it set up for posting can go.
    virtual void endDragScroll() {}
};

// What a Wayland session gives Quillo, which runs there through XWayland: each feature
// that X11 alone cannot give comes from the desktop, or is missing.
struct WaylandSession {
    bool isWayland = false;
    // Region snapshots through the desktop's Screenshot portal.
    bool snapshotPortal = false;
    // Scrolling Wayland applications: the compositor's virtual-pointer protocol.
    bool virtualPointer = false;
    // Why there is no virtual pointer (empty when there is one).
    QString virtualPointerProblem;
    // Surfaces in the compositor's own layers (layer-shell): the keyboard during an
    // annotation, and pointer mode's clicks reaching Wayland applications.
    bool layerShell = false;
    // Why there is no layer shell (empty when there is one).
    QString layerShellProblem;
};

class SessionInfo {
public:
    virtual ~SessionInfo() = default;
    virtual WaylandSession waylandSession() = 0;
};

// Where the pointer is and whether its primary button is down, asked of the display
// server itself: right even while another window holds the pointer and our windows get
// no mouse events.
class PointerQuery {
public:
    virtual ~PointerQuery() = default;
    // Global coordinates, top-left origin; nullopt when the pointer cannot be read.
    virtual std::optional<QPoint> position() = 0;
    virtual bool primaryButtonHeld() = 0;

    // Motion of a mouse drag with the primary button over `window`, handed straight to
    // `onMotion` (window coordinates in points) instead of arriving as mouse events, until
    // it is called with no window. A fast mouse sends a thousand samples a second, and the
    // toolkit's path for each costs more than drawing it. Presses, releases and tablets
    // keep coming as events; where the platform has nothing faster, so does the motion.
    virtual void followDrag(QWindow* window, std::function<void(QPointF)> onMotion)
    {
        (void)window;
        (void)onMotion;
    }

    // Between two frames of a followed drag: nothing is to be painted for `seconds`, when
    // the next frame is due. A platform whose toolkit wakes this thread for every sample may
    // let it sleep until then; the samples wait in the toolkit's queue and come together.
    virtual void restUntilNextFrame(double seconds) { (void)seconds; }
};

// A region snapshot's picture, or why there is none.
struct SnapshotCapture {
    std::optional<QImage> image;
    // What went wrong, in words for the user; empty when there is nothing to tell (the
    // capture simply gave nothing).
    QString problem;
};

// What the screens show in a rectangle of global (top-left origin) coordinates.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // At once, from the display server (Quillo's own frozen background uses it).
    virtual std::optional<QImage> capture(const QRect& globalRect) = 0;
    // A region snapshot, asked of whoever sees every window: the display server, or in a
    // Wayland session the desktop's Screenshot portal, which may take its time. `done` runs
    // exactly once on the main thread, possibly before this returns.
    virtual void captureSnapshot(const QRect& globalRect, std::function<void(SnapshotCapture)> done)
    {
        done({capture(globalRect), {}});
    }
};

// The window that had the focus before ours, and giving it back.
class ActiveWindowService {
public:
    virtual ~ActiveWindowService() = default;
    virtual std::optional<WindowId> activeWindow() = 0;
    // The window active now, read when the answer is called for: a backend that asks a
    // server sends the question at once and waits for the reply only then, so that what
    // the caller does in between (mapping the overlay) need not wait on it.
    virtual std::function<std::optional<WindowId>()> activeWindowLater()
    {
        return [active = activeWindow()] {
            return active;
        };
    }
    virtual void activate(WindowId window) = 0;
};

// Placing the overlay and the floating toolbar above everything, on every desktop.
class OverlayStacking {
public:
    virtual ~OverlayStacking() = default;
    // Called once the native window exists, before showing.
    virtual void prepareOverlayWindow(QWindow* window) = 0;
    // Raise and take the keyboard focus (override-redirect windows get none from the WM).
    virtual void raiseAndFocus(QWindow* window) = 0;
    // Maps a hidden, prepared `window` at once, above everything, ahead of the showing that
    // follows (Qt's waits for round trips first), or brings a parked one back to where it
    // was parked from. False where it cannot be done; the showing maps it then, as always.
    virtual bool mapAhead(QWindow* window)
    {
        (void)window;
        return false;
    }
    // Where a shown overlay `window` can wait until the next showing, still mapped: a
    // position (in Qt's coordinates) off every screen. Mapping a screen-sized window makes
    // the server build and fill a new picture of it before the window and its cursor are
    // there; moving one back does not. nullopt where the window is hidden between showings.
    virtual std::optional<QPoint> parkingPlace(QWindow* window)
    {
        (void)window;
        return std::nullopt;
    }
    // The window has just been moved to its parking place. True once it is out of sight
    // there, with the keyboard focus it held given up as an unmap would; false: hide it.
    virtual bool parked(QWindow* window)
    {
        (void)window;
        return false;
    }
    // Limits what the window shows to `region` (window coordinates; empty shows nothing);
    // nullopt shows the whole window again. Without a compositor this keeps the desktop
    // live around the ink. Backends that cannot shape windows ignore it.
    virtual void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region)
    {
        (void)window;
        (void)region;
    }
    // Holds the keyboard for the shown `window` (an active grab): every key goes to it
    // (or to another window of ours that has the focus), whichever window the window
    // manager focuses. False when it cannot be had now: another client holds the
    // keyboard, or the window is not on screen yet. Backends without grabs answer true.
    virtual bool grabKeyboard(QWindow* window)
    {
        (void)window;
        return true;
    }
    virtual void releaseKeyboard() {}
    // The keyboard held by grabKeyboard comes to us whichever window has the display
    // server's focus (the compositor gives it to a surface of ours): losing that focus
    // then is nothing to take back.
    virtual bool keyboardHeldWithoutFocus() const { return false; }
    // Pointer mode where the shown `window` cannot let clicks through to every
    // application below (XWayland keeps the compositor's input for it, whatever its input
    // shape): the ink is shown by other means, painted by `paint` on a painter in the
    // window's coordinates, and the window leaves the screen. False when that cannot be
    // done here; the window then stays as it is.
    virtual bool showInkWithoutWindow(QWindow* window, std::function<void(QPainter&)> paint)
    {
        (void)window;
        (void)paint;
        return false;
    }
    // The ink changed while shown that way.
    virtual void repaintInkWithoutWindow() {}
    // The window comes back where it was, and the ink shown without it goes.
    virtual void endInkWithoutWindow() {}
};

// Whether translucent windows are composited (otherwise transparency shows black).
class CompositorProbe {
public:
    virtual ~CompositorProbe() = default;
    virtual bool isCompositing() = 0;
};

// A system-wide key combination delivered whichever application is active.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    virtual void installHandler(std::function<void()> onPressed) = 0;
    virtual void removeHandler() = 0;
    // keyCode: virtual key code of the key table; modifiers: Carbon-style mask.
    // Returns 0 on success, else a status number (BadAccess is 10).
    virtual int registerHotKey(uint32_t keyCode, uint32_t modifiers) = 0;
    virtual void unregisterHotKey() = 0;
    // Why no global hot key can exist on this desktop at all (a Wayland session), if so.
    virtual std::optional<QString> unavailableReason() const = 0;
};

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // The image as image/png; `pointSize` is the size the user selected.
    virtual void setImage(const QImage& image, QSize pointSize) = 0;
};

// Launch at login: an XDG autostart entry.
class LoginItemService {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    virtual ~LoginItemService() = default;
    virtual Status status() = 0;
    // Both return an error text on failure.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual void openLoginItemSettings() = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void log(const QString& line) = 0;
};

// The installed application's information; absent when run from a build tree.
struct BundleInfo {
    bool isBundle = false;
    std::optional<QString> version;    // absent or not text: "dev"
    std::optional<QString> updateFeed; // present only when the bundle declares one
};

} // namespace quillo::platform
