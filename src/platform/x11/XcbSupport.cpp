/*
 * Answers the X11 backend's basic questions over Qt's own xcb connection: the root window, atoms,
 * 32-bit properties and selection owners. Lookups start at connection() and return an empty or
 * none value when it is null, so callers need no check of their own. Queries block for a round
 * trip to the server, except for atoms already in the shared cache. Higher checks build on lower
 * ones: the window manager test reads properties by atom from the root window.
 */
#include "XcbSupport.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>

Q_LOGGING_CATEGORY(lcX11, "quillo.platform.x11", QtWarningMsg)

namespace quillo::platform::x11 {

xcb_connection_t* connection()
{
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

int defaultScreenNumber()
{
    // Parsed once per process, so a later change of DISPLAY has no effect; ":0.1" gives 1, and a
    // name that cannot be parsed gives 0.
    static const int number = [] {
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
            screen = 0;
        std::free(host);
        return screen;
    }();
    return number;
}

xcb_window_t rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == defaultScreenNumber())
            return it.data->root;
    }
    // No screen has that number, so the iterator, now used up, is restarted to fall back to the
    // first screen.
    it = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (it.rem > 0)
        return it.data->root;
    return XCB_WINDOW_NONE;
}

xcb_atom_t atom(const QByteArray& name)
{
    static QMutex mutex;
    static QHash<QByteArray, xcb_atom_t> cache;
    {
        // The lock is not held during the round trip below. Two threads may both intern a new
        // name, but the server gives both the same atom, so the second insert changes nothing.
        QMutexLocker lock(&mutex);
        if (auto it = cache.constFind(name); it != cache.constEnd())
            return *it;
    }
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    // Failures are not cached, so a later call asks again.
    if (!reply)
        return XCB_ATOM_NONE;
    QMutexLocker lock(&mutex);
    cache.insert(name, reply->atom);
    return reply->atom;
}

std::vector<uint32_t> readCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return values;
    // The length is in 32-bit units: at most 1024 values are read, and a longer list is cut off
    // there.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    values.assign(data, data + count);
    return values;
}

std::optional<uint32_t> readCardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto values = readCardinals(window, property, type);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

std::optional<xcb_window_t> ewmhWindowManager()
{
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto fromRoot = readCardinal(rootWindow(), check, XCB_ATOM_WINDOW);
    if (!fromRoot || *fromRoot == XCB_WINDOW_NONE)
        return std::nullopt;
    // A stale property of a window manager that has gone: its check window is gone too.
    const auto fromChild = readCardinal(*fromRoot, check, XCB_ATOM_WINDOW);
    if (!fromChild || *fromChild != *fromRoot)
        return std::nullopt;
    return *fromRoot;
}

void discardError(xcb_void_cookie_t cookie)
{
    // Does not wait for the server; xcb drops the error when it arrives.
    if (xcb_connection_t* c = connection())
        xcb_discard_reply(c, cookie.sequence);
}

std::optional<bool> screenSelectionOwned(const QByteArray& prefix)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const xcb_atom_t selection = atom(prefix + QByteArray::number(defaultScreenNumber()));
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    // A failed query counts as not owned; only a missing connection gives nothing.
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace quillo::platform::x11
