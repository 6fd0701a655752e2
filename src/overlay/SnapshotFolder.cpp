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

QString abbreviatedSnapshotFolder()
{
    const QString folder = snapshotFolder();
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == home)
        return QStringLiteral("~");
    if (home != QStringLiteral("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QString uniqueSnapshotPath(const QString& folder, const QDateTime& when)
{
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(stem + QStringLiteral(" %1.png").arg(n));
    return path;
}

} // namespace quillo
