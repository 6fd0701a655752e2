/*
 * Turns a logical region into device-pixel rectangles and sends them as a native window's bounding
 * shape. The connection and the extension are checked before the first request, and each request
 * is flushed without waiting for a reply.
 */
#include "X11WindowShape.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillo::platform::x11 {

namespace {

xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool hasShapeExtension(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    return ext && ext->present;
}

// Saturates, since casting a double outside the 16-bit range is undefined.
int16_t clampToInt16(double v)
{
    return static_cast<int16_t>(std::clamp(std::floor(v), -32768.0, 32767.0));
}

uint16_t clampToUint16(double v)
{
    return static_cast<uint16_t>(std::clamp(std::ceil(v), 0.0, 65535.0));
}

} // namespace

void setWindowVisibleRegion(QWindow* window, const std::optional<QRegion>& region)
{
    // Calling winId() below would create the native window, so a missing handle must return first.
    if (!window || !window->handle())
        return;
    xcb_connection_t* c = xcbConnection();
    if (!c || !hasShapeExtension(c))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (!region) {
        // A mask of XCB_NONE restores the default shape.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
        xcb_flush(c);
        return;
    }
    // The native window is in device pixels; round outwards so that no ink is clipped.
    const qreal dpr = window->devicePixelRatio();
    // Rounded neighbours may overlap, hence the unsorted ordering below.
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region->rectCount()));
    for (const QRect& r : *region) {
        const double left = r.x() * dpr;
        const double top = r.y() * dpr;
        const double right = (r.x() + r.width()) * dpr;
        const double bottom = (r.y() + r.height()) * dpr;
        // Sizes count from the floored edge: at ratio 1.5, x 1 and width 2 span 1.5 to 4.5, giving
        // left 1 and width 4; rounding the scaled width alone gives 3 and loses pixel 4.
        rects.push_back({clampToInt16(left), clampToInt16(top),
                         clampToUint16(right - std::floor(left)),
                         clampToUint16(bottom - std::floor(top))});
    }
    // Zero rectangles is a valid request: an empty shape shows nothing at all.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id,
                         0, 0, static_cast<uint32_t>(rects.size()), rects.data());
    xcb_flush(c);
}

} // namespace quillo::platform::x11
