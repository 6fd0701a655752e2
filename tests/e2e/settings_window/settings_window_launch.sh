#!/usr/bin/env bash
# The settings window at launch: it opens centred at 580x720 with a 520x420 minimum on a
# fresh home; not for a login-item start nor with "打开 Quillo 时显示此窗口" off; a moved and
# resized frame comes back in the next run; closing it leaves quillo running in the tray.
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

# Launching has finished once the hot key works: the window would be open by then.
expect_launched_without_window() {
    # The key may come before quillo has grabbed it: press again until it answers.
    local tries
    for tries in $(seq 15); do
        shell_press super+shift+g
        e2e_wait_until 8 shell_overlay_shown && break
    done
    shell_overlay_shown || e2e_fail "the hot key never showed the overlay"
    shell_toggle_and_expect gone
    shell_settings_shown && e2e_fail "$1"
    return 0
}

# A fresh home: the window opens, centred, at the default size.
e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
win=$(shell_settings_window)
read -r x y w h < <(sw_geometry "$win")
[[ "$w $h" == "580 720" ]] || e2e_fail "window size $w x $h, expected 580 x 720"
[[ "$x $y" == "670 180" ]] || e2e_fail "window at $x,$y, expected centred at 670,180"
[[ "$(sw_min_size "$win")" == "520 420" ]] ||
    e2e_fail "minimum size: $(xprop -id "$win" WM_NORMAL_HINTS)"
e2e_screenshot "$E2E_TMP/launch.png"
sw_keep_screenshot "$E2E_TMP/launch.png" settings_window_launch.png

# The user moves and resizes it; the next run opens it there.
xdotool windowmove "$win" 200 100 windowsize "$win" 640 600
e2e_wait_until 20 sw_geometry_is "$win" "200 100 640 600" ||
    e2e_fail "the window did not take the new frame: $(sw_geometry "$win")"
e2e_wait_until 20 grep -q QuilloMainWindow "$XDG_CONFIG_HOME/Quillo/window-frames.ini" ||
    e2e_fail "the frame was not saved"

# Closing leaves quillo running in the tray, with its hot key.
sw_close "$win"
e2e_wait_until 20 e2e_not shell_settings_shown || e2e_fail "closing did not take the window away"
e2e_running "$QUILLO_PID" || e2e_fail "closing the window ended quillo"
shell_toggle_and_expect shown
shell_toggle_and_expect gone
e2e_stop "$QUILLO_PID"

e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open again"
win=$(shell_settings_window)
e2e_wait_until 20 sw_geometry_is "$win" "200 100 640 600" ||
    e2e_fail "frame not restored: $(sw_geometry "$win")"
e2e_stop "$QUILLO_PID"

# A login-item start opens no window.
e2e_start_quillo --login-item
expect_launched_without_window "a login-item start opened the settings window"
e2e_stop "$QUILLO_PID"

# Nor does a start with the window option off.
sed -i 's/"showWindowOnLaunch": true/"showWindowOnLaunch": false/' "$XDG_CONFIG_HOME/Quillo/config.json"
sw_config_has '"showWindowOnLaunch": false' || e2e_fail "could not switch the option off"
e2e_start_quillo
expect_launched_without_window "the window opened although the option is off"
e2e_stop "$QUILLO_PID"

[[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
e2e_log "PASS"
