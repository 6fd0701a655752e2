#!/usr/bin/env bash
# The drawn cursors click where they are drawn at every scale: at device pixel ratios 1,
# 1.5 and 2 (Xft.dpi 96, 144, 192), the hot spot the X server holds (XFixes) is the
# centre of each centred cursor's image and the pencil's tip, in device pixels, and a second
# showing covers the screen in the pen's cursor again. At each scale the frames of a stroke
# are the pixels a whole repaint gives it.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need xrdb
overlay_is_quillo || e2e_skip "needs the real quillo"
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
CONFIG="$XDG_CONFIG_HOME/Quillo/config.json"

# cursor_is W H XHOT YHOT: what the server shows now.
cursor_now() { "$QUILLO_E2E_TOOLS/x11probe" cursor; }
cursor_is() { [[ $(cursor_now) == "$*" ]]; }
# expect_cursor WHAT SIZE XHOT YHOT: the cursor over the canvas becomes that one.
expect_cursor() {
    local what=$1
    shift
    xdotool mousemove 700 500 mousemove 701 501
    e2e_wait_until 10 cursor_is "$@" ||
        e2e_fail "$what at ratio $ratio: cursor $(cursor_now), expected $*"
}

# run_quillo STYLE: quillo with that pen cursor style, its overlay shown.
run_quillo() {
    if [[ -f $CONFIG ]]; then
        sed -i "s/\"cursorStyle\": \"[a-z_]*\"/\"cursorStyle\": \"$1\"/" "$CONFIG"
        grep -q "\"cursorStyle\": \"$1\"" "$CONFIG" || e2e_fail "cannot set the cursor style $1"
    fi
    overlay_start_app
    overlay_show
}
stop_quillo() {
    e2e_stop "$APP_PID"
    e2e_wait_until 20 e2e_not e2e_find_window --name '^quillo-overlay$' || e2e_fail "quillo stays"
}

# frames_match_a_whole_repaint: a stroke drawn in rows, each ending with a jump back to the
# start of the next, whose frames were painted in parts of the window as it came, shows the
# pixels a repaint of the whole window gives it (hiding the ink and showing it again).
ink_at_start() { overlay_pixel_differs 300 300 "$desk"; }
frames_match_a_whole_repaint() {
    local path=() row x desk
    desk=$(e2e_pixel 300 300)
    for row in 0 1 2; do
        for ((x = 304; x <= 700; x += 3)); do path+=("$x" $((300 + 36 * row + x % 7))); done
    done
    e2e_drag_path 300 300 "${path[@]}"
    xdotool mousemove 1500 950
    e2e_wait_until 10 ink_at_start || e2e_fail "no ink drawn at ratio $ratio"
    # The window's own pixels: a compositor may now and then leave a change off the screen.
    sleep 0.3
    import -window "$OVERLAY_WIN" "$E2E_TMP/frames.png"
    xdotool key 6
    e2e_wait_until 10 e2e_not ink_at_start || e2e_fail "6 did not hide the ink at ratio $ratio"
    xdotool key 6
    e2e_wait_until 10 ink_at_start || e2e_fail "6 did not show the ink again at ratio $ratio"
    sleep 0.3
    import -window "$OVERLAY_WIN" "$E2E_TMP/whole.png"
    local crop=480x160+270+280 differing
    convert "$E2E_TMP/frames.png" -crop "$crop" +repage "$E2E_TMP/frames-ink.png"
    convert "$E2E_TMP/whole.png" -crop "$crop" +repage "$E2E_TMP/whole-ink.png"
    differing=$(compare -metric AE "$E2E_TMP/frames-ink.png" "$E2E_TMP/whole-ink.png" null: 2>&1) ||
        true
    if [[ $differing != 0 ]]; then
        if [[ -n "${QUILLO_E2E_SHOTS:-}" ]]; then
            mkdir -p "$QUILLO_E2E_SHOTS"
            cp "$E2E_TMP/frames.png" "$QUILLO_E2E_SHOTS/frames-$ratio.png"
            cp "$E2E_TMP/whole.png" "$QUILLO_E2E_SHOTS/whole-$ratio.png"
        fi
        e2e_fail "at ratio $ratio the frames differ from a whole repaint in $differing pixels"
    fi
}

# Image sizes in points: ring dot and solid dot 28, cross-hair and laser 30, soft ring
# (and the eraser) 34, pencil 32 with its tip at (5, 6).
for dpi in 96 144 192; do
    xrdb -merge <<<"Xft.dpi: $dpi"
    ratio=$(awk "BEGIN { print $dpi / 96 }")
    px() { awk "BEGIN { printf \"%d\", int($1 * $ratio + 0.5) }"; }
    # A centred cursor: its hot spot is the middle of its image.
    centred() { echo "$(px "$1") $(px "$1") $(px "$1 / 2") $(px "$1 / 2")"; }
    for style in white_ring_dot solid_dot crosshair soft_ring pencil_outline; do
        run_quillo "$style"
        case $style in
        white_ring_dot | solid_dot) expect_cursor "$style" $(centred 28) ;;
        crosshair) expect_cursor "$style" $(centred 30) ;;
        soft_ring) expect_cursor "$style" $(centred 34) ;;
        pencil_outline) expect_cursor "$style" "$(px 32)" "$(px 32)" "$(px 5)" "$(px 6)" ;;
        esac
        if [[ $style == white_ring_dot ]]; then
            frames_match_a_whole_repaint
            xdotool key 8
            expect_cursor laser $(centred 30)
            xdotool key 2
            expect_cursor eraser $(centred 34)
            # The next showing, in the window kept from this one: over the whole screen
            # again, in the pen's cursor, at this scale too.
            xdotool key Escape
            e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not end the annotation at ratio $ratio"
            overlay_show
            read -r x y w h < <(e2e_window_geometry "$OVERLAY_WIN")
            [[ "$x $y $w $h" == "0 0 1920 1080" ]] ||
                e2e_fail "the second showing at ratio $ratio covers $x $y $w $h"
            expect_cursor "$style, shown again" $(centred 28)
        fi
        e2e_log "ratio $ratio, $style: cursor $(cursor_now)"
        stop_quillo
    done
done
e2e_log "ok"
