# Helpers shared by the shell's end-to-end scripts (sourced after lib/common.sh).

# The settings window and the overlay, by their titles.
shell_settings_window() { e2e_find_window --visible --name '^Quillo$' | head -1; }
shell_overlay_window() { e2e_find_window --visible --name '^quillo-overlay$' | head -1; }
shell_overlay_shown() { [[ -n "$(shell_overlay_window)" ]]; }
shell_overlay_gone() { [[ -z "$(shell_overlay_window)" ]]; }
shell_settings_shown() { [[ -n "$(shell_settings_window)" ]]; }

# shell_press KEYS: one press of a key combination, as a user would.
shell_press() { xdotool key "$1"; }

# shell_toggle_and_expect shown|gone: presses the hot key and waits for the overlay.
shell_toggle_and_expect() {
    shell_press super+shift+g
    if [[ $1 == shown ]]; then
        e2e_wait_until 20 shell_overlay_shown || e2e_fail "the hot key did not show the overlay"
    else
        e2e_wait_until 20 shell_overlay_gone || e2e_fail "the hot key did not hide the overlay"
    fi
}

# shell_lock_on Caps_Lock|Num_Lock: switches a lock on and checks the server agrees.
shell_lock_on() {
    local key=$1 label
    case $key in
    Caps_Lock) label="Caps Lock" ;;
    Num_Lock) label="Num Lock" ;;
    esac
    xdotool key "$key"
    e2e_wait_until 10 bash -c "xset q | grep '$label: *on' >/dev/null" ||
        e2e_fail "$label did not switch on: $(xset q | grep -i lock)"
}

# shell_start_tray: a private session bus with a stand-in tray watcher; item registrations
# are lines of $SHELL_TRAY_ITEMS.
SHELL_TRAY_ITEMS=""
shell_start_tray() {
    e2e_start_session_bus
    SHELL_TRAY_ITEMS="$E2E_TMP/tray-items.txt"
    e2e_start_tray_watcher "$SHELL_TRAY_ITEMS"
}

# shell_tray_item: the service name of the first registered tray item.
shell_tray_item() { head -1 "$SHELL_TRAY_ITEMS"; }
shell_tray_registered() { [[ -s "$SHELL_TRAY_ITEMS" ]]; }

# shell_tray_property NAME: the item's property, as gdbus prints it.
shell_tray_property() {
    gdbus call --session --dest "$(shell_tray_item)" --object-path /StatusNotifierItem \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# shell_tray_menu: the item's menu layout (labels included), as gdbus prints it.
shell_tray_menu() {
    local path
    path=$(shell_tray_property Menu | sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
    gdbus call --session --dest "$(shell_tray_item)" --object-path "${path:-/MenuBar}" \
        --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []'
}
shell_tooltip_has() { shell_tray_property ToolTip | grep -F -- "$1" >/dev/null; }
shell_menu_has() { shell_tray_menu | grep -F -- "$1" >/dev/null; }
