# Chinese typed into a label through a real input method (IBus with its pinyin engine) in
# a Wayland session (headless sway), with a Wayland application focused and Quillo holding
# the compositor's keyboard through its layer surface: the composition shows inline, four
# characters are chosen for the fourteen letters typed, and outside the label the keys are
# the canvas's again. Nothing reaches the application.
#   wayland_input_method.sh WHEELLOG WLKEYBOARD
source "$QUILLO_E2E_LIB/common.sh"
source "$QUILLO_E2E_LIB/wayland.sh"
WHEELLOG=$1
WLKEYBOARD=$2
e2e_init
e2e_need xdotool xwininfo convert ibus ibus-daemon
[[ -f /usr/share/ibus/component/libpinyin.xml ]] || e2e_skip "ibus-libpinyin is not installed"
wl_start_session --no-portal

BIN_DIR="$WL_DIR/bin"
mkdir -p "$BIN_DIR"
cp "$QUILLO_BIN" "$WHEELLOG" "$WLKEYBOARD" "$BIN_DIR/"
[[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$BIN_DIR"
QUILLO="$BIN_DIR/quillo"
BLUE="#3366CC" WHITE="#FFFFFF"

wl_start_keyboard "$BIN_DIR/wlkeyboard"
APP_LOG="$E2E_TMP/wayland-app.log"
wl_spawn wayland-app env QT_QPA_PLATFORM=wayland "$BIN_DIR/wheellog" wl-below 3366CC
e2e_wait_until 30 grep -q '^ready wayland' "$APP_LOG" || e2e_fail "the Wayland client did not show"
wl_expect_pixel 400 500 "$BLUE"

wl_spawn ibus env GSETTINGS_BACKEND=memory ibus-daemon --panel=disable --emoji-extension=disable \
    --xim=false --replace
pinyin_engine() {
    wl_run env GSETTINGS_BACKEND=memory ibus engine libpinyin >/dev/null 2>&1 || true
    [[ $(wl_run ibus engine 2>/dev/null) == libpinyin ]]
}
e2e_wait_until 30 pinyin_engine || e2e_skip "IBus did not take the pinyin engine"
IBUS_AT=$(wl_run ibus address 2>/dev/null) || true
[[ -n $IBUS_AT ]] || e2e_skip "IBus gives no address"

wl_spawn quillo env QT_IM_MODULE=ibus IBUS_ADDRESS="$IBUS_AT" GSETTINGS_BACKEND=memory \
    QT_LOGGING_RULES="quillo.platform.x11.debug=true" "$QUILLO"
e2e_wait_until 30 wl_run xdotool search --classname '^quillo$' ||
    e2e_fail "quillo did not open its window through XWayland"
wl_swaymsg '[app_id="wheellog"] focus' >/dev/null || e2e_fail "sway could not focus the client"
wl_run "$QUILLO" --toggle || e2e_fail "quillo --toggle failed"
e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay after quillo --toggle"
# The X grab comes with the layer keyboard, or, when XWayland refused it at first, soon after.
x_grab() { grep -q -E 'X grab beside the layer keyboard|layer surface: true X grab: true' "$E2E_TMP/quillo.log"; }
e2e_wait_until 20 x_grab || e2e_fail "quillo did not take the keyboard: $(tail -3 "$E2E_TMP/quillo.log")"
sleep 0.3

wl_grim "$E2E_TMP/before.png"
# changed AREA OP FORMAT: the pixels in AREA (WxH+X+Y) that differ from the screen before.
changed() {
    wl_grim "$E2E_TMP/shot.png"
    convert "$E2E_TMP/before.png" "$E2E_TMP/shot.png" -compose difference -composite -crop "$1" \
        +repage -colorspace gray -threshold 4% "$2" -format "$3" info:
}
AREA=500x80+290+560
changed_pixels() { changed "$AREA" +repage '%[fx:round(mean*w*h)]'; }
changed_width() { changed "$AREA" -trim '%w'; }
shows_glyphs() { (($(changed_pixels) > 300)); }
# Four characters, not the fourteen letters typed: about 4 x 30 points, where the letters
# take twice that.
four_characters() {
    local w
    w=$(changed_width)
    ((w > 90 && w < 170))
}
wl_key tap AD05 # T
wl_run xdotool mousemove 300 600 click 1
sleep 0.3
# z h o n g g u o r e n m i n
for k in AB01 AC06 AD09 AB06 AC05 AC05 AD07 AD09 AD04 AD03 AB06 AB07 AD08 AB06; do
    wl_key tap "$k"
done
e2e_wait_until 20 shows_glyphs || e2e_fail "no composition showed: $(changed_pixels) pixels"
e2e_wait_until 20 four_characters ||
    e2e_fail "the composition is $(changed_width) pixels wide, not four characters"
wl_key tap SPCE
wl_key tap RTRN
e2e_wait_until 20 four_characters || e2e_fail "the label is $(changed_width) pixels wide, not four characters"
sleep 0.3
four_characters || e2e_fail "the label changed when it ended"
# Outside a label the keys are the canvas's again: W lays the white board.
wl_key tap AD02
wl_expect_pixel 1200 850 "$WHITE"
wl_key tap ESC
e2e_wait_until 20 e2e_not overlay_viewable || e2e_fail "Esc did not end the annotation"
! grep -q '^key' "$APP_LOG" || e2e_fail "keys reached the Wayland client: $(grep '^key' "$APP_LOG" | head -3)"
e2e_log "input method through the layer keyboard: ok"
wl_run "$QUILLO" --quit || true
