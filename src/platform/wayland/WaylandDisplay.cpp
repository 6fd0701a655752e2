/*
 * Opens a Wayland connection and runs the caller's listener over its globals before returning;
 * `display` and `registry` are set as soon as each exists, so an early false still leaves them for
 * release.
 */
#include "WaylandDisplay.h"

#include <wayland-client.h>

#include <cstdlib>

namespace quillo::platform::wayland {

bool connectToGlobals(const char* displayName, const wl_registry_listener* listener, void* data,
                      wl_display*& display, wl_registry*& registry, QString* whyNot)
{
    const char* name = displayName ? displayName : std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        failedBecause(whyNot, QStringLiteral("不是 Wayland 会话"));
        return false;
    }
    display = wl_display_connect(name);
    if (!display) {
        failedBecause(whyNot, QStringLiteral("无法连接 Wayland 混成器"));
        return false;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, listener, data);
    // The listener's callbacks run inside this call, so `data` must be ready beforehand.
    if (wl_display_roundtrip(display) < 0) {
        failedBecause(whyNot, QStringLiteral("无法连接 Wayland 混成器"));
        return false;
    }
    return true;
}

} // namespace quillo::platform::wayland
