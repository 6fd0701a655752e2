#!/usr/bin/env bash
# Two monitors side by side give one overlay over their union, with both toolbars at the
# union's bottom-right corner.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert xwininfo xsetroot
e2e_fresh_home
e2e_start_xorg_two_monitors
overlay_start_app
overlay_show
read -r x y w h < <(e2e_window_geometry "$OVERLAY_WIN")
[[ "$x $y $w $h" == "0 0 3360 1080" ]] || e2e_fail "overlay geometry $x $y $w $h"
# The canvas toolbar ends 24 from the right edge of the right monitor.
overlay_expect_not_pixel $((3360 - 24 - 20)) $((1080 - 24 - 19)) "$WHITE"
overlay_keep_shot overlay_two_monitors

xdotool key 7
overlay_panel
read -r px py pw ph < <(e2e_window_geometry "$PANEL_WIN")
((px + pw == 3360 - 24 && py + ph == 1080 - 24 && ph == 54)) ||
    e2e_fail "floating toolbar at $px $py $pw $ph"
xdotool key super+shift+g
e2e_wait_until 20 overlay_gone || e2e_fail "the overlay stayed"
e2e_log "ok"
