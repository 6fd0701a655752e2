/*
 * Works out where snapshots go, what a new one is called and how a failed save is worded; it
 * creates no folder or file itself.
 */
#include "SnapshotFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillo {

QString snapshotFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/Quillo"));
}

namespace {

QString abbreviated(const QString& folder)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == home)
        return QStringLiteral("~");
    // The added slash keeps "/home/ann" from matching "/home/anna/x". A home of "/" is not
    // abbreviated.
    if (home != QStringLiteral("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

} // namespace

QString abbreviatedSnapshotFolder()
{
    return abbreviated(snapshotFolder());
}

QString snapshotNotSavedMessage(const QString& folder, const QString& reason)
{
    return QStringLiteral("截图没有保存到 %1：%2。图片已复制到剪贴板。")
        .arg(abbreviated(QDir::cleanPath(folder)), reason);
}

QString uniqueSnapshotPath(const QString& folder, const QDateTime& when)
{
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".png"));
    // exists() follows links and is false for a dangling one, so links are tested separately. The
    // name is not reserved: a file may still appear before the caller writes.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(stem + QStringLiteral(" %1.png").arg(n));
    return path;
}

} // namespace quillo
