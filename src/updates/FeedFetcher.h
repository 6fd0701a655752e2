#pragma once

#include "platform/TimerSource.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillo::updater {

struct FetchError {
    QString reason;
};

using FetchResult = std::variant<QByteArray, FetchError>;

// Fetches one small document over https (or loopback http) with a size limit, a
// timeout (for the whole chain) and redirects checked hop by hop. Certificate errors are never
// ignored.
class FeedFetcher final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxBodySize = 64 * 1024;
    static constexpr int maxRedirects = 3;
    static constexpr double timeoutSeconds = 15;

    explicit FeedFetcher(QObject* parent = nullptr);
    ~FeedFetcher() override;

    // Replaces any fetch in progress (whose callback is then never called). `done` runs
    // exactly once, from the event loop, or at once when the address is refused.
    void fetch(const QUrl& url, std::function<void(FetchResult)> done);
    // Why a request failed, in the interface's words; Qt's own text follows in brackets.
    static QString networkFailureText(int networkError, const QString& detail);
    void cancel();
    bool isBusy() const;

private:
    void startRequest(const QUrl& url);
    void followRedirect(const QUrl& target);
    void onReadyRead();
    void onFinished();
    void fail(const QString& reason);
    void finish(FetchResult result);
    void dropReply();

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_currentUrl;
    int m_redirects = 0;
    QByteArray m_body;
    std::unique_ptr<platform::Timer> m_timeout;
    std::function<void(FetchResult)> m_done;
};

} // namespace quillo::updater
