// A bare system tray of the XEmbed kind: it owns _NET_SYSTEM_TRAY_S<screen> and announces
// itself, so applications see a tray; docking requests are accepted and otherwise ignored.
// Prints "tray" once it owns the selection; runs until killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Blocks for the reply and creates the atom if it is new; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

} // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name chose: number 1 takes one step, number 0 none.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    const xcb_window_t owner = xcb_generate_id(c);
    // Never mapped, this window only serves to hold the selection. An input-only window must have
    // depth and border width 0, and XCB_COPY_FROM_PARENT is 0 as a depth.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Screen 0 gives _NET_SYSTEM_TRAY_S0.
    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
    // Setting the owner returns no reply, so ask back before announcing anything.
    xcb_get_selection_owner_reply_t* check =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = check && check->owner == owner;
    std::free(check);
    if (!owned) {
        std::fprintf(stderr, "another tray owns the selection\n");
        return 1;
    }

    xcb_client_message_event_t manager;
    std::memset(&manager, 0, sizeof manager);
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = atom(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = owner;
    // Reaches the clients that selected StructureNotify on the root window, which is how those
    // already running learn of a new tray.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    // Pushes the buffered announcement out before "tray" is printed.
    xcb_flush(c);
    std::printf("tray\n");
    // Piped output is block-buffered, so without this a waiting reader would see nothing while the
    // loop runs.
    std::fflush(stdout);

    // Staying connected keeps the selection, as the server drops it with the client. A null event
    // means the connection broke.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    xcb_disconnect(c);
    return 0;
}
