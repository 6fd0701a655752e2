#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quillo {

class StatusTrayWatch;

// The status item: an icon in the panel's tray with a tooltip and a menu. Kept behind this
// small interface so that what it shows can be read back.
class StatusTray {
public:
    virtual ~StatusTray() = default;

    // Whether the desktop has a tray to show it in right now.
    virtual bool isAvailable() const = 0;
    // `symbolName` names the icon; empty with a null icon when there is none.
    virtual void setSymbol(const QString& symbolName, const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Not owned; the caller keeps the menu alive while it is set.
    virtual void setMenu(QMenu* menu) = 0;

    virtual QString symbolName() const = 0;
    virtual QString toolTip() const = 0;
    virtual QMenu* menu() const = 0;
    // A passing notification from the tray icon (a warning). Answers whether the desktop
    // can show one; without a tray nothing is shown.
    virtual bool showMessage(const QString& title, const QString& message)
    {
        Q_UNUSED(title);
        Q_UNUSED(message);
        return false;
    }

    // Called from the event loop when a tray appears on the desktop or goes away.
    std::function<void()> onAvailabilityChange;
};

// The tray icon as a panel may ask for it: by the installed themed icon's name (a symbolic
// icon that panels recolour to their theme) and, for panels that take pictures, as the
// pixmaps of `pixmaps`.
QIcon namedTrayIcon(const QString& themeName, const QIcon& pixmaps);

// The real one, a QSystemTrayIcon (StatusNotifierItem or XEmbed, as Qt finds). Qt decides
// once per process which kind of tray there is, at its first look, so the icon is made only
// once a tray is known to exist: one that starts after Quillo still gets the icon.
class SystemTrayStatus final : public StatusTray {
public:
    SystemTrayStatus();
    ~SystemTrayStatus() override;

    bool isAvailable() const override;
    void setSymbol(const QString& symbolName, const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    bool showMessage(const QString& title, const QString& message) override;
    QString symbolName() const override { return m_symbolName; }
    QString toolTip() const override { return m_toolTip; }
    QMenu* menu() const override { return m_menu; }

private:
    void trayPresenceChanged();
    void makeIconOnceATrayExists();

    std::unique_ptr<StatusTrayWatch> m_watch;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QString m_symbolName;
    QIcon m_image;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
};

} // namespace quillo
