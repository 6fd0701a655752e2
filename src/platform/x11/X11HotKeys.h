#pragma once

#include "platform/Services.h"

#include <memory>

namespace quillo::platform::x11 {

// The global hot key as a passive key grab on the root window, one per combination of the
// lock modifiers, so Caps Lock, Num Lock and Scroll Lock never get in the way.
class X11HotKeys final : public HotKeyService {
public:
    X11HotKeys();
    ~X11HotKeys() override;

    void installHandler(std::function<void()> onPressed) override;
    void removeHandler() override;
    int registerHotKey(uint32_t keyCode, uint32_t modifiers) override;
    void unregisterHotKey() override;
    std::optional<QString> unavailableReason() const override;

    // Status for a key code that has no X key position.
    static constexpr int unknownKeyStatus = 2; // BadValue
    // Status when there is no X connection at all.
    static constexpr int noDisplayStatus = -1;

    class Private;

private:
    std::unique_ptr<Private> d;
};

// A window of ours that held the keyboard (the overlay) let go of it; the hot key, pressed
// while it held it, must still see its release.
void keyboardGrabEnded();

// Whether the session is a Wayland one, where X grabs only see XWayland's own windows.
bool isWaylandSession();

} // namespace quillo::platform::x11
