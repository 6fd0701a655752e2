#!/usr/bin/env bash
# Chinese typed into a label through a real input method (IBus with its pinyin engine):
# the composition shows inline at the caret while typing, the chosen characters stay when
# the label ends, and outside a label the input method takes no keys from the overlay.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need import convert ibus ibus-daemon dbus-daemon
[[ -f /usr/share/ibus/component/libpinyin.xml ]] || e2e_skip "ibus-libpinyin is not installed"
e2e_fresh_home
e2e_use_installed_quillo
OVERLAY_APP=$QUILLO_BIN
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
e2e_start_session_bus
export GSETTINGS_BACKEND=memory
e2e_spawn ibus ibus-daemon --panel=disable --emoji-extension=disable --xim=false --replace
pinyin_engine() { ibus engine libpinyin >/dev/null 2>&1 || true; [[ $(ibus engine 2>/dev/null) == libpinyin ]]; }
e2e_wait_until 30 pinyin_engine || e2e_skip "IBus did not take the pinyin engine"
export QT_IM_MODULE=ibus

BLUE="#3366CC"
overlay_start_below 100 100 1400 900 3366cc
overlay_start_app
overlay_show
SHOT="$E2E_TMP/shot.png"
e2e_screenshot "$E2E_TMP/before.png"
# changed_pixels WxH+X+Y: pixels there that differ from the screen before the label.
changed_pixels() {
    e2e_screenshot "$SHOT"
    convert "$E2E_TMP/before.png" "$SHOT" -compose difference -composite -crop "$1" +repage \
        -colorspace gray -threshold 4% -format '%[fx:round(mean*w*h)]' info:
}
# changed_width WxH+X+Y: how wide the changed pixels there spread.
changed_width() {
    e2e_screenshot "$SHOT"
    convert "$E2E_TMP/before.png" "$SHOT" -compose difference -composite -crop "$1" +repage \
        -colorspace gray -threshold 4% -trim -format '%w' info:
}
AREA=500x80+290+560
shows_glyphs() { (($(changed_pixels "$AREA") > 300)); }
blank() { (($(changed_pixels "$AREA") < 20)); }
# Four characters, not the fourteen letters typed: about 4 x 30 points, where the letters
# would take twice that.
four_characters() {
    local w
    w=$(changed_width "$AREA")
    ((w > 90 && w < 170))
}

xdotool key t
xdotool mousemove 300 600 click 1
xdotool type --delay 60 "zhongguorenmin"
# The composition, inline at the caret, before anything is chosen.
e2e_wait_until 20 shows_glyphs || e2e_fail "no composition showed: $(changed_pixels "$AREA") pixels"
overlay_keep_shot input_method_preedit
xdotool key space Return
e2e_wait_until 20 four_characters ||
    e2e_fail "the label is $(changed_width "$AREA") pixels wide, not four characters"
sleep 0.3
four_characters || e2e_fail "the label changed when it ended"
overlay_keep_shot input_method_label
e2e_window_shown "$OVERLAY_WIN" || e2e_fail "ending the label ended the annotation"

# Outside a label the overlay's keys are its own again: W lays the board at once.
xdotool key w
e2e_expect_pixel 1200 850 "$WHITE"
xdotool key w
e2e_expect_pixel 1200 850 "$BLUE"
# The label is one stroke: undo takes it back.
xdotool key ctrl+z
e2e_wait_until 20 blank || e2e_fail "undo left the label: $(changed_pixels "$AREA") pixels"
xdotool key Escape
e2e_wait_until 20 overlay_gone || e2e_fail "Esc did not take the overlay down"
e2e_log "ok"
