// Holds a passive key grab on the root window, as another program that got the hot key
// first would. Usage: grabkey KEYCODE MASK [MASK...]  (masks in C syntax, e.g. 0x41).
// Prints "grabbed" once every grab is held, or "refused <X error code>" and exits 1.
// Keeps the grabs until it is killed or its standard input closes.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KEYCODE MASK [MASK...]\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const auto keycode = static_cast<xcb_keycode_t>(std::strtoul(argv[1], nullptr, 0));

    std::vector<xcb_void_cookie_t> cookies;
    std::vector<uint16_t> masks;
    for (int i = 2; i < argc; ++i) {
        const auto mask = static_cast<uint16_t>(std::strtoul(argv[i], nullptr, 0));
        masks.push_back(mask);
        cookies.push_back(xcb_grab_key_checked(c, 0, root, mask, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::printf("refused %d\n", error->error_code);
            std::fflush(stdout);
            std::free(error);
            return 1;
        }
    }
    std::printf("grabbed\n");
    std::fflush(stdout);

    // Wait for the end of standard input (or a signal), draining X events meanwhile.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    char buffer[256];
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        if (fds[1].revents) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                std::free(event);
            if (xcb_connection_has_error(c))
                break;
        }
    }
    // Let go before ending, and wait until the server has done it: the server notices a
    // departed client only in its own time, and whoever started us may grab the same
    // combination as soon as we have exited.
    if (!xcb_connection_has_error(c)) {
        for (uint16_t mask : masks)
            xcb_ungrab_key(c, keycode, root, mask);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return 0;
}
