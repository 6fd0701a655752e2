#!/usr/bin/env bash
# The snapshot tool with a compositor: "5" and a dragged rectangle save what the screen
# shows under the overlay, without the ink, as a new PNG in ~/Pictures/Quillo and on the
# clipboard; the overlay comes back with the pen; earlier files are never replaced; a
# selection of 8 pixels or less on a side saves nothing.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert identify compare xwininfo xclip
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
BLUE="#3366CC"
YELLOW="#FFCC00"
DIMMED_BLUE="#264C99" # blue under black at alpha 0.25
# A yellow window standing on the blue one, so that the picture has landmarks.
e2e_spawn marker "$EVENTWINDOW" 200 380 120 40 ffcc00
e2e_wait_until 20 grep -q '^ready' "$E2E_TMP/marker.log" || e2e_fail "the yellow window did not map"
overlay_start_below 100 100 1000 700 3366cc
overlay_start_app
e2e_expect_pixel 600 500 "$BLUE"
e2e_expect_pixel 250 400 "$YELLOW"
root=$(e2e_pixel 80 400) # what the compositor paints for the bare root
# The screen as the user sees it before any ink.
e2e_screenshot "$E2E_TMP/before.png"

FOLDER="$HOME/Pictures/Quillo"
NAME_RE='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}( [0-9]+)?\.png$'

# The selection of every full-size snapshot here: 600 x 200 at (60, 250), over the bare
# root, the blue window, the yellow one and the ink.
SX=60 SY=250 SW=600 SH=200

snap_files() { ls -1 "$FOLDER" 2>/dev/null | grep -E "$NAME_RE" | sort || true; }
snap_count() { snap_files | wc -l; }
# snap_wait_new COUNT: waits until the folder holds COUNT pictures, the newest readable.
snap_wait_new() {
    e2e_wait_until 30 snap_has "$1" || {
        ls -la "$FOLDER" >&2 || true
        e2e_fail "expected $1 snapshot(s) in $FOLDER"
    }
}
snap_has() {
    (($(snap_count) >= $1)) || return 1
    local f
    while read -r f; do identify "$FOLDER/$f" >/dev/null 2>&1 || return 1; done < <(snap_files)
}
# snap_select X1 Y1 X2 Y2: a selection drag with the snapshot tool, from press to release.
snap_select() {
    xdotool key 5
    overlay_drag "$@"
}
# same_pixels A B: the two images have the same size and (nearly) the same pixels.
same_pixels() {
    [[ $(e2e_image_size "$1") == "$(e2e_image_size "$2")" ]] || return 1
    local differing
    differing=$(compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1) || true
    [[ $differing == 0 ]]
}
# back_with_pen Y: the overlay is on screen again, has the keyboard, and a drag draws ink.
back_with_pen() {
    e2e_wait_until 30 e2e_window_shown "$OVERLAY_WIN" || e2e_fail "the overlay did not come back"
    e2e_wait_until 20 overlay_focused || e2e_fail "the overlay did not get the keyboard back"
    overlay_drag 700 "$1" 1000 "$1"
    e2e_expect_pixel 850 "$1" "$RED" 40
}
overlay_focused() { (($("$QUILLO_E2E_TOOLS/x11probe" focus) == OVERLAY_WIN)); }
# clip_png FILE: the clipboard's image/png, once the clipboard offers one.
clip_png() {
    e2e_wait_until 20 clip_offers_png || e2e_fail "the clipboard offers no image/png: $(clip_targets)"
    timeout 20 xclip -selection clipboard -t image/png -o >"$1" || e2e_fail "xclip could not read the image"
}
clip_targets() { timeout 10 xclip -selection clipboard -t TARGETS -o 2>/dev/null || true; }
clip_offers_png() { clip_targets | grep -x 'image/png' >/dev/null; }

overlay_show
# Ink across the blue window and through the yellow one, partly inside the selection.
overlay_drag 150 300 800 300
overlay_drag 250 260 250 440
e2e_expect_pixel 550 300 "$RED" 40
e2e_expect_pixel 250 400 "$RED" 40
overlay_keep_shot overlay_snapshot_ink

# While the rectangle is dragged, everything but the selection is dimmed; inside it the
# screen shows bare, without the ink.
xdotool key 5
xdotool mousemove $SX $SY mousedown 1
for ((i = 1; i <= 24; i++)); do
    xdotool mousemove $((SX + SW * i / 24)) $((SY + SH * i / 24))
done
e2e_expect_pixel 900 700 "$DIMMED_BLUE" 6
e2e_expect_pixel 550 300 "$BLUE"
e2e_expect_pixel 250 400 "$YELLOW"
overlay_keep_shot overlay_snapshot_selecting
started=$(date +%s)
xdotool mouseup 1

snap_wait_new 1
first=$(snap_files | head -1)
finished=$(date +%s)
[[ $(snap_count) == 1 ]] || e2e_fail "one snapshot made $(snap_count) files: $(snap_files)"
[[ $first =~ ^[0-9-]{10}\ [0-9-]{8}\.png$ ]] || e2e_fail "the first snapshot is named $first"
# The name is the local time of the capture.
stamp=${first%.png}
taken=$(date -d "${stamp:0:10} ${stamp:11:2}:${stamp:14:2}:${stamp:17:2}" +%s) ||
    e2e_fail "$first is not a date"
((started - 1 <= taken && taken <= finished + 1)) ||
    e2e_fail "$first does not name the time of the capture ($(date -d @"$started"))"
FIRST="$FOLDER/$first"
size=$(e2e_image_size "$FIRST")
[[ $size == "$SW $SH" ]] || e2e_fail "the picture is $size, the selection $SW x $SH"
# What was under the overlay, exactly as before the ink: no ink, no dimming, no outline.
convert "$E2E_TMP/before.png" -crop "${SW}x${SH}+$SX+$SY" +repage "$E2E_TMP/expected.png"
same_pixels "$FIRST" "$E2E_TMP/expected.png" ||
    e2e_fail "the picture is not the screen under the overlay ($(compare -metric AE "$FIRST" \
        "$E2E_TMP/expected.png" null: 2>&1) pixels differ)"
picture_is() {
    local seen
    seen=$(e2e_pixel "$1" "$2" "$FIRST")
    e2e_colour_close "$seen" "$3" || e2e_fail "picture pixel ($1,$2) is $seen, expected $3"
}
picture_is $((550 - SX)) $((300 - SY)) "$BLUE"   # under the horizontal line
picture_is $((250 - SX)) $((400 - SY)) "$YELLOW" # under the vertical line
picture_is $((250 - SX)) $((270 - SY)) "$BLUE"
picture_is $((80 - SX)) $((400 - SY)) "$root"
picture_is 0 0 "$root"                           # the corners: no outline
picture_is $((SW - 1)) $((SH - 1)) "$BLUE"
[[ -z ${QUILLO_E2E_SHOTS:-} ]] || cp "$FIRST" "$QUILLO_E2E_SHOTS/overlay_snapshot_picture.png"
# The clipboard holds the same picture.
clip_png "$E2E_TMP/clip1.png"
same_pixels "$E2E_TMP/clip1.png" "$FIRST" || e2e_fail "the clipboard's image is not the saved picture"

# Back to drawing with the pen, undimmed, the ink still there.
back_with_pen 600
e2e_expect_pixel 900 700 "$BLUE"
e2e_expect_pixel 550 300 "$RED" 40
overlay_keep_shot overlay_snapshot_after

# At once a second one, dragged up and to the left over the same rectangle: a file of its
# own, " 2" when it falls into the same second; the first stays as it was.
firstSum=$(md5sum <"$FIRST")
snap_select $((SX + SW)) $((SY + SH)) $SX $SY
snap_wait_new 2
second=$(snap_files | grep -vxF -- "$first")
[[ $(snap_count) == 2 && -n $second ]] || e2e_fail "two snapshots left: $(snap_files)"
if [[ ${second%.png} == "$stamp"* ]]; then
    [[ $second == "$stamp 2.png" ]] || e2e_fail "the second snapshot of one second is named $second"
else
    e2e_log "the two snapshots fell into different seconds: $first, $second"
fi
[[ $(md5sum <"$FIRST") == "$firstSum" ]] || e2e_fail "the second snapshot changed the first file"
same_pixels "$FOLDER/$second" "$FIRST" || e2e_fail "dragging up and to the left took another picture"
back_with_pen 620

# Whatever the second, a taken name is never written over: files already named for every
# second of the next minutes stay as they are, the snapshot gets a " 2" of its own.
rm -f "$FOLDER"/*.png
now=$(date +%s)
for ((t = now; t < now + 300; t++)); do
    echo "earlier $t" >"$FOLDER/$(date -d @"$t" '+%Y-%m-%d %H-%M-%S').png"
done
snap_has_two() {
    local f
    f=$(ls "$FOLDER" | grep ' 2\.png$') && identify "$FOLDER/$f"
}
snap_select $SX $SY $((SX + SW)) $((SY + SH))
e2e_wait_until 30 snap_has_two || e2e_fail "no \" 2\" snapshot beside the taken names"
same_pixels "$FOLDER/$(ls "$FOLDER" | grep ' 2\.png$')" "$E2E_TMP/expected.png" ||
    e2e_fail "the \" 2\" snapshot is not the screen under the overlay"
for ((t = now; t < now + 300; t++)); do
    f="$FOLDER/$(date -d @"$t" '+%Y-%m-%d %H-%M-%S').png"
    [[ $(cat "$f") == "earlier $t" ]] || e2e_fail "$f was written over"
done
back_with_pen 640
rm -f "$FOLDER"/*.png

# 8 x 100, 100 x 8 and a click save nothing and still give the pen back; 9 x 9 is saved.
snap_select 700 200 708 300
back_with_pen 660
snap_select 700 200 800 208
back_with_pen 680
xdotool key 5
xdotool mousemove 700 200 click 1
back_with_pen 700
snap_select 300 500 309 509
snap_wait_new 1
[[ $(snap_count) == 1 ]] || e2e_fail "small selections were saved: $(snap_files)"
[[ $(e2e_image_size "$FOLDER/$(snap_files)") == "9 9" ]] || e2e_fail "the 9 x 9 picture is not 9 x 9"
back_with_pen 720
e2e_log "ok"
