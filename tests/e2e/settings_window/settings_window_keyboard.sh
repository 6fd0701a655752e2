#!/usr/bin/env bash
# The hot-key field from the keyboard, with real key presses: Tab reaches it (its edge
# turns to the focus colour), Space starts recording; a refused combination pressed and
# released as a hand does (Shift+A) leaves its red message readable after the keys are up,
# for its 1.6 seconds; a new combination is then recorded. The field shows the hot key as
# "Shift+Super+G" (a wide run of text, where symbols would be three glyphs).
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")/../shell" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"
source "$(dirname "$0")/common_settings_window.sh" "$1" "$2"

e2e_init
e2e_need xwininfo import convert
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
sw_start_tray
e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
win=$(shell_settings_window)
# The field, 168 x 28 around the centre that sw_recorder_centre finds, in window
# coordinates. Found anew while the focus moves (the form scrolls to the focused control);
# later shots cut the same place out quickly.
FIELD=""
locate_field() {
    local cx cy wx wy
    read -r cx cy < <(sw_recorder_centre "$win") || return 1
    read -r wx wy _ _ < <(sw_geometry "$win")
    FIELD="168x28+$((cx - wx - 84))+$((cy - wy - 14))"
    convert "$E2E_TMP/recorder-search.png" -crop "$FIELD" +repage "$E2E_TMP/field.png"
}
field_shot() { import -window "$win" -crop "$FIELD" +repage "$E2E_TMP/field.png" 2>/dev/null; }
pixel_at() { convert "$E2E_TMP/field.png" -crop "1x1+$1+$2" -depth 8 -format '%[hex:p{0,0}]' info:; }
fill_colour() { pixel_at 10 14; }
# Focused or recording, the edge is 2 pixels of the accent colour (rows 0 and 1); idle, a
# 1-pixel line (row 1) under the card's colour.
thick_edge() { [[ "$(pixel_at 84 0)" == "$(pixel_at 84 1)" ]]; }
# Pixels of the system red (the refusal's text).
red_pixels() {
    convert "$E2E_TMP/field.png" -alpha off -fuzz 18% -fill black +opaque '#ff3b30' \
        -fill white -opaque '#ff3b30' -format '%[fx:round(mean*w*h)]' info:
}
# How wide the field's text runs: the ink's extent in the field's middle band.
text_width() {
    convert "$E2E_TMP/field.png" -crop 150x14+9+7 +repage -colorspace gray -threshold 55% \
        -trim -format '%w' info:
}

e2e_wait_until 20 locate_field || e2e_fail "the hot-key field was not found"
idle_fill=$(fill_colour)
sw_keep_screenshot "$E2E_TMP/field.png" settings_window_keyboard_idle.png
width=$(text_width)
((width > 80)) || e2e_fail "the field's text is $width pixels wide: not \"Shift+Super+G\""
thick_edge && e2e_fail "the field has the focus before any Tab"

# Tab until the field shows the focus: a few controls may come before it. Each Tab is
# judged only once the window has shown its effect: on a loaded machine a Tab sent before
# the last one showed would carry the focus past the field, and the form, scrolled, would
# show other controls where the field was looked for.
focused() { locate_field && thick_edge; }
window_sum() { import -window "$win" -depth 8 rgb:- 2>/dev/null | md5sum; }
window_changed() { [[ "$(window_sum)" != "$1" ]]; }
for ((tabs = 1; tabs <= 8; tabs++)); do
    before=$(window_sum)
    xdotool key Tab
    e2e_wait_until 20 window_changed "$before" || e2e_fail "Tab $tabs changed nothing in the window"
    e2e_wait_until 5 focused && break
done
focused || e2e_fail "Tab never reached the hot-key field"
sw_keep_screenshot "$E2E_TMP/field.png" settings_window_keyboard_focus.png
[[ "$(fill_colour)" == "$idle_fill" ]] ||
    e2e_fail "the field records on focus alone (fill $(fill_colour), was $idle_fill)"
e2e_log "Tab reached the field after $tabs presses"

# Space starts recording: the fill takes the accent tint.
xdotool key space
recording() { field_shot && [[ "$(fill_colour)" != "$idle_fill" ]]; }
e2e_wait_until 10 recording || e2e_fail "Space did not start recording"

# Shift+A: refused. The message must outlive the release of Shift.
xdotool key shift+a
refused() { field_shot && (($(red_pixels) > 20)); }
e2e_wait_until 5 refused || e2e_fail "no refusal shown for Shift+A"
sleep 0.4
refused || e2e_fail "the refusal was gone right after the keys were released"
sw_keep_screenshot "$E2E_TMP/field.png" settings_window_keyboard_refused.png
e2e_wait_until 10 e2e_not refused || e2e_fail "the refusal did not go after its time"
recording || e2e_fail "recording ended with the refusal"

# A combination that is taken.
xdotool key super+alt+k
e2e_wait_until 20 sw_config_has '"key": "K"' ||
    e2e_fail "the settings file did not take the new key: $(cat "$XDG_CONFIG_HOME/Quillo/config.json")"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "PASS"
