#include "AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

namespace {

const QString kCursorStyle = QStringLiteral("cursorStyle");
const QString kDefaultPenWidth = QStringLiteral("defaultPenWidth");
const QString kHotKey = QStringLiteral("hotKey");
const QString kKey = QStringLiteral("key");
const QString kModifierKeys = QStringLiteral("modifierKeys");
const QString kLaserColorHex = QStringLiteral("laserColorHex");
const QString kLaserDuration = QStringLiteral("laserDuration");
const QString kLaserWidth = QStringLiteral("laserWidth");
const QString kShowDockIcon = QStringLiteral("showDockIcon");
const QString kShowWindowOnLaunch = QStringLiteral("showWindowOnLaunch");

bool isAbsent(const QJsonObject& object, const QString& key)
{
    auto it = object.constFind(key);
    return it == object.constEnd() || it->isNull();
}

// Reads an optional member; a present value of the wrong type fails the whole record.
bool readNumber(const QJsonObject& object, const QString& key, double& out)
{
    if (isAbsent(object, key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool readBool(const QJsonObject& object, const QString& key, bool& out)
{
    if (isAbsent(object, key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readString(const QJsonObject& object, const QString& key, QString& out)
{
    if (isAbsent(object, key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readHotKey(const QJsonObject& object, AppConfig::HotKey& out)
{
    if (isAbsent(object, kHotKey))
        return true;
    const QJsonValue value = object.value(kHotKey);
    if (!value.isObject())
        return false;
    const QJsonObject hotKey = value.toObject();
    const QJsonValue key = hotKey.value(kKey);
    const QJsonValue modifiers = hotKey.value(kModifierKeys);
    if (!key.isString() || !modifiers.isArray())
        return false;
    QStringList names;
    for (const QJsonValue& name : modifiers.toArray()) {
        if (!name.isString())
            return false;
        names.push_back(name.toString());
    }
    out.key = key.toString();
    out.modifierKeys = names;
    return true;
}

// The settings are a few hundred bytes; anything past this is not a settings file and is
// not read at all.
constexpr qint64 maxFileSize = 1024 * 1024;

// Where a save may write for `path`: the path itself when it is a regular file or missing;
// through symbolic links only onto a regular file, or onto a missing name in a folder of
// this user. Nothing otherwise (a device node, a FIFO, a folder, a loop of links).
std::optional<QString> saveTarget(const QString& path)
{
    QString current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        const QByteArray name = QFile::encodeName(current);
        struct stat status {};
        if (::lstat(name.constData(), &status) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            if (hops == 0)
                return current;
            struct stat folder {};
            const QByteArray folderName = QFile::encodeName(QFileInfo(current).path());
            if (::stat(folderName.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
                folder.st_uid != ::geteuid())
                return std::nullopt;
            return current;
        }
        if (S_ISREG(status.st_mode))
            return current;
        if (!S_ISLNK(status.st_mode))
            return std::nullopt;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.constData(), target.data(), target.size());
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        const QString next = QFile::decodeName(target);
        // A relative link is read from the folder that holds it, as the kernel does.
        current = QDir::isAbsolutePath(next) ? next : QFileInfo(current).path() + u'/' + next;
    }
    return std::nullopt;
}

// Where the file lives. Environment lookups happen on every call so tests can redirect it.
QString configFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quillo");
}

// Writes through a temporary file in the same folder renamed into place, so a crash or a
// full disk never leaves a truncated file. A folder standing at the path is left alone.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    const std::optional<QString> target = saveTarget(path);
    if (!target)
        return false;
    // Unbuffered: a buffered write that fails only at the final flush (full disk) is not
    // noticed by QSaveFile::commit(), which would then rename a truncated file into place.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QList<AppConfig::CursorStyle> AppConfig::allCursorStyles()
{
    return {CursorStyle::whiteRingDot, CursorStyle::solidDot, CursorStyle::crosshair,
            CursorStyle::softRing, CursorStyle::pencilOutline};
}

QString AppConfig::cursorStyleText(CursorStyle style)
{
    switch (style) {
    case CursorStyle::whiteRingDot:
        return QStringLiteral("white_ring_dot");
    case CursorStyle::solidDot:
        return QStringLiteral("solid_dot");
    case CursorStyle::crosshair:
        return QStringLiteral("crosshair");
    case CursorStyle::softRing:
        return QStringLiteral("soft_ring");
    case CursorStyle::pencilOutline:
        return QStringLiteral("pencil_outline");
    }
    return QStringLiteral("white_ring_dot");
}

std::optional<AppConfig::CursorStyle> AppConfig::cursorStyleFromText(const QString& fromText)
{
    for (CursorStyle style : allCursorStyles()) {
        if (cursorStyleText(style) == fromText)
            return style;
    }
    return std::nullopt;
}

QString AppConfig::filePath()
{
    return configFolder() + QStringLiteral("/config.json");
}

std::optional<AppConfig> AppConfig::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    AppConfig config;
    QString styleText = cursorStyleText(config.cursorStyle);
    if (!readHotKey(object, config.hotKey) ||
        !readNumber(object, kDefaultPenWidth, config.defaultPenWidth) ||
        !readString(object, kCursorStyle, styleText) ||
        !readNumber(object, kLaserDuration, config.laserDuration) ||
        !readNumber(object, kLaserWidth, config.laserWidth) ||
        !readString(object, kLaserColorHex, config.laserColorHex) ||
        !readBool(object, kShowDockIcon, config.showDockIcon) ||
        !readBool(object, kShowWindowOnLaunch, config.showWindowOnLaunch))
        return std::nullopt;
    const auto style = cursorStyleFromText(styleText);
    if (!style)
        return std::nullopt;
    config.cursorStyle = *style;
    return config;
}

QByteArray AppConfig::encode() const
{
    // JSON has no form for NaN or infinity; the writer would silently turn them into null.
    for (double number : {defaultPenWidth, laserDuration, laserWidth}) {
        if (!std::isfinite(number))
            return {};
    }
    QJsonObject hotKeyObject;
    hotKeyObject.insert(kKey, hotKey.key);
    hotKeyObject.insert(kModifierKeys, QJsonArray::fromStringList(hotKey.modifierKeys));

    QJsonObject object;
    object.insert(kCursorStyle, cursorStyleText(cursorStyle));
    object.insert(kDefaultPenWidth, defaultPenWidth);
    object.insert(kHotKey, hotKeyObject);
    object.insert(kLaserColorHex, laserColorHex);
    object.insert(kLaserDuration, laserDuration);
    object.insert(kLaserWidth, laserWidth);
    object.insert(kShowDockIcon, showDockIcon);
    object.insert(kShowWindowOnLaunch, showWindowOnLaunch);
    // QJsonObject keeps its keys sorted, so the output is in sorted order.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

AppConfig AppConfig::load()
{
    const AppConfig defaults;
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        // Only a regular file of a sane size is read: a folder fails, a FIFO or device would
        // block or never end, and a huge file would cost its size in memory and time.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return defaults;
        QFile file;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxFileSize ||
            !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return defaults;
        }
        // It may have grown since: never more than the limit.
        const QByteArray bytes = file.read(maxFileSize + 1);
        if (file.error() != QFileDevice::NoError || bytes.size() > maxFileSize)
            return defaults;
        return decode(bytes).value_or(defaults);
    }
    QDir().mkpath(configFolder());
    writeAtomically(path, defaults.encode());
    return defaults;
}

void AppConfig::save() const
{
    QDir().mkpath(configFolder());
    const QByteArray bytes = encode();
    if (bytes.isEmpty())
        return;
    writeAtomically(filePath(), bytes);
}

} // namespace quillo
