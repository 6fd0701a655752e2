#include "QuilloApp.h"

#include "AppDelegate.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace quillo {

namespace {
std::unique_ptr<AppDelegate>& delegateSlot()
{
    static std::unique_ptr<AppDelegate> delegate;
    return delegate;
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
