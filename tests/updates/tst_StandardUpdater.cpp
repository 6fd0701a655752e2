/*
 * Tests the updater from the network up to its window: the feed comes from CannedHttpServer over
 * real loopback sockets, while schedule and timeouts run on the fake platform's clock. Env holds
 * these parts together, and RecordingDriver notes as strings what the updater asks and reports, so
 * that whole sequences can be compared. A typical test sets the feed's answer, creates the
 * updater, starts a check by advancing the clock or calling checkForUpdates(), and lets settle()
 * wait for its end. Scheduled checks stay quiet when they fail or find nothing newer, whereas
 * checks by the user end in a window.
 */
#include "CannedHttpServer.h"

#include "platform/fake/FakePlatform.h"
#include "updates/FeedFetcher.h"
#include "updates/StandardUpdaterController.h"
#include "updates/UpdateController.h"
#include "updates/UpdateWindow.h"

#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace quillo::updater;

namespace {

// Records what the updater asks and reports, answering like the application does.
class RecordingDriver final : public UserDriverDelegate {
public:
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    // Hands the window to the updater only when the application has focus; otherwise the
    // application undertakes to remind the user itself.
    bool shouldHandleShowingScheduledUpdate(const UpdateItem& update, bool focus) override
    {
        events << QStringLiteral("ask:%1:%2")
                      .arg(update.displayVersionString, focus ? "focused" : "unfocused");
        return focus;
    }
    // Recorded for example as "will:show:2.0:user" or "will:leave:2.0:scheduled".
    void willHandleShowingUpdate(bool handle, const UpdateItem& update,
                                 const UserUpdateState& state) override
    {
        events << QStringLiteral("will:%1:%2:%3")
                      .arg(handle ? "show" : "leave", update.displayVersionString,
                           state.userInitiated ? "user" : "scheduled");
    }
    void didReceiveUserAttention(const UpdateItem& update) override
    {
        events << QStringLiteral("attention:%1").arg(update.displayVersionString);
    }
    void willFinishUpdateSession() override { events << QStringLiteral("finish"); }

    // Kept in order of arrival; the comparisons depend on that order.
    QStringList events;
};

// The parts are pasted into the JSON without escaping, so they must not contain quotes or
// backslashes. feed("2.0") yields version "2.0" with the default page, notes and date.
QByteArray feed(const QByteArray& version, const QByteArray& url = "https://example.org/r",
                const QByteArray& notes = "Faster ink.")
{
    return R"({"version": ")" + version + R"(", "url": ")" + url + R"(", "notes": ")" + notes +
           R"(", "date": "2026-12-01"})";
}

QByteArray ok(const QByteArray& body)
{
    return CannedHttpServer::response(200, body);
}

// The updater is declared last and so is destroyed first, while the platform, server and driver it
// works with still exist. The feed address can be set in the constructor because the server member
// is already listening by then.
struct Env {
    Env()
    {
        fp.bundle.isBundle = true;
        fp.bundle.version = QStringLiteral("1.0");
        fp.bundle.updateFeed = server.url(QStringLiteral("/feed.json")).toString();
    }
    // With `starting` false nothing is scheduled until startUpdater() is called. The focus
    // callback is set after construction, which is early enough because a scheduled check waits
    // for the fake clock. It reads `focused` at each call, so a test can change it later.
    void makeUpdater(bool starting = true, UserDriverDelegate* delegate = nullptr)
    {
        updater = std::make_unique<StandardUpdaterController>(starting, nullptr,
                                                              delegate ? delegate : &driver);
        updater->isInImmediateFocus = [this] {
            return focused;
        };
    }
    // Has no trailing slash, so "{base}/next.json" turns into a proper address.
    QString base() const { return server.url(QString()).toString(); }

    quillo::platform::fake::FakePlatform fp;
    CannedHttpServer server;
    RecordingDriver driver;
    bool focused = false;
    std::unique_ptr<StandardUpdaterController> updater;
};

// Lets the check in progress end: served, refused, or timed out through the fake clock.
bool settle(Env& env, bool hangs)
{
    // A hanging check ends only through its timeout. The request must have reached the server
    // before the clock jumps, because the network runs in real time and the clock does not.
    if (hangs) {
        if (!QTest::qWaitFor([&] { return !env.server.requests().empty(); }))
            return false;
        if (!env.updater->isChecking())
            return false;
        env.fp.time.advance(FeedFetcher::timeoutSeconds);
    }
    return QTest::qWaitFor([&] { return !env.updater->isChecking(); });
}

// Returns an empty string when no window is open, so a comparison fails instead of crashing.
QString windowTitle(const Env& env)
{
    return env.updater->window() ? env.updater->window()->titleText() : QString();
}

// Finds the button by its object name and needs an open window. A failed QVERIFY returns from this
// helper only, and the calling test goes on.
void click(const Env& env, const char* button)
{
    auto* b = env.updater->window()->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY(b && b->isVisible());
    b->click();
}

} // namespace

class TestStandardUpdater : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Points the home, configuration and cache folders at an empty temporary one before any
        // updater exists, so the user's own settings neither affect the tests nor get changed.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.path() + "/cache").toUtf8());
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "{base}" stands for the server's address
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("announced"); // by a scheduled check; empty: nothing
        QTest::addColumn<QString>("title");     // of the window after a user check
        QTest::addColumn<QString>("detail");    // ...which its detail text contains

        const QString found = QStringLiteral("Quillo 2.0 现已推出");
        const QString latest = QStringLiteral("已是最新版本");
        const QString failed = QStringLiteral("检查更新失败");
        // The notes alone take 100 × 1024 = 102400 bytes, which pushes a valid feed over the size
        // limit.
        QByteArray huge = feed("2.0", "https://example.org/r", QByteArray(100 * 1024, 'x'));

        // The detail is expected to name 1.0, the running version that Env sets, next to the new
        // one in the title.
        QTest::newRow("newer version") << ok(feed("2.0")) << false << "2.0" << found << "1.0";
        QTest::newRow("same version") << ok(feed("1.0")) << false << "" << latest << "1.0";
        // Versions are compared as numbers, so 1.0.0 counts as equal to 1.0 and not as newer.
        QTest::newRow("same version, longer spelling")
            << ok(feed("1.0.0")) << false << "" << latest << "1.0";
        QTest::newRow("older version") << ok(feed("0.9")) << false << "" << latest << "1.0";
        QTest::newRow("malformed")
            << ok("{\"version\": \"2.0\", ") << false << "" << failed << "无法解析";
        QTest::newRow("HTML page") << CannedHttpServer::response(200, "<html></html>", "text/html")
                                   << false << "" << failed << "无法解析";
        QTest::newRow("empty body") << ok({}) << false << "" << failed << "无法解析";
        // Both fields have the wrong type, and the message is about the version: a JSON number is
        // not accepted as one, even if it reads like 2.0.
        QTest::newRow("wrong types")
            << ok(R"({"version": 2.0, "url": 5})") << false << "" << failed << "版本号无效";
        QTest::newRow("version not dotted numbers")
            << ok(feed("2.0-beta")) << false << "" << failed << "版本号无效";
        // The release page must not be plain http, although the feed itself may be when it is on
        // loopback, as in this test.
        QTest::newRow("plain http release page") << ok(feed("2.0", "http://example.org/r")) << false
                                                 << "" << failed << "下载页面地址无效";
        QTest::newRow("oversized") << ok(huge) << false << "" << failed << "过大";
        // With no Content-Length to look at, the limit has to act on the bytes actually received.
        QTest::newRow("oversized, length undeclared")
            << CannedHttpServer::undeclaredLength(huge) << false << "" << failed << "过大";
        QTest::newRow("server error") << CannedHttpServer::response(500, "oops", "text/plain")
                                      << false << "" << failed << "HTTP 500";
        QTest::newRow("slow beyond the timeout") << QByteArray() << true << "" << failed << "超时";
        // A redirect target is held to the same rule as a feed address: plain http is refused
        // outside loopback.
        QTest::newRow("redirect to remote plain http")
            << CannedHttpServer::redirect("http://example.org/feed.json") << false << "" << failed
            << "不安全";
        QTest::newRow("redirect within loopback")
            << CannedHttpServer::redirect("{base}/next.json") << false << "2.1"
            << QStringLiteral("Quillo 2.1 现已推出") << "1.0";
        QTest::newRow("relative redirect")
            << CannedHttpServer::redirect("/next.json") << false << "2.1"
            << QStringLiteral("Quillo 2.1 现已推出") << "1.0";
        // Three redirects are still followed: /feed.json to /b, /b to /c, and /c to /next.json,
        // which holds 2.1.
        QTest::newRow("longest redirect chain")
            << CannedHttpServer::redirect("/b") << false << "2.1"
            << QStringLiteral("Quillo 2.1 现已推出") << "1.0";
        // Starting at /a adds a fourth redirect before /next.json, and the check fails although a
        // valid feed lies at the end.
        QTest::newRow("redirect chain too long")
            << CannedHttpServer::redirect("/a") << false << "" << failed << "重定向次数过多";
        // The address redirects to itself, so only the limit on redirects ends the check.
        QTest::newRow("redirect loop") << CannedHttpServer::redirect("{base}/feed.json") << false
                                       << "" << failed << "重定向次数过多";
    }

    void outcomes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hangs);
        QFETCH(QString, announced);
        Env env;
        QVERIFY(env.server.isListening());
        if (hangs)
            env.server.hang(QStringLiteral("/feed.json"));
        else
            env.server.answer(QStringLiteral("/feed.json"),
                              QByteArray(answer).replace("{base}", env.base().toUtf8()));
        // These paths matter to the redirect rows only; the other rows never ask for them.
        env.server.answer(QStringLiteral("/next.json"), ok(feed("2.1")));
        env.server.answer(QStringLiteral("/a"), CannedHttpServer::redirect("/b"));
        env.server.answer(QStringLiteral("/b"), CannedHttpServer::redirect("/c"));
        env.server.answer(QStringLiteral("/c"), CannedHttpServer::redirect("/next.json"));
        env.makeUpdater();

        // A scheduled check while Quillo is in the background: announced gently or not at all.
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        QVERIFY(env.updater->isChecking());
        QVERIFY(settle(env, hangs));
        // A scheduled check asks the driver only if it found something newer. For the other rows
        // the list stays empty, errors included.
        QStringList expected;
        if (!announced.isEmpty())
            expected << "ask:" + announced + ":unfocused"
                     << "will:leave:" + announced + ":scheduled";
        QCOMPARE(env.driver.events, expected);
        // Even a newer version opens no window here: the application is unfocused, so the reminder
        // is left to it.
        QVERIFY(!env.updater->window());

        // The same answer to a check the user asked for always ends in a clear window.
        if (!announced.isEmpty()) {
            // What was found is shown as it is; no new request.
            const auto before = env.server.requests().size();
            env.updater->checkForUpdates();
            QCOMPARE(env.server.requests().size(), before);
        } else {
            // Nothing was kept from the scheduled check, so this one goes to the network again and
            // shows its progress window at once.
            env.updater->checkForUpdates();
            QCOMPARE(windowTitle(env), QStringLiteral("正在检查更新…"));
            QVERIFY(settle(env, hangs));
        }
        QVERIFY(env.updater->window() && env.updater->window()->isVisible());
        QTEST(windowTitle(env), "title");
        QFETCH(QString, detail);
        QVERIFY2(env.updater->window()->detailText().contains(detail),
                 qPrintable(env.updater->window()->detailText()));
        // Finding a release must not open a page; that takes a click on the button.
        QCOMPARE(env.fp.urls.opened.size(), 0);
    }

    void userCheckFindsRelease()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"),
                          ok(feed("2.0", "https://example.org/r/2.0", "<b>Faster</b> ink.")));
        // Without a schedule the check below is purely the user's, so the driver is told but never
        // asked who should show the result.
        env.makeUpdater(false);
        env.updater->checkForUpdates();
        QVERIFY(settle(env, false));
        QCOMPARE(env.driver.events, QStringList{"will:show:2.0:user"});
        UpdateWindow* window = env.updater->window();
        QVERIFY(window);
        QCOMPARE(window->stage(), UpdateWindow::Stage::updateFound);
        // The notes appear literally, tags included, and are not interpreted as markup.
        QCOMPARE(window->notesText(), QStringLiteral("<b>Faster</b> ink."));
        QVERIFY(window->detailText().contains(QStringLiteral("2026-12-01")));

        // Opening the page also closes the window and ends the session.
        click(env, "openReleasePage");
        QCOMPARE(env.fp.urls.opened, QList<QUrl>{QUrl("https://example.org/r/2.0")});
        QVERIFY(!env.updater->window());
        QCOMPARE(env.driver.events.last(), QStringLiteral("finish"));
    }

    void schedule()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        env.makeUpdater();

        // Stops half a second short and then goes exactly to the delay, so a check that starts too
        // early or too late is noticed.
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds - 0.5);
        QVERIFY(!env.updater->isChecking());
        env.fp.time.advance(0.5);
        QVERIFY(env.updater->isChecking());
        QVERIFY(settle(env, false));
        QCOMPARE(env.server.requests().size(), 1u);

        // The clock stands still while a check is settling, so the next one is due exactly one
        // interval later. Requests count 2 after the first day and 3 after the second.
        for (int day = 1; day <= 2; ++day) {
            env.fp.time.advance(StandardUpdaterController::checkIntervalSeconds - 1);
            QVERIFY(!env.updater->isChecking());
            env.fp.time.advance(1);
            QVERIFY(env.updater->isChecking());
            QVERIFY(settle(env, false));
            QCOMPARE(env.server.requests().size(), size_t(day + 1));
        }
        // Each finding is reported; not repeating it is the application's business.
        QCOMPARE(env.driver.events.count(QStringLiteral("will:leave:2.0:scheduled")), 3);
    }

    void notStartedUntilAsked()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        env.makeUpdater(false);
        env.fp.time.advance(3 * StandardUpdaterController::checkIntervalSeconds);
        QVERIFY(!env.updater->isChecking());
        // No timer may be armed either; a check that merely had not come up yet would not be
        // enough.
        QCOMPARE(env.fp.time.activeTimerCount(), 0);

        env.updater->startUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        QVERIFY(env.updater->isChecking());
    }

    void focusedScheduledCheckShowsItsOwnWindow()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        env.focused = true;
        env.makeUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        QVERIFY(settle(env, false));
        // The driver is asked first and accepts because of the focus, so the updater shows its own
        // window for a scheduled check.
        QCOMPARE(env.driver.events, (QStringList{"ask:2.0:focused", "will:show:2.0:scheduled"}));
        QCOMPARE(windowTitle(env), QStringLiteral("Quillo 2.0 现已推出"));

        // While that window is open the next day's check leaves it alone.
        env.fp.time.advance(StandardUpdaterController::checkIntervalSeconds);
        QVERIFY(!env.updater->isChecking());

        click(env, "dismiss");
        QVERIFY(!env.updater->window());
        QCOMPARE(env.driver.events.last(), QStringLiteral("finish"));
        QCOMPARE(env.fp.urls.opened.size(), 0);
    }

    void remindedReleaseShownOnRequest()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        env.makeUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        QVERIFY(settle(env, false));
        // Drops the events of the scheduled check, so the lists below hold only what the user's
        // request causes.
        env.driver.events.clear();

        env.updater->checkForUpdates();
        // The release is already known, so the driver learns that the user has seen it and gets no
        // second "will" event.
        QCOMPARE(env.driver.events, QStringList{"attention:2.0"});
        QCOMPARE(windowTitle(env), QStringLiteral("Quillo 2.0 现已推出"));
        // Closing the window itself must end the session just as its button does.
        env.updater->window()->close();
        QCOMPARE(env.driver.events, (QStringList{"attention:2.0", "finish"}));

        // Handled: the next request asks the feed again.
        env.updater->checkForUpdates();
        QCOMPARE(windowTitle(env), QStringLiteral("正在检查更新…"));
        QVERIFY(settle(env, false));
        QCOMPARE(env.server.requests().size(), 2u);
    }

    void withdrawnReleaseEndsTheReminder()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        env.makeUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        QVERIFY(settle(env, false));
        // The feed now offers the running version, as if 2.0 had been taken back.
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("1.0")));
        env.fp.time.advance(StandardUpdaterController::checkIntervalSeconds);
        QVERIFY(settle(env, false));
        // A later scheduled check that finds nothing newer has to end the open session, or the
        // application would go on reminding of 2.0.
        QCOMPARE(env.driver.events.last(), QStringLiteral("finish"));
    }

    void closingTheCheckingWindowAbandonsTheCheck()
    {
        Env env;
        env.server.hang(QStringLiteral("/feed.json"));
        env.makeUpdater(false);
        env.updater->checkForUpdates();
        // The request must be under way before the window is closed, so that a running fetch is
        // abandoned.
        QVERIFY(QTest::qWaitFor([&] { return !env.server.requests().empty(); }));
        click(env, "dismiss");
        QVERIFY(!env.updater->isChecking());
        QVERIFY(!env.updater->window());
        // Moves well past the timeout: an abandoned fetch must not come back with a failure
        // window.
        env.fp.time.advance(FeedFetcher::timeoutSeconds * 2);
        QVERIFY(!env.updater->window());
        QCOMPARE(env.driver.events, QStringList{"finish"});
    }

    void userCheckTakesOverScheduledOne()
    {
        Env env;
        env.server.hang(QStringLiteral("/feed.json"));
        env.makeUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        // Only when the first request has arrived and is hanging may the answer change; otherwise
        // the scheduled check could still be served with it.
        QVERIFY(QTest::qWaitFor([&] { return env.server.requests().size() == 1; }));
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        // Has to send a request of its own, since the hanging one gets no answer and the clock is
        // not moved to its timeout.
        env.updater->checkForUpdates();
        QVERIFY(settle(env, false));
        // The release is reported once, as the user's; the scheduled check that was replaced
        // leaves no event.
        QCOMPARE(env.driver.events, QStringList{"will:show:2.0:user"});
        QCOMPARE(windowTitle(env), QStringLiteral("Quillo 2.0 现已推出"));
    }

    void refusedFeedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http elsewhere") << "http://example.org/feed.json";
        QTest::newRow("empty") << "";
        QTest::newRow("not an address") << "::::";
        QTest::newRow("file") << "file:///etc/hostname";
    }
    void refusedFeedAddress()
    {
        QFETCH(QString, address);
        Env env;
        // Overrides the address set by Env, and must do so before the updater is created.
        env.fp.bundle.updateFeed = address;
        env.makeUpdater();
        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        // The address is refused before any request, so no check is in progress, and the scheduled
        // attempt says nothing.
        QVERIFY(!env.updater->isChecking());
        QVERIFY(env.driver.events.isEmpty());
        QVERIFY(!env.updater->window());

        env.updater->checkForUpdates();
        // The failure is there at once, without waiting; unlike the scheduled attempt, the user
        // gets to see it.
        QCOMPARE(windowTitle(env), QStringLiteral("检查更新失败"));
        QVERIFY(env.updater->window()->detailText().contains(QStringLiteral("更新源地址无效")));
    }

    void networkFailureSaysWhyInChinese()
    {
        // A loopback port nobody listens on: the connection is refused.
        quint16 port = 0;
        {
            // Borrows a free port from the system and gives it back at the end of the block, which
            // leaves a number where nobody listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        Env env;
        env.fp.bundle.updateFeed = QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port);
        env.makeUpdater();
        env.updater->checkForUpdates();
        QVERIFY(QTest::qWaitFor([&] { return !env.updater->isChecking(); }));
        QCOMPARE(windowTitle(env), QStringLiteral("检查更新失败"));
        const QString detail = env.updater->window()->detailText();
        // The text in the parentheses comes from the network layer and may vary, so only the
        // sentence around it is checked.
        QVERIFY2(detail.startsWith(QStringLiteral("更新服务器拒绝了连接（")), qPrintable(detail));
        QVERIFY2(detail.endsWith(QStringLiteral("）。")), qPrintable(detail));
    }

    void networkFailureTexts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError)
                                 << "Connection refused"
                                 << QStringLiteral("更新服务器拒绝了连接（Connection refused）。");
        QTest::newRow("host not found")
            << int(QNetworkReply::HostNotFoundError) << "Host example.invalid not found"
            << QStringLiteral(
                   "找不到更新服务器，请检查网络连接（Host example.invalid not found）。");
        // A detail of nothing but spaces counts as empty, and the parentheses are then left out
        // altogether.
        QTest::newRow("certificate") << int(QNetworkReply::SslHandshakeFailedError) << " "
                                     << QStringLiteral("无法与更新服务器建立安全连接。");
        QTest::newRow("proxy") << int(QNetworkReply::ProxyNotFoundError) << "x"
                               << QStringLiteral("无法通过代理服务器连接更新服务器（x）。");
        QTest::newRow("anything else") << int(QNetworkReply::UnknownNetworkError) << ""
                                       << QStringLiteral("无法连接更新服务器。");
    }

    void networkFailureTexts()
    {
        QFETCH(int, error);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QCOMPARE(FeedFetcher::networkFailureText(error, detail), text);
    }

    void gentleReminderThroughTheApplicationsController()
    {
        Env env;
        env.server.answer(QStringLiteral("/feed.json"), ok(feed("2.0")));
        // The controller creates its own updater, so makeUpdater() is not called. Env must already
        // exist, because it supplies the platform and the feed address.
        quillo::UpdateController controller;
        QStringList seen;
        controller.onAvailableUpdateChange = [&] {
            // Writes "-" when no version is available, so the end of a reminder shows up in the
            // list as well.
            seen << controller.availableVersion().value_or(QStringLiteral("-"));
        };
        // controller() returns a more general type; the cast gives access to the focus callback
        // and the window.
        auto* updater = dynamic_cast<StandardUpdaterController*>(controller.controller());
        QVERIFY(updater);
        updater->isInImmediateFocus = [] {
            return false;
        };

        env.fp.time.advance(StandardUpdaterController::startDelaySeconds);
        // settle() cannot be used here, as it looks at env.updater, which is empty in this test.
        QVERIFY(QTest::qWaitFor([&] { return !updater->isChecking(); }));
        QCOMPARE(controller.availableVersion(), std::optional<QString>("2.0"));
        QVERIFY(!updater->window());

        env.fp.time.advance(StandardUpdaterController::checkIntervalSeconds);
        QVERIFY(QTest::qWaitFor([&] { return !updater->isChecking(); }));
        // The second day's check finds 2.0 again but causes no further change. The updater reports
        // each finding, as schedule() shows, and the controller filters the repeats.
        QCOMPARE(seen, QStringList{"2.0"});

        // The tray's "更新到 2.0…" item.
        controller.checkForUpdates();
        QVERIFY(updater->window());
        QCOMPARE(updater->window()->titleText(), QStringLiteral("Quillo 2.0 现已推出"));
        // Showing the window already withdraws the reminder, so closing it afterwards must not
        // report another change.
        QCOMPARE(seen, (QStringList{"2.0", "-"}));
        updater->window()->close();
        QCOMPARE(seen, (QStringList{"2.0", "-"}));
    }
};

// Needs the variant with a full application object, because the update window and its buttons are
// widgets.
QTEST_MAIN(TestStandardUpdater)
#include "tst_StandardUpdater.moc"
