#include "QuilloApp.h"

#include "AppDelegate.h"
#include "ApplicationBus.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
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
    auto& slot = delegateSlot();
    if (!slot)
        slot = std::make_unique<AppDelegate>();
    return *slot;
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

    app.exec();

    bus.reset();
    instance.reset();
    // Windows and the tray go while the application object still exists.
    delegateSlot().reset();
    return 0;
}

} // namespace quillo
