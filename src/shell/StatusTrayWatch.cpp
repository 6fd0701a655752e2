/*
 * Keeps two flags up to date, one fed over D-Bus and one by polling X11, and reports a change only
 * when the two combined give a different answer. The constructor takes a first reading of both;
 * after that, bus signals lead to an asynchronous question and a timer rereads the X11 side. Each
 * path notes the combined state, writes its own flag and lets changed() compare the two.
 */
#include "StatusTrayWatch.h"

#include "platform/x11/X11TrayProbe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcTray, "quillo.tray", QtWarningMsg)

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this long counts as no tray, for now.
constexpr int watcherTimeoutMs = 2000;
// How often the XEmbed tray selection is looked at. Cheap: one round trip.
constexpr int xembedPollMs = 1500;

QDBusMessage hostQuestion()
{
    QDBusMessage question = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Get takes an interface name and a property name. The watcher's interface is called the same
    // as its service, so one constant serves for both.
    question << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return question;
}

// An error, a timeout or a reply without arguments counts as no host.
bool hostAnswer(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get wraps its result in a D-Bus variant, so there are two layers to take off before the
    // bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

// Subscribes before asking the first question, so a change in between is still signalled. The
// flags are written directly here because onChange cannot have been set yet; the owner reads
// isTrayPresent() afterwards.
StatusTrayWatch::StatusTrayWatch()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_serviceWatcher.setConnection(bus);
        m_serviceWatcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration |
                                      QDBusServiceWatcher::WatchForUnregistration);
        m_serviceWatcher.addWatchedService(watcherService);
        connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { askWatcher(); });
        connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // Makes an answer still on its way out of date, so a late "yes" cannot bring back a
            // host whose watcher has gone.
            ++m_question;
            setStatusNotifierHost(false);
        });
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(watcherService, watcherPath, watcherService, QString::fromLatin1(signal),
                        this, SLOT(hostsChanged()));

        // The first answer is needed before the launch decides whether to open the window.
        if (bus.interface()->isServiceRegistered(watcherService).value())
            m_statusNotifierHost =
                hostAnswer(bus.call(hostQuestion(), QDBus::Block, watcherTimeoutMs));
    }

    // Without a value here no poll is started and m_xembedTray stays false for good. A value of
    // false does start it, so a tray that comes later is found.
    if (const std::optional<bool> xembed = platform::x11::xembedTrayPresent()) {
        m_xembedTray = *xembed;
        m_xembedPoll.setInterval(xembedPollMs);
        connect(&m_xembedPoll, &QTimer::timeout, this, [this] { pollXEmbedTray(); });
        m_xembedPoll.start();
    }
    qCDebug(lcTray) << "StatusNotifier host" << m_statusNotifierHost << "XEmbed tray"
                    << m_xembedTray;
}

void StatusTrayWatch::hostsChanged()
{
    // One host leaving does not tell whether another remains, so the watcher is asked again
    // instead of the flag being set from the signal.
    askWatcher();
}

void StatusTrayWatch::askWatcher()
{
    // Two signals in a row send questions 1 and 2; when answer 1 arrives, m_question is already 2
    // and the answer is dropped.
    const quint64 question = ++m_question;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* pending =
        new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), watcherTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* call) {
                // Comes before the staleness check so that dropped answers are freed too.
                call->deleteLater();
                if (question != m_question)
                    return;
                setStatusNotifierHost(hostAnswer(call->reply()));
            });
}

void StatusTrayWatch::setStatusNotifierHost(bool present)
{
    if (present == m_statusNotifierHost)
        return;
    // Must be read before the flag is written, or changed() would compare the new state with
    // itself.
    const bool wasPresent = isTrayPresent();
    m_statusNotifierHost = present;
    qCDebug(lcTray) << "StatusNotifier host" << present;
    changed(wasPresent);
}

void StatusTrayWatch::pollXEmbedTray()
{
    const bool present = platform::x11::xembedTrayPresent().value_or(false);
    if (present == m_xembedTray)
        return;
    const bool wasPresent = isTrayPresent();
    m_xembedTray = present;
    qCDebug(lcTray) << "XEmbed tray" << present;
    changed(wasPresent);
}

void StatusTrayWatch::changed(bool wasPresent)
{
    // A host that registers while an XEmbed tray is already there changes a flag but not the
    // combined answer, so nobody is called.
    if (wasPresent == isTrayPresent())
        return;
    // Calls a copy, so the function stays alive even if it replaces or clears onChange while it
    // runs.
    if (auto callback = onChange)
        callback();
}

} // namespace quillo
