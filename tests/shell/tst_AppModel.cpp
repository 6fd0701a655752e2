/*
 * Tests AppModel against a fake platform, with the settings file kept under a temporary home
 * directory. AppModel takes no arguments, yet its behaviour follows the fake's fields, so each
 * test declares the fake first and sets any starting state before building the model. Changes then
 * go in through setters, and results are read back from the getters, the settings file, the
 * callbacks and the Qt signals. For an unchanged value the signal still fires, while the callback
 * stays silent.
 */
#include "platform/fake/FakePlatform.h"
#include "shell/AppModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using quillo::AppConfig;
using quillo::AppModel;
using Status = quillo::platform::LoginItemService::Status;

class AppModelTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // Gives an empty array when the file cannot be opened, so a missing file shows up in the
    // caller's comparison rather than here.
    static QByteArray settingsFile()
    {
        QFile file(AppConfig::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the paths are redirected before anything is deleted.
    // If the directory is invalid, the check fails and no test runs.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
    }

    // Runs before each test and each data row, so every model starts without a settings file.
    void init() { QFile::remove(AppConfig::filePath()); }

    void missingSettingsFileIsCreatedWithTheDefaults()
    {
        quillo::platform::fake::FakePlatform fp;
        QVERIFY(!QFile::exists(AppConfig::filePath()));
        AppModel model;
        QVERIFY(QFile::exists(AppConfig::filePath()));
        QCOMPARE(model.config(), AppConfig());
        QCOMPARE(AppConfig::decode(settingsFile()), AppConfig());
    }

    void equalRecordWritesNothingButIsStillObserved()
    {
        quillo::platform::fake::FakePlatform fp;
        AppModel model;
        int calls = 0;
        model.configDidChange = [&](const AppConfig&) {
            ++calls;
        };
        QSignalSpy changed(&model, &AppModel::configChanged);
        // The constructor has already created the file. Deleting it makes any later write visible,
        // because a save would bring it back.
        QFile::remove(AppConfig::filePath());

        // Passes a separate but equal object, so the comparison has to be by value.
        model.setConfig(AppConfig(model.config()));
        QCOMPARE(calls, 0);
        QVERIFY(!QFile::exists(AppConfig::filePath()));
        QCOMPARE(changed.count(), 1);
    }

    // Each row alters one field of a default record. The first row changes only a list of modifier
    // keys: if equality ignored their order, setConfig would treat the record as unchanged and the
    // callback would stay silent.
    void effectiveChangesSaveThenCallBack_data()
    {
        QTest::addColumn<AppConfig>("changed");
        AppConfig reordered;
        reordered.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command")};
        QTest::newRow("modifier order") << reordered;
        AppConfig laser;
        laser.laserColorHex = QStringLiteral("#00ff00");
        QTest::newRow("laser colour") << laser;
        AppConfig width;
        width.defaultPenWidth = 4.5;
        QTest::newRow("pen width") << width;
    }

    void effectiveChangesSaveThenCallBack()
    {
        QFETCH(AppConfig, changed);
        quillo::platform::fake::FakePlatform fp;
        AppModel model;
        QList<AppConfig> received;
        // Stays empty until the callback runs, so a callback that never came cannot pass for one
        // that saw default settings.
        std::optional<AppConfig> savedWhenCalled;
        model.configDidChange = [&](const AppConfig& config) {
            received << config;
            savedWhenCalled = AppConfig::decode(settingsFile());
        };

        model.setConfig(changed);
        QCOMPARE(received, QList<AppConfig>{changed});
        QCOMPARE(model.config(), changed);
        // The file already holds the new record when the callback runs.
        QCOMPARE(savedWhenCalled, changed);
    }

    // No callback is assigned here, so setConfig has to save without depending on one.
    void changeBeforeCallbacksAreInstalledIsStillSaved()
    {
        quillo::platform::fake::FakePlatform fp;
        AppModel model;
        AppConfig changed = model.config();
        changed.showDockIcon = true;
        model.setConfig(changed);
        QCOMPARE(AppConfig::decode(settingsFile()), changed);
    }

    void recordingFlagCallsOnlyOnChange()
    {
        quillo::platform::fake::FakePlatform fp;
        AppModel model;
        QList<bool> calls;
        model.recordingHotKeyDidChange = [&](bool recording) {
            calls << recording;
        };
        QSignalSpy observed(&model, &AppModel::isRecordingHotKeyChanged);

        model.setIsRecordingHotKey(true);
        model.setIsRecordingHotKey(true);
        QCOMPARE(calls, QList<bool>{true});
        model.setIsRecordingHotKey(false);
        model.setIsRecordingHotKey(false);
        QCOMPARE(calls, QList<bool>({true, false}));
        // Four calls give four signals but only two callbacks: true and false each count once, and
        // their repeats change nothing.
        QCOMPARE(observed.count(), 4);
    }

    void loginItemFailureMessageThenSuccessClearsIt()
    {
        quillo::platform::fake::FakePlatform fp;
        fp.bundle.isBundle = true;
        AppModel model;
        QVERIFY(model.canLaunchAtLogin);

        fp.loginItemService.failWith = QStringLiteral("磁盘已满");
        model.setLaunchAtLogin(true);
        QCOMPARE(model.launchAtLoginError(), QStringLiteral("磁盘已满"));
        QCOMPARE(model.launchAtLoginStatus(), Status::notRegistered);

        fp.loginItemService.failWith.reset();
        model.setLaunchAtLogin(true);
        // Success has to clear the old message, not just update the status.
        QCOMPARE(model.launchAtLoginError(), std::nullopt);
        QCOMPARE(model.launchAtLoginStatus(), Status::enabled);
        model.setLaunchAtLogin(false);
        QCOMPARE(model.launchAtLoginStatus(), Status::notRegistered);
        // The refused first request is recorded too, hence true twice before the final false.
        QCOMPARE(fp.loginItemService.requests, std::vector<bool>({true, true, false}));
    }

    void bundleStatusIsReadAtStart()
    {
        quillo::platform::fake::FakePlatform fp;
        fp.bundle.isBundle = true;
        // Must be set before the model is built, since no refresh is called afterwards.
        fp.loginItemService.current = Status::enabled;
        AppModel model;
        QCOMPARE(model.launchAtLoginStatus(), Status::enabled);
    }

    void outsideABundleStatusStaysNotRegistered()
    {
        quillo::platform::fake::FakePlatform fp;
        fp.bundle.isBundle = false;
        // The fake claims to be enabled, so a model that did ask it would show the wrong status
        // below.
        fp.loginItemService.current = Status::enabled;
        AppModel model;
        QVERIFY(!model.canLaunchAtLogin);
        QCOMPARE(model.launchAtLoginStatus(), Status::notRegistered);

        model.setLaunchAtLogin(true);
        // The request is made, but the service is never asked for its status.
        QCOMPARE(fp.loginItemService.requests, std::vector<bool>{true});
        QCOMPARE(fp.loginItemService.statusQueries, 0);
        QCOMPARE(model.launchAtLoginStatus(), Status::notRegistered);
        model.refreshLaunchAtLoginStatus();
        QCOMPARE(model.launchAtLoginStatus(), Status::notRegistered);
    }

    void everyObservablePropertyAnnouncesItself()
    {
        quillo::platform::fake::FakePlatform fp;
        AppModel model;
        QSignalSpy any(&model, &AppModel::changed);
        model.setIsDrawing(true);
        model.setHotKeyError(QStringLiteral("x"));
        model.setAvailableUpdate(QStringLiteral("2.0"));
        model.setLaunchAtLoginStatus(Status::enabled);
        model.setLaunchAtLoginError(QStringLiteral("y"));
        model.setDesktopNotice(QStringLiteral("z"));
        model.setIsRecordingHotKey(true);
        // The record is unchanged but still announced, making the eighth signal for eight setter
        // calls.
        model.setConfig(model.config());
        QCOMPARE(any.count(), 8);
    }
};

QTEST_GUILESS_MAIN(AppModelTest)
#include "tst_AppModel.moc"
