#!/usr/bin/env bash
# The presenter's tools on an installed quillo, with real keys and drags: a Shift-drag is a
# straight line from press to release whatever path the hand took, a Ctrl-drag a box
# outline, Ctrl+Shift an arrow, Tab held an ellipse; undo and redo (Ctrl+Z, Ctrl+Shift+Z,
# Ctrl+Y, Super+Shift+Z); W lays a white board under the ink and W again takes it away, K a
# dark one; T and a click take typed text, which erasing and undo remove.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert compare xwininfo
e2e_fresh_home
e2e_use_installed_quillo
OVERLAY_APP=$QUILLO_BIN
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
BLUE="#3366CC"
DARK="#1F2326"
overlay_start_below 100 100 1400 900 3366cc
overlay_start_app
e2e_expect_pixel 600 500 "$BLUE"
overlay_show

SHOT="$E2E_TMP/shot.png"
shot() { e2e_screenshot "$SHOT"; }
# at X Y COLOUR [TOLERANCE]: the last screenshot shows that colour there.
at() { e2e_colour_close "$(e2e_pixel "$1" "$2" "$SHOT")" "$3" "${4:-8}"; }
expect_at() {
    at "$@" || e2e_fail "pixel ($1,$2) is $(e2e_pixel "$1" "$2" "$SHOT"), expected $3"
}
# drag_path X1 Y1 X2 Y2 ... : a left-button drag through the points, in small steps.
drag_path() {
    local x=$1 y=$2 i steps=12
    shift 2
    xdotool mousemove "$x" "$y" mousedown 1
    while (($# >= 2)); do
        local nx=$1 ny=$2
        shift 2
        for ((i = 1; i <= steps; i++)); do
            xdotool mousemove $((x + (nx - x) * i / steps)) $((y + (ny - y) * i / steps))
        done
        x=$nx y=$ny
    done
    xdotool mouseup 1
}
with_key() { # with_key KEY COMMAND...: COMMAND with KEY held down
    local key=$1
    shift
    xdotool keydown "$key"
    "$@"
    xdotool keyup "$key"
}

# A Shift-drag that wanders far off the line still draws the straight line from the
# press point to the release point.
with_key shift drag_path 300 200 500 320 620 140 700 200
e2e_expect_pixel 500 200 "$RED" 40
shot
for x in 310 360 420 480 540 600 660 690; do expect_at "$x" 200 "$RED" 40; done
# Nothing off it: not where the hand went, not a few pixels above or below.
for p in "500 320" "620 140" "400 260" "560 230" "500 190" "500 210" "650 170"; do
    expect_at $p "$BLUE"
done
overlay_keep_shot presenter_line

# A Ctrl-drag from the bottom right to the top left: the outline of the box, empty inside.
with_key ctrl drag_path 1000 550 900 600 800 400
e2e_expect_pixel 900 400 "$RED" 40
shot
for p in "900 400" "900 550" "800 475" "1000 475" "820 400" "1000 530"; do
    expect_at $p "$RED" 40
done
for p in "900 475" "850 450" "900 600" "900 390" "790 475" "1010 475"; do
    expect_at $p "$BLUE"
done

# Undo and redo with real keys.
xdotool key ctrl+z
e2e_expect_pixel 900 400 "$BLUE"
xdotool key ctrl+shift+z
e2e_expect_pixel 900 400 "$RED" 40
xdotool key ctrl+z
e2e_expect_pixel 900 400 "$BLUE"
xdotool key ctrl+y
e2e_expect_pixel 900 400 "$RED" 40
xdotool key ctrl+z ctrl+z
e2e_expect_pixel 500 200 "$BLUE"
xdotool key super+shift+z
e2e_expect_pixel 500 200 "$RED" 40
e2e_expect_pixel 900 400 "$BLUE"
xdotool key ctrl+shift+z
e2e_expect_pixel 900 400 "$RED" 40

# An arrow (Ctrl+Shift) with its head at the release point, an ellipse with Tab held.
with_key ctrl with_key shift drag_path 300 800 500 760 700 800
# Tab held: the key repeats while the drag goes on.
with_key Tab drag_path 1100 200 1300 300
e2e_expect_pixel 500 800 "$RED" 40
e2e_expect_pixel 1200 200 "$RED" 40
shot
# The barbs: 3 x 3.6 + 8 = 18.8 long at 28 degrees from the shaft.
expect_at 692 796 "$RED" 60
expect_at 692 804 "$RED" 60
expect_at 500 760 "$BLUE"
for p in "1100 250" "1300 250" "1200 300"; do expect_at $p "$RED" 60; done
for p in "1200 250" "1105 205" "1295 295"; do expect_at $p "$BLUE"; done
overlay_keep_shot presenter_shapes

# W: white over the whole screen, the ink on it, the toolbar still there; W again: gone.
xdotool key w
e2e_expect_pixel 1200 250 "$WHITE"
shot
for p in "5 5" "1915 5" "5 1075" "1915 1075" "50 600"; do expect_at $p "$WHITE"; done
expect_at 500 200 "$RED" 40
expect_at 900 400 "$RED" 40
overlay_keep_shot presenter_whiteboard
# K switches to the dark board; K again shows the desktop.
xdotool key k
e2e_expect_pixel 1200 250 "$DARK"
e2e_expect_pixel 500 200 "$RED" 40
xdotool key k
e2e_expect_pixel 1200 250 "$BLUE"
xdotool key w
e2e_expect_pixel 1200 250 "$WHITE"
xdotool key w
e2e_expect_pixel 1200 250 "$BLUE"

# Erasing a figure anywhere along it: the box's bottom edge.
xdotool key 2
xdotool mousemove 930 552 click 1
e2e_expect_pixel 900 400 "$BLUE"
xdotool key 1

# T, a click, typed text: glyphs in the pen's colour where there were none.
shot
cp "$SHOT" "$E2E_TMP/before-text.png"
xdotool key t
xdotool mousemove 300 600 click 1
xdotool type --delay 30 "Quillo 42"
xdotool key Return
# The text lies right of the click, centred on it; compare with the screen before.
# changed_pixels WxH+X+Y [COLOUR]: how many pixels there differ from the screen before
# (and are close to COLOUR).
changed_pixels() {
    shot
    if [[ -n "${2:-}" ]]; then
        convert "$SHOT" -crop "$1" +repage -fuzz 25% -fill black -opaque "$2" \
            -fill white +opaque black -negate -format '%[fx:round(mean*w*h)]' info:
    else
        convert "$E2E_TMP/before-text.png" "$SHOT" -compose difference -composite \
            -crop "$1" +repage -colorspace gray -threshold 4% -format '%[fx:round(mean*w*h)]' info:
    fi
}
has_text() { (($(changed_pixels 300x80+290+560) > 300)); }
e2e_wait_until 20 has_text || e2e_fail "no glyphs appeared: $(changed_pixels 300x80+290+560) pixels changed"
reds=$(changed_pixels 300x80+290+560 "$RED")
((reds > 100)) || e2e_fail "the typed text is not red: $reds red pixels"
# The digits were text, not keys: the tool is still the pen, the ink not hidden.
expect_at 500 200 "$RED" 40
overlay_keep_shot presenter_text
# Esc while typing ends the label, not the annotation.
xdotool key t
xdotool mousemove 300 700 click 1
xdotool type --delay 30 "ok"
xdotool key Escape
sleep 0.3
e2e_window_shown "$OVERLAY_WIN" || e2e_fail "Esc while typing ended the annotation"
# Undo takes the second label back, erasing near a glyph the first.
no_text_at() { (($(changed_pixels "$1") < 20)); }
e2e_wait_until 20 e2e_not no_text_at 100x60+290+670 || e2e_fail "the second label did not show"
xdotool key ctrl+z
e2e_wait_until 20 no_text_at 100x60+290+670 || e2e_fail "undo left the second label"
xdotool key 2
xdotool mousemove 330 600 click 1
e2e_wait_until 20 no_text_at 300x80+290+560 || e2e_fail "erasing left the label"

# Esc now ends the annotation.
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not take the overlay down"
e2e_log "ok"
