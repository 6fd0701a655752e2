// A real Qt text view for the tests to put under the overlay:
//   qtextview X Y WIDTH HEIGHT
// Prints "ready LINEHEIGHT" once shown, then "scroll PIXELS" whenever its content has
// moved (the vertical scroll bar of a QTextEdit counts pixels), and "press N" / "release
// N" / "move-held" for mouse events that reach it.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

class LoggingView : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        std::printf("press %d\n", int(e->button()));
        std::fflush(stdout);
        QTextEdit::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        std::printf("release %d\n", int(e->button()));
        std::fflush(stdout);
        QTextEdit::mouseReleaseEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() != Qt::NoButton) {
            std::printf("move-held\n");
            std::fflush(stdout);
        }
        QTextEdit::mouseMoveEvent(e);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    LoggingView view;
    view.setWindowTitle(QStringLiteral("qtextview"));
    view.setReadOnly(true);
    // A fixed pixel size, so the line height does not depend on the fonts installed.
    QFont font = view.font();
    font.setPixelSize(13);
    view.setFont(font);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    view.setPlainText(text);
    view.setGeometry(QString(argv[1]).toInt(), QString(argv[2]).toInt(), QString(argv[3]).toInt(),
                     QString(argv[4]).toInt());
    view.show();
    QObject::connect(view.verticalScrollBar(), &QScrollBar::valueChanged, [](int value) {
        std::printf("scroll %d\n", value);
        std::fflush(stdout);
    });
    QTimer::singleShot(300, &view, [&view] {
        std::printf("ready %d\n", view.fontMetrics().lineSpacing());
        std::fflush(stdout);
    });
    return app.exec();
}
