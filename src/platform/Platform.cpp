/*
 * Keeps one process-wide pointer that install() replaces and current() dereferences, so install()
 * must run first.
 */
#include "Platform.h"

#include <QtGlobal>

namespace quillo::platform {

namespace {
Platform* installed = nullptr;
}

Platform& current()
{
    if (!installed)
        qFatal("no platform backend installed");
    return *installed;
}

void install(Platform* platform)
{
    installed = platform;
}

} // namespace quillo::platform
