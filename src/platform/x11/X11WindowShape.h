#pragma once

#include <QRegion>

#include <optional>

class QWindow;

namespace quillo::platform::x11 {

// Sets the X Shape bounding region of a native window: only `region` (logical window
// coordinates) is drawn and the rest shows what lies below, even without a compositor.
// An empty region hides the whole window; nullopt removes the shape. Does nothing off xcb,
// without the Shape extension or before the native window exists.
void setWindowVisibleRegion(QWindow* window, const std::optional<QRegion>& region);

} // namespace quillo::platform::x11
