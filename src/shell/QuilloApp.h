#pragma once

#include "CommandLine.h"

#include <optional>

class QApplication;

namespace quillo {

class AppDelegate;

// The process entry: one delegate for the whole run.
class QuilloApp {
public:
    QuilloApp() = delete;

    // The application's single delegate, made on first use.
    static AppDelegate& delegate();

    // Hands the start (or `action`) to the running Quillo of this session, or launches this
    // one, carries out `action` and runs the event loop. Needs the platform backend
    // installed. Returns the exit status.
    static int run(QApplication& app, std::optional<RemoteAction> action = std::nullopt);
};

} // namespace quillo
