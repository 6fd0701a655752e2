/*
 * Fetches a picture of the screens over D-Bus in a chain of asynchronous steps that ends in one
 * callback. take() stores the callback, then request() subscribes to the answer, sends the call
 * and starts a timer. handleResponse() turns the answer into a second request with a dialog, a
 * failure, or a file path that readPicture() loads. m_done doubles as the busy flag: steps that
 * may arrive late check it first and do nothing once finish() has cleared it. m_timeout serves
 * both the wait for an answer and the pauses between reads.
 */
#include "PortalScreenshot.h"

#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPortal, "quillo.portal", QtWarningMsg)

namespace quillo::platform::wayland {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString missingPortalText()
{
    return QStringLiteral("截图没有保存：这个桌面没有截图门户（xdg-desktop-portal 的 Screenshot "
                          "接口）。请安装与桌面相配的 xdg-desktop-portal 后端后再试。");
}

} // namespace

PortalScreenshot::PortalScreenshot(QObject* parent) : QObject(parent)
{
}

PortalScreenshot::~PortalScreenshot()
{
    stopListening();
}

QString PortalScreenshot::problemForResponse(uint response)
{
    if (response == 1)
        return QStringLiteral("截图没有保存：截图请求被取消了。");
    return QStringLiteral("截图没有保存：桌面拒绝了截图请求。请在桌面的隐私设置里允许 Quillo "
                          "截取屏幕后再试。");
}

bool PortalScreenshot::removePortalPicture(const QString& path, const QDateTime& requestedAt)
{
    // lstat() looks at a link itself and not at its target, so a symbolic link fails the S_ISREG
    // test below. A link count above 1 means the same file has another name somewhere, and it is
    // left alone.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (name.isEmpty() || ::lstat(name.constData(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return false;
    // Some file systems keep whole seconds, or two: that much grace before the request.
    const qint64 writtenAt = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    // With a request at 11,900 ms and a write at 11,950, a two-second clock stamps the file
    // 10,000. That is before the request but past the limit of 9,900, so the file still counts as
    // new.
    if (writtenAt < requestedAt.toMSecsSinceEpoch() - 2000)
        return false;
    if (::unlink(name.constData()) != 0)
        return false;
    qCDebug(lcPortal) << "Removed the portal's picture" << path;
    return true;
}

bool PortalScreenshot::isAvailable()
{
    if (m_available)
        return *m_available;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* busInterface = bus.isConnected() ? bus.interface() : nullptr;
    if (!busInterface) {
        m_available = false;
        return false;
    }
    // Nothing is started just to ask: a running portal is asked for its interface, one that
    // starts on demand counts as there (it starts with the first snapshot).
    if (busInterface->isServiceRegistered(portalService)) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get.setAutoStartService(false);
        get << screenshotInterface << QStringLiteral("version");
        // Blocks the caller for up to 2000 ms. An error reply, whether from a timeout or a missing
        // interface, counts as unavailable, and that answer is kept too.
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        m_available = reply.type() == QDBusMessage::ReplyMessage;
    } else {
        const QDBusReply<QStringList> activatable = busInterface->activatableServiceNames();
        m_available = activatable.isValid() && activatable.value().contains(portalService);
    }
    qCDebug(lcPortal) << "Screenshot portal available:" << *m_available;
    return *m_available;
}

void PortalScreenshot::take(std::function<void(Result)> done)
{
    // The running request keeps its own callback; the second caller is told of the failure at
    // once, before take() returns.
    if (m_done) {
        done({std::nullopt, QStringLiteral("截图没有保存：上一张截图还没有完成。")});
        return;
    }
    m_done = std::move(done);
    // Set once here and not in request(), so the retry with a dialog still measures the file's age
    // from the first request.
    m_requestedAt = QDateTime::currentDateTimeUtc();
    request(false);
}

void PortalScreenshot::request(bool interactive)
{
    m_interactive = interactive;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish({std::nullopt, missingPortalText()});
        return;
    }
    // The answer comes as a signal on a request object whose path the token fixes: listen
    // there before asking, so that a quick answer is not missed.
    const QString token = QStringLiteral("quillo%1_%2")
                              .arg(++m_serial)
                              .arg(QRandomGenerator::global()->generate() & 0xffffff);
    // The portal builds the request path from the caller's bus name without its colon and with
    // dots as underscores: ":1.42" becomes "1_42", giving
    // /org/freedesktop/portal/desktop/request/1_42/ followed by the token.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listen(portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, screenshotInterface, QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), interactive);
    options.insert(QStringLiteral("modal"), interactive);
    call << QString() << options;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalScreenshot::callFinished);
    // The timer belongs to this object and never outlives it.
    m_timeout = platform::current().timers().start(interactive ? dialogTimeout : quietTimeout,
                                                   false, this, [this] { timedOut(); });
}

void PortalScreenshot::callFinished(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    // The timer or a quick answer may have ended the request before this reply came. The watcher
    // is released above in either case.
    if (!m_done)
        return;
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        qCDebug(lcPortal) << "Screenshot call failed:" << reply.error().name()
                          << reply.error().message();
        // Overrides what isAvailable() found earlier, so from now on it reports no portal without
        // asking the bus again.
        m_available = false;
        finish({std::nullopt, missingPortalText()});
        return;
    }
    // Older portals pick the path themselves.
    const QString path = reply.value().path();
    // The reply names the request object really in use. When it differs from the predicted path,
    // the subscription moves there.
    if (path != m_requestPath)
        listen(path);
}

void PortalScreenshot::timedOut()
{
    if (m_done)
        finish({std::nullopt, QStringLiteral("截图没有保存：桌面的截图门户没有回应。")});
}

void PortalScreenshot::listen(const QString& path)
{
    // One subscription at a time: m_requestPath must still hold the old path here, since
    // stopListening() needs it to disconnect.
    stopListening();
    m_requestPath = path;
    // The slot is looked up by this text at run time, so a change to the signature of
    // handleResponse() must be repeated here and in stopListening().
    QDBusConnection::sessionBus().connect(portalService, path, requestInterface,
                                          QStringLiteral("Response"), this,
                                          SLOT(handleResponse(uint, QVariantMap)));
}

void PortalScreenshot::stopListening()
{
    if (m_requestPath.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(portalService, m_requestPath, requestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(handleResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalScreenshot::handleResponse(uint response, const QVariantMap& results)
{
    if (!m_done)
        return;
    qCDebug(lcPortal) << "Screenshot response" << response << results;
    // m_interactive limits this to one retry: a refusal of the dialog request falls through to the
    // failure below. The new request has its own token, path and longer time limit.
    if (response == 2 && !m_interactive) {
        // Refused without a dialog (no permission yet): the portal's own dialog lets the
        // user decide.
        stopListening();
        m_timeout.reset();
        request(true);
        return;
    }
    if (response != 0) {
        finish({std::nullopt, problemForResponse(response)});
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    // A missing "uri" entry gives an empty URL, which is not a local file either and ends here.
    if (!uri.isLocalFile()) {
        finish({std::nullopt, QStringLiteral("截图没有保存：无法读取截图门户给出的图片。")});
        return;
    }
    // The answer is in, so its time limit must not fire during the reads; readPicture() uses the
    // same timer member for its pauses.
    stopListening();
    m_timeout.reset();
    m_picturePath = uri.toLocalFile();
    m_readAttempts = 0;
    readPicture();
}

void PortalScreenshot::readPicture()
{
    if (!m_done)
        return;
    QImage image;
    image.load(m_picturePath);
    if (!image.isNull()) {
        // The picture is ours now; the portal's file would pile up where it put it.
        removePortalPicture(m_picturePath, m_requestedAt);
        // Whether the file could be removed has no bearing on the result: the image is already in
        // memory.
        finish({std::move(image), {}});
        return;
    }
    // Some portals answer while the file is still being written: a few more looks.
    if (++m_readAttempts < 10) {
        m_timeout = platform::current().timers().start(0.1, false, this, [this] { readPicture(); });
        return;
    }
    finish({std::nullopt, QStringLiteral("截图没有保存：无法读取截图门户给出的图片。")});
}

void PortalScreenshot::finish(Result result)
{
    stopListening();
    m_timeout.reset();
    // m_done is emptied before the callback runs, so the callback may itself call take() for the
    // next picture, and a second finish() finds nothing to call.
    auto done = std::exchange(m_done, nullptr);
    if (done)
        done(std::move(result));
}

} // namespace quillo::platform::wayland
