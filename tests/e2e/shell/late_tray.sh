#!/usr/bin/env bash
# A panel that starts after Quillo, as autostart often has it: with no tray at launch the
# settings window is open with its "no tray" notice; a StatusNotifier tray (and, in a second
# run, an XEmbed tray, trayer) started 3 seconds later gets Quillo's item and the notice goes
# away; a tray that goes away brings the notice back and leaves a taskbar entry, and one
# that comes back gets the item again.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"
WMCLOSE=${1:-}

e2e_init
e2e_need xwininfo xprop import convert openbox trayer
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
e2e_spawn openbox openbox --sm-disable
e2e_wait_until 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
    e2e_fail "openbox did not start"

# The notice's warning sign is the only orange below the header's application icon (the
# state dot is green).
orange_pixels() {
    local win=$1 shot="$E2E_TMP/notice.png"
    import -window "$win" "$shot" 2>/dev/null || { echo -1; return; }
    convert "$shot" -alpha off -gravity North -crop 0x240+0+110 +repage -fuzz 12% -fill black +opaque '#ff9500' -fill white \
        -opaque '#ff9500' -format '%[fx:round(mean*w*h)]' info:
}
notice_shown() { (($(orange_pixels "$(shell_settings_window)") > 10)); }
notice_gone() { (($(orange_pixels "$(shell_settings_window)") == 0)); }

# The client list of the window manager, and a window's ICCCM state (1 normal, 3 iconic).
in_client_list() { xprop -root _NET_CLIENT_LIST | grep -q "$(printf '0x%x' "$1")"; }
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
settings_any() { xdotool search --name '^Quillo$' 2>/dev/null | head -1; }

# --- A StatusNotifier tray, 3 seconds late.
e2e_start_session_bus
e2e_start_quillo --login-item
e2e_wait_until 30 shell_settings_shown || e2e_fail "without a tray the settings window did not open"
win=$(shell_settings_window)
e2e_wait_until 20 notice_shown || e2e_fail "no notice of the missing tray ($(orange_pixels "$win"))"
sleep 3
SHELL_TRAY_ITEMS="$E2E_TMP/tray-items.txt"
e2e_spawn tray /usr/bin/python3 "$QUILLO_E2E_LIB/tray.py" watch "$SHELL_TRAY_ITEMS"
tray_pid=$E2E_LAST_PID
e2e_wait_until 30 shell_tray_registered || e2e_fail "the late StatusNotifier tray got no item"
e2e_wait_until 20 shell_tooltip_has "Quillo - Shift+Super+G 开始标注" ||
    e2e_fail "tooltip: $(shell_tray_property ToolTip)"
shell_tray_property IconName | grep -q "org.quillo.Quillo-symbolic" ||
    e2e_fail "the item names no themed icon: $(shell_tray_property IconName)"
# What a host reads out or lists for the item.
shell_tray_property Title | grep -q "'Quillo'" || e2e_fail "item title: $(shell_tray_property Title)"
shell_tray_property IconPixmap | grep -q "(22, 22" ||
    e2e_fail "the item has no pixmaps for trays that take pictures"
e2e_wait_until 20 notice_gone || e2e_fail "the notice stayed after the tray came ($(orange_pixels "$win"))"
e2e_screenshot "$E2E_TMP/late-sni.png"

# Closed, the window goes to the tray now: withdrawn, no taskbar entry.
[[ -x "$WMCLOSE" ]] || e2e_fail "wmclose tool missing: $WMCLOSE"
"$WMCLOSE" "$win"
e2e_wait_until 20 e2e_not in_client_list "$win" || e2e_fail "the closed window kept a taskbar entry"

# The tray goes away: Quillo must stay reachable, minimised in the taskbar.
e2e_stop "$tray_pid"
e2e_wait_until 20 in_client_list "$win" || e2e_fail "no taskbar entry after the tray went"
e2e_wait_until 20 bash -c "xprop -id $win WM_STATE | grep -q Iconic" ||
    e2e_fail "the window is not iconic: $(wm_state "$win")"
# The panel comes back (a restart of the desktop shell): the item registers again.
: >"$SHELL_TRAY_ITEMS"
e2e_spawn tray /usr/bin/python3 "$QUILLO_E2E_LIB/tray.py" watch "$SHELL_TRAY_ITEMS"
tray_pid=$E2E_LAST_PID
e2e_wait_until 30 shell_tray_registered || e2e_fail "no item in the tray that came back"
e2e_wait_until 20 shell_tooltip_has "开始标注" || e2e_fail "tooltip: $(shell_tray_property ToolTip)"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_stop "$QUILLO_PID"
e2e_stop "$tray_pid"

# --- An XEmbed tray (trayer), 3 seconds late.
e2e_start_quillo --login-item
e2e_wait_until 30 shell_settings_shown || e2e_fail "without a tray the settings window did not open"
win=$(shell_settings_window)
e2e_wait_until 20 notice_shown || e2e_fail "no notice of the missing tray (second run)"
sleep 3
e2e_spawn trayer trayer --edge bottom --widthtype pixel --width 120 --heighttype pixel --height 24
docked() {
    local panel
    panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -1)
    [[ -n "$panel" ]] && xwininfo -children -id "$panel" 2>/dev/null | grep -Eq '^ +[1-9][0-9]* child'
}
e2e_wait_until 30 docked || e2e_fail "Quillo's icon did not dock in the late XEmbed tray"
# Quillo's icon window, docked somewhere under the panel, carries its name.
named() {
    local panel
    panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -1)
    xwininfo -tree -id "$panel" 2>/dev/null | grep -q '"Quillo": ("quillo"'
}
e2e_wait_until 10 named || e2e_fail "the docked icon has no name: $(xwininfo -root -tree | grep -i quillo)"
e2e_wait_until 20 notice_gone || e2e_fail "the notice stayed after trayer came"
e2e_screenshot "$E2E_TMP/late-xembed.png"
if [[ -n "${QUILLO_E2E_SHOTS:-}" ]]; then
    mkdir -p "$QUILLO_E2E_SHOTS"
    cp "$E2E_TMP/late-sni.png" "$E2E_TMP/late-xembed.png" "$QUILLO_E2E_SHOTS/"
fi
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "PASS"
