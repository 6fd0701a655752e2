#pragma once

#include "platform/Services.h"

#include <QString>

namespace quillo::platform {

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/quillo.desktop.
// The entry starts `executablePath` with `loginItemArgument`, by which that start knows it
// was launched by the session.
class AutostartLoginItems final : public LoginItemService {
public:
    explicit AutostartLoginItems(QString executablePath);

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    void openLoginItemSettings() override;

    static constexpr const char* loginItemArgument = "--login-item";

    // The folder the session reads autostart entries from (the user's own one).
    static QString autostartFolder();
    static QString entryPath();
    // The Exec value as written in the file: the path quoted and escaped so that any
    // file name runs exactly that file, then the marker argument.
    static QString execValue(const QString& executablePath);
    // The entry file's whole text.
    static QByteArray entryText(const QString& executablePath);
    // Whether an entry with this text would start anything (Hidden / GNOME's switch).
    static bool entryIsEnabled(const QByteArray& text);

private:
    QString m_executablePath;
};

} // namespace quillo::platform
