#pragma once

#include "platform/Services.h"

#include <QPointer>
#include <QWindow>

#include <memory>
#include <unordered_set>

// The X11 realisations of the small platform services. None of them keeps X state between
// calls, so each is a plain object; the hot key, which does, lives in X11HotKeys.

namespace quillo::platform::x11 {

// An empty input shape while ignoring, the default shape (the whole window) otherwise.
class X11InputPassthrough final : public InputPassthrough {
public:
    void setIgnoresMouseEvents(QWindow* window, bool ignores) override;
};

class X11DragScroller;
class X11DragFollower;

// XTest wheel buttons at the pointer's position: 4 up, 5 down, 6 left, 7 right. During a
// drag of ours they come from a second pointer (see X11DragScroller), which it keeps.
class X11ScrollInjector final : public ScrollInjector {
public:
    X11ScrollInjector();
    ~X11ScrollInjector() override;
    bool postScroll(int verticalLines, int horizontalLines) override;
    DragPost postDragScroll(int verticalLines) override;
    void endDragScroll() override;

private:
    std::unique_ptr<X11DragScroller> m_dragScroller;
};

// xcb_query_pointer on the root window: answers whoever holds the pointer grab.
class X11PointerQuery final : public PointerQuery {
public:
    X11PointerQuery();
    ~X11PointerQuery() override;
    std::optional<QPoint> position() override;
    bool primaryButtonHeld() override;
    void followDrag(QWindow* window, std::function<void(QPointF)> onMotion) override;
    void restUntilNextFrame(double seconds) override;

private:
    std::unique_ptr<X11DragFollower> m_follower;
};

// What each screen shows, read through QScreen and stitched across screens.
class X11ScreenCapture final : public ScreenCapture {
public:
    std::optional<QImage> capture(const QRect& globalRect) override;
};

// _NET_ACTIVE_WINDOW when a window manager keeps it, the input focus otherwise.
class X11ActiveWindow final : public ActiveWindowService {
public:
    std::optional<WindowId> activeWindow() override;
    std::function<std::optional<WindowId>()> activeWindowLater() override;
    void activate(WindowId window) override;
};

class MapExposeFilter;

class X11OverlayStacking : public OverlayStacking {
public:
    X11OverlayStacking();
    ~X11OverlayStacking() override;
    void prepareOverlayWindow(QWindow* window) override;
    void raiseAndFocus(QWindow* window) override;
    bool mapAhead(QWindow* window) override;
    std::optional<QPoint> parkingPlace(QWindow* window) override;
    bool parked(QWindow* window) override;
    void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region) override;
    bool grabKeyboard(QWindow* window) override;
    void releaseKeyboard() override;

private:
    // The unmapped window whose states were last written, kept for its next showing.
    QPointer<QWindow> m_prepared;
    uint32_t m_preparedId = 0;
    // The kept window while it waits off the screens, and where (in the server's pixels)
    // it is to come back to.
    uint32_t m_parkedId = 0;
    int16_t m_homeX = 0;
    int16_t m_homeY = 0;
    std::unique_ptr<MapExposeFilter> m_exposeFilter;
    std::unordered_set<uint32_t> m_eventsNarrowed; // windows whose pointer events come once
};

// A compositing manager owns the _NET_WM_CM_S<screen> selection.
class X11CompositorProbe final : public CompositorProbe {
public:
    bool isCompositing() override;
};

// The image as image/png (and as an image for clients that ask for other formats).
class QtClipboardService final : public ClipboardService {
public:
    void setImage(const QImage& image, QSize pointSize) override;
};

class SyslogSystemLog final : public SystemLog {
public:
    void log(const QString& line) override;
};

} // namespace quillo::platform::x11
