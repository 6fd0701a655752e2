/*
 * Checks when PortalScreenshot::removePortalPicture deletes a picture and when it leaves it alone,
 * using real files in a temporary folder. Each row puts one kind of thing at the same path, or
 * nothing, with a modification time set relative to the request where a file is written. The
 * call's answer is compared with the row, and then the disk is looked at to see that the answer
 * matches what happened.
 */
#include "platform/wayland/PortalScreenshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using quillo::platform::wayland::PortalScreenshot;

// Only the file the portal wrote for our request goes after it is read; whatever the user
// had stays.
class TestPortalPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void removal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("writtenSecondsAfterRequest");
        QTest::addColumn<bool>("removed");
        QTest::newRow("written for the request") << "file" << 0 << true;
        QTest::newRow("written a moment later (a dialog)") << "file" << 30 << true;
        QTest::newRow("a whole-second file time just before") << "file" << -1 << true;
        QTest::newRow("the user's, from before") << "file" << -60 << false;
        QTest::newRow("a link to a fresh file") << "symlink" << 0 << false;
        QTest::newRow("a file with a second name") << "hardlink" << 0 << false;
        QTest::newRow("a folder") << "folder" << 0 << false;
        QTest::newRow("no longer there") << "missing" << 0 << false;
    }
    void removal()
    {
        QFETCH(QString, kind);
        QFETCH(int, writtenSecondsAfterRequest);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The request lies 100 seconds back, so a file dated 30 seconds after it still has a time
        // in the past.
        const QDateTime requestedAt = QDateTime::currentDateTimeUtc().addSecs(-100);
        const QString target = dir.filePath(QStringLiteral("target.png"));
        const QString picture = dir.filePath(QStringLiteral("out.png"));
        auto write = [&](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("png");
            // The bytes must reach the disk before the time is set; written later, at close, they
            // would move the modification time to now.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(requestedAt.addSecs(writtenSecondsAfterRequest),
                                     QFileDevice::FileModificationTime));
        };
        if (kind == QLatin1String("file")) {
            write(picture);
        } else if (kind == QLatin1String("symlink")) {
            write(target);
            QVERIFY(QFile::link(target, picture));
        } else if (kind == QLatin1String("hardlink")) {
            // Both names lead to one file with a fresh time, so only the link count tells this
            // case from a plain file.
            write(target);
            QCOMPARE(::link(QFile::encodeName(target).constData(),
                            QFile::encodeName(picture).constData()),
                     0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.png")));
        }
        QCOMPARE(PortalScreenshot::removePortalPicture(picture, requestedAt), removed);
        // A missing picture also answers false, but there false does not mean that something is
        // still at the path.
        if (kind != QLatin1String("missing"))
            QCOMPARE(QFileInfo::exists(picture) || QFileInfo(picture).isSymLink(), !removed);
        // In the link rows the content must survive under its other name, with the three bytes of
        // "png" intact.
        if (QFileInfo::exists(target))
            QVERIFY(QFile(target).size() == 3);
    }
};

QTEST_GUILESS_MAIN(TestPortalPicture)
#include "tst_portalpicture.moc"
