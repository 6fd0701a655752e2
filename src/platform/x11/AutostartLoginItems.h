#pragma once

#include "platform/Services.h"

#include <QByteArray>
#include <QString>

namespace quillo::platform {

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/quillo.desktop.
// The entry starts `executablePath` with `loginItemArgument`, by which that start knows it
// was launched by the session.
class AutostartLoginItems final : public LoginItemService {
public:
    explicit AutostartLoginItems(const QString& executablePath);
    // The path as the file system names it; one that is not UTF-8 cannot be written into
    // an entry, and registering says so.
    explicit AutostartLoginItems(QByteArray executablePath);

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    void openLoginItemSettings() override;

    static constexpr const char* loginItemArgument = "--login-item";

    // The folder the session reads autostart entries from (the user's own one).
    static QString autostartFolder();
    static QString entryPath();
    // The Exec value as written in the file: the path quoted and escaped so that any
    // file name runs exactly that file, then the marker argument. A path with "%" is
    // started through env: GLib looks the program up before it reads "%%" as "%", and
    // refuses an entry whose first word names no file.
    static QString execValue(const QString& executablePath);
    // The entry file's whole text.
    static QByteArray entryText(const QString& executablePath);
    // Whether an entry with this text would start anything (Hidden / GNOME's switch).
    static bool entryIsEnabled(const QByteArray& text);

private:
    QByteArray m_executablePath;
};

} // namespace quillo::platform
