#pragma once

// Internal to the X11 backend: the only header that names xcb types. Never include it from
// a header outside src/platform/x11.

#include <QByteArray>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcX11)

namespace quillo::platform::x11 {

// Qt's own connection to the X server, or null when the application is not on xcb.
xcb_connection_t* connection();
// The root window of the connection's default screen.
xcb_window_t rootWindow();
// The default screen number, as in DISPLAY's ".n" suffix.
int defaultScreenNumber();

// Interned atoms, cached for the process (atoms outlive clients).
xcb_atom_t atom(const QByteArray& name);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// A 32-bit property read as a list of values (windows, atoms, cardinals).
std::vector<uint32_t> readCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<uint32_t> readCardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Whether a manager selection of the default screen ("_NET_WM_CM_S" + n) has an owner;
// nothing when there is no X connection.
std::optional<bool> screenSelectionOwned(const QByteArray& prefix);

// The window manager's check window when an EWMH window manager runs.
std::optional<xcb_window_t> ewmhWindowManager();

// Sends a void request's error to the void: the caller knows the request may fail harmlessly
// (a focus change racing an unmap) and Qt must not log it.
void discardError(xcb_void_cookie_t cookie);

} // namespace quillo::platform::x11
