#include "QuilloApp.h"

#include "AppDelegate.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace quillo {

namespace {
std::unique_ptr<AppDelegate>& delegateSlot()
{
    static std::unique_ptr<AppDelegate> delegate;
    return delegate;
}

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// The session ends us with SIGTERM (SIGINT from a terminal): leave through the event loop,
// so the hot key is released as on quitting from the menu.
std::unique_ptr<QSocketNotifier> quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

} // namespace

AppDelegate& QuilloApp::delegate()
{
    auto& slot = delegateSlot();
    if (!slot)
        slot = std::make_unique<AppDelegate>();
    return *slot;
}

int QuilloApp::run(QApplication& app)
{
    // A second start only asks the running Quillo for its window.
    auto instance = SingleInstance::forCurrentUser();
    if (instance->claim() == SingleInstance::Role::handedOff)
        return 0;

    const auto signals = quitOnTerminationSignals();
    AppDelegate& appDelegate = delegate();
    instance->onReopen = [&appDelegate] {
        appDelegate.applicationShouldHandleReopen();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &appDelegate,
                     [&appDelegate] { appDelegate.applicationWillTerminate(); });
    // Launching finishes once the event loop runs.
    QTimer::singleShot(0, &appDelegate,
                       [&appDelegate] { appDelegate.applicationDidFinishLaunching(); });

    app.exec();

    instance.reset();
    // Windows and the tray go while the application object still exists.
    delegateSlot().reset();
    return 0;
}

} // namespace quillo
