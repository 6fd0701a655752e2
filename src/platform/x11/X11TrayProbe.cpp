#include "X11TrayProbe.h"

#include "XcbSupport.h"

namespace quillo::platform::x11 {

std::optional<bool> xembedTrayPresent()
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreenNumber());
    const xcb_atom_t selection = atom(name);
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace quillo::platform::x11
