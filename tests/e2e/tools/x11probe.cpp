// Small questions about the X server that the shell tools do not answer.
//   x11probe compositing   exit 0 when a compositing manager owns _NET_WM_CM_S<screen>
//   x11probe focus         prints the window holding the input focus (0x...)
//   x11probe keyboard-grabbed
//                          exit 0 when some client holds an active keyboard grab
//   x11probe cursor        prints the cursor image as the server shows it (XFixes):
//                          "WIDTH HEIGHT XHOT YHOT", in device pixels
//   x11probe move X Y [X Y ...]
//                          moves the pointer through the points as a mouse does, 2 ms
//                          apart: XTest motion, which the server reports from a device
//                          and from the master pointer (xdotool's mousemove is a warp,
//                          which moves the master alone)
//   x11probe watch SECONDS X Y W H
//                          reads that rectangle of the screen over and over for SECONDS
//                          after printing "ready": exit 1, saying when, if it ever shows
//                          anything else than it did before (a change for a single frame
//                          included), 0 if not
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readScreen(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h)
{
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
                            nullptr);
    std::vector<uint8_t> bytes;
    if (image) {
        const uint8_t* data = xcb_get_image_data(image);
        bytes.assign(data, data + xcb_get_image_data_length(image));
    }
    std::free(image);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s compositing|focus|keyboard-grabbed|cursor|move|watch\n",
                     argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    int status = 2;
    if (std::strcmp(argv[1], "compositing") == 0) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        xcb_get_selection_owner_reply_t* owner =
            atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)
                 : nullptr;
        status = owner && owner->owner != XCB_WINDOW_NONE ? 0 : 1;
        std::free(owner);
        std::free(atom);
    } else if (std::strcmp(argv[1], "focus") == 0) {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        if (focus) {
            std::printf("0x%x\n", focus->focus);
            status = 0;
        }
        std::free(focus);
    } else if (std::strcmp(argv[1], "keyboard-grabbed") == 0) {
        // Our own grab fails with AlreadyGrabbed exactly when another client holds one.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_grab_keyboard_reply_t* grab =
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        status = grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED ? 0 : 1;
        std::free(grab);
    } else if (std::strcmp(argv[1], "cursor") == 0) {
        xcb_xfixes_query_version_reply_t* version =
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
        xcb_xfixes_get_cursor_image_reply_t* image =
            version ? xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr)
                    : nullptr;
        if (image) {
            std::printf("%u %u %u %u\n", image->width, image->height, image->xhot, image->yhot);
            status = 0;
        }
        std::free(image);
        std::free(version);
    } else if (std::strcmp(argv[1], "move") == 0 && argc >= 4 && argc % 2 == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (int i = 2; i + 1 < argc; i += 2) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                                static_cast<int16_t>(std::atoi(argv[i])),
                                static_cast<int16_t>(std::atoi(argv[i + 1])), 0);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            usleep(2000);
        }
        status = 0;
    } else if (std::strcmp(argv[1], "watch") == 0 && argc == 7) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const double seconds = std::atof(argv[2]);
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), w = std::atoi(argv[5]),
                  h = std::atoi(argv[6]);
        const std::vector<uint8_t> before = readScreen(c, root, x, y, w, h);
        std::printf("ready\n");
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        status = before.empty() ? 2 : 0;
        while (status == 0 && elapsed() < seconds) {
            if (readScreen(c, root, x, y, w, h) != before) {
                std::printf("changed after %.1f ms\n", elapsed() * 1e3);
                status = 1;
            }
            usleep(1000);
        }
    }
    xcb_disconnect(c);
    return status;
}
