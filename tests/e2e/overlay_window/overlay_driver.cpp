// Shows the overlay with the real X11 backend, toggled by the global hot key as the
// application does, for end-to-end tests of the overlay on its own. Prints "ready" once
// the hot key is registered, "shown" and "closed" as the overlay comes and goes.
#include "overlay/OverlayWindowController.h"
#include "platform/Platform.h"
#include "platform/x11/Backend.h"
#include "platform/x11/X11WindowShape.h"
#include "settings/AppConfig.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

using namespace quillo;

// Forwards to the loaded backend, adding window shaping when that backend lacks it.
class ShapingStacking final : public platform::OverlayStacking {
public:
    // Keeps only a reference, so the wrapped service must outlive this object.
    explicit ShapingStacking(platform::OverlayStacking& inner) : m_inner(inner) {}
    void prepareOverlayWindow(QWindow* w) override { m_inner.prepareOverlayWindow(w); }
    void raiseAndFocus(QWindow* w) override { m_inner.raiseAndFocus(w); }
    void setVisibleRegion(QWindow* w, const std::optional<QRegion>& r) override
    {
        m_inner.setVisibleRegion(w, r);
        // Runs after the backend's own call and whatever that call did, so the region set here is
        // the last one applied to the window.
        platform::x11::setWindowVisibleRegion(w, r);
    }

private:
    platform::OverlayStacking& m_inner;
};

// Passes each service straight through to the wrapped platform except overlayStacking(), which
// hands out the shaping wrapper instead.
class DriverPlatform final : public platform::Platform {
public:
    // Reads the stacking service through m_inner, because the parameter has already been moved
    // from by then. This relies on m_inner being declared before m_stacking: members are
    // initialised in declaration order, whatever order the list is written in.
    explicit DriverPlatform(std::unique_ptr<platform::Platform> inner)
        : m_inner(std::move(inner)), m_stacking(m_inner->overlayStacking())
    {
    }
    platform::Clock& clock() override { return m_inner->clock(); }
    platform::TimerSource& timers() override { return m_inner->timers(); }
    platform::InputPassthrough& inputPassthrough() override { return m_inner->inputPassthrough(); }
    platform::ScrollInjector& scrollInjector() override { return m_inner->scrollInjector(); }
    platform::PointerQuery& pointerQuery() override { return m_inner->pointerQuery(); }
    platform::ScreenCapture& screenCapture() override { return m_inner->screenCapture(); }
    platform::ActiveWindowService& activeWindow() override { return m_inner->activeWindow(); }
    platform::OverlayStacking& overlayStacking() override { return m_stacking; }
    platform::CompositorProbe& compositor() override { return m_inner->compositor(); }
    platform::HotKeyService& hotKeys() override { return m_inner->hotKeys(); }
    platform::ClipboardService& clipboard() override { return m_inner->clipboard(); }
    platform::LoginItemService& loginItems() override { return m_inner->loginItems(); }
    platform::UrlOpener& urlOpener() override { return m_inner->urlOpener(); }
    platform::SystemLog& systemLog() override { return m_inner->systemLog(); }
    const platform::BundleInfo& bundleInfo() override { return m_inner->bundleInfo(); }
    platform::SessionInfo& session() override { return m_inner->session(); }

private:
    std::unique_ptr<platform::Platform> m_inner;
    ShapingStacking m_stacking;
};

void say(const char* line)
{
    // Flushed line by line, since stdout to a pipe is normally block-buffered and a waiting test
    // would not see the word in time.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The process has to outlive each overlay, so that the next hot key press can open another.
    QApplication::setQuitOnLastWindowClosed(false);
    DriverPlatform platform(platform::loadBackend());
    platform::install(&platform);

    const AppConfig config = AppConfig::load();
    std::unique_ptr<OverlayWindowController> overlay;
    // A non-null overlay means one is open. Dismissing leaves the pointer alone; onClose clears
    // it, so a first press shows, a second dismisses, and a third builds a new controller.
    auto toggle = [&] {
        if (overlay) {
            overlay->dismiss();
            return;
        }
        overlay = std::make_unique<OverlayWindowController>(config);
        overlay->onClose = [&] {
            // Dropped from inside the overlay's own event handling: the controller defers
            // deleting its windows.
            overlay.reset();
            // Uses nothing captured, because this closure belongs to the controller just released.
            say("closed");
        };
        overlay->show();
        say("shown");
    };

    auto& hotKeys = platform.hotKeys();
    // Queued, so toggle runs from the application's event loop and not inside the hot key
    // callback.
    hotKeys.installHandler([&] { QMetaObject::invokeMethod(&app, toggle, Qt::QueuedConnection); });
    const int status = hotKeys.registerHotKey(config.hotKey.effectiveKeyCode(),
                                              config.hotKey.effectiveModifierMask());
    if (status != 0) {
        std::fprintf(stderr, "hot key refused: %d\n", status);
        return 3;
    }
    say("ready");
    const int rc = app.exec();
    // Destroys an overlay still open at exit while the platform is still installed, before the hot
    // key and then the platform are withdrawn.
    overlay.reset();
    hotKeys.unregisterHotKey();
    hotKeys.removeHandler();
    platform::install(nullptr);
    return rc;
}
