#pragma once

#include <QList>
#include <QRect>

namespace quillo {

// The union of the given screen rectangles, in order; a null rectangle when there are none.
QRect virtualFrameOf(const QList<QRect>& screenFrames);
// The rectangle spanning all screens now: the overlay's frame.
QRect virtualFrame();

// The screen whose bottom-right corner the toolbars keep to: the one at the frame's
// bottom-right corner, or, when screens of different sizes leave that corner on none of
// them, the one whose own bottom-right corner is nearest to it (first of equals). A null
// rectangle when there are no screens.
QRect cornerScreenOf(const QList<QRect>& screenFrames);
QRect cornerScreen();

} // namespace quillo
