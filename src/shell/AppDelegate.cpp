#include "AppDelegate.h"

#include "DesktopShortcuts.h"
#include "LoginItemLaunch.h"
#include "UserNotice.h"
#include "WaylandNotice.h"
#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"
#include "platform/Platform.h"
#include "settings_window/MainWindowController.h"
#include "updates/UpdateController.h"

#include <QApplication>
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

// Says what is missing; where Quillo stays instead is the reminder's part.
const QString noTrayNotice =
    QStringLiteral("这个桌面没有系统托盘，Quillo 的图标无法显示；托盘出现后图标会自动显示。"
                   "再次打开 Quillo 也会显示这个窗口。");

} // namespace

AppDelegate::AppDelegate(TrayFactory makeTray) : m_makeTray(std::move(makeTray))
{
    setUserNoticeHandler([this](const QString& message) { tellUser(message); });
}

AppDelegate::~AppDelegate()
{
    setUserNoticeHandler({});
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
    m_updates->isAnnotating = [weak] {
        const AppDelegate* self = weak.data();
        return self && self->m_model.isDrawing();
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

    if (DesktopShortcuts::isGnomeSession()) {
        m_model.setDesktopShortcut(true, DesktopShortcuts::hasGnomeShortcut());
        m_model.toggleDesktopShortcut = [weak] {
            if (weak)
                weak->toggleDesktopShortcut();
        };
    }

    m_mainMenu = makeMainMenu();
    configureStatusItem();
    installHotKeyHandler();
    registerHotKey();
    updateActivationPolicy();
    refreshWaylandNotice();
    for (auto signal : {&AppModel::hotKeyErrorChanged, &AppModel::desktopHotKeyNoteChanged,
                        &AppModel::desktopShortcutChanged, &AppModel::configChanged}) {
        connect(&m_model, signal, this, &AppDelegate::refreshWaylandNotice);
    }

    if (!hasTray()) {
        // Without a tray the settings window is the only way in, so it opens whatever the
        // settings or the kind of launch say.
        showMainWindow();
    } else if (m_model.config().showWindowOnLaunch && !m_launchedAsLoginItem &&
               !m_launchedForAction) {
        showMainWindow();
    } else {
        // A taskbar entry needs a window: one asked for at launch gets it minimised.
        keepTaskbarEntryIfWanted();
    }
    // The overlay's window is built now, not when the hot key wants it on screen.
    OverlayWindowController::prepareWindow();
    m_launched = true;
}

void AppDelegate::trayAvailabilityDidChange()
{
    const bool tray = hasTray();
    m_model.setHasTray(tray);
    if (!tray)
        m_model.setDesktopNotice(noTrayNotice);
    else if (m_model.desktopNotice() == noTrayNotice)
        m_model.setDesktopNotice(std::nullopt);
    // Without a tray the taskbar entry is the way back, so it is kept (or made) now.
    updateActivationPolicy();
}

bool AppDelegate::keepsTaskbarEntry() const
{
    return m_model.config().showDockIcon || !hasTray();
}

void AppDelegate::keepTaskbarEntryIfWanted()
{
    if (!keepsTaskbarEntry() || m_isMainWindowVisible)
        return;
    ensureMainWindowController();
    m_mainWindowController->keepInTaskbar();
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
    const bool keeps = keepsTaskbarEntry();
    if (m_mainWindowController)
        m_mainWindowController->setKeepsTaskbarEntry(keeps);
    // Only once launched: the launch itself decides whether the window opens.
    if (m_launched)
        keepTaskbarEntryIfWanted();

    const ActivationPolicy desired =
        keeps || m_isMainWindowVisible ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (desired != m_activationPolicy)
        setActivationPolicy(desired);
}

void AppDelegate::showMainWindow()
{
    ensureMainWindowController();
    // Showing also raises and activates the window.
    m_mainWindowController->show();
}

void AppDelegate::ensureMainWindowController()
{
    if (!m_mainWindowController) {
        auto controller = std::make_unique<MainWindowController>(m_model);
        QPointer<AppDelegate> weak(this);
        controller->onVisibilityChange = [weak](bool visible) {
            if (AppDelegate* self = weak.data()) {
                self->m_isMainWindowVisible = visible;
                // A notice stays until the user has closed the window it was shown in.
                if (!visible)
                    self->m_model.setUserNotice(std::nullopt);
                self->updateActivationPolicy();
            }
        };
        if (m_mainMenu)
            controller->setMainMenu(m_mainMenu.release());
        controller->setKeepsTaskbarEntry(keepsTaskbarEntry());
        m_mainWindowController = std::move(controller);
    }
}

void AppDelegate::refreshWaylandNotice()
{
    const platform::WaylandSession session = platform::current().session().waylandSession();
    if (!session.isWayland) {
        m_model.setWaylandNotice(std::nullopt);
        return;
    }
    WaylandHotKey hotKey = WaylandHotKey::none;
    if (m_model.desktopHotKeyNote())
        hotKey = WaylandHotKey::fromDesktop;
    else if (m_model.offersDesktopShortcut())
        hotKey = m_model.hasDesktopShortcut() ? WaylandHotKey::gnomeShortcut
                                              : WaylandHotKey::gnomeOffered;
    m_model.setWaylandNotice(waylandNoticeText(session, hotKey, m_model.config().hotKey));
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
    if (CanvasView* canvas = controller->canvas()) {
        canvas->onSnapshotNotSaved = [weak](const QString& message) {
            if (weak)
                weak->tellUser(message);
        };
    }
    m_overlay = std::move(controller);
    // The overlay goes to the screen first; the tray, its menu and the bus follow.
    created->show();
    // Gone only if the overlay ended while it was being shown.
    if (m_overlay.get() != created)
        return m_overlay.get();
    m_model.setIsDrawing(true);
    refreshStatusIcon();
    refreshMenu();
    return m_overlay.get();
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
        // On screen before the canvas is built: the hot key's answer is the window.
        OverlayWindowController::mapAhead(m_model.config());
        ensureOverlay();
        return;
    }
    OverlayWindowController* current = m_overlay.get();
    current->dismiss();
    // dismiss() runs the close callback; this covers a controller that did not.
    overlayDidClose(current);
}

void AppDelegate::tellUser(const QString& message)
{
    if (hasTray() && m_statusItem->showMessage(QStringLiteral("Quillo"), message))
        return;
    m_model.setUserNotice(message);
    // The window is not opened by itself (it could land over the overlay); its taskbar
    // entry, which a desktop without a tray keeps, asks for attention instead.
    if (m_mainWindowController) {
        if (QWidget* window = m_mainWindowController->window())
            QApplication::alert(window);
    }
}

void AppDelegate::quit()
{
    // exit(), not quit(): quit() first asks every visible window to close, and the
    // settings window declines (closing only hides it), which would cancel quitting.
    QCoreApplication::exit(0);
}

} // namespace quillo
