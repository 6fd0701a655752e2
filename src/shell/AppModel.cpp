/*
 * Keeps the application's state behind setters and tells observers about it. A setter stores its
 * value first and then goes through notify, so a slot that reads the model back finds the new
 * value. The setters for the desktop hot key note, the Wayland notice, the desktop shortcut and
 * the tray return early on an equal value; the others emit even when nothing changed. Saving and
 * the function callbacks come after the signals.
 */
#include "AppModel.h"

#include "platform/Platform.h"

namespace quillo {

AppModel::AppModel(QObject* parent)
    : QObject(parent), canLaunchAtLogin(platform::current().bundleInfo().isBundle),
      m_config(AppConfig::load())
{
    // Outside a bundle the service is not asked and the status stays notRegistered.
    if (canLaunchAtLogin)
        m_launchAtLoginStatus = platform::current().loginItems().status();
}

// The specific signal goes out before the general one, so an observer connected to both runs twice
// per change.
void AppModel::notify(void (AppModel::*signal)())
{
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

void AppModel::setConfig(const AppConfig& config)
{
    // Compared before the assignment below, which would make the two equal.
    const bool effective = !(config == m_config);
    m_config = config;
    notify(&AppModel::configChanged);
    if (!effective)
        return;
    m_config.save();
    if (configDidChange)
        configDidChange(m_config);
}

void AppModel::setIsDrawing(bool drawing)
{
    m_isDrawing = drawing;
    notify(&AppModel::isDrawingChanged);
}

void AppModel::setHotKeyError(const std::optional<QString>& error)
{
    m_hotKeyError = error;
    notify(&AppModel::hotKeyErrorChanged);
}

void AppModel::setIsRecordingHotKey(bool recording)
{
    // The signal goes out on every call, the callback only on a flip: true after true emits again
    // but calls nothing.
    const bool changedValue = recording != m_isRecordingHotKey;
    m_isRecordingHotKey = recording;
    notify(&AppModel::isRecordingHotKeyChanged);
    if (changedValue && recordingHotKeyDidChange)
        recordingHotKeyDidChange(recording);
}

void AppModel::setAvailableUpdate(const std::optional<QString>& version)
{
    m_availableUpdate = version;
    notify(&AppModel::availableUpdateChanged);
}

void AppModel::setLaunchAtLoginStatus(LoginItemStatus status)
{
    m_launchAtLoginStatus = status;
    notify(&AppModel::launchAtLoginStatusChanged);
}

void AppModel::setLaunchAtLoginError(const std::optional<QString>& error)
{
    m_launchAtLoginError = error;
    notify(&AppModel::launchAtLoginErrorChanged);
}

void AppModel::setDesktopNotice(const std::optional<QString>& notice)
{
    m_desktopNotice = notice;
    notify(&AppModel::desktopNoticeChanged);
}

void AppModel::setDesktopHotKeyNote(const std::optional<QString>& note)
{
    if (note == m_desktopHotKeyNote)
        return;
    m_desktopHotKeyNote = note;
    notify(&AppModel::desktopHotKeyNoteChanged);
}

void AppModel::setWaylandNotice(const std::optional<QString>& notice)
{
    if (notice == m_waylandNotice)
        return;
    m_waylandNotice = notice;
    notify(&AppModel::waylandNoticeChanged);
}

void AppModel::setDesktopShortcut(bool offered, bool present)
{
    // Both values are stored before one signal, so observers never see half of a new pair.
    if (offered == m_offersDesktopShortcut && present == m_hasDesktopShortcut)
        return;
    m_offersDesktopShortcut = offered;
    m_hasDesktopShortcut = present;
    notify(&AppModel::desktopShortcutChanged);
}

void AppModel::setHasTray(bool hasTray)
{
    if (hasTray == m_hasTray)
        return;
    m_hasTray = hasTray;
    notify(&AppModel::hasTrayChanged);
}

void AppModel::setUserNotice(const std::optional<QString>& notice)
{
    m_userNotice = notice;
    notify(&AppModel::userNoticeChanged);
}

void AppModel::setLaunchAtLogin(bool on)
{
    auto& service = platform::current().loginItems();
    const std::optional<QString> error = on ? service.registerItem() : service.unregisterItem();
    // Success passes an empty error, which clears the one left by an earlier attempt.
    setLaunchAtLoginError(error);
    // The status is read back even after a failure, not inferred from the requested value.
    if (canLaunchAtLogin)
        setLaunchAtLoginStatus(service.status());
}

void AppModel::refreshLaunchAtLoginStatus()
{
    if (canLaunchAtLogin)
        setLaunchAtLoginStatus(platform::current().loginItems().status());
}

} // namespace quillo
