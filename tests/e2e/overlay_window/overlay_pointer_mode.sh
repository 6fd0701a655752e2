#!/usr/bin/env bash
# Pointer mode with a compositor: clicks and wheel turns reach the window below while the
# ink stays, the floating toolbar sits 24 points from the bottom-right corner without the
# canvas toolbar, and its pen button hands the mouse back to the overlay.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert xwininfo
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
BLUE="#3366CC"
overlay_start_below 100 100 1000 700 3366cc
overlay_start_app
e2e_expect_pixel 600 500 "$BLUE"
root=$(e2e_pixel 1900 1060) # what the compositor paints for the bare root
overlay_show
overlay_drag 300 300 800 300
e2e_expect_pixel 550 300 "$RED" 40

xdotool key 7
overlay_panel
read -r px py pw ph < <(e2e_window_geometry "$PANEL_WIN")
((ph == 54)) || e2e_fail "floating toolbar height $ph"
((px + pw == 1920 - 24 && py + ph == 1080 - 24)) ||
    e2e_fail "floating toolbar at $px $py $pw $ph, not 24 from the bottom-right corner"
xwininfo -id "$PANEL_WIN" | grep 'Override Redirect State: yes' >/dev/null ||
    e2e_fail "the floating toolbar is not override-redirect"
# The canvas toolbar is one button wider; in pointer mode it is not drawn at all.
e2e_expect_pixel $((px - 12)) $((py + 27)) "$root"
overlay_keep_shot overlay_pointer_mode

# Clicks and wheel turns fall through; the ink stays on screen.
xdotool mousemove 600 500 click 1
e2e_wait_until 20 grep -q '^press 1 500 400' "$BELOW_LOG" || e2e_fail "the click did not fall through"
xdotool click 4
xdotool click 5
e2e_wait_until 20 grep -q '^press 4 ' "$BELOW_LOG" || e2e_fail "the wheel up did not fall through"
e2e_wait_until 20 grep -q '^press 5 ' "$BELOW_LOG" || e2e_fail "the wheel down did not fall through"
e2e_expect_pixel 550 300 "$RED" 40

# Hovering the floating toolbar's first button lights it up.
before=$(e2e_pixel $((px + 12)) $((py + 27)))
xdotool mousemove $((px + 30)) $((py + 27))
e2e_wait_until 20 e2e_not e2e_pixel_is $((px + 12)) $((py + 27)) "$before" 2 ||
    e2e_fail "hovering the pen button changed nothing"

# "1 画笔" ends pointer mode: the panel goes, the overlay takes the mouse again.
xdotool click 1
e2e_wait_until 20 e2e_not e2e_window_viewable "$PANEL_WIN" || e2e_fail "the floating toolbar stayed"
overlay_expect_not_pixel $((px - 12)) $((py + 27)) "$root"
clicks=$(overlay_presses 1)
overlay_drag 300 600 800 600
e2e_expect_pixel 550 600 "$RED" 40
[[ $(overlay_presses 1) == "$clicks" ]] || e2e_fail "a drag on the overlay reached the window below"

# Dismissing in pointer mode removes the panel too.
xdotool key 7
overlay_panel
xdotool key super+shift+g
e2e_wait_until 20 overlay_gone || e2e_fail "the overlay stayed"
e2e_wait_until 20 e2e_not e2e_window_viewable "$PANEL_WIN" || e2e_fail "the floating toolbar stayed"
e2e_log "ok"
