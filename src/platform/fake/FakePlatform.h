/*
 * Gives tests an in-memory platform whose services do nothing real. The code under test calls the
 * service interfaces; the fakes record those calls in public fields and take their answers from
 * other public fields, which a test sets beforehand. Events that a real platform would raise are
 * played by the test through press(), finishSnapshot() or a stored callback. FakePlatform owns the
 * fakes and hands them out by reference; its scroll fake reads the passthrough fake, and its
 * pointer fake reads the clock.
 */
#pragma once

#include "FakeTime.h"
#include "platform/Platform.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <utility>
#include <vector>

namespace quillo::platform::fake {

class FakeInputPassthrough final : public InputPassthrough {
public:
    void setIgnoresMouseEvents(QWindow* window, bool ignores) override
    {
        calls.emplace_back(window, ignores);
        // One flag for all windows: the latest call wins, whichever window it named.
        ignoring = ignores;
    }
    // A QPointer turns null when its window is destroyed, so the record can still be read
    // afterwards.
    std::vector<std::pair<QPointer<QWindow>, bool>> calls;
    bool ignoring = false;
};

class FakeScrollInjector final : public ScrollInjector {
public:
    bool postScroll(int verticalLines, int horizontalLines) override
    {
        // Recorded even when `succeeds` is false. Entry i here belongs to entry i of
        // postedWhileIgnoring.
        posted.emplace_back(verticalLines, horizontalLines);
        // What the passthrough state was when the event went out.
        postedWhileIgnoring.push_back(passthrough && passthrough->ignoring);
        return succeeds;
    }
    DragPost postDragScroll(int verticalLines) override
    {
        // Goes through postScroll(), so a drag notch shows up in `posted` too: postDragScroll(3)
        // adds (3, 0) there, and 3 to dragPosts only if the post succeeded.
        if (!postScroll(verticalLines, 0))
            return DragPost::failed;
        dragPosts.push_back(verticalLines);
        return dragResult;
    }
    void endDragScroll() override { ++dragEnds; }
    std::vector<std::pair<int, int>> posted;
    std::vector<bool> postedWhileIgnoring;
    // Set by FakePlatform. While null, postedWhileIgnoring records false.
    FakeInputPassthrough* passthrough = nullptr;
    bool succeeds = true;
    // How drag notches go: by default as on X11 without a second pointer.
    DragPost dragResult = DragPost::handedOver;
    std::vector<int> dragPosts;
    int dragEnds = 0;
};

// The pointer as a test places it; queries are counted.
class FakePointerQuery final : public PointerQuery {
public:
    std::optional<QPoint> position() override
    {
        // One counter serves both position() and primaryButtonHeld().
        ++queries;
        return pos;
    }
    bool primaryButtonHeld() override
    {
        ++queries;
        return primaryHeld;
    }
    void followDrag(QWindow* window, std::function<void(QPointF)> onMotion) override
    {
        followed = window;
        // A null window ends the following and drops the callback. A test plays a motion by
        // calling onFollowedMotion itself, which is empty while nothing is followed.
        onFollowedMotion = window ? std::move(onMotion) : nullptr;
    }
    void restUntilNextFrame(double seconds) override
    {
        // Only notes the request and returns at once; the clock does not move. Without a clock the
        // time is noted as 0.
        rests.push_back({clock ? clock->now() : 0, seconds});
    }
    // Empty until a test places the pointer, so position() has no answer by default.
    std::optional<QPoint> pos;
    bool primaryHeld = false;
    int queries = 0;
    struct Rest {
        double at;
        double seconds;
    };
    std::vector<Rest> rests; // asked between frames, at the time of `clock`
    const Clock* clock = nullptr;
    QWindow* followed = nullptr; // the window whose drag motion is being followed
    std::function<void(QPointF)> onFollowedMotion;
};

class FakeScreenCapture final : public ScreenCapture {
public:
    std::optional<QImage> capture(const QRect& globalRect) override
    {
        // Noted before the failure check, so failed captures are listed as well.
        requests.push_back(globalRect);
        if (fails)
            return std::nullopt;
        // One pixel for each unit of the rectangle, whatever the screen's scale: a 300 by 200
        // rectangle gives a 300 by 200 image.
        QImage image(globalRect.size(), QImage::Format_ARGB32);
        image.fill(fillColor);
        return image;
    }
    // Held when `deferSnapshots` is set, until the test calls finishSnapshot().
    void captureSnapshot(const QRect& globalRect,
                         std::function<void(SnapshotCapture)> done) override
    {
        snapshotRequests.push_back(globalRect);
        if (deferSnapshots) {
            // Deferral is checked first, so neither snapshotProblem nor `fails` affects a held
            // snapshot; its result is what finishSnapshot() is given. There is room for one: a
            // second deferred request replaces the first, whose callback then never runs.
            pendingSnapshot = std::move(done);
            return;
        }
        if (!snapshotProblem.isEmpty()) {
            done({std::nullopt, snapshotProblem});
            return;
        }
        // Runs `done` before returning. Since it uses capture(), the rectangle lands in `requests`
        // as well as in snapshotRequests, and `fails` yields no image and an empty message.
        done({capture(globalRect), {}});
    }
    // Completes the held snapshot with `result`; false when none is held.
    bool finishSnapshot(SnapshotCapture result)
    {
        if (!pendingSnapshot)
            return false;
        // Emptied before the call, so that `done` may ask for another deferred snapshot without it
        // being wiped afterwards.
        auto done = std::exchange(pendingSnapshot, nullptr);
        done(std::move(result));
        return true;
    }
    QList<QRect> requests;
    QList<QRect> snapshotRequests;
    bool fails = false;
    QColor fillColor = QColor(10, 120, 200);
    // A snapshot that fails with this message for the user, when set.
    QString snapshotProblem;
    bool deferSnapshots = false;
    std::function<void(SnapshotCapture)> pendingSnapshot;
};

class FakeSessionInfo final : public SessionInfo {
public:
    WaylandSession waylandSession() override { return wayland; }
    WaylandSession wayland;
};

class FakeActiveWindow final : public ActiveWindowService {
public:
    std::optional<WindowId> activeWindow() override { return active; }
    void activate(WindowId window) override
    {
        activated.push_back(window);
        // Takes effect at once: the next activeWindow() returns this window, as if the system had
        // obeyed.
        active = window;
    }
    std::optional<WindowId> active;
    std::vector<WindowId> activated;
};

class FakeOverlayStacking final : public OverlayStacking {
public:
    void prepareOverlayWindow(QWindow* window) override { prepared.push_back(window); }
    void raiseAndFocus(QWindow* window) override { raised.push_back(window); }
    bool mapAhead(QWindow* window) override
    {
        mappedAhead.push_back(window);
        return true;
    }
    std::optional<QPoint> parkingPlace(QWindow* window) override
    {
        if (!canPark)
            return std::nullopt;
        // Left of x = 0 by the window's width and 64 more: a window 800 wide at y = 100 gets
        // (-1664, 100), so its right side ends near -864.
        return QPoint(-2 * window->width() - 64, window->y());
    }
    bool parked(QWindow* window) override
    {
        // Each question is recorded; the answer is parkHolds, not the window's real position.
        parkedWindows.push_back(window);
        return parkHolds;
    }
    void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region) override
    {
        // An empty optional is stored as such, so a test can tell it from an empty region.
        visibleRegions.emplace_back(window, region);
    }
    bool grabKeyboard(QWindow* window) override
    {
        ++grabAttempts;
        // Counts down: with refuseGrabs = 2 the first two attempts fail, the third succeeds and
        // grabAttempts is 3. A refused attempt leaves keyboardGrabbedFor as it was.
        if (refuseGrabs > 0) {
            --refuseGrabs;
            return false;
        }
        keyboardGrabbedFor = window;
        return true;
    }
    void releaseKeyboard() override
    {
        // Counted even when no keyboard was grabbed.
        ++releases;
        keyboardGrabbedFor = nullptr;
    }
    bool showInkWithoutWindow(QWindow* window, std::function<void(QPainter&)> paint) override
    {
        // A refusal keeps neither the window nor the painter.
        if (!canShowInkWithoutWindow)
            return false;
        inkWithoutWindowFor = window;
        inkPainter = std::move(paint);
        return true;
    }
    // Only counted; the painter is not run. A test that wants the drawing calls inkPainter with a
    // QPainter of its own.
    void repaintInkWithoutWindow() override { ++inkRepaints; }
    void endInkWithoutWindow() override
    {
        ++inkEnds;
        inkWithoutWindowFor = nullptr;
        inkPainter = nullptr;
    }
    // Whether shown windows wait off the screens between showings, and whether the
    // platform finds them out of sight once moved there.
    bool canPark = false;
    // The answer parked() gives; set it to false to play a platform that leaves the window in
    // sight.
    bool parkHolds = true;
    std::vector<QPointer<QWindow>> parkedWindows;
    // Whether pointer mode's ink can be shown without the window (a layer shell).
    bool canShowInkWithoutWindow = false;
    QPointer<QWindow> inkWithoutWindowFor;
    std::function<void(QPainter&)> inkPainter;
    int inkRepaints = 0;
    int inkEnds = 0;
    std::vector<QPointer<QWindow>> prepared;
    std::vector<QPointer<QWindow>> raised;
    std::vector<QPointer<QWindow>> mappedAhead;
    QPointer<QWindow> keyboardGrabbedFor;
    int refuseGrabs = 0; // how many attempts fail before one succeeds
    int grabAttempts = 0;
    int releases = 0;
    std::vector<std::pair<QPointer<QWindow>, std::optional<QRegion>>> visibleRegions;
};

class FakeCompositor final : public CompositorProbe {
public:
    bool isCompositing() override { return compositing; }
    bool compositing = true;
};

class FakeHotKeys final : public HotKeyService {
public:
    void installHandler(std::function<void()> onPressed) override
    {
        handler = std::move(onPressed);
        ++installCount;
    }
    void removeHandler() override
    {
        handler = nullptr;
        ++removeCount;
    }
    int registerHotKey(uint32_t keyCode, uint32_t modifiers) override
    {
        // Refused combinations are listed too.
        registrations.emplace_back(keyCode, modifiers);
        if (refuseWith == 0)
            registered = std::make_pair(keyCode, modifiers);
        // Zero means success. Another value is returned as the error, and `registered` keeps what
        // it held before the attempt.
        return refuseWith;
    }
    void unregisterHotKey() override
    {
        ++unregisterCount;
        registered.reset();
    }
    std::optional<QString> unavailableReason() const override { return unavailable; }

    // Simulates the user pressing the registered combination.
    void press()
    {
        // Does nothing unless a combination is registered and a handler is installed, so a test
        // also notices a missing registration.
        if (registered && handler)
            handler();
    }

    std::function<void()> handler;
    std::vector<std::pair<uint32_t, uint32_t>> registrations;
    std::optional<std::pair<uint32_t, uint32_t>> registered;
    int refuseWith = 0;
    int installCount = 0;
    int removeCount = 0;
    int unregisterCount = 0;
    std::optional<QString> unavailable;
};

class FakeClipboard final : public ClipboardService {
public:
    void setImage(const QImage& image, QSize pointSize) override
    {
        // Images and sizes are added in pairs: the same index in both lists belongs to one call.
        // The point size is kept apart from the image's pixel size.
        images.push_back(image);
        sizes.push_back(pointSize);
    }
    QList<QImage> images;
    QList<QSize> sizes;
};

class FakeLoginItems final : public LoginItemService {
public:
    Status status() override
    {
        ++statusQueries;
        return current;
    }
    std::optional<QString> registerItem() override
    {
        requests.push_back(true);
        // An empty result means success. On failure the message is returned and the status stays
        // unchanged, though the request is already recorded.
        if (failWith)
            return failWith;
        current = Status::enabled;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        requests.push_back(false);
        if (failWith)
            return failWith;
        current = Status::notRegistered;
        return std::nullopt;
    }
    void openLoginItemSettings() override { ++settingsOpened; }

    Status current = Status::notRegistered;
    std::optional<QString> failWith;
    // True for each registerItem(), false for each unregisterItem(), in call order.
    std::vector<bool> requests;
    int statusQueries = 0;
    int settingsOpened = 0;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        // Reports success without opening anything.
        return true;
    }
    QList<QUrl> opened;
};

class FakeSystemLog final : public SystemLog {
public:
    void log(const QString& line) override { lines.push_back(line); }
    QStringList lines;
};

// All fakes together; installs itself for its lifetime.
class FakePlatform final : public Platform {
public:
    FakePlatform();
    ~FakePlatform() override;

    Clock& clock() override { return time; }
    TimerSource& timers() override { return time; }
    InputPassthrough& inputPassthrough() override { return passthrough; }
    ScrollInjector& scrollInjector() override { return scroll; }
    PointerQuery& pointerQuery() override { return pointer; }
    ScreenCapture& screenCapture() override { return capture; }
    ActiveWindowService& activeWindow() override { return windows; }
    OverlayStacking& overlayStacking() override { return stacking; }
    CompositorProbe& compositor() override { return compositorProbe; }
    HotKeyService& hotKeys() override { return hotKeyService; }
    ClipboardService& clipboard() override { return clipboardService; }
    LoginItemService& loginItems() override { return loginItemService; }
    UrlOpener& urlOpener() override { return urls; }
    SystemLog& systemLog() override { return log; }
    const BundleInfo& bundleInfo() override { return bundle; }
    SessionInfo& session() override { return sessionInfo; }

    // Serves as both clock and timer source, so one advance() moves the time and fires the timers
    // together. It and `passthrough` are declared before the fakes that point to them, and so are
    // destroyed after them.
    FakeTime time;
    FakeInputPassthrough passthrough;
    FakeScrollInjector scroll;
    FakePointerQuery pointer;
    FakeScreenCapture capture;
    FakeActiveWindow windows;
    FakeOverlayStacking stacking;
    FakeCompositor compositorProbe;
    FakeHotKeys hotKeyService;
    FakeClipboard clipboardService;
    FakeLoginItems loginItemService;
    FakeUrlOpener urls;
    FakeSystemLog log;
    BundleInfo bundle;
    FakeSessionInfo sessionInfo;
};

} // namespace quillo::platform::fake
