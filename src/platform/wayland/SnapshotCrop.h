#pragma once

#include <QImage>
#include <QRect>

namespace quillo::platform::wayland {

// The part of a picture of every screen (as a desktop portal gives it, in its own pixel
// scale) that shows `selection`, both rectangles in the same global coordinates as
// `virtualFrame`, the rectangle the picture spans. The result keeps the picture's pixels and
// carries their scale as its device pixel ratio. A picture whose proportions are not the
// frame's (the user picked a window or an area in the portal's own dialog) comes back whole.
QImage cropToSelection(const QImage& screens, const QRect& virtualFrame, const QRect& selection);

} // namespace quillo::platform::wayland
