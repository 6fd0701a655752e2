#!/usr/bin/env bash
# The laser with a compositor: a mainly vertical drag scrolls the window below instead of
# drawing (down: wheel up, button 4; up: button 5), wheel turns over the overlay reach the
# window below, and a trail drawn with it fades away by itself once it is let go.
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

# The wheel buttons the window below has received, in order, one line each.
wheel_log() { sed -n 's/^press \([4-7]\) .*/\1/p' "$BELOW_LOG"; }
wheel_count() { wheel_log | wc -l; }
# wheel_since N: the buttons received after the first N, on one line ("4 4 5").
wheel_since() { wheel_log | tail -n +$(($1 + 1)) | paste -sd' ' -; }
wheel_seen_since() { wheel_since "$1" | grep -w "$2" >/dev/null; }
# wheel_at_least N BUTTON COUNT: after the first N, at least COUNT presses of BUTTON.
wheel_at_least() { (($(wheel_since "$1" | tr ' ' '\n' | grep -cx "$2") >= $3)); }
# laser_press_move X1 Y1 X2 Y2 STEPS: presses at the first point and moves in STEPS even
# steps to the second, keeping the button down.
laser_press_move() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=$5 i
    xdotool mousemove "$x1" "$y1" mousedown 1
    for ((i = 1; i <= steps; i++)); do
        xdotool mousemove $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
    done
}
# strip_colours WxH+X+Y: the colours of a small strip of a fresh screenshot, one a line.
strip_colours() {
    e2e_screenshot "$E2E_TMP/strip.png"
    convert "$E2E_TMP/strip.png" -crop "$1" +repage -depth 8 -alpha off txt:- |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}
# has_trail WxH+X+Y: some pixel of the strip is the laser's red (its glow around a white core).
has_trail() {
    local c
    for c in $(strip_colours "$1"); do
        ((16#${c:0:2} >= 0xB0 && 16#${c:2:2} <= 0x80 && 16#${c:4:2} <= 0x90)) && return 0
    done
    return 1
}
# all_blue WxH+X+Y: every pixel of the strip shows the window below untouched.
all_blue() {
    local c
    for c in $(strip_colours "$1"); do
        e2e_colour_close "#$c" "$BLUE" 8 || return 1
    done
}
# Across a horizontal trail at x, and across a vertical one at y.
across_row() { echo "1x13+$1+$(($2 - 6))"; }
across_column() { echo "13x1+$(($1 - 6))+$2"; }
# A wheel turn reaches the overlay itself only while it takes the pointer; after handing
# one through, it lets the pointer through for a moment.
overlay_takes_pointer() {
    [[ $(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p') == "$OVERLAY_WIN" ]]
}
await_pointer() {
    e2e_wait_until 20 overlay_takes_pointer || e2e_fail "the overlay does not take the pointer back"
}

overlay_show
overlay_drag 300 700 800 700
e2e_expect_pixel 550 700 "$RED" 40

# With the pen a wheel turn stays on the overlay; the laser hands each one down, once.
xdotool mousemove 600 500
await_pointer
xdotool click 4
xdotool key 8
await_pointer
xdotool click 5
e2e_wait_until 20 wheel_seen_since 0 5 || e2e_fail "the wheel down did not reach the window below"
[[ $(wheel_since 0) == 5 ]] || e2e_fail "the window below got wheel buttons $(wheel_since 0), expected 5"
await_pointer
xdotool click 4
e2e_wait_until 20 wheel_seen_since 1 4 || e2e_fail "the wheel up did not reach the window below"
await_pointer
xdotool click 5
e2e_wait_until 20 wheel_seen_since 2 5 || e2e_fail "the second wheel down did not reach the window below"
[[ $(wheel_since 0) == "5 4 5" ]] || e2e_fail "the window below got wheel buttons $(wheel_since 0), expected 5 4 5"

# A horizontal drag draws a glowing trail that stays while the button is held.
mark=$(wheel_count)
await_pointer
laser_press_move 300 600 800 600 25
e2e_wait_until 20 has_trail "$(across_row 550 600)" || e2e_fail "no trail under the laser drag"
e2e_wait_until 20 has_trail "$(across_row 320 600)" || e2e_fail "the trail does not reach back"
e2e_expect_pixel 550 630 "$BLUE"
overlay_keep_shot overlay_laser_trail
# Let go, it fades away by itself, glow and all; the overlay and the pen's ink stay.
xdotool mouseup 1
e2e_wait_until 60 all_blue "$(across_row 550 600)" ||
    e2e_fail "the trail did not fade: $(strip_colours "$(across_row 550 600)" | paste -sd' ')"
e2e_wait_until 20 all_blue "$(across_row 320 600)" || e2e_fail "the trail's start stayed"
e2e_wait_until 20 all_blue "$(across_row 790 600)" || e2e_fail "the trail's end stayed"
e2e_window_shown "$OVERLAY_WIN" || e2e_fail "the overlay went with the trail"
e2e_expect_pixel 550 700 "$RED" 40
[[ -z $(wheel_since "$mark") ]] || e2e_fail "a horizontal drag scrolled: $(wheel_since "$mark")"

# Dragging down in steps of 12 (a mainly vertical move more than 10 down makes a scroll):
# wheel-up notches, one per 48 pixels, and no trail while the button is still held (a
# stroke in progress would show at once).
mark=$(wheel_count)
await_pointer
laser_press_move 600 250 600 490 20
e2e_wait_until 20 wheel_seen_since "$mark" 4 || e2e_fail "dragging down did not scroll the window below"
# However the moves are merged, 240 pixels make 5 notches; judged at the end.
e2e_wait_until 20 wheel_at_least "$mark" 4 5 || true
all_blue "$(across_column 600 350)" || e2e_fail "the scrolling drag drew a trail"
all_blue "$(across_column 600 420)" || e2e_fail "the scrolling drag drew a trail"
overlay_keep_shot overlay_laser_scroll
xdotool mouseup 1
downs=$(wheel_since "$mark")
# Dragging up: wheel-down notches, all after the wheel-up ones.
mark=$(wheel_count)
await_pointer
laser_press_move 600 490 600 250 20
e2e_wait_until 20 wheel_seen_since "$mark" 5 || e2e_fail "dragging up did not scroll the window below"
e2e_wait_until 20 wheel_at_least "$mark" 5 5 || true
xdotool mouseup 1
await_pointer
ups=$(wheel_since "$mark")
e2e_log "scrolling drags gave: down [$downs], up [$ups]"
[[ "$downs $ups" =~ ^4( 4)*( 5)+$ ]] || e2e_fail "the drags scrolled with $downs / $ups, expected 4s then 5s"
[[ $(overlay_presses 1) == 0 ]] || e2e_fail "a laser drag clicked the window below"
all_blue "$(across_column 600 350)" || e2e_fail "a scrolling drag left a trail"
e2e_expect_pixel 550 700 "$RED" 40
(($(wc -w <<<"$downs") == 5 && $(wc -w <<<"$ups") == 5)) ||
    e2e_fail "a 240-pixel drag scrolled $(wc -w <<<"$downs") notches down, $(wc -w <<<"$ups") up, expected 5 each"
e2e_log "ok"
