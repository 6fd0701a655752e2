/*
 * Downloads one document at a time and hands either its bytes or a reason for failure to a
 * callback. Each hop of a redirect chain is a new request; data is collected as it arrives, and
 * the ended reply is sorted into redirect, failure or success. Outcomes pass through finish(),
 * which clears the state before it calls back, while cancel() empties the callback first so that
 * the caller hears nothing. A null m_reply means that no request is under way, and the handlers
 * test it again after calls that may have ended the fetch.
 */
#include "FeedFetcher.h"

#include "UpdateFeed.h"
#include "UpdatesLog.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillo::updater {

FeedFetcher::FeedFetcher(QObject* parent) : QObject(parent)
{
}

// Lets go of the reply while the members its handlers use still exist. The manager is a child
// object and is deleted later, by the QObject destructor.
FeedFetcher::~FeedFetcher()
{
    m_done = nullptr;
    dropReply();
}

void FeedFetcher::fetch(const QUrl& url, std::function<void(FetchResult)> done)
{
    // Has to come before m_done is set, because cancel() empties it and would lose the new
    // callback.
    cancel();
    m_done = std::move(done);
    if (!isAllowedUrl(url)) {
        fail(QStringLiteral("更新源地址无效：只接受 https 地址。"));
        return;
    }
    m_redirects = 0;

    // Checks are a day apart: nothing is gained by keeping connections, and a connection
    // the server has dropped in the meantime must not answer the next check.
    if (m_manager)
        m_manager->deleteLater();
    // The old manager needs deleteLater() because fetch() may be called from a done callback,
    // which can be running inside a signal of one of that manager's replies.
    m_manager = new QNetworkAccessManager(this);
    // A proxy has no business seeing requests to this machine.
    m_manager->setProxy(isLoopbackHost(url.host()) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                                   : QNetworkProxy());

    startRequest(url);
    // Started once per fetch and not per hop, so the redirects share the same 15 seconds.
    m_timeout = platform::current().timers().start(
        timeoutSeconds, false, this, [this] { fail(QStringLiteral("连接更新服务器超时。")); });
}

bool FeedFetcher::isBusy() const
{
    return !m_reply.isNull();
}

void FeedFetcher::startRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, so each hop is checked before anything is sent there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quillo update check"));
    request.setRawHeader("Accept", "application/json");

    // Kept as the base for a relative redirect and as the origin that isAllowedRedirect() compares
    // with.
    m_currentUrl = url;
    // Whatever body a redirect answer carried must not end up in front of the next hop's data.
    m_body.clear();
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &FeedFetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FeedFetcher::onFinished);
}

void FeedFetcher::cancel()
{
    m_done = nullptr;
    dropReply();
}

void FeedFetcher::followRedirect(const QUrl& target)
{
    // A target such as "/v2/feed.json" takes its scheme and host from the current address, so the
    // checks below see a full URL.
    const QUrl next = m_currentUrl.resolved(target);
    // Counts before comparing: with a limit of 3 the third redirect is still followed, and the
    // fourth makes the count 4 and fails.
    if (++m_redirects > maxRedirects) {
        fail(QStringLiteral("更新服务器的重定向次数过多。"));
        return;
    }
    if (!isAllowedRedirect(m_currentUrl, next)) {
        qCDebug(lcUpdates) << "refused redirect from" << m_currentUrl << "to" << next;
        fail(QStringLiteral("更新服务器把请求转到了不安全的地址，已拒绝。"));
        return;
    }
    // Releases only the reply. dropReply() would also reset m_timeout and leave the remaining hops
    // without a time limit.
    if (QNetworkReply* previous = m_reply) {
        m_reply = nullptr;
        previous->disconnect(this);
        previous->deleteLater();
    }
    startRequest(next);
}

void FeedFetcher::onReadyRead()
{
    if (!m_reply)
        return;
    // A declared length over the limit ends the download early. The header may be missing, so the
    // count of bytes received below decides in the end.
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > maxBodySize) {
        fail(QStringLiteral("更新信息过大，已停止下载。"));
        return;
    }
    // Reads at most one byte past the limit, which is enough to tell "full" from "too much". With
    // 60000 bytes held, up to 5537 more are read; a body of exactly 65536 bytes passes and 65537
    // fails.
    m_body += m_reply->read(maxBodySize + 1 - m_body.size());
    if (m_body.size() > maxBodySize || m_reply->bytesAvailable() > 0)
        fail(QStringLiteral("更新信息过大，已停止下载。"));
}

void FeedFetcher::onFinished()
{
    if (!m_reply)
        return;
    // Collects what arrived since the last readyRead. This can fail on size, which drops the
    // reply, hence the second test of m_reply.
    onReadyRead();
    if (!m_reply)
        return;
    // Is 0 when the reply has no HTTP status, for instance after a failed connection.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    // Status is looked at before error because Qt reports HTTP failures such as 404 as network
    // errors too; this way the user sees the number. A 3xx answer without a target counts as a
    // failure in the next branch.
    if (status >= 300 && status < 400 && target.isValid()) {
        followRedirect(target.toUrl());
    } else if (status >= 300) {
        fail(QStringLiteral("更新服务器返回了错误（HTTP %1）。").arg(status));
    } else if (error != QNetworkReply::NoError) {
        qCDebug(lcUpdates) << "feed request failed:" << m_reply->errorString();
        fail(networkFailureText(error, m_reply->errorString()));
    } else if (status < 200) {
        // Qt can end a reply without any status line; that is no answer either.
        fail(QStringLiteral("更新服务器没有给出有效的回答。"));
    } else {
        const QByteArray body = m_body;
        finish(body);
    }
}

QString FeedFetcher::networkFailureText(int networkError, const QString& detail)
{
    QString reason;
    // The header only forward-declares QNetworkReply, so its nested enum is passed as an int and
    // turned back here.
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        reason = QStringLiteral("更新服务器拒绝了连接");
        break;
    case QNetworkReply::RemoteHostClosedError:
        reason = QStringLiteral("更新服务器提前断开了连接");
        break;
    case QNetworkReply::HostNotFoundError:
        reason = QStringLiteral("找不到更新服务器，请检查网络连接");
        break;
    // A fetch dropped by this class does not get here as cancelled, since dropReply() disconnects
    // the reply before aborting it.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        reason = QStringLiteral("连接更新服务器超时");
        break;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        reason = QStringLiteral("无法与更新服务器建立安全连接");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        reason = QStringLiteral("网络暂时不可用");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        reason = QStringLiteral("无法通过代理服务器连接更新服务器");
        break;
    case QNetworkReply::ContentNotFoundError:
        reason = QStringLiteral("更新服务器上没有更新信息");
        break;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        reason = QStringLiteral("更新服务器拒绝了访问");
        break;
    default:
        reason = QStringLiteral("无法连接更新服务器");
        break;
    }
    // Blank detail gives a plain sentence instead of one with empty brackets.
    const QString trimmed = detail.trimmed();
    if (trimmed.isEmpty())
        return reason + QStringLiteral("。");
    return reason + QStringLiteral("（") + trimmed + QStringLiteral("）。");
}

void FeedFetcher::fail(const QString& reason)
{
    qCDebug(lcUpdates) << "feed check failed:" << reason;
    finish(FetchError{reason});
}

void FeedFetcher::finish(FetchResult result)
{
    // Everything is cleared before the callback runs, because the callback may start another
    // fetch; clearing afterwards would wipe out the new one's state.
    dropReply();
    m_body.clear();
    auto done = std::move(m_done);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    m_done = nullptr;
    if (done)
        done(std::move(result));
}

void FeedFetcher::dropReply()
{
    m_timeout.reset();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        // abort() can emit finished at once, which would lead back into onFinished(), so the order
        // is disconnect first, then abort. Deletion is deferred because this may run inside one of
        // the reply's own signals.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace quillo::updater
