#pragma once

#include <QString>

#include <cstddef>

struct wl_display;
struct wl_registry;
struct wl_registry_listener;

namespace quillo::platform::wayland {

// Connects to `displayName` (nullptr: WAYLAND_DISPLAY), listens to its globals with
// `listener` and waits until they have all been announced. On failure returns false, puts
// the reason, in words for the user, in `whyNot` when given, and leaves in `display` and
// `registry` what the caller must still release.
bool connectToGlobals(const char* displayName, const wl_registry_listener* listener, void* data,
                      wl_display*& display, wl_registry*& registry, QString* whyNot);

// Stores `reason` in `whyNot` when given; for returning a failure in one line.
inline std::nullptr_t failedBecause(QString* whyNot, const QString& reason)
{
    if (whyNot)
        *whyNot = reason;
    return nullptr;
}

} // namespace quillo::platform::wayland
