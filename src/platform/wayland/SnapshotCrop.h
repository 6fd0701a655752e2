#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace quillo::platform::wayland {

// The part of a picture of every screen (as a desktop portal gives it, in its own pixel
// scale) that shows `selection`, both rectangles in the same global coordinates as
// `virtualFrame`, the rectangle the picture spans. The result keeps the picture's pixels and
// carries their scale as its device pixel ratio. A picture whose proportions are not the
// frame's (the user picked a window or an area in the portal's own dialog) comes back whole.
QImage cropToSelection(const QImage& screens, const QRect& virtualFrame, const QRect& selection);

// One of the compositor's outputs: its rectangle in the compositor's layout and its pixels.
struct WaylandOutput {
    QRect logical;
    QSize pixels;
};

// Pixels per point of the output that holds all of `selection`, when the compositor's
// layout is the screens' own coordinates (each of `screens` is one output's rectangle, as
// XWayland shows them on wlroots); none when the selection spans outputs or the layouts
// differ.
std::optional<double> outputScaleOf(const QList<QRect>& screens,
                                    const QList<WaylandOutput>& outputs, const QRect& selection);

// `part`, cut from a picture finer than its output (a portal pictures every output at the
// largest scale), brought down to `scale` pixels per point of `selection`'s size; a part
// at that scale or coarser comes back as it is.
QImage atOutputScale(const QImage& part, QSize selection, double scale);

} // namespace quillo::platform::wayland
