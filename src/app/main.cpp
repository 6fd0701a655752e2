#include "platform/x11/Backend.h"
#include "shell/QuilloApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // Under Wayland Quillo runs through XWayland: overlay stacking, grabs and injection
    // need X11. Only when the user has not chosen a platform.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Every pointer sample goes into the stroke; painting is paced to the display instead.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setDesktopFileName(QStringLiteral("quillo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillo.svg")));
    QApplication::setQuitOnLastWindowClosed(false);

    auto backend = quillo::platform::loadBackend();
    quillo::platform::install(backend.get());

    const int status = quillo::QuilloApp::run(app);
    quillo::platform::install(nullptr);
    return status;
}
