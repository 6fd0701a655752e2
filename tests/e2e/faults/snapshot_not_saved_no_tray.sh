#!/usr/bin/env bash
# Without a tray, a snapshot that cannot be written is said in the settings window's notice
# line (red, under the header), and the window's taskbar entry asks for attention; the
# picture still reaches the clipboard. The window does not open over the overlay by itself.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/../shell/common_shell.sh"

e2e_init
e2e_need xclip xprop import convert openbox xterm
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb 1280x800x24
e2e_start_compositor
e2e_spawn openbox openbox --sm-disable
e2e_wait_until 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
    e2e_fail "openbox did not start"
e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
SETTINGS=$(shell_settings_window)

# Pixels of the system red in the header under the application icon: the notice line's
# warning sign and text are the only red there.
red_pixels() {
    local shot="$E2E_TMP/settings.png"
    import -window "$SETTINGS" "$shot" 2>/dev/null || { echo -1; return; }
    convert "$shot" -alpha off -gravity North -crop 0x180+0+115 +repage -fuzz 10% \
        -fill black +opaque '#ff3b30' -fill white -opaque '#ff3b30' \
        -format '%[fx:round(mean*w*h)]' info:
}
notice_shown() { (($(red_pixels) > 10)); }
demands_attention() {
    xprop -id "$SETTINGS" _NET_WM_STATE | grep _NET_WM_STATE_DEMANDS_ATTENTION >/dev/null
}
(($(red_pixels) == 0)) || e2e_fail "red in the settings window before any problem"

echo "not a folder" >"$HOME/Pictures/Quillo" 2>/dev/null ||
    { mkdir -p "$HOME/Pictures" && echo "not a folder" >"$HOME/Pictures/Quillo"; }
printf 'not an image' | xclip -selection clipboard
# The user works in another application when the hot key is pressed.
e2e_spawn xterm xterm -geometry 60x10+600+400 -title elsewhere
OTHER=$(e2e_wait_window 20 --name '^elsewhere$') || e2e_fail "xterm did not open"
xdotool windowactivate --sync "$OTHER"
shell_toggle_and_expect shown
xdotool key 5 mousemove 200 200 mousedown 1
for step in 1 2 3 4 5 6; do xdotool mousemove $((200 + step * 40)) $((200 + step * 30)); done
xdotool mouseup 1
e2e_wait_until 20 bash -c "xclip -selection clipboard -t TARGETS -o | grep -x image/png" ||
    e2e_fail "the picture did not reach the clipboard"
e2e_wait_until 20 demands_attention ||
    e2e_fail "the settings window does not ask for attention: $(xprop -id "$SETTINGS" _NET_WM_STATE)"
shell_overlay_shown || e2e_fail "the overlay did not come back"
xdotool key Escape
e2e_wait_until 20 shell_overlay_gone || e2e_fail "Esc did not end the annotation"
xdotool windowactivate --sync "$SETTINGS" 2>/dev/null || true
e2e_wait_until 20 notice_shown || e2e_fail "the settings window shows no notice line"
[[ -z "$(find "$HOME/Pictures" -name '*.png')" ]] || e2e_fail "a picture was written"
if [[ -n "${QUILLO_E2E_SHOTS:-}" ]]; then cp "$E2E_TMP/settings.png" "$QUILLO_E2E_SHOTS/snapshot_not_saved_no_tray.png"; fi
e2e_log "PASS"
