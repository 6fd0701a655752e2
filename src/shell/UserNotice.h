#pragma once

#include <QString>

#include <functional>

namespace quillo {

// Tells the user about a problem that needs no answer (a snapshot that was not saved, a
// desktop service that failed): a notification from the tray icon where there is a tray,
// otherwise the notice line of the settings window, whose taskbar entry then asks for
// attention. Nothing happens while no application delegate runs.
void tellUser(const QString& message);

// The running delegate installs the function that tells; an empty one removes it.
void setUserNoticeHandler(std::function<void(const QString&)> handler);

} // namespace quillo
