/*
 * Builds throwaway install trees on disk and compares what readInstalledBundleInfo reports about
 * them. Given a bin folder, the reader has to find share/quillo/bundle.json under the same prefix.
 * A regular file there is enough to count as a bundle, even when its content is useless, and
 * version and feed are then judged separately. Without that file all the results stay empty.
 */
#include "platform/x11/BundleInfoReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using quillo::readInstalledBundleInfo;

class TestBundleInfoReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsInstalledFile_data();
    void readsInstalledFile();
    void notABundle_data();
    void notABundle();
    void buildTreeBinaryIsNotABundle();
    void prefixThatIsNotUtf8FindsItsFile();
};

void TestBundleInfoReader::readsInstalledFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // Optional, so that a value that is absent and one that is present but empty count as
    // different results.
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<std::optional<QString>>("feed");

    const std::optional<QString> none;
    QTest::newRow("version only") << QByteArray(R"({"version": "1.4.2"})")
                                  << std::optional<QString>("1.4.2") << none;
    QTest::newRow("version and feed")
        << QByteArray(R"({"updateFeed": "https://example.org/feed.json", "version": "2.0"})")
        << std::optional<QString>("2.0") << std::optional<QString>("https://example.org/feed.json");
    // A version that is not text is dropped, not converted: the number 2 does not become "2".
    QTest::newRow("version a number") << QByteArray(R"({"version": 2})") << none << none;
    QTest::newRow("version null") << QByteArray(R"({"version": null})") << none << none;
    QTest::newRow("no version, empty feed")
        << QByteArray(R"({"updateFeed": ""})") << none << std::optional<QString>("");
    // A feed of the wrong type gives an empty text, not nullopt, so a caller can still tell that
    // the key was there.
    QTest::newRow("feed present but not text")
        << QByteArray(R"({"version": "1", "updateFeed": 7})") << std::optional<QString>("1")
        << std::optional<QString>("");
    // From here on nothing can be read from the content, yet the test body still expects isBundle
    // to be true.
    QTest::newRow("empty file") << QByteArray() << none << none;
    QTest::newRow("not json") << QByteArray("version=1") << none << none;
    QTest::newRow("array") << QByteArray(R"(["1.0"])") << none << none;
}

void TestBundleInfoReader::readsInstalledFile()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, version);
    QFETCH(std::optional<QString>, feed);

    QTemporaryDir prefix;
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("share/quillo"))));
    QFile file(prefix.filePath(QStringLiteral("share/quillo/bundle.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes, so the reader finds the whole content on disk.
    file.close();

    const auto info = readInstalledBundleInfo(prefix.filePath(QStringLiteral("bin")));
    QVERIFY(info.isBundle);
    QCOMPARE(info.version, version);
    QCOMPARE(info.updateFeed, feed);
}

void TestBundleInfoReader::notABundle_data()
{
    QTest::addColumn<QString>("layout"); // what exists under the prefix besides bin/

    QTest::newRow("nothing installed") << QString();
    QTest::newRow("file beside the executable") << QStringLiteral("bin/bundle.json");
    QTest::newRow("other share folder") << QStringLiteral("share/other/bundle.json");
    QTest::newRow("folder named like the file") << QStringLiteral("share/quillo/bundle.json/");
}

void TestBundleInfoReader::notABundle()
{
    QFETCH(QString, layout);
    QTemporaryDir prefix;
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    // A trailing slash in the row asks for a folder of that name instead of a file.
    if (layout.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(prefix.filePath(layout)));
    } else if (!layout.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(prefix.filePath(layout)).path()));
        QFile file(prefix.filePath(layout));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid content, so a reader that looks in the wrong place would report 9.9. The file is
        // flushed and closed when it leaves this block, before the read below.
        file.write(R"({"version": "9.9"})");
    }
    const auto info = readInstalledBundleInfo(prefix.filePath(QStringLiteral("bin")));
    QVERIFY(!info.isBundle);
    QCOMPARE(info.version, std::optional<QString>());
    QCOMPARE(info.updateFeed, std::optional<QString>());
}

void TestBundleInfoReader::buildTreeBinaryIsNotABundle()
{
    // This test binary sits in the build tree, where nothing is installed.
    const auto info = readInstalledBundleInfo();
    QVERIFY(!info.isBundle);
    QCOMPARE(info.version, std::optional<QString>());
}

void TestBundleInfoReader::prefixThatIsNotUtf8FindsItsFile()
{
    // A Latin-1 folder name has no exact text form; its bytes must still lead to the file.
    QTemporaryDir home;
    // The byte 0xE9 followed by a slash is not valid UTF-8. The path stays a QByteArray from here
    // on, because a QString could not carry it unchanged.
    const QByteArray prefix = QFile::encodeName(home.path()) + "/caf\xe9";
    QCOMPARE(::mkdir(prefix.constData(), 0700), 0);
    // Parents come first, since mkdir creates one level at a time.
    for (const char* folder : {"/bin", "/share", "/share/quillo"})
        QCOMPARE(::mkdir((prefix + folder).constData(), 0700), 0);
    const QByteArray file = prefix + "/share/quillo/bundle.json";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    const QByteArray content(R"({"version": "3.1"})");
    QCOMPARE(::write(fd, content.constData(), content.size()), ssize_t(content.size()));
    ::close(fd);

    // Passed as bytes, where the tests above pass a QString.
    const auto info = readInstalledBundleInfo(prefix + "/bin");
    QVERIFY(info.isBundle);
    QCOMPARE(info.version, std::optional<QString>(QStringLiteral("3.1")));
}

QTEST_GUILESS_MAIN(TestBundleInfoReader)
#include "tst_bundleinforeader.moc"
