#include "StatusTray.h"

#include "StatusTrayWatch.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace quillo {

namespace {

// Quillo's own pictures under the installed themed icon's name.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QString name, QIcon pixmaps)
        : m_name(std::move(name)), m_pixmaps(std::move(pixmaps))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_pixmaps.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixmaps.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return m_pixmaps.pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixmaps.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixmaps.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    bool isNull() override { return m_pixmaps.isNull(); }
    QString key() const override { return QStringLiteral("QuilloNamedIcon"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_name, m_pixmaps); }

private:
    QString m_name;
    QIcon m_pixmaps;
};

} // namespace

QIcon namedTrayIcon(const QString& themeName, const QIcon& pixmaps)
{
    if (pixmaps.isNull())
        return {};
    return QIcon(new NamedIconEngine(themeName, pixmaps));
}

SystemTrayStatus::SystemTrayStatus() : m_watch(std::make_unique<StatusTrayWatch>())
{
    m_watch->onChange = [this] {
        trayPresenceChanged();
    };
    makeIconOnceATrayExists();
}

SystemTrayStatus::~SystemTrayStatus() = default;

bool SystemTrayStatus::isAvailable() const
{
    return m_watch->isTrayPresent();
}

void SystemTrayStatus::trayPresenceChanged()
{
    makeIconOnceATrayExists();
    if (auto callback = onAvailabilityChange)
        callback();
}

void SystemTrayStatus::makeIconOnceATrayExists()
{
    // Once made, the icon stays: Qt registers it again with a StatusNotifier watcher that
    // comes back, and docks it again in a new XEmbed tray.
    if (m_icon || !m_watch->isTrayPresent())
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    // A plain click opens the same menu, as the status item's click does.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && m_menu)
                             m_menu->popup(QCursor::pos());
                     });
    m_icon->setIcon(m_image);
    m_icon->setToolTip(m_toolTip);
    m_icon->setContextMenu(m_menu);
    if (!m_image.isNull())
        m_icon->show();
}

void SystemTrayStatus::setSymbol(const QString& symbolName, const QIcon& icon)
{
    m_symbolName = symbolName;
    m_image = icon;
    if (!m_icon)
        return;
    m_icon->setIcon(icon);
    if (!icon.isNull())
        m_icon->show();
    else
        m_icon->hide();
}

void SystemTrayStatus::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon && m_icon->toolTip() != text)
        m_icon->setToolTip(text);
}

void SystemTrayStatus::setMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

namespace {

// A StatusNotifier item shows its messages through the desktop's notification server;
// without one they would be dropped without a trace.
bool notificationServerReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    if (daemon->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace

bool SystemTrayStatus::showMessage(const QString& title, const QString& message)
{
    if (!isAvailable() || !m_icon || !m_icon->isVisible() || !QSystemTrayIcon::supportsMessages())
        return false;
    // Qt uses the StatusNotifier host where there is one, and its messages need the
    // server; at an XEmbed tray alone it draws a balloon of its own.
    if (m_watch->hasStatusNotifierHost() && !notificationServerReachable())
        return false;
    m_icon->showMessage(title, message, QSystemTrayIcon::Warning, 10000);
    return true;
}

} // namespace quillo
