#include "AppDelegate.h"

#include "LoginItemLaunch.h"
#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"
#include "platform/Platform.h"
#include "settings_window/MainWindowController.h"
#include "updates/UpdateController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace quillo {

namespace {

std::optional<QStringList>& launchArguments()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

const QString noTrayNotice = QStringLiteral(
    "这个桌面没有系统托盘，Quillo 的图标无法显示。关掉这个窗口后，Quillo 仍留在任务栏中；"
    "再次打开 Quillo 也会显示这个窗口。");

} // namespace

AppDelegate::AppDelegate(TrayFactory makeTray) : m_makeTray(std::move(makeTray))
{
}

AppDelegate::~AppDelegate()
{
    // The tray and the windows go before the state they show.
    m_statusItem.reset();
    m_statusMenu.reset();
    m_overlay.reset();
    m_mainWindowController.reset();
}

bool AppDelegate::launchedAsLoginItem()
{
    const auto& arguments = launchArguments();
    return isLoginItemLaunch(arguments ? *arguments : QCoreApplication::arguments());
}

void AppDelegate::setLaunchArguments(const QStringList& arguments)
{
    launchArguments() = arguments;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_launchedAsLoginItem = launchedAsLoginItem();
    setActivationPolicy(ActivationPolicy::accessory);

    QPointer<AppDelegate> weak(this);
    m_updates = std::make_unique<UpdateController>();
    m_updates->onAvailableUpdateChange = [weak] {
        AppDelegate* self = weak.data();
        if (!self || !self->m_updates)
            return;
        self->m_model.setAvailableUpdate(self->m_updates->availableVersion());
        self->refreshStatusIcon();
        self->refreshMenu();
    };
    m_model.canCheckForUpdates = m_updates->hasController();

    m_model.toggleDrawing = [weak] {
        if (weak)
            weak->toggleOverlay();
    };
    m_model.checkForUpdates = [weak] {
        if (weak)
            weak->checkForUpdates();
    };
    m_model.configDidChange = [weak](const AppConfig& config) {
        if (weak)
            weak->apply(config);
    };
    m_model.recordingHotKeyDidChange = [weak](bool recording) {
        if (!weak)
            return;
        if (recording)
            weak->releaseHotKey();
        else
            weak->registerHotKey();
    };

    m_mainMenu = makeMainMenu();
    configureStatusItem();
    installHotKeyHandler();
    registerHotKey();
    updateActivationPolicy();

    if (!hasTray()) {
        // Without a tray the settings window is the only way in, so it opens whatever the
        // settings or the kind of launch say.
        m_model.setDesktopNotice(noTrayNotice);
        showMainWindow();
    } else if (m_model.config().showWindowOnLaunch && !m_launchedAsLoginItem) {
        showMainWindow();
    }
}

void AppDelegate::applicationWillTerminate()
{
    releaseHotKey();
    if (m_eventHandler) {
        platform::current().hotKeys().removeHandler();
        m_eventHandler = false;
    }
}

bool AppDelegate::applicationShouldHandleReopen()
{
    showMainWindow();
    return false;
}

void AppDelegate::apply(const AppConfig& config)
{
    const bool sameHotKey = m_registeredHotKey && *m_registeredHotKey == config.hotKey;
    if (!sameHotKey && !m_model.isRecordingHotKey())
        registerHotKey();
    if (m_overlay) {
        if (CanvasView* canvas = m_overlay->canvas())
            canvas->apply(config);
    }
    updateActivationPolicy();
    refreshStatusIcon();
    refreshMenu();
}

bool AppDelegate::hasTray() const
{
    return m_statusItem && m_statusItem->isAvailable();
}

void AppDelegate::setActivationPolicy(ActivationPolicy policy)
{
    m_activationPolicy = policy;
}

void AppDelegate::updateActivationPolicy()
{
    // The taskbar entry stands in for the Dock icon: the open settings window has one,
    // and a closed one keeps it (minimised) while the Dock icon is asked for, or while
    // there is no tray to come back through.
    const bool keepsTaskbarEntry = m_model.config().showDockIcon || !hasTray();
    if (m_mainWindowController)
        m_mainWindowController->setKeepsTaskbarEntry(keepsTaskbarEntry);

    const ActivationPolicy desired = keepsTaskbarEntry || m_isMainWindowVisible
                                         ? ActivationPolicy::regular
                                         : ActivationPolicy::accessory;
    if (desired != m_activationPolicy)
        setActivationPolicy(desired);
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindowController) {
        auto controller = std::make_unique<MainWindowController>(m_model);
        QPointer<AppDelegate> weak(this);
        controller->onVisibilityChange = [weak](bool visible) {
            if (AppDelegate* self = weak.data()) {
                self->m_isMainWindowVisible = visible;
                self->updateActivationPolicy();
            }
        };
        if (m_mainMenu)
            controller->setMainMenu(m_mainMenu.release());
        controller->setKeepsTaskbarEntry(m_model.config().showDockIcon || !hasTray());
        m_mainWindowController = std::move(controller);
    }
    // Showing also raises and activates the window.
    m_mainWindowController->show();
}

OverlayWindowController* AppDelegate::ensureOverlay()
{
    if (m_overlay)
        return m_overlay.get();

    const AppConfig config = m_model.config();
    auto controller = std::make_unique<OverlayWindowController>(config);
    OverlayWindowController* created = controller.get();
    QPointer<AppDelegate> weak(this);
    controller->onClose = [weak, created] {
        if (weak)
            weak->overlayDidClose(created);
    };
    if (CanvasView* canvas = created->canvas()) {
        canvas->onSnapshotProblem = [weak](const QString& problem) {
            if (weak)
                weak->reportProblem(problem);
        };
    }
    m_overlay = std::move(controller);
    m_model.setIsDrawing(true);
    refreshStatusIcon();
    refreshMenu();
    created->show();
    // Null only if the overlay ended while it was being shown.
    return m_overlay.get();
}

void AppDelegate::reportProblem(const QString& problem)
{
    m_model.setDesktopNotice(problem);
}

void AppDelegate::overlayDidClose(OverlayWindowController* closed)
{
    // A controller that is already gone from here reports nothing more.
    if (!m_overlay || m_overlay.get() != closed)
        return;
    // The close callback may run from inside the canvas's own event handling, so the
    // controller goes once that has returned.
    m_overlay.release()->deleteLater();
    m_model.setIsDrawing(false);
    refreshStatusIcon();
    refreshMenu();
}

void AppDelegate::toggleOverlay()
{
    if (!m_overlay) {
        ensureOverlay();
        return;
    }
    OverlayWindowController* current = m_overlay.get();
    current->dismiss();
    // dismiss() runs the close callback; this covers a controller that did not.
    overlayDidClose(current);
}

void AppDelegate::quit()
{
    // exit(), not quit(): quit() first asks every visible window to close, and the
    // settings window declines (closing only hides it), which would cancel quitting.
    QCoreApplication::exit(0);
}

} // namespace quillo
