#include "platform/x11/Backend.h"
#include "shell/AppModel.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillo"));
    app.setQuitOnLastWindowClosed(false);

    auto backend = quillo::platform::loadBackend();
    quillo::platform::install(backend.get());

    quillo::AppModel model;
    const int status = app.exec();
    quillo::platform::install(nullptr);
    return status;
}
