/*
 * Reduces a list of screen rectangles to the overall frame and to the screen nearest its
 * bottom-right corner. The functions taking a list are pure; the others feed them the geometry Qt
 * reports at each call, so nothing is cached.
 */
#include "VirtualFrame.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillo {

QRect virtualFrameOf(const QList<QRect>& screenFrames)
{
    QRect frame;
    for (const QRect& screen : screenFrames)
        frame = frame.isNull() ? screen : frame.united(screen);
    return frame;
}

namespace {

QList<QRect> screenFrames()
{
    QList<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back(screen->geometry());
    return frames;
}

} // namespace

QRect virtualFrame()
{
    return virtualFrameOf(screenFrames());
}

QRect cornerScreenOf(const QList<QRect>& screenFrames)
{
    const QRect frame = virtualFrameOf(screenFrames);
    // Edges, not last pixels: a screen that reaches the frame's corner is at distance 0.
    const QPoint corner(frame.x() + frame.width(), frame.y() + frame.height());
    QRect best;
    qint64 bestDistance = 0;
    for (const QRect& screen : screenFrames) {
        const qint64 dx = corner.x() - (screen.x() + screen.width());
        const qint64 dy = corner.y() - (screen.y() + screen.height());
        const qint64 distance = dx * dx + dy * dy;
        // Strictly less keeps the first of equals. With 1920x1080 at (0,0) and 1280x1024 at
        // (1920,0), the corner is (3200,1080) and the second screen wins, 56 squared against 1280
        // squared.
        if (best.isNull() || distance < bestDistance) {
            best = screen;
            bestDistance = distance;
        }
    }
    return best;
}

QRect cornerScreen()
{
    return cornerScreenOf(screenFrames());
}

} // namespace quillo
