#include "AppDelegate.h"

#include "platform/Platform.h"

#include <QLoggingCategory>
#include <QPointer>

namespace quillo {

Q_LOGGING_CATEGORY(lcHotKey, "quillo.hotkey", QtWarningMsg)

void AppDelegate::installHotKeyHandler()
{
    QPointer<AppDelegate> weak(this);
    platform::current().hotKeys().installHandler([weak] {
        if (!weak)
            return;
        // Back to the event loop first: the key event is done with before the overlay
        // appears, and two quick presses give two toggles in order.
        QMetaObject::invokeMethod(
            weak.data(),
            [weak] {
                if (weak)
                    weak->toggleOverlay();
            },
            Qt::QueuedConnection);
    });
    m_eventHandler = true;
}

void AppDelegate::releaseHotKey()
{
    if (m_hotKeyRef) {
        platform::current().hotKeys().unregisterHotKey();
        m_hotKeyRef = false;
    }
    m_registeredHotKey.reset();
}

void AppDelegate::registerHotKey()
{
    releaseHotKey();
    // Stored before the attempt: a refused combination counts as the registered one, so an
    // unrelated settings change does not try it again.
    const AppConfig::HotKey hotKey = m_model.config().hotKey;
    m_registeredHotKey = hotKey;

    auto& service = platform::current().hotKeys();
    if (const auto reason = service.unavailableReason()) {
        // No desktop-wide key can exist here (a Wayland session, no display): say so
        // rather than report a refusal.
        qCDebug(lcHotKey) << "global hot key unavailable:" << *reason;
        m_model.setHotKeyError(*reason);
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

    const QString number = QString::number(status);
    platform::current().systemLog().log(QStringLiteral("RegisterEventHotKey failed: ") + number);
    m_model.setHotKeyError(QStringLiteral("无法使用 ") + hotKey.displayText() +
                           QStringLiteral("（错误 ") + number +
                           QStringLiteral("），请换一个组合。"));
}

} // namespace quillo
