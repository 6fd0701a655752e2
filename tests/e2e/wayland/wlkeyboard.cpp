// Types into the compositor from outside, as a hand on a keyboard would, through the
// virtual-keyboard protocol (the headless compositor has no input devices of its own):
// a US keyboard whose keys are the real evdev positions, so that what a client reads is
// what a desktop's keyboard gives. Reads commands from standard input, one a line:
//   down NAME | up NAME | tap NAME      (NAME: an XKB key name, "ESC", "AE01", "LFSH")
// Prints "ok" once the compositor has seen each command ("ready" at the start).
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Both stay null until global() fills them during the first roundtrip in main(), which is how
// main() learns that the compositor lacks one of them.
wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;

// Runs once for each global the compositor advertises. The first seat is kept and later ones are
// ignored; both are bound at version 1.
void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Nothing is done on removal, but libwayland calls through this listener slot, so it cannot be
// left null.
void globalRemove(void*, wl_registry*, uint32_t) {}

// Milliseconds on the monotonic clock for key event times: 12 s and 345678901 ns give 12345. The
// cast to 32 bits makes it wrap after about 49.7 days.
uint32_t now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wlkeyboard: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    // Static because libwayland keeps the pointer rather than a copy.
    static const wl_registry_listener listener = {&global, &globalRemove};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "wlkeyboard: the compositor has no virtual keyboard\n");
        return 1;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{};
    names.layout = "us";
    // One keymap serves three uses: looking up key names, tracking modifiers in state, and, as
    // text, telling the compositor what the codes mean.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) {
        std::fprintf(stderr, "wlkeyboard: no US keymap\n");
        return 1;
    }
    // The terminating null is counted, as the keymap is passed on as a string in shared memory.
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("wlkeyboard", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "wlkeyboard: cannot hand over the keymap\n");
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    // The keymap has to go before any key, since the protocol treats a key without one as an
    // error.
    zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd,
                                   static_cast<uint32_t>(size));
    // libwayland duplicated the descriptor when it queued the request, so this copy can go before
    // anything is flushed.
    close(fd);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wlkeyboard: the compositor refused the keyboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        // The scan widths, 15 and 31, leave room for the terminating null.
        char command[16] = {}, name[32] = {};
        if (std::sscanf(line, "%15s %31s", command, name) != 2) {
            std::printf("failed\n");
            std::fflush(stdout);
            continue;
        }
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, name);
        const bool tap = std::strcmp(command, "tap") == 0;
        // A tap counts as down here and gets its release further below; a word that is none of the
        // three fails the next check.
        const bool down = tap || std::strcmp(command, "down") == 0;
        if (code == XKB_KEYCODE_INVALID || (!down && std::strcmp(command, "up") != 0)) {
            std::printf("failed\n");
            std::fflush(stdout);
            continue;
        }
        auto send = [&](bool pressed) {
            xkb_state_update_key(state, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
            // XKB key codes lie 8 above the evdev ones the protocol carries: "ESC" is 9 in the
            // keymap and goes out as 1.
            zwp_virtual_keyboard_v1_key(keyboard, now(), code - 8,
                                        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                : WL_KEYBOARD_KEY_STATE_RELEASED);
            // The modifiers are sent explicitly after each key, read from the state just updated:
            // after "down LFSH" the depressed mask holds Shift until "up LFSH".
            zwp_virtual_keyboard_v1_modifiers(
                keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        };
        if (down)
            send(true);
        if (tap || !down)
            send(false);
        // The roundtrip flushes the queued requests and waits until the compositor has handled
        // them. Once the connection has failed it keeps returning a negative value, so later valid
        // commands print "failed" too.
        std::printf(wl_display_roundtrip(display) >= 0 ? "ok\n" : "failed\n");
        std::fflush(stdout);
    }
    return 0;
}
