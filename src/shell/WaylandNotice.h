#pragma once

#include "platform/Services.h"
#include "settings/AppConfig.h"

#include <QString>

#include <optional>

namespace quillo {

// How the toggle combination reaches Quillo in a Wayland session.
enum class WaylandHotKey {
    fromDesktop,   // a desktop service delivers it (KDE, the GlobalShortcuts portal)
    gnomeShortcut, // GNOME: a custom shortcut running `quillo --toggle` is set
    gnomeOffered,  // GNOME: Quillo can add that shortcut, not done yet
    none,          // nothing delivers it: the user binds `quillo --toggle` in the desktop
};

// The settings window's Wayland notice: per feature (hot key, snapshot, scrolling, and
// what XWayland cannot pass on), whether it works in this session and, where it does
// not, what the user can do. Nothing outside a Wayland session.
std::optional<QString> waylandNoticeText(const platform::WaylandSession& session,
                                         WaylandHotKey hotKey,
                                         const AppConfig::HotKey& combination);

// The combination in sway's notation, for a bindsym line ("Shift+Mod4+g").
QString swayCombination(const AppConfig::HotKey& combination);

} // namespace quillo
