#pragma once

#include "AppModel.h"
#include "CommandLine.h"
#include "StatusTray.h"
#include "settings/AppConfig.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace quillo {

class DesktopShortcuts;
class MainWindowController;
class OverlayWindowController;
class UpdateController;

// The application's delegate: wires the shared state to the rest at launch, owns the
// overlay while an annotation runs, the settings window, the tray icon and the hot key.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // The Linux form of the activation policy: whether a taskbar entry is kept.
    enum class ActivationPolicy { regular = 0, accessory = 1 };
    using TrayFactory = std::function<std::unique_ptr<StatusTray>()>;

    // `makeTray` builds the status item (the system tray by default).
    explicit AppDelegate(TrayFactory makeTray = {});
    ~AppDelegate() override;

    // Events of the application object.
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Another start of Quillo, or the taskbar entry activated: shows the settings window.
    // Answers false: nothing more is to be done.
    bool applicationShouldHandleReopen();

    void apply(const AppConfig& config);
    void updateActivationPolicy();
    void showMainWindow();
    OverlayWindowController* ensureOverlay();
    void toggleOverlay();
    void quit();
    // An action of the command line or of D-Bus; true when it was carried out.
    bool perform(RemoteAction action);
    // A start for an action opens no settings window of its own (the action decides).
    void setLaunchedForAction(bool forAction) { m_launchedForAction = forAction; }
    // Tells the user about a problem: a tray notification where there is a tray, otherwise
    // the settings window's notice line. Also what tellUser() (UserNotice.h) reaches.
    void tellUser(const QString& message);

    // Whether this process was started by the session's autostart entry.
    static bool launchedAsLoginItem();
    // The process arguments consulted for that; the application's own by default.
    static void setLaunchArguments(const QStringList& arguments);

    // Global hot key.
    void installHotKeyHandler();
    void registerHotKey();
    void releaseHotKey();

    // Status item and menus.
    void configureStatusItem();
    void refreshStatusIcon();
    void refreshMenu();
    std::unique_ptr<QMenuBar> makeMainMenu();

    // Menu actions.
    void undo();
    void clear();
    void makeBrushThinner();
    void makeBrushThicker();
    void togglePointerMode();
    void snapshotRegion();
    void selectLaserPen();
    void checkForUpdates();
    // The "关于 Quillo" box, modal; while it is open, aboutBox() is it.
    void showAboutBox();
    QWidget* aboutBox() const { return m_aboutBox; }
    static constexpr int aboutBoxMinimumWidth = 320;

    AppModel& model() { return m_model; }
    StatusTray* statusItem() const { return m_statusItem.get(); }
    OverlayWindowController* overlay() const { return m_overlay.get(); }
    MainWindowController* mainWindowController() const { return m_mainWindowController.get(); }
    UpdateController* updates() const { return m_updates.get(); }
    bool isMainWindowVisible() const { return m_isMainWindowVisible; }
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    const std::optional<AppConfig::HotKey>& registeredHotKey() const { return m_registeredHotKey; }
    bool isHotKeyRegistered() const { return m_hotKeyRef; }
    // The main menu until the settings window takes it.
    QMenuBar* pendingMainMenu() const { return m_mainMenu.get(); }

private:
    // Where Quillo cannot grab the hot key itself: the desktop's shortcut service.
    void registerWithDesktop(const AppConfig::HotKey& hotKey);
    void toggleDesktopShortcut();
    void setActivationPolicy(ActivationPolicy policy);
    void overlayDidClose(OverlayWindowController* closed);
    // The settings window's list of what works in a Wayland session.
    void refreshWaylandNotice();
    bool hasTray() const;
    void buildStatusMenu();
    void trayAvailabilityDidChange();
    // A taskbar entry is kept while the settings ask for one or no tray shows Quillo.
    bool keepsTaskbarEntry() const;
    // Maps the settings window minimised when a taskbar entry is wanted and it is not shown.
    void keepTaskbarEntryIfWanted();
    void ensureMainWindowController();

    // The status menu's items that change with the state.
    struct StatusMenuItems {
        QAction* update = nullptr;
        QAction* updateSeparator = nullptr;
        QAction* toggle = nullptr;
        QAction* check = nullptr;
        QAction* version = nullptr;
    };

    TrayFactory m_makeTray;
    std::unique_ptr<StatusTray> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    StatusMenuItems m_statusMenuItems;
    std::unique_ptr<OverlayWindowController> m_overlay;
    bool m_hotKeyRef = false;
    std::optional<AppConfig::HotKey> m_registeredHotKey;
    bool m_eventHandler = false;
    AppModel m_model;
    std::unique_ptr<MainWindowController> m_mainWindowController;
    bool m_isMainWindowVisible = false;
    std::unique_ptr<UpdateController> m_updates;

    std::unique_ptr<QMenuBar> m_mainMenu;
    ActivationPolicy m_activationPolicy = ActivationPolicy::regular;
    bool m_launchedAsLoginItem = false;
    bool m_launched = false;
    QPointer<QWidget> m_aboutBox;
    bool m_launchedForAction = false;
    std::unique_ptr<DesktopShortcuts> m_desktopShortcuts;
    std::optional<AppConfig::HotKey> m_desktopHotKey;
};

} // namespace quillo
