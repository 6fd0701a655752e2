/*
 * Binds the combination from the settings to toggling the overlay. registerHotKey() first releases
 * what is held, then tries the platform's global key service; where that is unavailable it turns
 * to the desktop's shortcut service, whose answer arrives through onOutcome. Both routes end in
 * the same queued toggle and report their result to the model as an error or a note.
 * toggleDesktopShortcut() works apart from them: it adds or removes a GNOME shortcut that runs the
 * program with --toggle.
 */
#include "AppDelegate.h"

#include "DesktopShortcuts.h"
#include "platform/Platform.h"

#include <QCoreApplication>

#include <QLoggingCategory>
#include <QPointer>

#include <functional>

namespace quillo {

Q_LOGGING_CATEGORY(lcHotKey, "quillo.hotkey", QtWarningMsg)

namespace {

// Back to the event loop first: the key event is done with before the overlay appears,
// and two quick presses give two toggles in order.
std::function<void()> toggleFromEventLoop(AppDelegate* delegate)
{
    QPointer<AppDelegate> weak(delegate);
    return [weak] {
        if (!weak)
            return;
        // Queued on the delegate itself, so Qt drops the pending call if the delegate is destroyed
        // first.
        QMetaObject::invokeMethod(
            weak.data(),
            [weak] {
                if (weak)
                    weak->toggleOverlay();
            },
            Qt::QueuedConnection);
    };
}

} // namespace

void AppDelegate::installHotKeyHandler()
{
    platform::current().hotKeys().installHandler(toggleFromEventLoop(this));
    m_eventHandler = true;
}

// Can be called repeatedly: m_hotKeyRef guards the platform key. With m_registeredHotKey empty,
// the next apply() registers again even for the same combination, unless one is being recorded.
void AppDelegate::releaseHotKey()
{
    if (m_desktopShortcuts)
        m_desktopShortcuts->release();
    if (m_hotKeyRef) {
        platform::current().hotKeys().unregisterHotKey();
        m_hotKeyRef = false;
    }
    m_registeredHotKey.reset();
}

void AppDelegate::registerHotKey()
{
    // unregisterHotKey() names no combination and m_hotKeyRef is a single flag, so the old key has
    // to go before a new one is taken.
    releaseHotKey();
    // Stored before the attempt: a refused combination counts as the registered one, so an
    // unrelated settings change does not try it again.
    const AppConfig::HotKey hotKey = m_model.config().hotKey;
    m_registeredHotKey = hotKey;

    // A GNOME custom shortcut the user added follows the combination.
    if (m_model.hasDesktopShortcut() &&
        DesktopShortcuts::gnomeShortcutBinding() != DesktopShortcuts::gnomeAccelerator(hotKey)) {
        // A failure here is told to the user but does not stop the registration below.
        QString error;
        if (!DesktopShortcuts::addGnomeShortcut(
                hotKey, {QCoreApplication::applicationFilePath(), QStringLiteral("--toggle")},
                &error))
            tellUser(QStringLiteral("系统快捷键没能跟着改：") + error);
    }

    auto& service = platform::current().hotKeys();
    if (const auto reason = service.unavailableReason()) {
        // No desktop-wide key can exist here (a Wayland session, no display): say so
        // rather than report a refusal.
        qCDebug(lcHotKey) << "global hot key unavailable:" << *reason;
        m_model.setHotKeyError(*reason);
        // Comes after the reason is stored, so the desktop's outcome has the last word: success
        // clears the error.
        registerWithDesktop(hotKey);
        return;
    }

    const int status =
        service.registerHotKey(hotKey.effectiveKeyCode(), hotKey.effectiveModifierMask());
    if (status == 0) {
        qCDebug(lcHotKey) << "registered" << hotKey.displayText();
        m_hotKeyRef = true;
        m_model.setHotKeyError(std::nullopt);
        return;
    }

    // m_hotKeyRef is still false from releaseHotKey(), so a later release does not unregister a
    // key that was refused.
    const QString number = QString::number(status);
    platform::current().systemLog().log(QStringLiteral("RegisterEventHotKey failed: ") + number);
    m_model.setHotKeyError(QStringLiteral("无法使用 ") + hotKey.displayText() +
                           QStringLiteral("（错误 ") + number +
                           QStringLiteral("），请换一个组合。"));
}

void AppDelegate::registerWithDesktop(const AppConfig::HotKey& hotKey)
{
    if (!m_desktopShortcuts) {
        m_desktopShortcuts = std::make_unique<DesktopShortcuts>();
        m_desktopShortcuts->onActivated = toggleFromEventLoop(this);
        QPointer<AppDelegate> weak(this);
        m_desktopShortcuts->onOutcome = [weak](const DesktopShortcuts::Outcome& outcome) {
            if (!weak)
                return;
            AppModel& model = weak->m_model;
            if (outcome.registered) {
                model.setHotKeyError(std::nullopt);
                const QString through = outcome.service == DesktopShortcuts::Service::kde
                                            ? QStringLiteral("KDE 的全局快捷键")
                                            : QStringLiteral("桌面的全局快捷键服务");
                // The two-argument arg() fills both places in one pass, so a percent sign in the
                // desktop's combination is not taken for a place marker.
                model.setDesktopHotKeyNote(
                    outcome.desktopCombination
                        ? QStringLiteral("桌面的快捷键设置里用的是 %1（通过%2）。")
                              .arg(*outcome.desktopCombination, through)
                        : QStringLiteral("这个组合由%1提供，也可以在桌面的快捷键设置里修改。")
                              .arg(through));
                return;
            }
            model.setDesktopHotKeyNote(std::nullopt);
            // With no service at all, the reason registerHotKey() stored stays on show.
            if (outcome.service != DesktopShortcuts::Service::none)
                model.setHotKeyError(outcome.error);
        };
    }
    // A combination just recorded here replaces the desktop's; at launch the desktop's wins.
    const bool changedInQuillo = m_desktopHotKey && !(*m_desktopHotKey == hotKey);
    // Updated only after the comparison, and kept by releaseHotKey(), unlike m_registeredHotKey.
    // The first call therefore passes false, registering the same combination again after a
    // recording passes false, and a different one passes true.
    m_desktopHotKey = hotKey;
    m_desktopShortcuts->registerToggle(hotKey, changedInQuillo);
}

void AppDelegate::toggleDesktopShortcut()
{
    QString error;
    if (DesktopShortcuts::hasGnomeShortcut()) {
        if (!DesktopShortcuts::removeGnomeShortcut(&error))
            tellUser(QStringLiteral("无法从系统快捷键中移除 Quillo：") + error);
    } else {
        const QStringList command = {QCoreApplication::applicationFilePath(),
                                     QStringLiteral("--toggle")};
        if (!DesktopShortcuts::addGnomeShortcut(m_model.config().hotKey, command, &error))
            tellUser(QStringLiteral("无法添加到系统快捷键：") + error);
    }
    // Read back from the desktop rather than assumed, so after a failed change the model still
    // shows what is really there.
    m_model.setDesktopShortcut(true, DesktopShortcuts::hasGnomeShortcut());
}

} // namespace quillo
