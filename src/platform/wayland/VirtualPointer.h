#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillo::platform::wayland {

// A pointer device of Quillo's own in the compositor, through the wlroots virtual-pointer
// protocol, on a Wayland connection of its own (Quillo's windows stay on XWayland). What it
// posts goes wherever the compositor's cursor is, to Wayland and XWayland windows alike.
class VirtualPointer {
public:
    // Connects to `displayName` (nullptr: WAYLAND_DISPLAY). On failure returns nullptr and
    // puts the reason, in words for the user, in `whyNot` when given.
    static std::unique_ptr<VirtualPointer> connect(const char* displayName = nullptr,
                                                   QString* whyNot = nullptr);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Wheel notches: positive vertical turns the wheel towards the user (content moves up,
    // as X button 5), positive horizontal scrolls right. False when the connection is gone.
    bool scroll(int verticalNotches, int horizontalNotches);
    // Moves the cursor to (x, y) of an area of width x height (the compositor maps the area
    // onto its whole layout).
    bool moveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // A motion by nothing: the compositor looks again for the window under its cursor.
    bool nudge();
    // A Linux input button code (BTN_LEFT is 0x110).
    bool button(uint32_t code, bool pressed);
    // Waits until the compositor has seen everything sent so far.
    bool sync();
    bool isConnected() const;

private:
    struct Connection;
    explicit VirtualPointer(std::unique_ptr<Connection> connection);
    bool send();
    std::unique_ptr<Connection> d;
};

} // namespace quillo::platform::wayland
