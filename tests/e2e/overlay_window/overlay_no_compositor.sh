#!/usr/bin/env bash
# Without a compositing manager the overlay must not black out the desktop: a picture of
# it lies under the ink while drawing, and in pointer mode only the ink is drawn, so the
# desktop around it stays live.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert xwininfo
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
"$QUILLO_E2E_TOOLS/x11probe" compositing && e2e_fail "a compositor is running"
BLUE="#3366CC"
GREEN="#33AA55"
# Every left click on it switches the window below between blue and green.
overlay_start_below 100 100 1000 700 3366cc 33aa55
overlay_start_app
e2e_expect_pixel 600 500 "$BLUE"

overlay_show
e2e_expect_pixel 600 500 "$BLUE"
e2e_expect_pixel 50 50 "$WHITE"
e2e_expect_pixel 1500 900 "$WHITE"
overlay_drag 300 300 800 300
e2e_expect_pixel 550 300 "$RED" 40
overlay_keep_shot overlay_no_compositor_drawing

# Pointer mode: the click reaches the window below and the screen shows its new colour
# around the ink, which stays.
xdotool key 7
overlay_panel
xdotool mousemove 600 500 click 1
e2e_wait_until 20 grep -q '^press 1 500 400' "$BELOW_LOG" || e2e_fail "the click did not fall through"
e2e_expect_pixel 600 500 "$GREEN"
e2e_expect_pixel 550 300 "$RED" 40
e2e_expect_pixel 50 50 "$WHITE"
# The floating toolbar is drawn, not a black box.
read -r px py pw ph < <(e2e_window_geometry "$PANEL_WIN")
overlay_expect_not_pixel $((px + pw / 2)) $((py + 3)) "$BLACK"
overlay_expect_not_pixel $((px + 30)) $((py + 27)) "$BLACK"
overlay_keep_shot overlay_no_compositor_pointer

# Done: the desktop as it is now.
xdotool key super+shift+g
e2e_wait_until 20 overlay_gone || e2e_fail "the overlay stayed"
e2e_expect_pixel 600 500 "$GREEN"
e2e_log "ok"
