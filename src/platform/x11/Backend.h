#pragma once

#include "platform/Platform.h"

#include <memory>

namespace quillo::platform {

// The X11 backend when the application runs on an X display, otherwise the null backend
// (real time and files, but no global hot key, injection or capture). Call after the
// QGuiApplication exists.
std::unique_ptr<Platform> loadBackend();

} // namespace quillo::platform
