#pragma once

#include "SnapshotCrop.h"

#include <QList>

namespace quillo::platform::wayland {

// The compositor's outputs (WAYLAND_DISPLAY), asked on a short connection of our own: each
// one's rectangle in the compositor's layout and its pixels. Empty when there is no
// Wayland display or it does not tell the layout (no xdg-output).
QList<WaylandOutput> queryWaylandOutputs();

} // namespace quillo::platform::wayland
