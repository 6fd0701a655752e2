/*
 * Cuts a selection out of a picture of the whole screen layout and brings it to the pixel density
 * of the output it lies on. Selections are in layout units, pictures in pixels, and the device
 * pixel ratio set on a result links the two.
 */
#include "SnapshotCrop.h"

#include <algorithm>
#include <cmath>

namespace quillo::platform::wayland {

QImage cropToSelection(const QImage& screens, const QRect& virtualFrame, const QRect& selection)
{
    if (screens.isNull() || virtualFrame.isEmpty() || selection.isEmpty())
        return {};
    const double sx = double(screens.width()) / virtualFrame.width();
    // For a 1920x1080 frame the scales may differ by about 0.012. A 3840x2160 picture gives 2 and
    // 2 and is cropped; 3000x1080 gives 1.56 and 1 and is returned whole.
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
    // Edges are rounded, not the width, so neighbouring selections meet without gap or overlap. At
    // scale 1.5, x 1 and width 1 give edges 2 and 3.
    const int right = static_cast<int>(std::lround((relative.x() + relative.width()) * sx));
    const int bottom = static_cast<int>(std::lround((relative.y() + relative.height()) * sy));
    const QRect pixels = QRect(left, top, right - left, bottom - top) & screens.rect();
    if (pixels.isEmpty())
        return {};
    QImage part = screens.copy(pixels);
    part.setDevicePixelRatio(sx);
    return part;
}

std::optional<double> outputScaleOf(const QList<QRect>& screens,
                                    const QList<WaylandOutput>& outputs, const QRect& selection)
{
    // Both lists must describe the same layout, or the outputs' scales say nothing about the
    // selection's coordinates.
    if (screens.isEmpty() || screens.size() != outputs.size())
        return std::nullopt;
    for (const QRect& screen : screens) {
        const bool matched = std::any_of(outputs.begin(), outputs.end(),
                                         [&](const auto& o) { return o.logical == screen; });
        if (!matched)
            return std::nullopt;
    }
    for (const WaylandOutput& output : outputs) {
        // A selection reaching across two outputs is contained in neither and gets no scale.
        if (output.logical.contains(selection) && !output.logical.isEmpty())
            return double(output.pixels.width()) / output.logical.width();
    }
    return std::nullopt;
}

QImage atOutputScale(const QImage& part, QSize selection, double scale)
{
    const QSize target(static_cast<int>(std::lround(selection.width() * scale)),
                       static_cast<int>(std::lround(selection.height() * scale)));
    // Only ever shrinks. A 100x50 selection at scale 1.5 has a target of 150x75: a 200x100 part is
    // reduced to it, a 150x75 one is returned as it is.
    if (part.isNull() || target.isEmpty() || part.width() <= target.width() ||
        part.height() <= target.height())
        return part;
    QImage scaled = part.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(scale);
    return scaled;
}

} // namespace quillo::platform::wayland
