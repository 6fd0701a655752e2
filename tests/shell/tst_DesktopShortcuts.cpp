#include "shell/DesktopShortcuts.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using quillo::AppConfig;
using quillo::DesktopShortcuts;
using Outcome = DesktopShortcuts::Outcome;
using Service = DesktopShortcuts::Service;

namespace {

// Builds a combination other than the default one. A default AppConfig::HotKey is Shift+Super+G,
// as the expectations below show.
AppConfig::HotKey hotKey(const QString& key, const QStringList& modifiers)
{
    AppConfig::HotKey combination;
    combination.key = key;
    combination.modifierKeys = modifiers;
    return combination;
}

} // namespace

// The desktop's shortcut services played by stand-ins on a private session bus; what
// Quillo asks of them is read from their call logs.
class DesktopShortcutsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QProcess> m_standIn;
    QString m_log;
    // Numbers the bus connections and also the log files. In a full run the first KDE row logs to
    // kde-0.log and then connects as "test1", and the second row uses kde-1.log and "test2".
    int m_connections = 0;

    // Qt hands back the existing connection when a name is used again, so a new number per call is
    // what gives each test a connection of its own.
    QDBusConnection connect()
    {
        return QDBusConnection::connectToBus(m_address,
                                             QStringLiteral("test%1").arg(++m_connections));
    }

    // Starts the stand-in of `kind` ("kde", "portal") in `mode`; it owns its name on return.
    void startStandIn(const QString& kind, const QString& mode)
    {
        m_log = m_dir.filePath(QStringLiteral("%1-%2.log").arg(kind).arg(m_connections));
        // An old log would already contain "ready" and end the wait below too early.
        QFile::remove(m_log);
        m_standIn = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_standIn->setProcessEnvironment(environment);
        m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_standIn->start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(QUILLO_DESKTOP_STANDINS), kind, m_log, mode});
        QVERIFY(m_standIn->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("ready")), 20000);
    }

    QString calls() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void press(QDBusConnection& bus)
    {
        const QString service = bus.interface()->serviceOwner(
            m_standIn && calls().contains(QStringLiteral("CreateSession"))
                ? QStringLiteral("org.freedesktop.portal.Desktop")
                : QStringLiteral("org.kde.kglobalaccel"));
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            service, QStringLiteral("/test"), QStringLiteral("org.quillo.Test"),
            QStringLiteral("Press")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

private Q_SLOTS:
    // Skipping here skips the whole test class, including the tests that need no bus.
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")) ||
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
            QSKIP("dbus-daemon or python3-dbus/python3-gi is missing");
        // With --nofork the daemon stays the direct child of m_daemon, so that killing it at the
        // end works. It prints its address on standard output, where the code below reads it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 20000);
        // The line read still ends with a newline, which must not become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    void cleanup()
    {
        if (m_standIn) {
            m_standIn->kill();
            m_standIn->waitForFinished();
            m_standIn.reset();
        }
    }

    void cleanupTestCase()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // "flags" is the number expected at the end of the logged setShortcut call; when it is empty,
    // that call is not checked. "desktopCombination" is empty when the outcome should report no
    // differing combination.
    void kdeGlobalShortcuts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("changedInQuillo");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("desktopCombination");
        QTest::addColumn<QString>("error");
        // Qt's key code of Ctrl+Alt+Q.
        const QString ctrlAltQ = QString::number((Qt::CTRL | Qt::ALT | Qt::Key_Q).toCombined());
        QTest::newRow("taken as asked") << "accept" << false << true << "2"
                                        << ""
                                        << "";
        QTest::newRow("set in the desktop") << "keep=" + ctrlAltQ << false << true << "2"
                                            << "Ctrl+Alt+Q"
                                            << "";
        QTest::newRow("just recorded in quillo") << "keep=" + ctrlAltQ << true << true << "6"
                                                 << ""
                                                 << "";
        // The combination is still sent to the service, hence the flags, but the outcome is
        // unregistered and its error names the default combination.
        QTest::newRow("combination of another action") << "taken" << false << false << "2"
                                                       << ""
                                                       << "KDE 已把 Shift+Super+G 用于别的操作";
        QTest::newRow("service refuses") << "refuse" << false << false << ""
                                         << ""
                                         << "拒绝";
    }
    void kdeGlobalShortcuts()
    {
        QFETCH(QString, mode);
        QFETCH(bool, changedInQuillo);
        QFETCH(bool, registered);
        QFETCH(QString, flags);
        QFETCH(QString, desktopCombination);
        QFETCH(QString, error);
        startStandIn(QStringLiteral("kde"), mode);
        QDBusConnection bus = connect();
        DesktopShortcuts shortcuts(bus);
        std::optional<Outcome> outcome;
        int toggles = 0;
        // The callbacks are set before registerToggle(), because the KDE outcome is already there
        // when that call returns.
        shortcuts.onOutcome = [&](const Outcome& o) {
            outcome = o;
        };
        shortcuts.onActivated = [&] {
            ++toggles;
        };
        shortcuts.registerToggle(AppConfig::HotKey(), changedInQuillo);

        // Checked without waiting: the KDE path must report before registerToggle() returns,
        // unlike the portal path below.
        QVERIFY(outcome);
        QCOMPARE(outcome->service, Service::kde);
        QCOMPARE(outcome->registered, registered);
        QCOMPARE(outcome->desktopCombination.value_or(QString()), desktopCombination);
        QVERIFY2(outcome->error.contains(error), qPrintable(outcome->error));
        const QString log = calls();
        QVERIFY2(log.contains(QStringLiteral(
                     "doRegister ['org.quillo.Quillo', 'toggle', 'Quillo', '开始或结束标注']")),
                 qPrintable(log));
        if (!flags.isEmpty()) {
            // Shift+Super+G as Qt's key code: what the desktop's settings then show.
            const int code = (Qt::META | Qt::SHIFT | Qt::Key_G).toCombined();
            // For the row "taken as asked" the log must end this call with "[301989959] 2", the
            // sum of Qt's values for Meta, Shift and G followed by the flags.
            QVERIFY2(log.contains(QStringLiteral("setShortcut ['org.quillo.Quillo', 'toggle', "
                                                 "'Quillo', '开始或结束标注'] [%1] %2")
                                      .arg(code)
                                      .arg(flags)),
                     qPrintable(log));
        }
        if (!registered)
            return;
        press(bus);
        QTRY_COMPARE(toggles, 1);
        // Released (recording, quitting): no longer delivered.
        shortcuts.release();
        // The log is read just once, so the service must have been told by the time release()
        // returns.
        QVERIFY(calls().contains(QStringLiteral("setInactive")));
        press(bus);
        // The wait runs the event loop, giving an unwanted activation time to arrive. Comparing at
        // once would pass even if one was on its way.
        QTest::qWait(200);
        QCOMPARE(toggles, 1);
    }

    void portalGlobalShortcuts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("desktopCombination");
        QTest::newRow("bound as asked") << "accept" << true << "";
        QTest::newRow("the desktop chose another") << "trigger=Ctrl+Alt+P" << true << "Ctrl+Alt+P";
        QTest::newRow("declined") << "deny" << false << "";
    }
    void portalGlobalShortcuts()
    {
        QFETCH(QString, mode);
        QFETCH(bool, registered);
        QFETCH(QString, desktopCombination);
        startStandIn(QStringLiteral("portal"), mode);
        QDBusConnection bus = connect();
        DesktopShortcuts shortcuts(bus);
        std::optional<Outcome> outcome;
        int toggles = 0;
        shortcuts.onOutcome = [&](const Outcome& o) {
            outcome = o;
        };
        shortcuts.onActivated = [&] {
            ++toggles;
        };
        shortcuts.registerToggle(AppConfig::HotKey());
        // The portal answers later through the event loop, so the outcome has to be waited for.
        QTRY_VERIFY(outcome);
        QCOMPARE(outcome->service, Service::portal);
        QCOMPARE(outcome->registered, registered);
        QCOMPARE(outcome->desktopCombination.value_or(QString()), desktopCombination);
        // A refusal must come with an explanation; a successful registration is not checked for
        // one.
        QVERIFY(registered || !outcome->error.isEmpty());
        const QString log = calls();
        QVERIFY2(log.contains(QStringLiteral("CreateSession")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[('toggle', {'description': '开始或结束标注', "
                                             "'preferred_trigger': 'SHIFT+LOGO+g'})]")),
                 qPrintable(log));
        if (!registered)
            return;
        press(bus);
        QTRY_COMPARE(toggles, 1);

        // Released while a combination is recorded: presses are not delivered.
        shortcuts.release();
        press(bus);
        QTest::qWait(200);
        QCOMPARE(toggles, 1);
        // The same combination again: no new session, so the desktop does not ask again.
        outcome.reset();
        // The outcome was emptied first, since the earlier one would satisfy the wait below at
        // once.
        shortcuts.registerToggle(AppConfig::HotKey());
        QTRY_VERIFY(outcome);
        QVERIFY(outcome->registered);
        QCOMPARE(calls().count(QStringLiteral("CreateSession")), 1);
        press(bus);
        QTRY_COMPARE(toggles, 2);
        // Another combination is bound in a new session.
        outcome.reset();
        // Control and F5 must reach the portal as CTRL+F5, and the session count goes from 1 to 2.
        shortcuts.registerToggle(hotKey(QStringLiteral("F5"), {QStringLiteral("control")}));
        QTRY_VERIFY(outcome);
        QVERIFY(outcome->registered);
        QCOMPARE(calls().count(QStringLiteral("CreateSession")), 2);
        QVERIFY(calls().contains(QStringLiteral("'preferred_trigger': 'CTRL+F5'")));
    }

    void noServiceMeansNoDesktopShortcut()
    {
        QDBusConnection bus = connect();
        DesktopShortcuts shortcuts(bus);
        std::optional<Outcome> outcome;
        shortcuts.onOutcome = [&](const Outcome& o) {
            outcome = o;
        };
        shortcuts.registerToggle(AppConfig::HotKey());
        QVERIFY(outcome);
        QCOMPARE(outcome->service, Service::none);
        QVERIFY(!outcome->registered);
    }

    // The configuration's modifier names map to each desktop's own: "control" to Control or CTRL,
    // "option" to Alt or ALT, "command" to Super or LOGO. The default's letter is written in lower
    // case, while F5 keeps its capital.
    void notations_data()
    {
        QTest::addColumn<AppConfig::HotKey>("combination");
        QTest::addColumn<QString>("gnome");
        QTest::addColumn<QString>("portal");
        QTest::newRow("default") << AppConfig::HotKey() << "<Shift><Super>g"
                                 << "SHIFT+LOGO+g";
        QTest::newRow("function key")
            << hotKey(QStringLiteral("F5"), {QStringLiteral("control"), QStringLiteral("option")})
            << "<Control><Alt>F5"
            << "CTRL+ALT+F5";
        QTest::newRow("digit") << hotKey(QStringLiteral("7"), {QStringLiteral("command")})
                               << "<Super>7"
                               << "LOGO+7";
    }
    void notations()
    {
        QFETCH(AppConfig::HotKey, combination);
        QFETCH(QString, gnome);
        QFETCH(QString, portal);
        QCOMPARE(DesktopShortcuts::gnomeAccelerator(combination), gnome);
        QCOMPARE(DesktopShortcuts::portalTrigger(combination), portal);
    }

    // Takes the shortcut through its whole life: absent, added, added again, removed. Another
    // program's entry is in the list from the start and must survive each step.
    void gnomeCustomShortcut()
    {
        QProcess schemas;
        schemas.start(QStringLiteral("gsettings"), {QStringLiteral("list-schemas")});
        // The newline ties the match to the end of a line, so a longer schema name that merely
        // begins like this does not count.
        if (!schemas.waitForFinished() ||
            !schemas.readAll().contains("org.gnome.settings-daemon.plugins.media-keys\n"))
            QSKIP("the GNOME media-keys schemas are not installed (gnome-settings-daemon-common)");
        // The desktop's settings in a keyfile of this test.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // Both variables are set before the first settings access below, and child processes such
        // as gsettings inherit them. GLib's keyfile backend then stores its file under this
        // directory, at the path given in the next line.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        const QString keyfile = m_dir.filePath(QStringLiteral("config/glib-2.0/settings/keyfile"));
        const QString other = QStringLiteral(
            "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
        QCOMPARE(QProcess::execute(QStringLiteral("gsettings"),
                                   {QStringLiteral("set"),
                                    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                                    QStringLiteral("custom-keybindings"),
                                    QStringLiteral("['") + other + QStringLiteral("']")}),
                 0);
        // A list that holds just the other program's entry must not be taken for Quillo's own
        // shortcut.
        QVERIFY(!DesktopShortcuts::hasGnomeShortcut());

        QString error;
        // The path has an apostrophe and a space to test the quoting. Shell rules turn the
        // apostrophe into '\'' and the keyfile doubles the backslash, so the text checked below
        // holds /opt/it'\\''s here.
        const QStringList command = {QStringLiteral("/opt/it's here/bin/quillo"),
                                     QStringLiteral("--toggle")};
        QVERIFY2(DesktopShortcuts::addGnomeShortcut(AppConfig::HotKey(), command, &error),
                 qPrintable(error));
        QVERIFY(DesktopShortcuts::hasGnomeShortcut());
        QFile file(keyfile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        file.close();
        // Quillo's path must come after the existing entry in the same list, not replace it.
        QVERIFY2(written.contains(QStringLiteral("'") + other + QStringLiteral("', '") +
                                  QLatin1String(DesktopShortcuts::gnomeShortcutPath) +
                                  QStringLiteral("'")),
                 qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("binding='<Shift><Super>g'")),
                 qPrintable(written));
        // The desktop splits the command by shell rules: the quoted path stays one argument.
        QVERIFY2(written.contains(
                     QStringLiteral("command=\"'/opt/it'\\\\''s here/bin/quillo' '--toggle'\"")),
                 qPrintable(written));
        // Adding again keeps one entry.
        QVERIFY(DesktopShortcuts::addGnomeShortcut(AppConfig::HotKey(), command, &error));
        // The file is opened anew because the second adding may have rewritten it since it was
        // last read.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll())
                     .count(QLatin1String(DesktopShortcuts::gnomeShortcutPath)),
                 1); // in the list once
        file.close();

        QVERIFY2(DesktopShortcuts::removeGnomeShortcut(&error), qPrintable(error));
        QVERIFY(!DesktopShortcuts::hasGnomeShortcut());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString after = QString::fromUtf8(file.readAll());
        // The list must be back to exactly the single entry it had before Quillo's was added.
        QVERIFY2(after.contains(QStringLiteral("['") + other + QStringLiteral("']")),
                 qPrintable(after));
        // The other entry was put into the list without settings of its own, so any command or
        // binding still in the file would be a leftover of Quillo's.
        QVERIFY2(!after.contains(QLatin1String(DesktopShortcuts::gnomeShortcutPath)) &&
                     !after.contains(QStringLiteral("command=")) &&
                     !after.contains(QStringLiteral("binding=")),
                 qPrintable(after));
    }
};

// A QCoreApplication is enough for D-Bus, processes and timers, so the tests run without a
// display.
QTEST_GUILESS_MAIN(DesktopShortcutsTest)
#include "tst_DesktopShortcuts.moc"
