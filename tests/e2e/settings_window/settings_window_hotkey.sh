#!/usr/bin/env bash
# Recording a new hot key in the settings window with real key presses: the current
# combination is recorded while recording, not acted on; a new one is written to the
# settings file, toggles the overlay, and the old one no longer does.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")/../shell" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"
source "$(dirname "$0")/common_settings_window.sh" "$1" "$2"

e2e_init
e2e_need xwininfo xprop import convert
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
sw_start_tray
e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
win=$(shell_settings_window)

# toggles_with KEYS: the overlay comes and goes with KEYS.
toggles_with() {
    shell_press "$1"
    e2e_wait_until 20 shell_overlay_shown || e2e_fail "$1 did not show the overlay"
    shell_press "$1"
    e2e_wait_until 20 shell_overlay_gone || e2e_fail "$1 did not hide the overlay"
}

start_recording() {
    local cx cy
    e2e_wait_until 20 sw_recorder_centre "$win" || e2e_fail "the hot-key field was not found"
    read -r cx cy < <(sw_recorder_centre "$win")
    xdotool mousemove "$cx" "$cy" click 1
}

toggles_with super+shift+g

# While recording, the current combination is taken as the new key, not acted on: the
# overlay stays away, and the next press (recording over) shows it.
start_recording
shell_press super+shift+g
shell_press super+shift+g
e2e_wait_until 20 shell_overlay_shown || e2e_fail "the hot key did not come back after recording"
shell_press super+shift+g
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the hot key did not hide the overlay"

# A new combination: Super+Alt+K, read by key position.
start_recording
e2e_screenshot "$E2E_TMP/recording.png"
sw_keep_screenshot "$E2E_TMP/recording.png" settings_window_recording.png
shell_press super+alt+k
e2e_wait_until 20 sw_config_has '"key": "K"' ||
    e2e_fail "the settings file did not take the new key: $(cat "$XDG_CONFIG_HOME/Quillo/config.json")"
tr -d ' \n' <"$XDG_CONFIG_HOME/Quillo/config.json" | grep -F '"modifierKeys":["command","option"]' >/dev/null ||
    e2e_fail "modifiers: $(cat "$XDG_CONFIG_HOME/Quillo/config.json")"
e2e_screenshot "$E2E_TMP/recorded.png"
sw_keep_screenshot "$E2E_TMP/recorded.png" settings_window_recorded.png

toggles_with super+alt+k
# The old combination does nothing now: after it, the new one still shows the overlay.
shell_press super+shift+g
shell_press super+alt+k
e2e_wait_until 20 shell_overlay_shown || e2e_fail "the old hot key still toggles the overlay"
shell_press super+alt+k
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the new hot key did not hide the overlay"

# And the old combination is free for other programs.
shift_super=0x41
grab_out=$("$QUILLO_E2E_TOOLS/grabkey" 42 "$shift_super" </dev/null 2>&1 | head -1 || true)
[[ "$grab_out" == grabbed ]] || e2e_fail "Shift+Super+G is still held: $grab_out"

e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
[[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
e2e_log "PASS"
