#include "StatusTray.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quillo {

SystemTrayStatus::SystemTrayStatus() : m_icon(std::make_unique<QSystemTrayIcon>())
{
    // A plain click opens the same menu, as the status item's click does.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && m_menu)
                             m_menu->popup(QCursor::pos());
                     });
}

SystemTrayStatus::~SystemTrayStatus() = default;

bool SystemTrayStatus::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatus::setSymbol(const QString& symbolName, const QIcon& icon)
{
    m_symbolName = symbolName;
    m_icon->setIcon(icon);
    // Shown even without a tray now: Qt adds the icon when a tray appears later.
    if (!icon.isNull())
        m_icon->show();
    else
        m_icon->hide();
}

void SystemTrayStatus::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

QString SystemTrayStatus::toolTip() const
{
    return m_icon->toolTip();
}

void SystemTrayStatus::setMenu(QMenu* menu)
{
    m_menu = menu;
    m_icon->setContextMenu(menu);
}

bool SystemTrayStatus::showMessage(const QString& title, const QString& message)
{
    if (!isAvailable() || !m_icon->isVisible() || !QSystemTrayIcon::supportsMessages())
        return false;
    m_icon->showMessage(title, message, QSystemTrayIcon::Warning, 10000);
    return true;
}

} // namespace quillo
