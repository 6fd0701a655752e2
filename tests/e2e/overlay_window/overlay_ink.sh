#!/usr/bin/env bash
# The overlay over one screen with a compositor: one override-redirect window over the
# whole screen that takes the keyboard at once, ink where the mouse dragged, transparent
# elsewhere, gone with Esc (the keyboard with it), and a new showing starts clean, from its
# first frame on.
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
root=$(e2e_pixel 50 50) # what the compositor paints for the bare root

overlay_show
read -r x y w h < <(e2e_window_geometry "$OVERLAY_WIN")
[[ "$x $y $w $h" == "0 0 1920 1080" ]] || e2e_fail "overlay geometry $x $y $w $h"
xwininfo -id "$OVERLAY_WIN" | grep 'Override Redirect State: yes' >/dev/null ||
    e2e_fail "the overlay is not override-redirect"
# Keys reach the canvas without a click: X's input focus is on the overlay.
focus=$("$QUILLO_E2E_TOOLS/x11probe" focus)
((focus == OVERLAY_WIN)) || e2e_fail "focus is on $focus, not the overlay $OVERLAY_WIN"

# Transparent where nothing is drawn: the window below and the root show through.
e2e_expect_pixel 600 500 "$BLUE"
e2e_expect_pixel 50 50 "$root"

overlay_drag 300 300 800 300
e2e_expect_pixel 550 300 "$RED" 40
e2e_expect_pixel 550 330 "$BLUE"
# A loop drawn in 1 to 3 pixel steps, as a hand makes it: ink all along the circle, with
# no gap at the joints of the short steps, and none in its middle.
read -ra loop < <(awk 'BEGIN { for (a = 1; a <= 180; a++) { t = a * 3.14159265 / 90;
    printf "%d %d ", 1300 + 100 * cos(t), 300 + 100 * sin(t) }; print "" }')
e2e_drag_path 1400 300 "${loop[@]}"
e2e_expect_pixel 1200 300 "$RED" 40
# The whole loop, once its last frame has reached the screen (the drag takes 0.4 s; a
# shot taken as its middle shows can come before its end is painted).
shot="$E2E_TMP/loop.png"
GAP=""
loop_whole() {
    local a px py
    e2e_screenshot "$shot"
    for ((a = 0; a < 360; a += 15)); do
        read -r px py < <(awk -v a="$a" 'BEGIN { t = a * 3.14159265 / 180;
            printf "%d %d\n", 1300 + 100 * cos(t), 300 + 100 * sin(t) }')
        e2e_colour_close "$(e2e_pixel "$px" "$py" "$shot")" "$RED" 40 ||
            { GAP="($px,$py): $(e2e_pixel "$px" "$py" "$shot")"; return 1; }
    done
}
e2e_wait_until 10 loop_whole || e2e_fail "the loop has a gap at $GAP"
e2e_colour_close "$(e2e_pixel 1300 300 "$shot")" "$RED" 40 &&
    e2e_fail "ink in the middle of the loop"
overlay_keep_shot overlay_ink

# Esc ends the annotation: the window goes, the ink with it.
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not take the overlay down"
overlay_is_quillo || e2e_wait_until 20 grep -q '^closed' "$E2E_TMP/app.log" ||
    e2e_fail "no close was reported"
e2e_expect_pixel 550 300 "$BLUE"
# The keyboard is the desktop's again: with no window manager the focus follows the
# pointer, and a key typed over the window below reaches it.
xdotool mousemove 600 500 key a
e2e_wait_until 5 grep -q '^key ' "$BELOW_LOG" ||
    e2e_fail "after Esc a key did not reach the window below (focus $("$QUILLO_E2E_TOOLS/x11probe" focus))"

# A new showing has no ink of the last one, not even for a frame as it comes: the screen
# where the first stroke was is watched from before the hot key until well after.
"$QUILLO_E2E_TOOLS/x11probe" watch 1.5 300 290 500 20 >"$E2E_TMP/watch.out" &
watch=$!
e2e_wait_until 10 grep -q '^ready' "$E2E_TMP/watch.out" || e2e_fail "the screen watch did not start"
overlay_show
wait "$watch" || e2e_fail "ink of the last showing was on screen: $(tail -1 "$E2E_TMP/watch.out")"
e2e_expect_pixel 550 300 "$BLUE"
# The hot key again takes it down.
xdotool key super+shift+g
e2e_wait_until 20 overlay_gone || e2e_fail "the hot key did not take the overlay down"
e2e_log "ok"
