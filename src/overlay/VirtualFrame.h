#pragma once

#include <QList>
#include <QRect>

namespace quillo {

// The union of the given screen rectangles, in order; a null rectangle when there are none.
QRect virtualFrameOf(const QList<QRect>& screenFrames);
// The rectangle spanning all screens now: the overlay's frame.
QRect virtualFrame();

} // namespace quillo
