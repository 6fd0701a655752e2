#pragma once

#include <QtGlobal>

#include <functional>

class QImage;
class QPainter;
class QRect;
class QRegion;
class QWidget;

namespace quillo {

// Paints a widget's frame straight into its window's backing store and puts it on screen
// at once, instead of asking Qt for a repaint. A repaint waits for the event loop, goes
// through the widget tree and, with X11 shared memory, begins with a round trip to the X
// server whenever the frame overlaps the last one, which the live stroke always does. The
// backing store holds what Qt would have painted, so Qt's own repaints and exposes after
// this agree with it.
// Whether the memory at `p` is mapped shared. Qt's X11 backing store keeps its image in the
// shared-memory segment that the X server reads the frames from, and in private memory
// when it sends them through the socket.
bool inSharedMapping(const void* p);

// The device pixels of `image` a frame over `area` (points, scaled by `dpr`) is painted in:
// around the area, its corner at a whole number of points and of pixels from the image's.
// The whole image where no such corner lies near.
QRect paintedPart(const QRect& area, qreal dpr, const QRect& image);
// Paints `region` of `image` (in its points) with `paint`, whose painter is in those points,
// through a view of that part of it: the pixels are what a painter on the whole image
// paints there, at a cost that follows the region rather than the paths drawn into it.
// Nothing outside the part is painted, so `paint` keeps to the region.
void paintInPart(QImage& image, const QRegion& region, const std::function<void(QPainter&)>& paint);

class WindowFramePainter {
public:
    // Paints `region` (in `widget`'s coordinates) with `paint`, whose painter is in the
    // widget's coordinates, and flushes it. False when the window cannot take a frame this
    // way now (hidden, not exposed, a backing store Qt has not sized yet, or one that
    // needs Qt's own paint cycle); then nothing is painted. The window must paint nothing
    // of its own there and hold no other widget: nothing else is in these frames.
    bool present(QWidget& widget, const QRegion& region,
                 const std::function<void(QPainter&)>& paint);

private:
    // The backing store image last looked at, and whether it is shared with the server.
    const void* m_checkedBits = nullptr;
    qsizetype m_checkedBytes = 0;
    bool m_sharedWithServer = false;
};

} // namespace quillo
