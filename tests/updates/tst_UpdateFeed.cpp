#include "updates/UpdateFeed.h"

#include <QTest>

using namespace quillo::updater;

class TestUpdateFeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validFeed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("date");
        QTest::newRow("complete")
            << QByteArray("{\"version\": \"1.2.0\", \"url\": \"https://example.org/r/1.2.0\", "
                          "\"notes\": \"修复若干问题\", \"date\": \"2026-12-01\"}")
            << "1.2.0" << QUrl("https://example.org/r/1.2.0") << QString::fromUtf8("修复若干问题")
            << "2026-12-01";
        QTest::newRow("required members only")
            << QByteArray("{\"version\": \"3\", \"url\": \"https://example.org/\"}") << "3"
            << QUrl("https://example.org/") << ""
            << "";
        QTest::newRow("null optionals, unknown member")
            << QByteArray("{\"version\": \"1.0\", \"url\": \"https://example.org/\", \"notes\": "
                          "null, \"date\": null, \"channel\": 7}")
            << "1.0" << QUrl("https://example.org/") << ""
            << "";
        QTest::newRow("loopback http page")
            << QByteArray("{\"version\": \"1.0\", \"url\": \"http://127.0.0.1:8080/r\"}") << "1.0"
            << QUrl("http://127.0.0.1:8080/r") << ""
            << "";
        QTest::newRow("markup stays text")
            << QByteArray("{\"version\": \"1.0\", \"url\": \"https://example.org/\", \"notes\": "
                          "\"<b>bold</b>\"}")
            << "1.0" << QUrl("https://example.org/") << "<b>bold</b>"
            << "";
    }
    void validFeed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QUrl, page);
        QFETCH(QString, notes);
        QFETCH(QString, date);
        const FeedResult result = parseFeed(body);
        if (const auto* error = std::get_if<FeedError>(&result))
            QFAIL(qPrintable(error->reason));
        const UpdateItem item = std::get<UpdateItem>(result);
        QCOMPARE(item.displayVersionString, version);
        QCOMPARE(item.releasePage, page);
        QCOMPARE(item.notes, notes);
        QCOMPARE(item.date, date);
    }

    void badFeed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        const QString unreadable = QStringLiteral("更新信息无法解析。");
        const QString badVersion = QStringLiteral("更新信息中的版本号无效。");
        const QString badPage = QStringLiteral("更新信息中的下载页面地址无效。");
        const QString badShape = QStringLiteral("更新信息的格式不正确。");
        QTest::newRow("empty body") << QByteArray() << unreadable;
        QTest::newRow("not JSON") << QByteArray("<html>Welcome</html>") << unreadable;
        QTest::newRow("truncated")
            << QByteArray("{\"version\": \"1.0\", \"url\": \"https:") << unreadable;
        QTest::newRow("array") << QByteArray("[\"1.0\", \"https://example.org/\"]") << unreadable;
        QTest::newRow("string") << QByteArray("\"1.0\"") << unreadable;
        QTest::newRow("no version")
            << QByteArray("{\"url\": \"https://example.org/\"}") << badVersion;
        QTest::newRow("numeric version")
            << QByteArray("{\"version\": 2.0, \"url\": \"https://example.org/\"}") << badVersion;
        QTest::newRow("version not dotted numbers")
            << QByteArray("{\"version\": \"2.0-beta\", \"url\": \"https://example.org/\"}")
            << badVersion;
        QTest::newRow("no url") << QByteArray("{\"version\": \"2.0\"}") << badPage;
        QTest::newRow("url not text")
            << QByteArray("{\"version\": \"2.0\", \"url\": [\"x\"]}") << badPage;
        QTest::newRow("plain http page")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"http://example.org/\"}") << badPage;
        QTest::newRow("script page")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"javascript:alert(1)\"}") << badPage;
        QTest::newRow("file page")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"file:///etc/passwd\"}") << badPage;
        QTest::newRow("relative page")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"/r/2.0\"}") << badPage;
        QTest::newRow("notes not text")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"https://example.org/\", \"notes\": 5}")
            << badShape;
        QTest::newRow("date not text")
            << QByteArray("{\"version\": \"2.0\", \"url\": \"https://example.org/\", \"date\": {}}")
            << badShape;
    }
    void badFeed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const FeedResult result = parseFeed(body);
        QVERIFY(std::holds_alternative<FeedError>(result));
        QCOMPARE(std::get<FeedError>(result).reason, reason);
    }

    void allowedUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QUrl("https://updates.example.org/feed.json") << true;
        QTest::newRow("https upper case scheme") << QUrl("HTTPS://example.org/") << true;
        QTest::newRow("http remote") << QUrl("http://example.org/feed.json") << false;
        QTest::newRow("http 127.0.0.1") << QUrl("http://127.0.0.1:9000/feed.json") << true;
        QTest::newRow("http 127.1.2.3") << QUrl("http://127.1.2.3/feed.json") << true;
        QTest::newRow("http ::1") << QUrl("http://[::1]:9000/feed.json") << true;
        QTest::newRow("http localhost") << QUrl("http://localhost:9000/feed.json") << true;
        QTest::newRow("http localhost lookalike") << QUrl("http://localhost.example.org/") << false;
        QTest::newRow("http 127 lookalike") << QUrl("http://127.0.0.1.example.org/") << false;
        QTest::newRow("ftp") << QUrl("ftp://example.org/feed.json") << false;
        QTest::newRow("no host") << QUrl("https:///feed.json") << false;
        QTest::newRow("credentials") << QUrl("https://user:secret@example.org/") << false;
        QTest::newRow("empty") << QUrl() << false;
    }
    void allowedUrls()
    {
        QFETCH(QUrl, url);
        QTEST(isAllowedUrl(url), "allowed");
    }

    void redirects_data()
    {
        QTest::addColumn<QUrl>("from");
        QTest::addColumn<QUrl>("to");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https to https")
            << QUrl("https://a.example/") << QUrl("https://b.example/") << true;
        QTest::newRow("https to http")
            << QUrl("https://a.example/") << QUrl("http://b.example/") << false;
        QTest::newRow("https to loopback http")
            << QUrl("https://a.example/") << QUrl("http://127.0.0.1/") << false;
        QTest::newRow("loopback to loopback")
            << QUrl("http://127.0.0.1:1/") << QUrl("http://localhost:2/") << true;
        QTest::newRow("loopback to remote http")
            << QUrl("http://127.0.0.1:1/") << QUrl("http://example.org/") << false;
        QTest::newRow("loopback to https")
            << QUrl("http://127.0.0.1:1/") << QUrl("https://example.org/") << true;
        QTest::newRow("to file") << QUrl("https://a.example/") << QUrl("file:///etc/passwd")
                                 << false;
    }
    void redirects()
    {
        QFETCH(QUrl, from);
        QFETCH(QUrl, to);
        QTEST(isAllowedRedirect(from, to), "allowed");
    }
};

QTEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_UpdateFeed.moc"
