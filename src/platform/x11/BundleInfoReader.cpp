/*
 * Finds the bundle file relative to the running executable and reads the version and update feed
 * from it. The variant without arguments derives the folder from /proc/self/exe, and both it and
 * the QString one end in the byte variant. Failures are not reported: the fields not yet set keep
 * their defaults.
 */
#include "BundleInfoReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

namespace {

// Far above any real bundle file; keeps a stray huge file from being read whole.
constexpr qint64 maxBundleFileSize = 1 << 20;

} // namespace

platform::BundleInfo readInstalledBundleInfo(const QByteArray& executableDir)
{
    platform::BundleInfo info;
    // An empty folder would turn the path into one starting at the root.
    if (executableDir.isEmpty())
        return info;
    // Opened by its bytes: a prefix that is not UTF-8 must still find its own file.
    const QByteArray path = executableDir + QByteArrayLiteral("/../share/quillo/bundle.json");
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY from
    // acquiring a terminal; the check below then rejects both.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return info;
    QFile file;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return info;
    }
    // Set before the content is looked at, so an oversized or malformed file still counts as a
    // bundle, only without details.
    info.isBundle = true;
    if (status.st_size > maxBundleFileSize ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return info;
    }
    // Text that is not a JSON object gives an empty object, and both lookups then find nothing.
    const QJsonObject object = QJsonDocument::fromJson(file.read(maxBundleFileSize)).object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (version.isString())
        info.version = version.toString();
    // Unlike the version, a feed that is present but not a string is still assigned, as a null
    // string.
    const auto feed = object.constFind(QStringLiteral("updateFeed"));
    if (feed != object.constEnd())
        info.updateFeed = feed->toString();
    return info;
}

platform::BundleInfo readInstalledBundleInfo(const QString& executableDir)
{
    return readInstalledBundleInfo(QFile::encodeName(executableDir));
}

QByteArray runningExecutablePath()
{
    QByteArray path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink() cuts a long path silently, so a completely filled buffer may hold only part of it
    // and is refused.
    if (length <= 0 || length >= path.size())
        return {};
    path.truncate(length);
    return path;
}

platform::BundleInfo readInstalledBundleInfo()
{
    const QByteArray executable = runningExecutablePath();
    const qsizetype slash = executable.lastIndexOf('/');
    if (slash < 0)
        return {};
    // "/usr/bin/quillo" has its last slash at 8 and gives "/usr/bin"; "/quillo" has it at 0, and
    // the minimum of 1 keeps "/" instead of an empty folder.
    return readInstalledBundleInfo(executable.left(std::max<qsizetype>(slash, 1)));
}

} // namespace quillo
