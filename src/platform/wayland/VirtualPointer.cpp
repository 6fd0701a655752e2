/*
 * Plays the part of a mouse for the compositor: each posting call queues virtual-pointer requests
 * closed by a frame and then flushes them. connect() is the way in; it fills a Connection through
 * the registry, creates the pointer and hands the Connection to the object, which owns it until
 * destruction. The posting methods check isConnected() first and end in send(), so true means
 * handed over or still queued, not yet acted on. Call sync() when the compositor must have seen
 * the requests before going on.
 */
#include "VirtualPointer.h"

#include "WaylandDisplay.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quillo::platform::wayland {

namespace {

// Monotonic time in whole milliseconds, for the requests' timestamps: 12 s and 345678901 ns give
// 12345. The sum is made in 64 bits and then cut to 32, so it wraps to 0 after about 49.7 days of
// clock time.
uint32_t nowMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// A wheel notch as libinput reports one: 15 degrees.
constexpr double notchAngle = 15.0;
// Bounds a runaway request; no caller asks for more than a dozen.
constexpr int maxNotches = 120;

} // namespace

struct VirtualPointer::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;

    // Each pointer is tested because connect() can give up half way. The display goes last:
    // destroying the other objects still needs its connection.
    ~Connection()
    {
        if (pointer)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (manager)
            zwlr_virtual_pointer_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Called for each global, first during the round trip in connectToGlobals(); keeps the first
    // manager and the first seat and ignores the rest.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version)
    {
        auto* self = static_cast<Connection*>(data);
        if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
            !self->manager) {
            self->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat) {
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 1u)));
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
};

std::unique_ptr<VirtualPointer> VirtualPointer::connect(const char* displayName, QString* whyNot)
{
    auto c = std::make_unique<Connection>();
    static const wl_registry_listener listener = {&Connection::global, &Connection::globalRemove};
    if (!connectToGlobals(displayName, &listener, c.get(), c->display, c->registry, whyNot))
        return nullptr;
    if (!c->manager)
        return failedBecause(whyNot, QStringLiteral("混成器不提供虚拟指针协议"));
    // Without a seat this passes null, which the protocol allows. The request is only queued here,
    // so the round trip below is what brings a refusal to light.
    c->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c->manager, c->seat);
    if (wl_display_roundtrip(c->display) < 0)
        return failedBecause(whyNot, QStringLiteral("混成器拒绝了虚拟指针"));
    return std::unique_ptr<VirtualPointer>(new VirtualPointer(std::move(c)));
}

VirtualPointer::VirtualPointer(std::unique_ptr<Connection> connection) : d(std::move(connection))
{
}

VirtualPointer::~VirtualPointer() = default;

bool VirtualPointer::isConnected() const
{
    // A Wayland display's error is fatal and stays set, so once it is there this remains false.
    return d && d->display && wl_display_get_error(d->display) == 0;
}

bool VirtualPointer::send()
{
    if (!isConnected())
        return false;
    // Never blocks for long: a compositor that stops reading leaves requests buffered.
    return wl_display_flush(d->display) >= 0 || errno == EAGAIN;
}

bool VirtualPointer::scroll(int verticalNotches, int horizontalNotches)
{
    if (!isConnected() || (verticalNotches == 0 && horizontalNotches == 0))
        return false;
    const uint32_t time = nowMilliseconds();
    // One frame per axis, so a diagonal scroll goes out as two. Three notches make an axis value
    // of 45, and 500 are held to 120, or 1800.
    auto axis = [&](uint32_t which, int notches) {
        if (notches == 0)
            return;
        notches = std::clamp(notches, -maxNotches, maxNotches);
        zwlr_virtual_pointer_v1_axis_source(d->pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(d->pointer, time, which,
                                              wl_fixed_from_double(notchAngle * notches), notches);
        zwlr_virtual_pointer_v1_frame(d->pointer);
    };
    axis(WL_POINTER_AXIS_VERTICAL_SCROLL, verticalNotches);
    axis(WL_POINTER_AXIS_HORIZONTAL_SCROLL, horizontalNotches);
    return send();
}

bool VirtualPointer::moveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (!isConnected() || width == 0 || height == 0)
        return false;
    // A point beyond the area is pulled to its edge: x = 2000 in a width of 1920 becomes 1920.
    zwlr_virtual_pointer_v1_motion_absolute(d->pointer, nowMilliseconds(), std::min(x, width),
                                            std::min(y, height), width, height);
    zwlr_virtual_pointer_v1_frame(d->pointer);
    return send();
}

bool VirtualPointer::nudge()
{
    if (!isConnected())
        return false;
    zwlr_virtual_pointer_v1_motion(d->pointer, nowMilliseconds(), wl_fixed_from_int(0),
                                   wl_fixed_from_int(0));
    zwlr_virtual_pointer_v1_frame(d->pointer);
    return send();
}

bool VirtualPointer::button(uint32_t code, bool pressed)
{
    if (!isConnected())
        return false;
    zwlr_virtual_pointer_v1_button(d->pointer, nowMilliseconds(), code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(d->pointer);
    return send();
}

bool VirtualPointer::sync()
{
    return isConnected() && wl_display_roundtrip(d->display) >= 0;
}

} // namespace quillo::platform::wayland
