#pragma once

#include <optional>

namespace quillo::platform::x11 {

// Whether an XEmbed system tray holds the _NET_SYSTEM_TRAY_S<n> selection of the default
// screen; nullopt when the application does not run on X11.
std::optional<bool> xembedTrayPresent();

} // namespace quillo::platform::x11
