/*
 * Detects an XEmbed tray by passing its selection name, without the screen number, to
 * screenSelectionOwned.
 */
#include "X11TrayProbe.h"

#include "XcbSupport.h"

namespace quillo::platform::x11 {

std::optional<bool> xembedTrayPresent()
{
    return screenSelectionOwned(QByteArrayLiteral("_NET_SYSTEM_TRAY_S"));
}

} // namespace quillo::platform::x11
