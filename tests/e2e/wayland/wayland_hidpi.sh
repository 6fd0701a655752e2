# Quillo on a headless sway with two outputs of different scale and size: HEADLESS-1 at
# scale 2 (1920x1080 pixels, 960x540 points) and beside it HEADLESS-2, shorter (1024x400
# points) at scale 1 or 1.5, so that the corner of the rectangle spanning both lies on
# neither. XWayland
# (sway 1.7) sees the outputs in points; grim and the Screenshot portal see pixels. Checks
# that ink drawn at X coordinates lands at the matching pixels of each output, that the
# toolbars are whole on an output, that region snapshots through the portal hold the
# pixels of the Wayland windows below in the output's own scale, and that the portal's own
# picture file is not left behind.
#   wayland_hidpi.sh PATTERNWIN [HALVES]   (HEADLESS-2's scale in halves: 2 or 3)
source "$QUILLO_E2E_LIB/common.sh"
source "$QUILLO_E2E_LIB/wayland.sh"
wl_private_tmp "$@"
PATTERNWIN=$1
# HEADLESS-2's scale, in halves; on2 POINTS: that many points in its pixels.
HALVES=${2:-2}
on2() { echo $(($1 * HALVES / 2)); }
SCALE2=$([[ $HALVES == 2 ]] && echo 1 || echo 1.5)
e2e_init
e2e_need xdotool convert identify compare

WL_HEADLESS_OUTPUTS=2
WL_SWAY_CONF_EXTRA="output HEADLESS-1 scale 2
output HEADLESS-2 resolution $(on2 1024)x$(on2 400) position 960 0 scale $SCALE2
workspace 1 output HEADLESS-1
workspace 3 output HEADLESS-2
for_window [title=\"^pattern-right$\"] move container to workspace 3"
wl_start_session

BIN_DIR="$WL_DIR/bin"
mkdir -p "$BIN_DIR"
cp "$QUILLO_BIN" "$PATTERNWIN" "$BIN_DIR/"
[[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$BIN_DIR"
QUILLO="$BIN_DIR/quillo"

# wl_output_shot OUTPUT FILE: one output's picture, in its own pixels.
wl_output_shot() {
    wl_run grim -o "$1" "$WL_DIR/output.png" && cp "$WL_DIR/output.png" "$2"
}
# grim_shot FILE [GRIM-ARGS...]: what the compositor shows, in pixels.
grim_shot() {
    local file=$1
    shift
    wl_run grim "$@" "$WL_DIR/grim-shot.png" && cp "$WL_DIR/grim-shot.png" "$file"
}
# changed_box BEFORE AFTER: the box (W H X Y) of the pixels that differ, empty when none.
changed_box() {
    local diff=(convert "$1" "$2" -compose difference -composite -colorspace gray -threshold 4%)
    [[ $("${diff[@]}" -format '%[fx:maxima]' info:) != 0 ]] || return 0
    "${diff[@]}" -format '%@\n' info: | tr 'x+' '  '
}
# near A B TOLERANCE
near() { (($1 - $2 <= $3 && $2 - $1 <= $3)); }

[[ $(wl_run xdpyinfo | awk '/dimensions:/ {print $2}') == 1984x540 ]] ||
    e2e_skip "XWayland does not see the outputs in points as sway 1.7 shows them: $(wl_run xdpyinfo | grep dimensions)"

wl_spawn pattern-left env QT_QPA_PLATFORM=wayland "$BIN_DIR/patternwin" pattern-left
wl_spawn pattern-right env QT_QPA_PLATFORM=wayland "$BIN_DIR/patternwin" pattern-right
e2e_wait_until 30 grep -q '^ready' "$E2E_TMP/pattern-left.log" || e2e_fail "the left pattern window did not show"
e2e_wait_until 30 grep -q '^ready' "$E2E_TMP/pattern-right.log" || e2e_fail "the right pattern window did not show"
# Each window fills its output: wait until sway has laid both out and they have painted.
pattern_shown() {
    grim_shot "$E2E_TMP/before.png" &&
        e2e_colour_close "$(e2e_pixel 4 4 "$E2E_TMP/before.png")" "#000000" 12 &&
        e2e_colour_close "$(e2e_pixel 1940 20 "$E2E_TMP/before.png")" "#282800" 12 &&
        e2e_colour_close "$(e2e_pixel 1940 140 "$E2E_TMP/before.png")" "#281830" 12
}
e2e_wait_until 20 pattern_shown || e2e_fail "the pattern windows do not fill the outputs: $(e2e_pixel 1940 140 "$E2E_TMP/before.png")"
[[ $(e2e_image_size "$E2E_TMP/before.png") == "3968 1080" ]] ||
    e2e_fail "grim's picture of both outputs is $(e2e_image_size "$E2E_TMP/before.png"), not 3968 1080 (scale 2)"
grim_shot "$E2E_TMP/before-1.png" -o HEADLESS-1
grim_shot "$E2E_TMP/before-2.png" -o HEADLESS-2

# A picture of the user's own, which must survive the snapshots.
mkdir -p "$WL_HOME/Pictures"
cp "$E2E_TMP/before-2.png" "$WL_HOME/Pictures/mine.png"
[[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$WL_HOME/Pictures"

start_quillo() {
    wl_spawn quillo env QT_LOGGING_RULES="quillo.snapshot.info=true;quillo.portal.debug=true" "$QUILLO"
    QUILLO_PID=$E2E_LAST_PID
    e2e_wait_until 30 wl_run xdotool search --classname '^quillo$' ||
        e2e_fail "quillo did not open its window through XWayland"
}
quillo_do() { wl_run "$QUILLO" "$@" || e2e_fail "quillo $* failed"; }

# 1. The overlay spans both outputs in X coordinates, and the toolbar is whole on the
# right one, at its bottom-right corner: the corner of the rectangle spanning both outputs
# is on neither.
start_quillo
wl_run xdotool mousemove 5 5
quillo_do --toggle
e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay after quillo --toggle"
read -r ox oy ow oh < <(wl_run xwininfo -id "$(overlay_window)" | awk '
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
[[ "$ox $oy $ow $oh" == "0 0 1984 540" ]] || e2e_fail "the overlay is at $ox,$oy ${ow}x$oh, not over both outputs (0,0 1984x540)"
# expect_toolbar NAME: a toolbar, and nothing else, is new on HEADLESS-2 since
# before-2.png, whole, at the output's bottom-right corner.
expect_toolbar() {
    local name=$1 tw th tx ty right_gap bottom_gap
    toolbar_shown() {
        grim_shot "$E2E_TMP/$name-2.png" -o HEADLESS-2 &&
            [[ -n $(changed_box "$E2E_TMP/before-2.png" "$E2E_TMP/$name-2.png") ]]
    }
    e2e_wait_until 20 toolbar_shown || e2e_fail "no $name on the right output"
    sleep 0.5
    grim_shot "$E2E_TMP/$name-2.png" -o HEADLESS-2
    read -r tw th tx ty < <(changed_box "$E2E_TMP/before-2.png" "$E2E_TMP/$name-2.png")
    e2e_log "$name on HEADLESS-2: ${tw}x$th at $tx,$ty"
    # The buttons end 24 points from the edges; their backing reaches a few further.
    right_gap=$(($(on2 1024) - tx - tw)) bottom_gap=$(($(on2 400) - ty - th))
    ((right_gap >= $(on2 8) && right_gap <= $(on2 27) + 1 && bottom_gap >= $(on2 8) &&
        bottom_gap <= $(on2 27) + 1 && tx >= $(on2 8) && th >= $(on2 24))) ||
        e2e_fail "the $name is not whole at the output's bottom-right corner: ${tw}x$th at $tx,$ty of $(on2 1024)x$(on2 400)"
}
expect_toolbar toolbar

# 2. Ink at X coordinates lands where sway shows those points: output 1 in pixels twice
# the points, output 2 from its position 960 on, at its scale. Strokes near the far
# corners show that the overlay covers both outputs.
grim_shot "$E2E_TMP/ink-0-1.png" -o HEADLESS-1
grim_shot "$E2E_TMP/ink-0-2.png" -o HEADLESS-2
# stroke N OUTPUT X1 Y1 X2 Y2 (X coordinates) EXPECTED-LEFT EXPECTED-RIGHT EXPECTED-Y (pixels)
stroke() {
    local n=$1 output=$2 left=$7 right=$8 y=$9 w h bx by
    x_drag "$3" "$4" "$5" "$6" 16
    ink_there() {
        grim_shot "$E2E_TMP/ink-$n-$output.png" -o "HEADLESS-$output" &&
            [[ -n $(changed_box "$E2E_TMP/ink-$((n - 1))-$output.png" "$E2E_TMP/ink-$n-$output.png") ]]
    }
    e2e_wait_until 20 ink_there || e2e_fail "stroke $n drew nothing on HEADLESS-$output"
    sleep 0.3
    grim_shot "$E2E_TMP/ink-$n-$output.png" -o "HEADLESS-$output"
    read -r w h bx by < <(changed_box "$E2E_TMP/ink-$((n - 1))-$output.png" "$E2E_TMP/ink-$n-$output.png")
    e2e_log "stroke $n on HEADLESS-$output: ${w}x$h at $bx,$by"
    near "$bx" "$left" 12 && near $((bx + w)) "$right" 12 && near $((by + h / 2)) "$y" 4 ||
        e2e_fail "stroke $n is at ${w}x$h+$bx+$by on HEADLESS-$output, not from x $left to $right at y $y"
    cp "$E2E_TMP/ink-$n-$output.png" "$E2E_TMP/ink-$((n + 1))-$output.png" 2>/dev/null || true
    for other in 1 2; do
        [[ $other == "$output" ]] || cp "$E2E_TMP/ink-$((n - 1))-$other.png" "$E2E_TMP/ink-$n-$other.png"
    done
}
stroke 1 1 100 200 400 200 200 800 400
stroke 2 1 20 520 300 520 40 600 1040
stroke 3 2 1100 150 1400 150 "$(on2 140)" "$(on2 440)" "$(on2 150)"
stroke 4 2 1700 380 1970 380 "$(on2 740)" "$(on2 1010)" "$(on2 380)"

# 3. Region snapshots through the portal: the pixels of the windows below, without the
# ink, in the pixels of the output the region lies on (the portal's picture has every
# output at the largest scale, 2), and the portal's own file gone.
shots_before=0
# snapshot NAME X Y W H HALVES: selects the region (X coordinates) and checks the saved
# picture, at HALVES/2 pixels a point, against grim's picture of both outputs from before
# the overlay (scale 2), brought down to that scale by averaging.
snapshot() {
    local name=$1 x=$2 y=$3 w=$4 h=$5 halves=$6 shot differing pw ph
    pw=$((w * halves / 2)) ph=$((h * halves / 2))
    quillo_do --snapshot
    x_drag "$x" "$y" $((x + w)) $((y + h)) 8
    saved_more() { (($(compgen -G "$WL_HOME/Pictures/Quillo/*.png" | wc -l) > shots_before)); }
    e2e_wait_until 20 saved_more || e2e_fail "no snapshot saved: $(grep -i -E 'snapshot|portal' "$E2E_TMP/quillo.log" | tail -3)"
    shots_before=$((shots_before + 1))
    shot=$(ls -t "$WL_HOME"/Pictures/Quillo/*.png | head -1)
    e2e_wait_until 20 overlay_viewable || e2e_fail "the overlay did not come back after the snapshot"
    [[ $(e2e_image_size "$shot") == "$pw $ph" ]] ||
        e2e_fail "the $name snapshot is $(e2e_image_size "$shot"), not $pw $ph"
    convert "$E2E_TMP/before.png" -crop "$((w * 2))x$((h * 2))+$((x * 2))+$((y * 2))" +repage \
        -filter Box -resize "${pw}x$ph!" "$E2E_TMP/ref-$name.png"
    cp "$shot" "$E2E_TMP/snap-$name.png"
    # Only the compositor's cursor (drawn into the headless output's picture) may differ:
    # a crop one point off differs almost everywhere, a stroke across it in 2% of it. At
    # 1.5 Qt's averaging and ImageMagick's part on the pattern's edges: up to 10%.
    local allowed=$((pw * ph / 100))
    ((halves % 2 == 0)) || allowed=$((pw * ph / 10))
    differing=$(compare -metric AE -fuzz 1% "$E2E_TMP/snap-$name.png" "$E2E_TMP/ref-$name.png" null: 2>&1 || true)
    e2e_log "$name snapshot: $(e2e_image_size "$shot"), $differing pixels differ from grim's"
    ((${differing%%.*} < allowed)) ||
        e2e_fail "the $name snapshot does not show the region below: $differing of $((pw * ph)) pixels differ"
    [[ ! -e /tmp/out.png ]] || e2e_fail "the portal's picture /tmp/out.png was left behind"
}
# On HEADLESS-1 (scale 2), on HEADLESS-2 (scale 1: its own pixels, not the portal's
# doubled ones) and across both (the portal's scale).
snapshot left 100 80 300 200 4
snapshot right 1000 50 300 200 "$HALVES"
snapshot across 800 100 400 200 4
# The right picture is HEADLESS-2's own pixels, but where grim's scaling to 2 blurred the
# pattern's edges (a pixel or so each side of every 64-point cell).
convert "$E2E_TMP/before-2.png" -crop "$(on2 300)x$(on2 200)+$(on2 40)+$(on2 50)" +repage "$E2E_TMP/native-right.png"
differing=$(compare -metric AE -fuzz 1% "$E2E_TMP/snap-right.png" "$E2E_TMP/native-right.png" null: 2>&1 || true)
e2e_log "right snapshot against HEADLESS-2's own pixels: $differing of $(($(on2 300) * $(on2 200))) differ"
((${differing%%.*} < $(on2 300) * $(on2 200) / 10)) || e2e_fail "the right snapshot is not HEADLESS-2's picture: $differing pixels differ"
[[ -f "$WL_HOME/Pictures/mine.png" ]] || e2e_fail "the user's own picture went"
# Nothing else written anywhere the portal or Quillo might put a picture. Only the top of
# /tmp: where it is shared, other tests keep their pictures in folders of their own there.
left_behind=$({
    find "$WL_HOME" -name '*.png' -newer "$WL_HOME/Pictures/mine.png"
    find /tmp -maxdepth 1 -name '*.png' -newer "$WL_HOME/Pictures/mine.png"
} 2>/dev/null | grep -v -F -e "$E2E_TMP/" -e "$WL_HOME/Pictures/Quillo/" -e "$WL_DIR/grim-shot.png" || true)
[[ -z $left_behind ]] || e2e_fail "pictures left behind: $left_behind"
e2e_log "snapshots through the portal, each at its output's scale: ok"

# 4. Pointer mode: its floating toolbar keeps to the same corner.
quillo_do --clear
quillo_do --pointer
wl_run xdotool mousemove 5 5
expect_toolbar "pointer-mode toolbar"

quillo_do --toggle
quillo_do --quit
e2e_wait_until 20 e2e_not e2e_running "$QUILLO_PID" || e2e_fail "quillo did not quit"
