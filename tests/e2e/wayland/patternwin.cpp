// A native Wayland window (QT_QPA_PLATFORM=wayland) whose every point has a colour of its
// own, so that a picture of part of it shows which part it is, at any output scale:
//   patternwin TITLE
// Red and green run with x and y (in points, 4 levels a point, repeating every 64 points);
// blue counts the 64-point cells. Prints "ready SCALE" once painted, SCALE its buffer's.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class PatternWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_pattern.size() != size()) {
            m_pattern = QImage(size(), QImage::Format_RGB32);
            for (int y = 0; y < height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(m_pattern.scanLine(y));
                for (int x = 0; x < width(); ++x)
                    line[x] =
                        qRgb((x % 64) * 4, (y % 64) * 4, ((x / 64) * 16 + (y / 64) * 48) % 256);
            }
        }
        // Each point a block of device pixels: no smoothing between them.
        QPainter(this).drawImage(rect(), m_pattern);
        if (!m_shown) {
            m_shown = true;
            std::printf("ready %g\n", devicePixelRatioF());
            std::fflush(stdout);
        }
    }

private:
    QImage m_pattern;
    bool m_shown = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE\n", argv[0]);
        return 2;
    }
    PatternWindow window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
