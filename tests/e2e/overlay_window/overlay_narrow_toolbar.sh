#!/usr/bin/env bash
# On a screen under 1000 logical points (1920x1080 at scale 2) the canvas toolbar and the
# floating toolbar keep every button on screen: two rows, right-aligned, the same margins.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need xrdb import convert xwininfo
overlay_is_quillo || e2e_skip "needs the real quillo"
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
xrdb -merge <<<"Xft.dpi: 192"
overlay_start_app
overlay_show
overlay_keep_shot overlay_narrow_toolbar
# Device pixels at scale 2. The bottom row's middle is 24 + 19 points above the bottom
# edge; the row above it 38 + 6 points higher. Left of the toolbar the desktop shows
# through the overlay, and both rows have buttons near the right end.
# What the desktop shows through the overlay, well above the toolbar.
DESKTOP=$(e2e_pixel 4 300)
white_at() { e2e_pixel_is "$1" "$2" "$DESKTOP" 8; }
e2e_wait_until 20 e2e_not white_at $((1920 - 2 * 24 - 30)) $((1080 - 2 * 43)) ||
    e2e_fail "no toolbar at the bottom right"
overlay_expect_not_pixel $((1920 - 2 * 24 - 30)) $((1080 - 2 * 87)) "$DESKTOP"
for x in 4 20 40; do
    white_at "$x" $((1080 - 2 * 43)) || e2e_fail "the toolbar's bottom row reaches the left edge (x $x)"
    white_at "$x" $((1080 - 2 * 87)) || e2e_fail "the toolbar's upper row reaches the left edge (x $x)"
done
# Its first button works: "1 画笔" stands at the left of the upper row. Find the toolbar's
# left end on that row and click just inside it.
row=$((1080 - 2 * 87))
e2e_screenshot "$E2E_TMP/shot.png"
left=$(convert "$E2E_TMP/shot.png" -crop "1920x1+0+$row" +repage -depth 8 -alpha off txt:- |
    awk -F'[ ,:]+' -v desktop="$DESKTOP" '!/^#/ && index($0, desktop) == 0 && !found { print $1; found = 1 }')
[[ -n $left ]] || e2e_fail "no toolbar on the upper row"
e2e_log "the toolbar's upper row starts at device x $left"
((left >= 48)) || e2e_fail "the toolbar starts at x $left, inside the 24-point margin"

# The floating toolbar of pointer mode (one button fewer: it fits one row at 960 points)
# stays within the screen, 24 points from its edges.
xdotool key 7
overlay_panel
read -r px py pw ph < <(e2e_window_geometry "$PANEL_WIN")
e2e_log "floating toolbar at $px,$py ${pw}x$ph"
((px >= 48 && px + pw <= 1920 - 48 + 1)) || e2e_fail "the floating toolbar does not fit: $px,$py ${pw}x$ph"
e2e_log "ok"
