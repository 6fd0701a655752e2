#pragma once

#include <xcb/xcb.h>

#include <optional>

namespace quillo::platform::x11 {

// Wheel notches for the window below during a drag of ours. A notch posted through the
// core pointer carries the held button, and its press hands that window the pointer until
// the button is let go, so it would also get the drag's moves and a release it never saw
// pressed. Instead the notches come from a second pointer of our own (an XInput 2 master
// device), placed where the real pointer is: its buttons are all up, so the window below
// gets the notch alone, and the real pointer's drag stays with us.
class X11DragScroller {
public:
    X11DragScroller() = default;
    ~X11DragScroller();
    X11DragScroller(const X11DragScroller&) = delete;
    X11DragScroller& operator=(const X11DragScroller&) = delete;

    // Notches at the real pointer's position (positive: wheel towards the user, button 5).
    // False when the second pointer cannot be had (no XInput 2.2, a server that refuses).
    bool post(int verticalLines);
    // Takes the second pointer away again.
    void end();

private:
    bool ensurePointer();

    xcb_connection_t* m_connection = nullptr; // our own: its client pointer is the second one
    std::optional<uint16_t> m_master;
    bool m_unavailable = false;
};

} // namespace quillo::platform::x11
