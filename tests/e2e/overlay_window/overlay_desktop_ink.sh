#!/usr/bin/env bash
# Ink as a presenter makes it on a real desktop: under a window manager (openbox) with a
# compositor, over a terminal, a wavy stroke drawn in 1 to 3 pixel steps is on screen all
# along, with the terminal showing around it; hiding the ink, showing it again and undoing
# it each reach the screen, and a new showing starts clean.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need xterm xwininfo import convert
overlay_is_quillo || e2e_skip "needs the real quillo"
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
overlay_start_openbox
e2e_start_compositor
BLUE="#3366CC" RED="#FF3B30"
e2e_spawn xterm xterm -geometry 120x45+100+100 -bg '#3366cc' -fg '#3366cc' -title below
e2e_wait_window 30 --name '^below$' >/dev/null || e2e_fail "no xterm"
overlay_start_quillo_managed
e2e_expect_pixel 500 400 "$BLUE"

overlay_show
# The wave, 1 to 3 pixels a step (x by 2, y by up to 2), as a hand moves a real mouse.
read -ra wave < <(awk 'BEGIN { for (x = 302; x <= 700; x += 2)
    printf "%d %d ", x, 400 + 40 * sin((x - 300) / 40); print "" }')
e2e_drag_path 300 400 "${wave[@]}"
shot="$E2E_TMP/wave.png"
MISS=""
# Ink at every 20th pixel of the wave, the terminal just beside it.
wave_shown() {
    local x y
    e2e_screenshot "$shot"
    for ((x = 310; x <= 690; x += 20)); do
        y=$(awk -v x="$x" 'BEGIN { printf "%d", 400 + 40 * sin((x - 300) / 40) }')
        e2e_colour_close "$(e2e_pixel "$x" "$y" "$shot")" "$RED" 40 ||
            { MISS="ink missing at ($x,$y): $(e2e_pixel "$x" "$y" "$shot")"; return 1; }
        e2e_colour_close "$(e2e_pixel "$x" $((y + 20)) "$shot")" "$BLUE" 24 ||
            { MISS="not the terminal at ($x,$((y + 20))): $(e2e_pixel "$x" $((y + 20)) "$shot")"; return 1; }
    done
}
e2e_wait_until 20 wave_shown || e2e_fail "the wave: $MISS"
overlay_keep_shot overlay_desktop_ink

# 6 hides the ink and shows it again; 3 takes the stroke back.
xdotool key 6
e2e_expect_pixel 500 361 "$BLUE"
xdotool key 6
e2e_expect_pixel 500 361 "$RED" 40
xdotool key 3
e2e_expect_pixel 500 361 "$BLUE"
e2e_expect_pixel 310 410 "$BLUE"

# Drawn again and ended: the next showing has none of it.
e2e_drag 300 600 700 600 200
e2e_expect_pixel 500 600 "$RED" 40
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not take the overlay down"
e2e_expect_pixel 500 600 "$BLUE"
overlay_show
e2e_expect_pixel 500 600 "$BLUE"
e2e_expect_pixel 500 361 "$BLUE"
e2e_log "ok"
