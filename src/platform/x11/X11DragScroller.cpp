#include "X11DragScroller.h"

#include "XcbSupport.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quillo::platform::x11 {

namespace {

// The server names the pair "<name> pointer" and "<name> keyboard".
constexpr std::string_view masterName = "quillo-scroll";
constexpr std::string_view masterPointerName = "quillo-scroll pointer";

std::optional<uint16_t> findMasterPointer(xcb_connection_t* c)
{
    Reply<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
        c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL_MASTER), nullptr));
    if (!devices)
        return std::nullopt;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                    xcb_input_xi_device_info_name_length(it.data));
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER && name == masterPointerName)
            return it.data->deviceid;
    }
    return std::nullopt;
}

bool addMaster(xcb_connection_t* c)
{
    struct {
        xcb_input_add_master_t head;
        char name[16];
    } change{};
    static_assert(masterName.size() <= sizeof(change.name));
    change.head.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    change.head.name_len = masterName.size();
    change.head.send_core = 1;
    change.head.enable = 1;
    change.head.len = (sizeof(change.head) + (masterName.size() + 3) / 4 * 4) / 4;
    std::memcpy(change.name, masterName.data(), masterName.size());
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_input_xi_change_hierarchy_checked(
               c, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&change))));
    return !error;
}

void removeMaster(xcb_connection_t* c, uint16_t pointer)
{
    xcb_input_remove_master_t change{};
    change.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER;
    change.len = sizeof(change) / 4;
    change.deviceid = pointer;
    change.return_mode = XCB_INPUT_CHANGE_MODE_FLOAT; // its only slaves are its own XTest ones
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_input_xi_change_hierarchy_checked(
               c, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&change))));
}

} // namespace

X11DragScroller::~X11DragScroller()
{
    end();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11DragScroller::ensurePointer()
{
    if (m_master)
        return true;
    if (m_unavailable)
        return false;
    if (!m_connection) {
        // A connection of our own, whose client pointer (the device its XTest input moves)
        // becomes the second pointer; Qt's connection keeps the real one.
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            m_unavailable = true;
            return false;
        }
    }
    xcb_connection_t* c = m_connection;
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    Reply<xcb_input_xi_query_version_reply_t> version;
    if (xinput && xinput->present)
        version.reset(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!xtest || !xtest->present || !version || version->major_version < 2) {
        m_unavailable = true;
        return false;
    }
    // One left behind by a run that ended without cleaning up is used, not doubled.
    std::optional<uint16_t> master = findMasterPointer(c);
    if (!master && addMaster(c))
        master = findMasterPointer(c);
    if (!master) {
        m_unavailable = true; // e.g. XWayland, which has no second pointers
        return false;
    }
    Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_set_client_pointer_checked(c, XCB_WINDOW_NONE, *master)));
    if (error) {
        removeMaster(c, *master);
        m_unavailable = true;
        return false;
    }
    m_master = master;
    return true;
}

bool X11DragScroller::post(int verticalLines)
{
    xcb_connection_t* qt = connection();
    if (!qt || verticalLines == 0 || !ensurePointer())
        return false;
    // Where the real pointer is (Qt's connection asks about it), in device pixels. The
    // round trip also makes sure the server has seen everything Qt's connection sent
    // before, the overlay letting input through included, before the notches go out.
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(qt, xcb_query_pointer(qt, rootWindow()), nullptr));
    if (!pointer)
        return false;
    xcb_connection_t* c = m_connection;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(), pointer->root_x,
                        pointer->root_y, 0);
    const uint8_t button = verticalLines > 0 ? 5 : 4;
    const int count = std::min(std::abs(verticalLines), 120);
    for (int i = 0; i < count; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                            0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                            0);
    }
    // Wait until they are through, so a restore of the overlay's input cannot overtake them.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return sync != nullptr;
}

void X11DragScroller::end()
{
    if (!m_master || !m_connection)
        return;
    removeMaster(m_connection, *m_master);
    m_master.reset();
}

} // namespace quillo::platform::x11
