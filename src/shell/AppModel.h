#pragma once

#include "platform/Services.h"
#include "settings/AppConfig.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// The one shared, observable state of the running application.
class AppModel final : public QObject {
    Q_OBJECT
public:
    using LoginItemStatus = platform::LoginItemService::Status;

    explicit AppModel(QObject* parent = nullptr);

    const AppConfig& config() const { return m_config; }
    // An equal record saves nothing and calls nothing (observers still hear of it).
    void setConfig(const AppConfig& config);

    bool isDrawing() const { return m_isDrawing; }
    void setIsDrawing(bool drawing);

    const std::optional<QString>& hotKeyError() const { return m_hotKeyError; }
    void setHotKeyError(const std::optional<QString>& error);

    bool isRecordingHotKey() const { return m_isRecordingHotKey; }
    void setIsRecordingHotKey(bool recording);

    const std::optional<QString>& availableUpdate() const { return m_availableUpdate; }
    void setAvailableUpdate(const std::optional<QString>& version);

    LoginItemStatus launchAtLoginStatus() const { return m_launchAtLoginStatus; }
    void setLaunchAtLoginStatus(LoginItemStatus status);

    const std::optional<QString>& launchAtLoginError() const { return m_launchAtLoginError; }
    void setLaunchAtLoginError(const std::optional<QString>& error);

    bool canCheckForUpdates = false;
    const bool canLaunchAtLogin;

    // Asks the login-item service; the outcome lands in the status and the error.
    void setLaunchAtLogin(bool on);
    // Re-reads the login-item status (when running from a bundle).
    void refreshLaunchAtLoginStatus();

    // Whether the desktop shows Quillo's tray icon right now (a tray may come or go).
    bool hasTray() const { return m_hasTray; }
    void setHasTray(bool hasTray);

    // Tells the settings window what this desktop lacks (no tray, no global hot key).
    const std::optional<QString>& desktopNotice() const { return m_desktopNotice; }
    void setDesktopNotice(const std::optional<QString>& notice);

    // The last problem the user was told of where no tray could show it; the settings
    // window's notice line shows it until the window closes.
    const std::optional<QString>& userNotice() const { return m_userNotice; }
    void setUserNotice(const std::optional<QString>& notice);

    // Where the desktop, not Quillo, holds the hot key: which combination it uses when that
    // is not Quillo's own (the user changed it in the desktop's settings), or through whom.
    const std::optional<QString>& desktopHotKeyNote() const { return m_desktopHotKeyNote; }
    void setDesktopHotKeyNote(const std::optional<QString>& note);

    // In a Wayland session: per feature, whether it works here and what the user can do.
    const std::optional<QString>& waylandNotice() const { return m_waylandNotice; }
    void setWaylandNotice(const std::optional<QString>& notice);

    // GNOME: whether Quillo offers its combination as a custom shortcut of the desktop's
    // keyboard settings, and whether it is there now.
    bool offersDesktopShortcut() const { return m_offersDesktopShortcut; }
    bool hasDesktopShortcut() const { return m_hasDesktopShortcut; }
    void setDesktopShortcut(bool offered, bool present);
    // Adds the custom shortcut, or removes it when present.
    std::function<void()> toggleDesktopShortcut = [] {
    };

    std::function<void(const AppConfig&)> configDidChange;
    std::function<void(bool)> recordingHotKeyDidChange;
    std::function<void()> toggleDrawing = [] {
    };
    std::function<void()> checkForUpdates = [] {
    };

Q_SIGNALS:
    void configChanged();
    void isDrawingChanged();
    void hotKeyErrorChanged();
    void isRecordingHotKeyChanged();
    void availableUpdateChanged();
    void launchAtLoginStatusChanged();
    void launchAtLoginErrorChanged();
    void desktopNoticeChanged();
    void hasTrayChanged();
    void userNoticeChanged();
    void desktopHotKeyNoteChanged();
    void desktopShortcutChanged();
    void waylandNoticeChanged();
    // Any observable property changed; views that depend on several just listen here.
    void changed();

private:
    void notify(void (AppModel::*signal)());

    bool m_isDrawing = false;
    std::optional<QString> m_hotKeyError;
    bool m_isRecordingHotKey = false;
    std::optional<QString> m_availableUpdate;
    LoginItemStatus m_launchAtLoginStatus = LoginItemStatus::notRegistered;
    std::optional<QString> m_launchAtLoginError;
    std::optional<QString> m_desktopNotice;
    bool m_hasTray = true;
    std::optional<QString> m_userNotice;
    std::optional<QString> m_desktopHotKeyNote;
    std::optional<QString> m_waylandNotice;
    bool m_offersDesktopShortcut = false;
    bool m_hasDesktopShortcut = false;
    AppConfig m_config;
};

} // namespace quillo
