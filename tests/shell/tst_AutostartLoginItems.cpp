/*
 * Checks how AutostartLoginItems writes, reads and removes the desktop entry that starts the
 * program at login. Values from execValue are decoded by parseExecValue and compared with the path
 * that went in, so writer and reader must agree on every layer of escaping. Other tests go through
 * the real file: registerItem or writeEntry creates it, then status, execLineOf or a launch
 * through gio shows what it means. All tests share one config folder under a temporary home, so
 * the entry is removed before each test, and the test that alters the environment restores it at
 * its end.
 */
#include "platform/x11/AutostartLoginItems.h"
#include "shell/LoginItemLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using quillo::platform::AutostartLoginItems;
using Status = quillo::platform::LoginItemService::Status;

namespace {

// A reader of Exec values written from the Desktop Entry rules (string escapes, then
// quoting, then field codes), independent of the writer.
std::optional<QStringList> parseExecValue(const QString& value)
{
    // First layer: the string escapes that apply to any value in the file. A dollar sign inside
    // quotes is stored as two backslashes and a dollar; this pass leaves one backslash and the
    // dollar, and the quoting pass then leaves the dollar alone. A literal backslash is therefore
    // stored as four.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\') {
            unescaped += c;
            continue;
        }
        // Steps onto the escaped character. A backslash with nothing after it makes the whole
        // value invalid.
        if (++i == value.size())
            return std::nullopt;
        switch (value.at(i).unicode()) {
        case 's':
            unescaped += u' ';
            break;
        case 'n':
            unescaped += u'\n';
            break;
        case 't':
            unescaped += u'\t';
            break;
        case 'r':
            unescaped += u'\r';
            break;
        case '\\':
            unescaped += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }

    // Second layer: splitting into words. inArgument is kept apart from current so that an empty
    // pair of quotes still counts as an argument, while several spaces in a row add none.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (c == u' ') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        // Quotes do not end a word; their content joins whatever surrounds it, so a"b c"d gives
        // the single word ab cd.
        if (c == u'"') {
            // The loop has no condition of its own, because reaching the end before the closing
            // quote is an error and not a normal exit.
            for (++i;; ++i) {
                if (i == unescaped.size())
                    return std::nullopt; // unterminated quote
                const QChar q = unescaped.at(i);
                if (q == u'"')
                    break;
                if (q == u'\\') {
                    if (++i == unescaped.size())
                        return std::nullopt;
                    const QChar e = unescaped.at(i);
                    if (e != u'"' && e != u'`' && e != u'$' && e != u'\\')
                        return std::nullopt;
                    current += e;
                    continue;
                }
                if (q == u'`' || q == u'$')
                    return std::nullopt; // must be escaped inside quotes
                current += q;
            }
            continue;
        }
        // Reserved characters are only allowed inside quotes.
        if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c))
            return std::nullopt;
        current += c;
    }
    // The last word has no space after it to store it.
    if (inArgument)
        arguments << current;

    // Third layer: percent signs, handled after splitting so that each word is expanded by itself.
    // 100%% becomes 100%, while %f or a single % at the end of a word rejects the value.
    for (QString& argument : arguments) {
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument.at(i) != u'%') {
                expanded += argument.at(i);
                continue;
            }
            if (++i == argument.size())
                return std::nullopt;
            if (argument.at(i) == u'%')
                expanded += u'%';
            else
                return std::nullopt; // a field code: the launcher would substitute it
        }
        argument = expanded;
    }
    return arguments;
}

// A file that cannot be opened reads as empty, which lets the launch test poll for output that may
// not exist yet.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Takes the first line that starts with Exec=, whatever group it is in, and drops those five
// characters. Without such a line the result is an empty string, which parseExecValue turns into
// an empty list.
QString execLineOf(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

} // namespace

class AutostartLoginItemsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // A file that exists, in a folder with a space in its name, so that registering it also
    // exercises quoting.
    QString m_executable;

    // Puts an entry in place without going through registerItem, so a test can choose its exact
    // bytes. The file is closed on return, which makes the text visible to the status() call that
    // follows.
    void writeEntry(const QByteArray& text)
    {
        QDir().mkpath(AutostartLoginItems::autostartFolder());
        QFile file(AutostartLoginItems::entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
        m_executable = m_home.path() + QStringLiteral("/bin dir/quillo");
        QDir().mkpath(m_home.path() + QStringLiteral("/bin dir"));
        QFile exe(m_executable);
        // Opening for writing creates the file. It stays empty and is never run; the tests only
        // need it to exist.
        QVERIFY(exe.open(QIODevice::WriteOnly));
    }

    // Removes the entry but leaves the folder, which later tests may find already there.
    void init() { QFile::remove(AutostartLoginItems::entryPath()); }

    // Each path holds characters that at least one layer could misread, apart from the plain one.
    // The trailing backslash matters because, left single, it would escape the closing quote; the
    // %% inside a path must come back as two signs, not one.
    void execValueRunsExactlyThatFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/quillo");
        QTest::newRow("spaces") << QStringLiteral("/opt/My Apps/bin/quillo");
        QTest::newRow("double quote") << QStringLiteral("/opt/say \"hi\"/quillo");
        QTest::newRow("single quote") << QStringLiteral("/home/o'neil/bin/quillo");
        QTest::newRow("backtick and dollar") << QStringLiteral("/opt/`rm -rf`/$HOME/quillo");
        QTest::newRow("backslash") << QStringLiteral("/opt/back\\slash/quillo");
        QTest::newRow("trailing backslash") << QStringLiteral("/opt/odd\\");
        QTest::newRow("percent") << QStringLiteral("/opt/100%/quillo");
        QTest::newRow("field code lookalike") << QStringLiteral("/opt/%f %u %%/quillo");
        QTest::newRow("shell metacharacters") << QStringLiteral("/opt/a;b|c&d>e<f*g?h#i(j)~k");
        QTest::newRow("newline and tab") << QStringLiteral("/opt/line\nbreak\tand tab/quillo");
        QTest::newRow("non-latin") << QStringLiteral("/home/用户/应用/quillo");
        QTest::newRow("equals and brackets") << QStringLiteral("/opt/a=b/[x]/quillo");
    }

    void execValueRunsExactlyThatFile()
    {
        QFETCH(QString, path);
        const QString value = AutostartLoginItems::execValue(path);
        // An entry is read line by line, so a raw newline would cut the value short. It has to be
        // stored as an escape, which the parser turns back.
        QVERIFY2(!value.contains(u'\n') && !value.contains(u'\t'), qPrintable(value));
        const auto arguments = parseExecValue(value);
        QVERIFY2(arguments, qPrintable(value));
        // A plain path must give exactly two words: the program and the login marker. With a
        // percent sign there are three, and the path moves to second place, behind env.
        QStringList expected{path, QString::fromLatin1(AutostartLoginItems::loginItemArgument)};
        // GLib looks the first word up before it turns "%%" into "%".
        if (path.contains(u'%'))
            expected.prepend(QStringLiteral("/usr/bin/env"));
        QCOMPARE(*arguments, expected);
    }

    void glibDesktopsLoadAndRunTheEntry_data()
    {
        // The prefix becomes a real folder name, so the launched path contains the difficult
        // characters.
        QTest::addColumn<QString>("prefix"); // under the test's home
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("percent") << QStringLiteral("50%");
        QTest::newRow("field code lookalikes") << QStringLiteral("%u %f %%");
        QTest::newRow("quotes, dollar, backslash") << QStringLiteral("say \"hi\" $HOME \\ `x`");
        QTest::newRow("non-latin") << QStringLiteral("用户 应用");
    }

    void glibDesktopsLoadAndRunTheEntry()
    {
        // What GNOME, Cinnamon, MATE and Xfce do with an autostart entry: GLib loads it
        // ("Unable to load application information" otherwise) and runs its Exec line.
        QFETCH(QString, prefix);
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio (libglib2.0-bin) is not installed");
        const QString bin = m_home.path() + u'/' + prefix + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        const QString program = bin + QStringLiteral("/quillo");
        const QString ran = m_home.path() + QStringLiteral("/ran.txt");
        // Output left by an earlier row would otherwise satisfy the wait below before this row's
        // script had run.
        QFile::remove(ran);
        {
            // The inner scope closes the script before it is launched. Until then its text may
            // still be buffered, and Linux refuses to execute a file that is open for writing.
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script records how it was called: printf repeats its format for each argument,
            // so the path and every argument land on lines of their own. The output file comes
            // from the environment because an extra argument would alter what is being tested.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$QUILLO_RAN\"\n");
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QCOMPARE(AutostartLoginItems(program).registerItem(), std::nullopt);

        // gio passes its environment on, which is how QUILLO_RAN reaches the script. Dropping the
        // other two variables keeps the launch away from the display and session bus they name.
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLO_RAN"), ran);
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        launch.setProcessEnvironment(environment);
        launch.start(gio, {QStringLiteral("launch"), AutostartLoginItems::entryPath()});
        QVERIFY(launch.waitForFinished(30000));
        QVERIFY2(launch.exitCode() == 0, launch.readAllStandardError().constData());
        // gio may exit before the script has written anything, so its exit code alone does not
        // prove that the program ran.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(ran).size() > 0, 30000);
        // Polls again because a file that is no longer empty may still be only partly written.
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromUtf8(readAll(ran)),
            program + u'\n' + QLatin1String(AutostartLoginItems::loginItemArgument) + u'\n', 30000);
    }

    void pathThatIsNotUtf8IsRefusedClearly()
    {
        // No entry can name it: entries are UTF-8 text. Refused as control characters are.
        const QByteArray prefix = QFile::encodeName(m_home.path()) + "/pr\xe9"
                                                                     "fixe\xff";
        const QByteArray folder = prefix + "/bin";
        // The folders and the file are made with system calls on raw bytes, since a QString cannot
        // be relied on to carry such a name unchanged.
        QCOMPARE(::mkdir(prefix.constData(), 0700), 0);
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray program = folder + "/quillo";
        // The program has to exist, or registerItem could refuse it as missing and the test would
        // prove nothing about its name.
        const int fd = ::open(program.constData(), O_WRONLY | O_CREAT, 0700);
        QVERIFY(fd >= 0);
        ::close(fd);

        AutostartLoginItems items(program);
        const auto error = items.registerItem();
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("含有开机启动项无法记录的字符")),
                 qPrintable(*error));
        QVERIFY(!QFile::exists(AutostartLoginItems::entryPath()));
        QCOMPARE(items.status(), Status::notRegistered);
    }

    // Ties the writer to the startup check: the words decoded from the entry must be recognised as
    // a login launch, while the program path alone must not be.
    void markerArgumentIsWhatTheNextStartRecognises()
    {
        const auto arguments = parseExecValue(AutostartLoginItems::execValue(m_executable));
        QVERIFY(arguments);
        QVERIFY(quillo::isLoginItemLaunch(*arguments));
        QVERIFY(!quillo::isLoginItemLaunch({m_executable}));
    }

    void registerWritesAnEnabledEntry()
    {
        AutostartLoginItems items(m_executable);
        QCOMPARE(items.status(), Status::notRegistered);
        QCOMPARE(items.registerItem(), std::nullopt);
        QCOMPARE(items.status(), Status::enabled);

        const QByteArray entry = readAll(AutostartLoginItems::entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // The newlines on both sides make this match a whole line, not part of a longer one.
        QVERIFY(entry.contains("\nType=Application\n"));
        const auto arguments = parseExecValue(execLineOf(entry));
        QVERIFY(arguments);
        // value(0) gives an empty string for an empty list, so a missing Exec line fails the
        // comparison instead of reading out of range.
        QCOMPARE(arguments->value(0), m_executable);
        // Nothing is left beside the entry.
        QCOMPARE(QDir(AutostartLoginItems::autostartFolder()).entryList(QDir::Files),
                 QStringList{QStringLiteral("quillo.desktop")});

        QCOMPARE(items.unregisterItem(), std::nullopt);
        QCOMPARE(items.status(), Status::notRegistered);
        QVERIFY(!QFile::exists(AutostartLoginItems::entryPath()));
        // Unregistering what is not there is not a failure.
        QCOMPARE(items.unregisterItem(), std::nullopt);
    }

    void entryLocationFollowsConfigHome()
    {
        QCOMPARE(AutostartLoginItems::entryPath(),
                 m_home.path() + QStringLiteral("/config/autostart/quillo.desktop"));
        // Without the variable the location falls back to .config under HOME. A relative value is
        // treated the same way.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(AutostartLoginItems::entryPath(),
                 m_home.path() + QStringLiteral("/.config/autostart/quillo.desktop"));
        qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
        QCOMPARE(AutostartLoginItems::entryPath(),
                 m_home.path() + QStringLiteral("/.config/autostart/quillo.desktop"));
        // The tests that follow use the same process environment, so the folder they expect is put
        // back.
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
    }

    // Only a switch in the main group turns the entry off: a comment or another group has no
    // effect, nor does a switch set to its harmless value. The Exec line names a different program
    // from m_executable and still counts as enabled, so status() does not depend on which program
    // is named. The last row checks that a carriage return does not become part of the value true.
    void disabledEntriesDoNotCount_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<Status>("expected");
        const QByteArray head = "[Desktop Entry]\nType=Application\nExec=quillo\n";
        QTest::newRow("plain") << head << Status::enabled;
        QTest::newRow("hidden") << head + "Hidden=true\n" << Status::notRegistered;
        QTest::newRow("hidden, spaced") << head + "Hidden = true\n" << Status::notRegistered;
        QTest::newRow("hidden false") << head + "Hidden=false\n" << Status::enabled;
        QTest::newRow("gnome switch off") << head + "X-GNOME-Autostart-enabled=false\n"
                                          << Status::notRegistered;
        QTest::newRow("gnome switch on") << head + "X-GNOME-Autostart-enabled=true\n"
                                         << Status::enabled;
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n"
                                                 << Status::enabled;
        QTest::newRow("commented out") << head + "#Hidden=true\n" << Status::enabled;
        QTest::newRow("crlf") << QByteArray("[Desktop Entry]\r\nHidden=true\r\n")
                              << Status::notRegistered;
    }

    void disabledEntriesDoNotCount()
    {
        QFETCH(QByteArray, entry);
        QFETCH(Status, expected);
        writeEntry(entry);
        QCOMPARE(AutostartLoginItems(m_executable).status(), expected);
    }

    // Registering has to replace the whole file: keeping the Hidden line would leave the entry
    // off, and keeping the old Exec line would start another program.
    void registerReplacesADisabledEntry()
    {
        writeEntry("[Desktop Entry]\nExec=/old/quillo\nHidden=true\n");
        AutostartLoginItems items(m_executable);
        QCOMPARE(items.registerItem(), std::nullopt);
        QCOMPARE(items.status(), Status::enabled);
        QCOMPARE(parseExecValue(execLineOf(readAll(AutostartLoginItems::entryPath())))->value(0),
                 m_executable);
    }

    void failuresComeBackAsText()
    {
        // The autostart folder cannot be created: a file stands in its way.
        QFile::remove(AutostartLoginItems::entryPath());
        // The folder may be left from earlier tests and has to go before a file can take its name.
        QDir(AutostartLoginItems::autostartFolder()).removeRecursively();
        {
            QFile blocker(AutostartLoginItems::autostartFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        AutostartLoginItems items(m_executable);
        const auto error = items.registerItem();
        QVERIFY(error);
        // The message must name the folder, so that the user can tell what is in the way.
        QVERIFY(error->contains(AutostartLoginItems::autostartFolder()));
        QCOMPARE(items.status(), Status::notRegistered);
        // With the blocker gone, the next refusal can only come from the missing program.
        QFile::remove(AutostartLoginItems::autostartFolder());

        // A missing program is refused rather than written as a dead entry.
        AutostartLoginItems missing(m_home.path() + QStringLiteral("/nowhere/quillo"));
        QVERIFY(missing.registerItem());
        QVERIFY(!QFile::exists(AutostartLoginItems::entryPath()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(AutostartLoginItemsTest)
#include "tst_AutostartLoginItems.moc"
