#include "AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

#include <sys/stat.h>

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

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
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
    if (QFileInfo(path).isDir())
        return false;
    // Unbuffered: a buffered write that fails only at the final flush (full disk) is not
    // noticed by QSaveFile::commit(), which would then rename a truncated file into place.
    QSaveFile file(path);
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
        // Only a regular file is read: a folder fails, and a FIFO or device would block or
        // never end.
        QFile file(path);
        if (!info.isFile() || !isRegularFile(path) || !file.open(QIODevice::ReadOnly))
            return defaults;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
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
