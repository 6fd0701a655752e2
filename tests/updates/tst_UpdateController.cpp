#include "platform/fake/FakePlatform.h"
#include "updates/UpdateController.h"

#include <QTest>

using quillo::UpdateController;
using namespace quillo::updater;

namespace {

class FakeUpdater final : public UpdaterControlling {
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

struct FactoryCall {
    bool startingUpdater = false;
    UpdaterDelegate* updaterDelegate = nullptr;
    UserDriverDelegate* userDriverDelegate = nullptr;
};

// Builds controllers the way the application does, with a fake updater underneath.
struct Harness {
    Harness()
    {
        controller = std::make_unique<UpdateController>(
            [this](bool starting, UpdaterDelegate* updaterDelegate, UserDriverDelegate* ui) {
                calls.push_back({starting, updaterDelegate, ui});
                auto made = std::make_unique<FakeUpdater>();
                updater = made.get();
                return made;
            });
        controller->onAvailableUpdateChange = [this] {
            seen << controller->availableVersion().value_or(QStringLiteral("-"));
        };
    }
    std::vector<FactoryCall> calls;
    FakeUpdater* updater = nullptr;
    std::unique_ptr<UpdateController> controller;
    QStringList seen; // availableVersion at each callback
};

UpdateItem item(const QString& version)
{
    return UpdateItem{version, QUrl(QStringLiteral("https://example.org/r/") + version), {}, {}};
}

void setUpBundle(quillo::platform::fake::FakePlatform& fp)
{
    fp.bundle.isBundle = true;
    fp.bundle.version = QStringLiteral("1.0");
    fp.bundle.updateFeed = QStringLiteral("https://example.org/feed.json");
}

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setupNeedsBundleAndFeed_data()
    {
        QTest::addColumn<bool>("isBundle");
        QTest::addColumn<bool>("hasFeed");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("expectController");
        QTest::newRow("build tree, no feed") << false << false << "" << false;
        QTest::newRow("not a bundle, feed given")
            << false << true << "https://x.example/f" << false;
        QTest::newRow("bundle without feed") << true << false << "" << false;
        QTest::newRow("bundle with feed") << true << true << "https://x.example/f" << true;
        // Only the entry's presence counts; a useless value makes checks fail, not vanish.
        QTest::newRow("bundle with empty feed") << true << true << "" << true;
    }
    void setupNeedsBundleAndFeed()
    {
        QFETCH(bool, isBundle);
        QFETCH(bool, hasFeed);
        QFETCH(QString, feed);
        QFETCH(bool, expectController);
        quillo::platform::fake::FakePlatform fp;
        fp.bundle.isBundle = isBundle;
        if (hasFeed)
            fp.bundle.updateFeed = feed;
        Harness h;

        QCOMPARE(h.controller->hasController(), expectController);
        QCOMPARE(h.calls.size(), expectController ? 1u : 0u);
        if (expectController) {
            QVERIFY(h.calls[0].startingUpdater);
            QCOMPARE(h.calls[0].updaterDelegate, nullptr);
            QCOMPARE(h.calls[0].userDriverDelegate,
                     static_cast<UserDriverDelegate*>(h.controller.get()));
        }
        h.controller->checkForUpdates();
        if (expectController)
            QCOMPARE(h.updater->checks, 1);
        QVERIFY(!h.controller->availableVersion());
    }

    void answersToTheUpdater()
    {
        quillo::platform::fake::FakePlatform fp;
        setUpBundle(fp);
        Harness h;
        QVERIFY(h.controller->supportsGentleScheduledUpdateReminders());
        QVERIFY(h.controller->shouldHandleShowingScheduledUpdate(item("2.0"), true));
        QVERIFY(!h.controller->shouldHandleShowingScheduledUpdate(item("2.0"), false));
        // During an annotation the overlay is in front: a reminder only, never a window.
        bool annotating = true;
        h.controller->isAnnotating = [&annotating] {
            return annotating;
        };
        QVERIFY(!h.controller->shouldHandleShowingScheduledUpdate(item("2.0"), true));
        annotating = false;
        QVERIFY(h.controller->shouldHandleShowingScheduledUpdate(item("2.0"), true));
    }

    // Each step: "gentle:V" (the updater will not show V), "shown:V" (it will),
    // "attention", "finish".
    void reportSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("final");
        QTest::newRow("found") << QStringList{"gentle:2.0"} << QStringList{"2.0"} << "2.0";
        QTest::newRow("same version twice")
            << QStringList{"gentle:2.0", "gentle:2.0"} << QStringList{"2.0"} << "2.0";
        QTest::newRow("a different version")
            << QStringList{"gentle:2.0", "gentle:2.1"} << QStringList{"2.0", "2.1"} << "2.1";
        QTest::newRow("attention clears")
            << QStringList{"gentle:2.0", "attention"} << QStringList{"2.0", "-"} << "-";
        QTest::newRow("end of handling clears")
            << QStringList{"gentle:2.0", "finish"} << QStringList{"2.0", "-"} << "-";
        QTest::newRow("clearing twice calls once")
            << QStringList{"gentle:2.0", "attention", "finish"} << QStringList{"2.0", "-"} << "-";
        QTest::newRow("nothing to clear")
            << QStringList{"attention", "finish"} << QStringList{} << "-";
        QTest::newRow("shown by the updater itself")
            << QStringList{"shown:2.0"} << QStringList{} << "-";
        QTest::newRow("shown itself keeps an earlier reminder")
            << QStringList{"gentle:2.0", "shown:2.1"} << QStringList{"2.0"} << "2.0";
        QTest::newRow("found again after clearing")
            << QStringList{"gentle:2.0", "finish", "gentle:2.0"} << QStringList{"2.0", "-", "2.0"}
            << "2.0";
        // Display texts are compared as text: another spelling is another announcement.
        QTest::newRow("other spelling")
            << QStringList{"gentle:2.0", "gentle:2.0.0"} << QStringList{"2.0", "2.0.0"} << "2.0.0";
    }
    void reportSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        QFETCH(QString, final);
        quillo::platform::fake::FakePlatform fp;
        setUpBundle(fp);
        Harness h;
        for (const QString& step : steps) {
            const QString version = step.section(u':', 1);
            if (step.startsWith(QLatin1String("gentle:")))
                h.controller->willHandleShowingUpdate(false, item(version), UserUpdateState{});
            else if (step.startsWith(QLatin1String("shown:")))
                h.controller->willHandleShowingUpdate(true, item(version), UserUpdateState{});
            else if (step == QLatin1String("attention"))
                h.controller->didReceiveUserAttention(item(QStringLiteral("2.0")));
            else if (step == QLatin1String("finish"))
                h.controller->willFinishUpdateSession();
            else
                QFAIL(qPrintable(step));
        }
        QCOMPARE(h.seen, seen);
        QCOMPARE(h.controller->availableVersion().value_or(QStringLiteral("-")), final);
    }

    void reportsWithoutCallbackAreSafe()
    {
        quillo::platform::fake::FakePlatform fp;
        setUpBundle(fp);
        Harness h;
        h.controller->onAvailableUpdateChange = nullptr;
        h.controller->willHandleShowingUpdate(false, item("2.0"), UserUpdateState{});
        QCOMPARE(h.controller->availableVersion(), std::optional<QString>("2.0"));
        h.controller->willFinishUpdateSession();
        QVERIFY(!h.controller->availableVersion());
    }

    void currentVersion_data()
    {
        QTest::addColumn<bool>("isBundle");
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bundle") << true << true << "1.4.2";
        QTest::newRow("bundle without version") << true << false << "dev";
        QTest::newRow("build tree") << false << false << "dev";
    }
    void currentVersion()
    {
        QFETCH(bool, isBundle);
        QFETCH(bool, hasVersion);
        quillo::platform::fake::FakePlatform fp;
        fp.bundle.isBundle = isBundle;
        if (hasVersion)
            fp.bundle.version = QStringLiteral("1.4.2");
        QTEST(UpdateController::currentVersion(), "expected");
    }
};

QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_UpdateController.moc"
