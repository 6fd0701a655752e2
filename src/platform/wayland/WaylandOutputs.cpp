/*
 * Asks the compositor for its outputs over a connection that lives as long as one Query, whose
 * destructor closes it on every way out. queryWaylandOutputs() takes two round trips: in the
 * first, Query::global binds the outputs and the xdg-output manager; by the end of the second, the
 * static callbacks have filled each Output with its mode, turn and logical rectangle. Outputs that
 * stay incomplete are left out of the result.
 */
#include "WaylandOutputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

namespace quillo::platform::wayland {

namespace {

// What the two protocols tell about one output. `mode` and `logicalSize` start as invalid sizes,
// which count as empty until an event fills them.
struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    QSize mode;
    bool sideways = false;
    QPoint logicalPosition;
    QSize logicalSize;
};

struct Query {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zxdg_output_manager_v1* manager = nullptr;
    std::list<Output> outputs; // stable addresses for the listeners

    // The xdg objects go before their outputs and manager, and the display last, since destroying
    // a proxy needs the connection.
    ~Query()
    {
        for (Output& o : outputs) {
            if (o.xdg)
                zxdg_output_v1_destroy(o.xdg);
            if (o.output)
                wl_output_destroy(o.output);
        }
        if (manager)
            zxdg_output_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version)
    {
        auto* self = static_cast<Query*>(data);
        if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !self->manager) {
            self->manager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            Output& o = self->outputs.emplace_back();
            o.output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            // At version 2 at most, the name and description events behind the two `label` slots
            // do not arrive. The `done` and `scale` handlers do nothing but must exist: libwayland
            // aborts on an event whose handler is null.
            static const wl_output_listener listener = {&geometry, &mode,  &done,
                                                        &scale,    &label, &label};
            wl_output_add_listener(o.output, &listener, &o);
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    // Odd transforms are the turns by 90 and 270 degrees, plain (1, 3) or flipped (5, 7).
    static void geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t transform)
    {
        // A quarter turn either way: the layout holds the mode's height as its width.
        static_cast<Output*>(data)->sideways = transform % 2 == 1;
    }
    // An output may list several modes; only the one flagged as current is kept, in hardware
    // pixels before any turn.
    static void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
    {
        if (flags & WL_OUTPUT_MODE_CURRENT)
            static_cast<Output*>(data)->mode = QSize(width, height);
    }
    static void done(void*, wl_output*) {}
    static void scale(void*, wl_output*, int32_t) {}
    static void label(void*, wl_output*, const char*) {}

    static void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
    {
        static_cast<Output*>(data)->logicalPosition = QPoint(x, y);
    }
    static void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
    {
        static_cast<Output*>(data)->logicalSize = QSize(width, height);
    }
    static void logicalDone(void*, zxdg_output_v1*) {}
    static void logicalName(void*, zxdg_output_v1*, const char*) {}
};

} // namespace

QList<WaylandOutput> queryWaylandOutputs()
{
    Query query;
    query.display = wl_display_connect(nullptr);
    if (!query.display)
        return {};
    query.registry = wl_display_get_registry(query.display);
    static const wl_registry_listener registryListener = {&Query::global, &Query::globalRemove};
    wl_registry_add_listener(query.registry, &registryListener, &query);
    // The globals, then each output's modes and layout rectangle.
    if (wl_display_roundtrip(query.display) < 0 || !query.manager)
        return {};
    static const zxdg_output_v1_listener xdgListener = {&Query::logicalPosition,
                                                        &Query::logicalSize, &Query::logicalDone,
                                                        &Query::logicalName, &Query::logicalName};
    // Waits until all globals are in, because the manager can be announced after the outputs.
    for (Output& o : query.outputs) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(query.manager, o.output);
        zxdg_output_v1_add_listener(o.xdg, &xdgListener, &o);
    }
    if (wl_display_roundtrip(query.display) < 0)
        return {};
    QList<WaylandOutput> outputs;
    for (const Output& o : query.outputs) {
        if (o.mode.isEmpty() || o.logicalSize.isEmpty())
            continue;
        // A mode of 3840x2160 on a turned output becomes 2160x3840, so that it lines up with a
        // logical size such as 1080x1920, at 2 pixels per point.
        outputs.append(
            {QRect(o.logicalPosition, o.logicalSize), o.sideways ? o.mode.transposed() : o.mode});
    }
    return outputs;
}

} // namespace quillo::platform::wayland
