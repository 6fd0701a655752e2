/*
 * Turns the bytes of an update feed into an UpdateItem or a FeedError, and decides which addresses
 * may be used. parseFeed checks syntax, version, address and optional texts in that order and
 * returns at the first failure, so an item is only built once they have all passed. The release
 * page goes through isAllowedUrl, which like isAllowedRedirect relies on isLoopbackHost for plain
 * http.
 */
#include "UpdateFeed.h"

#include "Version.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace quillo::updater {

namespace {

// Longer notes are cut rather than refused; the window shows them as plain text.
constexpr qsizetype maxNotesLength = 8000;
constexpr qsizetype maxDateLength = 64;

} // namespace

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    if (!isAllowedUrl(to))
        return false;
    if (to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackHost(from.host());
}

FeedResult parseFeed(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return FeedError{QStringLiteral("更新信息无法解析。")};
    const QJsonObject feed = document.object();

    const QJsonValue version = feed.value(QLatin1String("version"));
    if (!version.isString() || !Version::parse(version.toString()))
        return FeedError{QStringLiteral("更新信息中的版本号无效。")};

    const QJsonValue url = feed.value(QLatin1String("url"));
    const QUrl releasePage = QUrl(url.toString(), QUrl::StrictMode);
    if (!url.isString() || !isAllowedUrl(releasePage))
        return FeedError{QStringLiteral("更新信息中的下载页面地址无效。")};

    const QJsonValue notes = feed.value(QLatin1String("notes"));
    const QJsonValue date = feed.value(QLatin1String("date"));
    // A JSON null counts as absent; toString() below then yields an empty string for either.
    if ((!notes.isUndefined() && !notes.isString() && !notes.isNull()) ||
        (!date.isUndefined() && !date.isString() && !date.isNull()))
        return FeedError{QStringLiteral("更新信息的格式不正确。")};

    UpdateItem item;
    item.displayVersionString = version.toString();
    item.releasePage = releasePage;
    item.notes = notes.toString().left(maxNotesLength);
    item.date = date.toString().left(maxDateLength);
    return item;
}

} // namespace quillo::updater
