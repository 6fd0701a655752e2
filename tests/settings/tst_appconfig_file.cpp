/*
 * Exercises how AppConfig finds, reads and writes its config.json by running it against real
 * files, links, FIFOs, device nodes and permission bits on a Unix system. Before each test, and
 * each data row, HOME and XDG_CONFIG_HOME are pointed into a fresh temporary folder, so load() and
 * save() resolve their path there. A test then puts something at that path, calls load() or
 * save(), and checks both the returned record and the bytes left on disk. Tests share nothing but
 * the environment variables, which are set again each time.
 */
#include "SettingsTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using quillo::AppConfig;

namespace {

// Returns a marker text when the file cannot be opened, so a missing file never compares equal to
// an empty one. The "empty" row of unusableFileLeftUnchanged depends on that difference.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

// Creates missing parent folders first, so tests can write into a home that is still empty. A
// failed mkpath is not checked on its own, because the open that follows then fails and gives
// false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Each call builds an equal record that differs from AppConfig() in three fields. Tests call it
// again for the expected value, and a load() that fell back to defaults cannot be mistaken for one
// that read the file.
AppConfig changedRecord()
{
    AppConfig config;
    config.hotKey.modifierKeys = {QStringLiteral("shift"), QStringLiteral("command")};
    config.laserWidth = 9.5;
    config.cursorStyle = AppConfig::CursorStyle::crosshair;
    return config;
}

// Writes beyond a byte limit fail (EFBIG), as on a full disk, for the lifetime of this object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that the code under test can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit keeps its saved value, so the destructor
        // can raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit and the handler a second time when destroyed, possibly while
    // the original is still meant to be in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace

class TestAppConfigFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void missingFileCreatedWithDefaults();
    void loadCreatesMissingParentFolders();
    void unusableFileLeftUnchanged_data();
    void unusableFileLeftUnchanged();
    void validFileReadNotRewritten_data();
    void validFileReadNotRewritten();
    void saveThenLoad();
    void saveReplacesWholeContent();
    void saveIsSkippedWithoutJsonForm();
    void saveThroughSymlink();
    void folderAtPathLeftAlone();
    void fifoAtPathGivesDefaults();
    void oversizedFileIsNotRead_data();
    void oversizedFileIsNotRead();
    void saveFollowsLinksOnlyOntoRegularFiles_data();
    void saveFollowsLinksOnlyOntoRegularFiles();
    void failedWriteKeepsOldFile();
    void readOnlyFolderKeepsOldFile();
    void unreadableFileGivesDefaults();
    void configFolderBlockedByFile();
    void location_data();
    void location();

private:
    QString configPath() const
    {
        return m_home->path() + QStringLiteral("/xdg/Quillo/config.json");
    }
    // Optional because one test object serves all the tests: init() builds a new folder in it and
    // cleanup() destroys it, which deletes the folder.
    std::optional<QTemporaryDir> m_home;
};

void TestAppConfigFile::init()
{
    // Must come before the two qputenv calls, which use its path. The xdg folder is named but not
    // created here, so a test starts without any config folder.
    m_home.emplace();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/xdg")));
}

void TestAppConfigFile::cleanup()
{
    // Undo permission changes so the folder can be removed.
    QFile::setPermissions(m_home->path() + QStringLiteral("/xdg/Quillo"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Runs after the permissions are restored, since the destructor cannot empty a folder that its
    // owner may not write to.
    m_home.reset();
}

void TestAppConfigFile::missingFileCreatedWithDefaults()
{
    // Proves that the file found below was made by load() and was not there beforehand.
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/xdg")));
    QCOMPARE(AppConfig::load(), AppConfig());
    QCOMPARE(readAll(configPath()), quillo::defaultFileText());
    // Only the file itself is left in the folder.
    QCOMPARE(
        QDir(QFileInfo(configPath()).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{QStringLiteral("config.json")});
}

void TestAppConfigFile::loadCreatesMissingParentFolders()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/a/b/c")));
    QCOMPARE(AppConfig::load(), AppConfig());
    QCOMPARE(readAll(m_home->path() + QStringLiteral("/a/b/c/Quillo/config.json")),
             quillo::defaultFileText());
}

void TestAppConfigFile::unusableFileLeftUnchanged_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("not json") << QByteArray("this is not json\n");
    // The first 60 bytes of the default text: a valid beginning that stops before the JSON is
    // complete.
    QTest::newRow("truncated") << quillo::defaultFileText().left(60);
    // One bad member spoils the whole record. The laserWidth of 8 is valid by itself, yet load()
    // must equal AppConfig(), where it is 4.
    QTest::newRow("wrong type") << QByteArray(R"({"defaultPenWidth": "4", "laserWidth": 8})");
    QTest::newRow("capitalised style") << QByteArray(R"({"cursorStyle": "Crosshair"})");
    QTest::newRow("hotKey without modifiers") << QByteArray(R"({"hotKey": {"key": "G"}})");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one, after 8 bytes instead of 10.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10);
}

// Falling back to defaults must not write them out: the content stays byte for byte, so a user can
// still repair a file with a typing mistake.
void TestAppConfigFile::unusableFileLeftUnchanged()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(configPath(), content));
    QCOMPARE(AppConfig::load(), AppConfig());
    QCOMPARE(readAll(configPath()), content);
}

void TestAppConfigFile::validFileReadNotRewritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("laserWidth");

    // A member that is absent takes its default, so an empty object is a valid file and gives a
    // laserWidth of 4.
    QTest::newRow("empty object") << QByteArray("{}") << 4.0;
    QTest::newRow("one member") << QByteArray("{\"laserWidth\":8}") << 8.0;
    // Null is accepted like an absent member. The odd spacing and the two line ends would be lost
    // if load() wrote the file out again.
    QTest::newRow("null member") << QByteArray("{ \"showDockIcon\" : null }\n\n") << 4.0;
}

void TestAppConfigFile::validFileReadNotRewritten()
{
    QFETCH(QByteArray, content);
    QFETCH(double, laserWidth);
    QVERIFY(writeFile(configPath(), content));
    QCOMPARE(AppConfig::load().laserWidth, laserWidth);
    QCOMPARE(readAll(configPath()), content);
}

void TestAppConfigFile::saveThenLoad()
{
    const AppConfig config = changedRecord();
    // Guards the last check: if the record equalled the defaults, a load() that ignored the file
    // would pass too.
    QVERIFY(!(config == AppConfig()));
    config.save();
    QCOMPARE(readAll(configPath()), config.encode());
    // Shows that the file is indented, one array entry per line, and that the modifiers keep the
    // order they were given in.
    QVERIFY(readAll(configPath()).contains("\"shift\",\n            \"command\"\n"));
    QCOMPARE(AppConfig::load(), config);
}

void TestAppConfigFile::saveReplacesWholeContent()
{
    // A shorter record after a longer file must not leave the old tail behind.
    QVERIFY(writeFile(configPath(), quillo::defaultFileText() + QByteArray(4096, ' ')));
    AppConfig config;
    config.hotKey.modifierKeys.clear();
    config.save();
    QCOMPARE(readAll(configPath()), config.encode());
}

void TestAppConfigFile::saveIsSkippedWithoutJsonForm()
{
    const AppConfig old = changedRecord();
    old.save();
    AppConfig broken = old;
    // JSON has no way to write infinity, so this record cannot be encoded, and save() must leave
    // the earlier file in place.
    broken.laserDuration = std::numeric_limits<double>::infinity();
    broken.save();
    QCOMPARE(readAll(configPath()), old.encode());
}

void TestAppConfigFile::saveThroughSymlink()
{
    // A settings file kept elsewhere (a dotfiles folder) and linked in stays linked.
    const QString target = m_home->path() + QStringLiteral("/dotfiles/quillo.json");
    QVERIFY(writeFile(target, "{}"));
    QVERIFY(QDir().mkpath(QFileInfo(configPath()).path()));
    QVERIFY(QFile::link(target, configPath()));

    QCOMPARE(AppConfig::load(), AppConfig());
    changedRecord().save();
    QVERIFY(QFileInfo(configPath()).isSymLink());
    QCOMPARE(readAll(target), changedRecord().encode());
    QCOMPARE(AppConfig::load(), changedRecord());
}

void TestAppConfigFile::folderAtPathLeftAlone()
{
    QVERIFY(QDir().mkpath(configPath()));
    QVERIFY(writeFile(configPath() + QStringLiteral("/inside.txt"), "keep"));

    QCOMPARE(AppConfig::load(), AppConfig());
    // Saving onto a folder must do nothing: the checks below find no new entry inside it, and no
    // leftover beside it.
    changedRecord().save();

    QVERIFY(QFileInfo(configPath()).isDir());
    QCOMPARE(readAll(configPath() + QStringLiteral("/inside.txt")), QByteArray("keep"));
    QCOMPARE(QDir(configPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("inside.txt")});
    QCOMPARE(
        QDir(QFileInfo(configPath()).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{QStringLiteral("config.json")});
}

void TestAppConfigFile::fifoAtPathGivesDefaults()
{
    // Reading a FIFO would block start-up for good.
    QVERIFY(QDir().mkpath(QFileInfo(configPath()).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(configPath()).constData(), 0600), 0);
    QCOMPARE(AppConfig::load(), AppConfig());
    struct stat status {};
    // Uses lstat so that the entry itself is examined, without opening it. It must still be a
    // FIFO, which shows that load() did not put a default file in its place.
    QCOMPARE(::lstat(QFile::encodeName(configPath()).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestAppConfigFile::oversizedFileIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse"); // a hole instead of text: what a read would allocate
    QTest::addColumn<bool>("read");

    // The limit is inclusive: a file of exactly 1,048,576 bytes is read, and one of 1,048,577 is
    // not.
    QTest::newRow("just under 1 MiB is read") << qint64(1024 * 1024) << false << true;
    QTest::newRow("one byte over is not") << qint64(1024 * 1024 + 1) << false << false;
    QTest::newRow("5 MB") << qint64(5'000'000) << false << false;
    // The cast comes before the shift because 64 << 30 does not fit in a 32-bit int.
    QTest::newRow("a 64 GiB hole") << (qint64(64) << 30) << true << false;
}

// Spaces after a JSON value are allowed, so the text stays valid at any size and only the size can
// decide the outcome: laserWidth is 8 if the file was read, 4 if it was refused.
void TestAppConfigFile::oversizedFileIsNotRead()
{
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(bool, read);
    // A valid record padded with spaces to the size.
    const QByteArray record("{\"laserWidth\": 8}");
    QVERIFY(writeFile(configPath(), record));
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (sparse) {
        if (!file.resize(size))
            QSKIP("the file system here has no room for a sparse file that size");
    } else {
        // Opening with ReadWrite keeps the content but starts at offset 0, so the padding has to
        // be placed after the record. For the 1 MiB row that is 17 bytes of record and 1,048,559
        // spaces.
        QVERIFY(file.seek(record.size()));
        QCOMPARE(file.write(QByteArray(size - record.size(), ' ')), size - record.size());
    }
    // Closing flushes buffered bytes, so the size and the time taken next are final.
    file.close();
    const QDateTime modified = QFileInfo(configPath()).lastModified();

    QCOMPARE(AppConfig::load().laserWidth, read ? 8.0 : 4.0);
    // Left as it was, like every file that gives the defaults.
    QCOMPARE(QFileInfo(configPath()).size(), size);
    QCOMPARE(QFileInfo(configPath()).lastModified(), modified);
    QVERIFY(QFileInfo(configPath()).isFile() && !QFileInfo(configPath()).isSymLink());
}

void TestAppConfigFile::saveFollowsLinksOnlyOntoRegularFiles_data()
{
    QTest::addColumn<QString>("target"); // what config.json links to
    QTest::addColumn<bool>("saved");

    QTest::newRow("a character device") << QStringLiteral("device") << false;
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
    QTest::newRow("a loop of links") << QStringLiteral("loop") << false;
    QTest::newRow("a link to a device") << QStringLiteral("link-to-device") << false;
    QTest::newRow("a missing name in another user's folder")
        << QStringLiteral("foreign-folder") << false;
    QTest::newRow("a missing name in a folder of mine") << QStringLiteral("missing") << true;
    QTest::newRow("a regular file through two links") << QStringLiteral("two-links") << true;
}

// The target column picks what is built under "targets"; config.json is then linked to it. A save
// may go through the link when it ends at a regular file, or at a missing name in a folder the
// user owns. In the other cases nothing is written and load() gives the defaults.
void TestAppConfigFile::saveFollowsLinksOnlyOntoRegularFiles()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);
    const QString here = m_home->path() + QStringLiteral("/targets");
    QVERIFY(QDir().mkpath(here));
    QVERIFY(QDir().mkpath(QFileInfo(configPath()).path()));
    const QByteArray node = QFile::encodeName(here + QStringLiteral("/node"));
    QString linkTo = here + QStringLiteral("/node");
    struct stat before {};

    if (target == QLatin1String("device") || target == QLatin1String("link-to-device")) {
        // The same device as /dev/null, made in this test's own folder.
        if (::mknod(node.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here (needs root and a file system that allows "
                  "nodes)");
        if (target == QLatin1String("link-to-device")) {
            linkTo = here + QStringLiteral("/hop");
            QVERIFY(QFile::link(here + QStringLiteral("/node"), linkTo));
        }
    } else if (target == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(node.constData(), 0600), 0);
    } else if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(linkTo));
    } else if (target == QLatin1String("loop")) {
        // The two links name each other, so following config.json never reaches a file.
        QVERIFY(QFile::link(here + QStringLiteral("/other"), linkTo));
        QVERIFY(QFile::link(linkTo, here + QStringLiteral("/other")));
    } else if (target == QLatin1String("foreign-folder")) {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QString foreign = here + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(foreign));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        linkTo = foreign + QStringLiteral("/config.json");
    } else if (target == QLatin1String("missing")) {
        linkTo = here + QStringLiteral("/config.json");
    } else if (target == QLatin1String("two-links")) {
        QVERIFY(writeFile(here + QStringLiteral("/real.json"), "{}"));
        // The link text is relative and resolves from the folder that holds the link, so the chain
        // runs config.json, hop, real.json.
        QVERIFY(QFile::link(QStringLiteral("real.json"), here + QStringLiteral("/hop")));
        linkTo = here + QStringLiteral("/hop");
    }
    // A symbolic link can be made before its target exists, which the "missing" and
    // "foreign-folder" rows need.
    QVERIFY(QFile::link(linkTo, configPath()));
    ::lstat(node.constData(), &before);

    changedRecord().save();

    QVERIFY(QFileInfo(configPath()).isSymLink()); // the link itself stays
    struct stat after {};
    ::lstat(node.constData(), &after);
    // Type, device number and inode together show that the node was neither changed nor replaced
    // by a new file. In rows that create no node both lstat calls fail, and the two zeroed structs
    // compare equal.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_ino, before.st_ino);
    // No temporary file left beside anything.
    for (const QString& folder : {here, QFileInfo(configPath()).path()}) {
        // QDir::System is needed to list FIFOs, devices and broken links. Names such as
        // config.json do not match the pattern; only one with something added after ".json." does.
        for (const QString& name : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries |
                                                          QDir::System | QDir::Hidden))
            QVERIFY2(!name.contains(QStringLiteral(".json.")), qPrintable(name));
    }
    if (saved)
        QCOMPARE(AppConfig::load(), changedRecord());
    else
        QCOMPARE(AppConfig::load(), AppConfig());
}

void TestAppConfigFile::failedWriteKeepsOldFile()
{
    // A write that fails part-way (full disk) must leave the previous file whole. A plain
    // write in place would already have truncated it when the failure shows.
    const QByteArray old = changedRecord().encode();
    QVERIFY(writeFile(configPath(), old));
    AppConfig next = changedRecord();
    // Makes the new record differ from the old one, so the checks can tell which of them is on
    // disk.
    next.laserColorHex = QStringLiteral("#123456");
    {
        // The limit covers the whole process, test log included, so this scope holds little more
        // than the save. The encoded record is longer than 16 bytes, which means it cannot be
        // written in full.
        FileSizeLimit limit(16);
        QVERIFY(limit.active());
        next.save();
    }
    QCOMPARE(readAll(configPath()), old);
    QCOMPARE(
        QDir(QFileInfo(configPath()).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{QStringLiteral("config.json")});
    QCOMPARE(AppConfig::load(), changedRecord());

    // With room again the same save goes through.
    next.save();
    QCOMPARE(AppConfig::load(), next);
}

// The file itself stays writable here and only its folder is locked. Save() must therefore not
// fall back to overwriting the file in place when it cannot create a new one beside it.
void TestAppConfigFile::readOnlyFolderKeepsOldFile()
{
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QByteArray old = changedRecord().encode();
    QVERIFY(writeFile(configPath(), old));
    const QString folder = QFileInfo(configPath()).path();
    // cleanup() gives the write permission back, even when a check below fails.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    AppConfig().save();
    QCOMPARE(readAll(configPath()), old);
}

void TestAppConfigFile::unreadableFileGivesDefaults()
{
    if (::geteuid() == 0)
        QSKIP("root reads files without read permission");
    const QByteArray old = changedRecord().encode();
    QVERIFY(writeFile(configPath(), old));
    // Write permission stays, so load() could overwrite the file with defaults; the last check
    // shows that it does not.
    QVERIFY(QFile::setPermissions(configPath(), QFileDevice::WriteOwner));
    QCOMPARE(AppConfig::load(), AppConfig());
    // Read permission has to return before readAll(), which would otherwise yield its marker text.
    QVERIFY(QFile::setPermissions(configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readAll(configPath()), old);
}

void TestAppConfigFile::configFolderBlockedByFile()
{
    // The config folder cannot be made: every call still returns quietly.
    QVERIFY(writeFile(m_home->path() + QStringLiteral("/xdg/Quillo"), "a file"));
    QCOMPARE(AppConfig::load(), AppConfig());
    changedRecord().save();
    QCOMPARE(readAll(m_home->path() + QStringLiteral("/xdg/Quillo")), QByteArray("a file"));
}

void TestAppConfigFile::location_data()
{
    QTest::addColumn<QByteArray>("xdgConfigHome"); // "<unset>" to remove the variable
    QTest::addColumn<QString>("expected");         // relative to HOME

    QTest::newRow("XDG_CONFIG_HOME set")
        << QByteArray("/elsewhere") << "/elsewhere/Quillo/config.json";
    QTest::newRow("unset") << QByteArray("<unset>") << "/.config/Quillo/config.json";
    QTest::newRow("empty") << QByteArray("") << "/.config/Quillo/config.json";
    QTest::newRow("relative is ignored") << QByteArray("rel/dir") << "/.config/Quillo/config.json";
}

// Absolute values are placed under the temporary home, so "/elsewhere" becomes a folder inside it
// and nothing is written to the real root. A relative value is passed on as it is and must lead to
// .config under HOME.
void TestAppConfigFile::location()
{
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QString, expected);
    if (xdgConfigHome == "<unset>")
        qunsetenv("XDG_CONFIG_HOME");
    else if (xdgConfigHome.startsWith('/'))
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()) + xdgConfigHome);
    else
        qputenv("XDG_CONFIG_HOME", xdgConfigHome);

    const QString path = m_home->path() + expected;
    QCOMPARE(AppConfig::filePath(), path);

    // load() creates exactly that file, and save() writes there.
    QCOMPARE(AppConfig::load(), AppConfig());
    QCOMPARE(readAll(path), quillo::defaultFileText());
    changedRecord().save();
    QCOMPARE(AppConfig::load(), changedRecord());
    QCOMPARE(readAll(path), changedRecord().encode());
    // A relative value would resolve against the working directory, so this looks there for a
    // folder made by mistake.
    QVERIFY(!QFileInfo::exists(QStringLiteral("rel/dir/Quillo")));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAppConfigFile)
#include "tst_appconfig_file.moc"
