// A window that stands for "the application below" in the Wayland tests: native Wayland
// with QT_QPA_PLATFORM=wayland, an X11 client through XWayland with xcb.
//   wheellog TITLE RRGGBB
// Fills itself with the colour and prints one line per event it receives:
// "wheel DX DY" (angle delta, eighths of a degree), "press BUTTON X Y", "key QTKEY", after
// "ready", and "size W H" whenever the compositor gives it another size.
// It asks for the size the tests' sway rules give it (900x1000): sway 1.7 under load now
// and then leaves the rule's resize out and keeps the size the client asked for, and the
// tests' pointer then missed the smaller window.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>

namespace {

class LogWindow final : public QWidget {
public:
    explicit LogWindow(QColor colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), m_colour);
        if (!m_shown) {
            m_shown = true;
            std::printf("ready %s\n", qPrintable(QGuiApplication::platformName()));
            std::fflush(stdout);
        }
    }
    void wheelEvent(QWheelEvent* event) override
    {
        std::printf("wheel %d %d\n", event->angleDelta().x(), event->angleDelta().y());
        std::fflush(stdout);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        std::printf("size %d %d\n", event->size().width(), event->size().height());
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        std::printf("press %d %d %d\n", static_cast<int>(event->button()),
                    qRound(event->position().x()), qRound(event->position().y()));
        std::fflush(stdout);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        std::printf("key %d\n", event->key());
        std::fflush(stdout);
    }

private:
    QColor m_colour;
    bool m_shown = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE RRGGBB\n", argv[0]);
        return 2;
    }
    LogWindow window(QColor(QLatin1Char('#') + QString::fromLatin1(argv[2])));
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.resize(900, 1000);
    window.show();
    return QApplication::exec();
}
