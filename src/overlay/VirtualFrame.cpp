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

QRect virtualFrame()
{
    QList<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back(screen->geometry());
    return virtualFrameOf(frames);
}

} // namespace quillo
