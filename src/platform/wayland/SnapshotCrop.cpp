#include "SnapshotCrop.h"

#include <cmath>

namespace quillo::platform::wayland {

QImage cropToSelection(const QImage& screens, const QRect& virtualFrame, const QRect& selection)
{
    if (screens.isNull() || virtualFrame.isEmpty() || selection.isEmpty())
        return {};
    const double sx = double(screens.width()) / virtualFrame.width();
    const double sy = double(screens.height()) / virtualFrame.height();
    // Proportions within a pixel or so of the frame's: a picture of the whole layout.
    if (std::abs(sx - sy) > 2.0 / std::min(virtualFrame.width(), virtualFrame.height()) + 0.01) {
        QImage whole = screens;
        whole.setDevicePixelRatio(1);
        return whole;
    }
    const QRect relative = selection.translated(-virtualFrame.topLeft());
    const int left = static_cast<int>(std::lround(relative.x() * sx));
    const int top = static_cast<int>(std::lround(relative.y() * sy));
    const int right = static_cast<int>(std::lround((relative.x() + relative.width()) * sx));
    const int bottom = static_cast<int>(std::lround((relative.y() + relative.height()) * sy));
    const QRect pixels = QRect(left, top, right - left, bottom - top) & screens.rect();
    if (pixels.isEmpty())
        return {};
    QImage part = screens.copy(pixels);
    part.setDevicePixelRatio(sx);
    return part;
}

} // namespace quillo::platform::wayland
