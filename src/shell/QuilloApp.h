#pragma once

class QApplication;

namespace quillo {

class AppDelegate;

// The process entry: one delegate for the whole run.
class QuilloApp {
public:
    QuilloApp() = delete;

    // The application's single delegate, made on first use.
    static AppDelegate& delegate();

    // Hands the start to a running Quillo, or launches this one and runs the event loop.
    // Needs the platform backend installed. Returns the exit status.
    static int run(QApplication& app);
};

} // namespace quillo
