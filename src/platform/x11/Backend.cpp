#include "Backend.h"

#include "QtTime.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <syslog.h>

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

class NoScrollInjector final : public ScrollInjector {
public:
    bool postScroll(int, int) override { return false; }
};

class QtScreenCapture final : public ScreenCapture {
public:
    std::optional<QImage> capture(const QRect&) override { return std::nullopt; }
};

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
            window->raise();
            window->requestActivate();
        }
    }
};

class AssumeCompositing final : public CompositorProbe {
public:
    bool isCompositing() override { return true; }
};

class NoHotKeys final : public HotKeyService {
public:
    void installHandler(std::function<void()>) override {}
    void removeHandler() override {}
    int registerHotKey(uint32_t, uint32_t) override { return -1; }
    void unregisterHotKey() override {}
    std::optional<QString> unavailableReason() const override
    {
        return QStringLiteral("此桌面不支持全局快捷键");
    }
};

class QtClipboard final : public ClipboardService {
public:
    void setImage(const QImage& image, QSize) override
    {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setImage(image);
    }
};

class NoLoginItems final : public LoginItemService {
public:
    Status status() override { return Status::notRegistered; }
    std::optional<QString> registerItem() override { return QStringLiteral("不支持开机启动"); }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    void openLoginItemSettings() override {}
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class Syslog final : public SystemLog {
public:
    void log(const QString& line) override
    {
        syslog(LOG_USER | LOG_ERR, "%s", line.toUtf8().constData());
    }
};

class NullPlatform final : public Platform {
public:
    Clock& clock() override { return m_time; }
    TimerSource& timers() override { return m_time; }
    InputPassthrough& inputPassthrough() override { return m_passthrough; }
    ScrollInjector& scrollInjector() override { return m_scroll; }
    ScreenCapture& screenCapture() override { return m_capture; }
    ActiveWindowService& activeWindow() override { return m_active; }
    OverlayStacking& overlayStacking() override { return m_stacking; }
    CompositorProbe& compositor() override { return m_compositor; }
    HotKeyService& hotKeys() override { return m_hotKeys; }
    ClipboardService& clipboard() override { return m_clipboard; }
    LoginItemService& loginItems() override { return m_loginItems; }
    UrlOpener& urlOpener() override { return m_urls; }
    SystemLog& systemLog() override { return m_log; }
    const BundleInfo& bundleInfo() override { return m_bundle; }

private:
    x11::QtTime m_time;
    WindowFlagPassthrough m_passthrough;
    NoScrollInjector m_scroll;
    QtScreenCapture m_capture;
    NoActiveWindow m_active;
    QtStacking m_stacking;
    AssumeCompositing m_compositor;
    NoHotKeys m_hotKeys;
    QtClipboard m_clipboard;
    NoLoginItems m_loginItems;
    DesktopUrlOpener m_urls;
    Syslog m_log;
    BundleInfo m_bundle;
};

} // namespace

std::unique_ptr<Platform> loadBackend()
{
    return std::make_unique<NullPlatform>();
}

} // namespace quillo::platform
