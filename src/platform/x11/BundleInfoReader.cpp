#include "BundleInfoReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillo {

namespace {

// Far above any real bundle file; keeps a stray huge file from being read whole.
constexpr qint64 maxBundleFileSize = 1 << 20;

} // namespace

platform::BundleInfo readInstalledBundleInfo(const QString& executableDir)
{
    platform::BundleInfo info;
    if (executableDir.isEmpty())
        return info;
    const QString path = executableDir + QStringLiteral("/../share/quillo/bundle.json");
    const QFileInfo fileInfo(path);
    if (!fileInfo.isFile())
        return info;
    info.isBundle = true;

    QFile file(path);
    if (fileInfo.size() > maxBundleFileSize || !file.open(QIODevice::ReadOnly))
        return info;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (version.isString())
        info.version = version.toString();
    const auto feed = object.constFind(QStringLiteral("updateFeed"));
    if (feed != object.constEnd())
        info.updateFeed = feed->toString();
    return info;
}

platform::BundleInfo readInstalledBundleInfo()
{
    return readInstalledBundleInfo(QCoreApplication::applicationDirPath());
}

} // namespace quillo
