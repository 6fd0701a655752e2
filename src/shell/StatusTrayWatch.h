#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quillo {

// Watches for the desktop's system tray without asking Qt (whose answer is fixed at its
// first question): a StatusNotifier host, announced by the org.kde.StatusNotifierWatcher
// name on the session bus, and an XEmbed tray, the owner of the _NET_SYSTEM_TRAY_S<n>
// selection on X11.
class StatusTrayWatch final : public QObject {
    Q_OBJECT
public:
    StatusTrayWatch();

    bool hasStatusNotifierHost() const { return m_statusNotifierHost; }
    bool hasXEmbedTray() const { return m_xembedTray; }
    bool isTrayPresent() const { return m_statusNotifierHost || m_xembedTray; }

    // Called when isTrayPresent() changes.
    std::function<void()> onChange;

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered / ...Unregistered signals.
    void hostsChanged();

private:
    void askWatcher();
    void setStatusNotifierHost(bool present);
    void pollXEmbedTray();
    void changed(bool wasPresent);

    QDBusServiceWatcher m_serviceWatcher;
    QTimer m_xembedPoll;
    bool m_statusNotifierHost = false;
    bool m_xembedTray = false;
    // Answers to older questions are dropped.
    quint64 m_question = 0;
};

} // namespace quillo
