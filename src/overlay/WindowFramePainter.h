#pragma once

#include <QtGlobal>

#include <functional>

class QPainter;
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
