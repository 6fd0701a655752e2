/*
 * Puts Quillo in or out of the desktop session's start by writing or deleting one .desktop file in
 * the user's autostart folder. registerItem() checks the path, has entryText() build the file with
 * execValue() for its Exec line, and replaces the old entry in one step; status() reads the file
 * back through entryIsEnabled(). No state is held beyond the executable's path, so each call sees
 * the file as it is then.
 */
#include "AutostartLoginItems.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <utility>

namespace quillo::platform {

namespace {

// Inside a double-quoted Exec argument these four need a backslash.
QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// The general rules for string values, applied after the quoting.
QString escapeStringValue(const QString& value)
{
    // Runs on text that is already quoted, so a backslash added there is doubled: \$ ends up as
    // \\$. A reader undoes the two layers in reverse.
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// Control characters other than the three escapable ones cannot appear in an entry.
bool representable(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r')
            return false;
        if (c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// The first match in the [Desktop Entry] group wins; keys of other groups, such as desktop
// actions, are passed over. Spaces around the key and value are dropped, so `Hidden = true` gives
// "true". A missing key gives nullopt, an empty value an empty string.
std::optional<QString> readDesktopEntryKey(const QByteArray& text, const QByteArray& wanted)
{
    bool inMainGroup = false;
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed() == wanted)
            return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return std::nullopt;
}

} // namespace

AutostartLoginItems::AutostartLoginItems(const QString& executablePath)
    : m_executablePath(QFile::encodeName(executablePath))
{
}

AutostartLoginItems::AutostartLoginItems(QByteArray executablePath)
    : m_executablePath(std::move(executablePath))
{
}

QString AutostartLoginItems::autostartFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString configHome = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                                   ? configured
                                   : QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

QString AutostartLoginItems::entryPath()
{
    return autostartFolder() + QStringLiteral("/quillo.desktop");
}

// A percent sign starts a field code in Exec, hence the doubling. With one in the path, env
// becomes the command and the path its argument: /opt/50%/quillo gives /usr/bin/env
// "/opt/50%%/quillo" and then the login argument.
QString AutostartLoginItems::execValue(const QString& executablePath)
{
    QString value = escapeStringValue(quoteExecArgument(executablePath));
    value.replace(u'%', QStringLiteral("%%"));
    if (executablePath.contains(u'%'))
        value.prepend(QStringLiteral("/usr/bin/env "));
    return value + u' ' + QLatin1String(loginItemArgument);
}

// One arg() call does not look again at the text it put in, so a percent sign from the path
// survives.
QByteArray AutostartLoginItems::entryText(const QString& executablePath)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quillo\n"
                                  "Comment=屏幕标注\n"
                                  "Exec=%1\n"
                                  "Icon=org.quillo.Quillo\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(execValue(executablePath));
    return text.toUtf8();
}

// A missing key equals neither text, so an entry without both counts as enabled. The match is
// exact: only lower-case true or false has an effect.
bool AutostartLoginItems::entryIsEnabled(const QByteArray& text)
{
    if (readDesktopEntryKey(text, "Hidden") == QStringLiteral("true"))
        return false;
    if (readDesktopEntryKey(text, "X-GNOME-Autostart-enabled") == QStringLiteral("false"))
        return false;
    return true;
}

// An entry that cannot be opened counts as absent. Looks only at the two switches, not at which
// program the entry starts.
LoginItemService::Status AutostartLoginItems::status()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    return entryIsEnabled(file.readAll()) ? Status::enabled : Status::notRegistered;
}

std::optional<QString> AutostartLoginItems::registerItem()
{
    const QString given = QFile::decodeName(m_executablePath);
    // Entries are UTF-8 text: a path in another encoding has no form there.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(m_executablePath);
    if (utf8.hasError())
        return QStringLiteral("程序路径“%1”含有开机启动项无法记录的字符。").arg(given);
    // The session starts the entry from a folder of its own choosing, so a relative path is made
    // absolute now.
    const QString path = QFileInfo(decoded).absoluteFilePath();
    if (m_executablePath.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("找不到 Quillo 的程序文件“%1”。").arg(given);
    if (!representable(path))
        return QStringLiteral("程序路径“%1”含有开机启动项无法记录的字符。").arg(path);

    const QString folder = autostartFolder();
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法创建文件夹“%1”。").arg(folder);

    // Written beside the entry and renamed into place: never a half-written entry.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入开机启动项“%1”：%2").arg(entryPath(), file.errorString());
    const QByteArray text = entryText(path);
    // Without a successful commit() the temporary file is discarded and an existing entry stays as
    // it was.
    if (file.write(text) != text.size() || !file.commit())
        return QStringLiteral("无法写入开机启动项“%1”：%2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

// Nothing to delete counts as success, so calling it twice gives no error.
std::optional<QString> AutostartLoginItems::unregisterItem()
{
    QFile file(entryPath());
    if (!file.exists())
        return std::nullopt;
    if (!file.remove())
        return QStringLiteral("无法删除开机启动项“%1”：%2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

// Creates the folder first, since on a fresh account there may be none to open.
void AutostartLoginItems::openLoginItemSettings()
{
    const QString folder = autostartFolder();
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace quillo::platform
