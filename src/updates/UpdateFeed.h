#pragma once

#include "Updater.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

namespace quillo::updater {

// The feed is a small JSON object:
//   {"version": "1.2.0", "url": "https://example.org/releases/1.2.0",
//    "notes": "What changed", "date": "2026-12-01"}
// "version" (dotted numbers) and "url" (the release page) are required strings;
// "notes" and "date" are optional strings. Unknown members are ignored.
struct FeedError {
    QString reason; // shown to the user after a check they asked for
};

using FeedResult = std::variant<UpdateItem, FeedError>;

FeedResult parseFeed(const QByteArray& body);

bool isLoopbackHost(const QString& host);
// https, or plain http on this machine only (for tests); a host is required and
// credentials in the address are refused.
bool isAllowedUrl(const QUrl& url);
// A redirect may go to any allowed https address; to plain http only from loopback to loopback.
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

} // namespace quillo::updater
