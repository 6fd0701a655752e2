// A plain X window that stands for "the application below" in the overlay tests.
//   eventwindow X Y WIDTH HEIGHT RRGGBB [RRGGBB]
// Fills itself with the first colour and prints one line per button press it receives
// ("press BUTTON X Y", buttons 4 and 5 being the wheel). With a second colour it switches
// between the two on every left click, so a test can see whether the screen shows it live.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT RRGGBB [RRGGBB]\n", argv[0]);
        return 2;
    }
    const auto x = static_cast<int16_t>(std::atoi(argv[1]));
    const auto y = static_cast<int16_t>(std::atoi(argv[2]));
    const auto w = static_cast<uint16_t>(std::atoi(argv[3]));
    const auto h = static_cast<uint16_t>(std::atoi(argv[4]));
    const uint32_t colours[2] = {
        static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 16)),
        static_cast<uint32_t>(std::strtoul(argc > 6 ? argv[6] : argv[5], nullptr, 16))};
    int current = 0;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Override-redirect: placed exactly where asked, with no window manager in the tests.
    const uint32_t values[] = {colours[0], 1,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::string title = "quillo-e2e-below";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.c_str());
    xcb_map_window(c, window);
    // Below everything that comes later.
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_flush(c);
    std::printf("ready 0x%x\n", window);
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::printf("key %u\n", reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::fflush(stdout);
        } else if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            std::printf("press %u %d %d\n", press->detail, press->event_x, press->event_y);
            std::fflush(stdout);
            if (press->detail == 1 && colours[0] != colours[1]) {
                current = 1 - current;
                xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &colours[current]);
                xcb_clear_area(c, 0, window, 0, 0, 0, 0);
                xcb_flush(c);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
