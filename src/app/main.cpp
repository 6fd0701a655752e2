#include "platform/x11/Backend.h"
#include "platform/x11/BundleInfoReader.h"
#include "shell/CommandLine.h"
#include "shell/QuilloApp.h"

#include "shell/InterfaceLanguage.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

#include <xcb/xcb.h>

namespace {

QStringList processArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString versionText()
{
    // Read from beside the executable, with no application object yet.
    return quillo::readInstalledBundleInfo().version.value_or(QStringLiteral("dev"));
}

// Whether the xcb platform that Quillo uses can open its display; Qt would abort otherwise.
bool xDisplayReachable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return usable;
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // Under Wayland Quillo runs through XWayland: overlay stacking, grabs and injection
    // need X11. Only when the user has not chosen a platform.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // --help and --version, and mistakes in the arguments, need no display.
    const quillo::CommandLine commandLine =
        quillo::parseCommandLine(processArguments(argc, argv), versionText());
    print(stdout, commandLine.standardOutput);
    print(stderr, commandLine.standardError);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;

    if (!xDisplayReachable()) {
        print(stderr,
              QStringLiteral("Quillo 需要图形会话（X11 或 XWayland），"
                             "但没有找到可以连接的显示（DISPLAY=%1）。\n")
                  .arg(qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("未设置")
                                                              : qEnvironmentVariable("DISPLAY")));
        return 1;
    }

    // Every pointer sample goes into the stroke; painting is paced to the display instead.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillo.Quillo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillo.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::installInterfaceLanguage(app);

    auto backend = quillo::platform::loadBackend();
    quillo::platform::install(backend.get());

    const int status = quillo::QuilloApp::run(app, commandLine.action);
    quillo::platform::install(nullptr);
    return status;
}
