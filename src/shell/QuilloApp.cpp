#include "QuilloApp.h"

#include "AppDelegate.h"
#include "ApplicationBus.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace quillo {

namespace {

// The one delegate. Not a static owner on purpose: exit handlers must never tear windows
// down (see leaveAfterLostDisplay); run() deletes it on the way out through the event loop.
AppDelegate* theDelegate = nullptr;

// What run() holds while the event loop runs, for leaveAfterLostDisplay.
std::unique_ptr<SingleInstance>* heldInstance = nullptr;
bool inEventLoop = false;

// exit() called from inside the event loop: Qt's xcb plugin does that when the X connection
// breaks (the server died, the session ended). Running the process's exit handlers then
// would destroy objects whose windows are on a display that is gone. Let go of the
// single-instance claim, so the next start does not wait on it, and end with the status
// exit() was given, without any further teardown.
void leaveAfterLostDisplay(int status, void*)
{
    if (!inEventLoop)
        return;
    inEventLoop = false;
    if (heldInstance)
        heldInstance->reset();
    std::fflush(nullptr);
    std::_Exit(status);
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

void onBrokenPipe(int)
{
}

// A write to a connection whose other end is gone (the X server died, a client of the
// single-instance socket left) must fail with EPIPE rather than kill the process, so that
// a lost display ends quillo as one (through leaveAfterLostDisplay). A handler rather than
// SIG_IGN: programs started from here get the default back at exec.
void surviveBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void printLine(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
}

// Quillo on the session bus, where there is one; it runs the same without.
std::unique_ptr<ApplicationBus> makeApplicationBus(AppDelegate& appDelegate)
{
    auto bus = std::make_unique<ApplicationBus>();
    bus->onActivate = [&appDelegate] {
        appDelegate.applicationShouldHandleReopen();
    };
    bus->onAction = [&appDelegate](RemoteAction action) {
        return appDelegate.perform(action);
    };
    bus->setDrawing(appDelegate.model().isDrawing());
    ApplicationBus* published = bus.get();
    QObject::connect(
        &appDelegate.model(), &AppModel::isDrawingChanged, published,
        [published, &appDelegate] { published->setDrawing(appDelegate.model().isDrawing()); });
    if (!bus->publish())
        return nullptr;
    return bus;
}

} // namespace

AppDelegate& QuilloApp::delegate()
{
    if (!theDelegate)
        theDelegate = new AppDelegate();
    return *theDelegate;
}

int QuilloApp::run(QApplication& app, std::optional<RemoteAction> action)
{
    QString error;
    auto instance = SingleInstance::forThisSession(&error);
    if (!instance) {
        printLine(QStringLiteral("Quillo 无法启动：") + error);
        return 1;
    }
    const bool mayStart = !action || remoteActionStartsQuillo(*action);
    const QByteArray request =
        action ? remoteActionName(*action).toLatin1() : QByteArrayLiteral("reopen");
    switch (instance->claim(request, mayStart)) {
    case SingleInstance::Role::primary:
        break;
    case SingleInstance::Role::handedOff:
        return 0;
    case SingleInstance::Role::notRunning:
        printLine(QStringLiteral("Quillo 没有在运行。"));
        return 1;
    case SingleInstance::Role::refused:
        printLine(QStringLiteral("正在运行的 Quillo 不认识这个请求（版本不同？）。"));
        return 1;
    case SingleInstance::Role::unreachable:
        printLine(QStringLiteral("Quillo 已在运行，但没有应答。"));
        return 1;
    }

    const auto signals = quitOnTerminationSignals();
    surviveBrokenPipes();
    AppDelegate& appDelegate = delegate();
    appDelegate.setLaunchedForAction(action.has_value());
    instance->onRequest = [&appDelegate](const QByteArray& line) {
        if (line == "reopen") {
            appDelegate.applicationShouldHandleReopen();
            return true;
        }
        const auto requested = remoteActionFromName(QString::fromLatin1(line));
        return requested && appDelegate.perform(*requested);
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &appDelegate,
                     [&appDelegate] { appDelegate.applicationWillTerminate(); });
    std::unique_ptr<ApplicationBus> bus;
    // Launching finishes once the event loop runs; later starts are answered from then on.
    QTimer::singleShot(0, &appDelegate, [&appDelegate, &instance, &bus, action] {
        appDelegate.applicationDidFinishLaunching();
        if (!instance->listen())
            printLine(QStringLiteral("Quillo 无法打开 %1，之后的启动找不到它。")
                          .arg(instance->socketPath()));
        bus = makeApplicationBus(appDelegate);
        if (action)
            appDelegate.perform(*action);
    });

    // Registered now, so that it runs before the exit handlers of everything made so far.
    static const bool leavesAfterLostDisplay = ::on_exit(leaveAfterLostDisplay, nullptr) == 0;
    Q_UNUSED(leavesAfterLostDisplay);
    heldInstance = &instance;
    inEventLoop = true;
    app.exec();
    inEventLoop = false;
    heldInstance = nullptr;

    bus.reset();
    // Windows and the tray go while the application object still exists.
    delete std::exchange(theDelegate, nullptr);
    // The lock goes last: a start that finds it free finds this one gone.
    instance.reset();
    return 0;
}

} // namespace quillo
