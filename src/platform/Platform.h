#pragma once

#include "Clock.h"
#include "Services.h"
#include "TimerSource.h"

#include <memory>

namespace quillo::platform {

// The set of platform services in use. The executable installs the X11 backend (or the
// null backend without a display); tests install fakes.
class Platform {
public:
    virtual ~Platform() = default;

    virtual Clock& clock() = 0;
    virtual TimerSource& timers() = 0;
    virtual InputPassthrough& inputPassthrough() = 0;
    virtual ScrollInjector& scrollInjector() = 0;
    virtual PointerQuery& pointerQuery() = 0;
    virtual ScreenCapture& screenCapture() = 0;
    virtual ActiveWindowService& activeWindow() = 0;
    virtual OverlayStacking& overlayStacking() = 0;
    virtual CompositorProbe& compositor() = 0;
    virtual HotKeyService& hotKeys() = 0;
    virtual ClipboardService& clipboard() = 0;
    virtual LoginItemService& loginItems() = 0;
    virtual UrlOpener& urlOpener() = 0;
    virtual SystemLog& systemLog() = 0;
    virtual const BundleInfo& bundleInfo() = 0;
    virtual SessionInfo& session() = 0;
};

// The installed platform. Aborts when none is installed: that is a programming error.
Platform& current();
// Installs `platform` (not owned); nullptr uninstalls.
void install(Platform* platform);

} // namespace quillo::platform
