#pragma once

#include "settings/AppConfig.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QDBusMessage;

namespace quillo {

// The toggle combination kept by the desktop, where Quillo cannot grab keys itself (every
// Wayland session): KDE Plasma's global shortcut service or the desktop portal's
// GlobalShortcuts on the session bus; on GNOME, a custom keyboard shortcut running
// `quillo --toggle`, added and removed only when the user asks.
class DesktopShortcuts final : public QObject {
    Q_OBJECT
public:
    enum class Service { none, kde, portal };
    struct Outcome {
        Service service = Service::none;
        bool registered = false;
        // The combination the desktop uses, in Quillo's notation, when it says; it may
        // differ from Quillo's own (the user changed it in the desktop's settings).
        std::optional<QString> desktopCombination;
        // Why it did not work, for the settings window.
        QString error;
    };

    explicit DesktopShortcuts(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DesktopShortcuts() override;

    // Hands the combination to the first service the session has (KDE, then the portal).
    // `changedInQuillo`: the user has just recorded it, so it replaces what the desktop
    // kept; otherwise a combination the user set in the desktop wins. The outcome comes
    // through onOutcome, at once or (portal) once the desktop has answered.
    void registerToggle(const AppConfig::HotKey& hotKey, bool changedInQuillo = false);
    // The desktop stops delivering it (the recorder is busy, Quillo quits).
    void release();

    std::function<void()> onActivated;
    std::function<void(const Outcome&)> onOutcome;
    Service service() const { return m_service; }

    // GNOME: the custom shortcut in the desktop's keyboard settings, through gsettings.
    static bool isGnomeSession();
    static bool hasGnomeShortcut();
    // `command`: the program to run, with its arguments; quoted here for the desktop.
    static bool addGnomeShortcut(const AppConfig::HotKey& hotKey, const QStringList& command,
                                 QString* error);
    static bool removeGnomeShortcut(QString* error);
    // The combination the custom shortcut has now, in GNOME's notation (empty if none).
    static QString gnomeShortcutBinding();
    // The combination in GNOME's accelerator notation ("<Shift><Super>g").
    static QString gnomeAccelerator(const AppConfig::HotKey& hotKey);
    // The same in the portal's trigger notation ("SHIFT+LOGO+g").
    static QString portalTrigger(const AppConfig::HotKey& hotKey);
    static constexpr const char* gnomeShortcutPath =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quillo/";

private Q_SLOTS:
    void kdeShortcutPressed(const QString& component, const QString& action, qlonglong time);
    void portalActivated(const QDBusMessage& message);
    void portalResponse(const QDBusMessage& message);

private:
    bool hasOwner(const QString& name) const;
    bool registerWithKde(const AppConfig::HotKey& hotKey, bool changedInQuillo, Outcome& outcome);
    bool portalOffered() const;
    void startPortalSession();
    void bindPortalShortcut();
    QString portalRequest(const QString& method, const QVariantList& arguments,
                          const QString& token);
    void report(const Outcome& outcome);
    void closePortalSession();

    QDBusConnection m_bus;
    Service m_service = Service::none;
    AppConfig::HotKey m_hotKey;
    bool m_kdeConnected = false;
    // The portal's conversation: its session, and the request being waited for.
    QString m_portalSession;
    QString m_pendingRequest;
    enum class PortalStep { none, creatingSession, binding } m_portalStep = PortalStep::none;
    int m_tokenCounter = 0;
    // The combination the open session has bound, with what the desktop answered.
    std::optional<std::pair<AppConfig::HotKey, Outcome>> m_portalBound;
};

} // namespace quillo
