# Quillo in a Wayland session (headless sway) with a Wayland application focused: keys
# typed on the compositor's keyboard during an annotation reach Quillo and not the
# application (Esc, digits, Ctrl+Z, Shift held for a straight line), the desktop's own
# binding for `quillo --toggle` still works meanwhile, and in pointer mode a click of the
# compositor's pointer lands on the Wayland application below while the ink stays on
# screen and follows the toolbar's changes.
#   wayland_keys_pointer.sh WHEELLOG WLPOINTER WLKEYBOARD
source "$QUILLO_E2E_LIB/common.sh"
source "$QUILLO_E2E_LIB/wayland.sh"
WHEELLOG=$1
WLPOINTER=$2
WLKEYBOARD=$3
e2e_init
e2e_need xdotool xwininfo
wl_start_session --no-portal

BIN_DIR="$WL_DIR/bin"
mkdir -p "$BIN_DIR"
cp "$QUILLO_BIN" "$WHEELLOG" "$WLPOINTER" "$WLKEYBOARD" "$BIN_DIR/"
[[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$BIN_DIR"
QUILLO="$BIN_DIR/quillo"

BLUE="#3366CC" GREEN="#33CC66" RED="#FF3B30"
wl_start_pointer "$BIN_DIR/wlpointer"
wl_start_keyboard "$BIN_DIR/wlkeyboard"
APP_LOG="$E2E_TMP/wayland-app.log"
wl_spawn wayland-app env QT_QPA_PLATFORM=wayland "$BIN_DIR/wheellog" wl-below 3366CC
e2e_wait_until 30 grep -q '^ready wayland' "$APP_LOG" || e2e_fail "the Wayland client did not show"
wl_expect_pixel 400 500 "$BLUE"

wl_spawn quillo env QT_LOGGING_RULES="quillo.platform.x11.debug=true" "$QUILLO"
e2e_wait_until 30 wl_run xdotool search --classname '^quillo$' ||
    e2e_fail "quillo did not open its window through XWayland"
grep -q 'layer shell: "yes"' "$E2E_TMP/quillo.log" ||
    e2e_fail "quillo found no layer shell in sway: $(grep 'layer shell' "$E2E_TMP/quillo.log")"
# The user's binding in the desktop, as the settings window suggests it.
wl_swaymsg "bindsym Shift+Mod4+g exec $QUILLO --toggle" >/dev/null ||
    e2e_fail "sway did not take the binding"

overlay_x() { wl_run xwininfo -id "$(overlay_window)" | awk '/Absolute upper-left X:/ {print $4}'; }
app_keys() { grep -c '^key' "$APP_LOG" || true; }
app_keys_more() { (($(app_keys) > $1)); }
layer_keyboard_held() {
    (($(grep -c 'keyboard through a layer surface: true' "$E2E_TMP/quillo.log" || true) > $1))
}
show_overlay() {
    local held
    held=$(grep -c 'keyboard through a layer surface: true' "$E2E_TMP/quillo.log" || true)
    wl_run "$QUILLO" --toggle || e2e_fail "quillo --toggle failed"
    e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay after quillo --toggle"
    e2e_wait_until 20 layer_keyboard_held "$held" || e2e_fail "quillo did not take the keyboard"
    # The compositor hands the keyboard over once the layer surface is mapped.
    sleep 0.3
}

# 1. The Wayland application has the keyboard before the annotation.
wl_swaymsg '[app_id="wheellog"] focus' >/dev/null || e2e_fail "sway could not focus the client"
before=$(app_keys)
wl_key tap AC01
e2e_wait_until 10 app_keys_more "$before" || e2e_fail "the focused Wayland client hears no keys"

# 2. During the annotation the keys are Quillo's.
show_overlay
before=$(app_keys)
x_drag 200 300 700 300
wl_expect_pixel 450 300 "$RED" 24
wl_key tap AE03 # "3 撤销"
wl_expect_pixel 450 300 "$BLUE"
# A window that opens during the annotation takes the compositor's focus (sway focuses new
# windows): the keys stay Quillo's. It opens over the first client, in green.
x_drag 200 300 700 300
NEW_LOG="$E2E_TMP/wayland-new.log"
wl_spawn wayland-new env QT_QPA_PLATFORM=wayland "$BIN_DIR/wheellog" wl-new 33CC66
NEW_PID=$E2E_LAST_PID
e2e_wait_until 30 grep -q '^ready wayland' "$NEW_LOG" || e2e_fail "the new Wayland client did not show"
wl_expect_pixel 400 500 "$GREEN"
wl_expect_pixel 450 300 "$RED" 24
wl_key tap AE03
wl_expect_pixel 450 300 "$GREEN"
grep -q '^key' "$NEW_LOG" && e2e_fail "a key reached the window that opened during the annotation"
kill "$NEW_PID"
wl_expect_pixel 400 500 "$BLUE"
x_drag 200 300 700 300
wl_expect_pixel 450 300 "$RED" 24
wl_key down LCTL
wl_key tap AB01 # Ctrl+Z
wl_key up LCTL
wl_expect_pixel 450 300 "$BLUE"
# Shift held: a straight line from the press to the release, whatever the path between.
wl_key down LFSH
wl_run xdotool mousemove 200 400 mousedown 1
for ((i = 1; i <= 12; i++)); do wl_run xdotool mousemove $((200 + i * 20)) $((400 + i * 15)); done
for ((i = 1; i <= 12; i++)); do wl_run xdotool mousemove $((440 + i * 20)) $((580 - i * 15)); done
wl_run xdotool mouseup 1
wl_key up LFSH
wl_expect_pixel 440 400 "$RED" 24
wl_pixel_is 440 580 "$BLUE" || e2e_fail "with Shift held the stroke followed the pointer"
wl_key tap AE04 # "4 清空"
wl_expect_pixel 440 400 "$BLUE"
# A held key repeats as the compositor says (sway: after 0.6 s, 25 a second): "3" held
# takes back three strokes, one press only one.
for y in 700 750 800; do x_drag 200 $y 700 $y 8; done
wl_expect_pixel 450 800 "$RED" 24
wl_key tap AE03
wl_expect_pixel 450 800 "$BLUE"
wl_pixel_is 450 750 "$RED" 24 || e2e_fail "one press of 3 took back more than one stroke"
wl_key down AE03
sleep 1.2
wl_key up AE03
wl_expect_pixel 450 700 "$BLUE"
wl_pixel_is 450 750 "$BLUE" || e2e_fail "holding 3 did not repeat"
# A typed label: T, a click, then letters; Enter ends it. Ink-red text where it was put.
red_in() { # X Y W H: how many ink-red pixels grim shows there
    wl_grim "$E2E_TMP/label.png" &&
        convert "$E2E_TMP/label.png" -crop "$3x$4+$1+$2" +repage -fuzz 12% -fill black \
            +opaque "$RED" -fill white -opaque "$RED" -format '%[fx:round(mean*w*h)]' info:
}
[[ $(red_in 300 480 300 80) == 0 ]] || e2e_fail "ink-red pixels before the label"
wl_key tap AD05 # T
wl_run xdotool mousemove 320 500 click 1
sleep 0.3
caret=$(red_in 300 480 300 80)
for k in AC01 AB05 AC01 AB05; do wl_key tap "$k"; done
wl_key tap RTRN
label_drawn() { (($(red_in 300 480 300 80) > caret + 30)); }
e2e_wait_until 10 label_drawn ||
    e2e_fail "the typed label does not show ($(red_in 300 480 300 80) red pixels, $caret with the caret alone)"
wl_key tap AE04
# The desktop's binding still runs while Quillo holds the keyboard: it ends the annotation.
wl_key down LFSH
wl_key down LWIN
wl_key tap AC05
wl_key up LWIN
wl_key up LFSH
e2e_wait_until 20 overlay_hidden || e2e_fail "sway's binding for quillo --toggle did not end the annotation"
((before == $(app_keys))) ||
    e2e_fail "keys typed during the annotation reached the Wayland client: $(grep '^key' "$APP_LOG" | tail -3)"
e2e_log "keys during the annotation: Quillo's, and the desktop's binding works: ok"

# 3. The keyboard goes back with the annotation: after Esc the client hears keys again.
show_overlay
wl_key tap ESC
e2e_wait_until 20 overlay_hidden || e2e_fail "Esc on the compositor's keyboard did not end the annotation"
wl_swaymsg '[app_id="wheellog"] focus' >/dev/null
before=$(app_keys)
wl_key tap AC01
e2e_wait_until 10 app_keys_more "$before" || e2e_fail "the Wayland client got the keyboard back after Esc"
e2e_log "Esc ends the annotation, the keyboard goes back: ok"

# 4. Pointer mode: clicks reach the Wayland client, the ink stays on screen.
show_overlay
x_drag 200 300 700 300
wl_expect_pixel 450 300 "$RED" 24
wl_key tap AE07 # "7 穿透"
e2e_wait_until 20 grep -q 'pointer mode: ink on 1 layer surfaces' "$E2E_TMP/quillo.log" ||
    e2e_fail "pointer mode shows no ink of its own: $(tail -3 "$E2E_TMP/quillo.log")"
(($(overlay_x) < 0)) || e2e_fail "the overlay window still covers the output in pointer mode"
wl_expect_pixel 450 300 "$RED" 24
wl_expect_pixel 400 500 "$BLUE"
clicks=$(grep -c '^press' "$APP_LOG" || true)
wl_pointer move 400 500
wl_pointer click
app_clicked() { (($(grep -c '^press' "$APP_LOG" || true) > clicks)); }
e2e_wait_until 10 app_clicked || e2e_fail "a click in pointer mode did not reach the Wayland client"
# A click on the ink itself goes through as well.
clicks=$(grep -c '^press' "$APP_LOG" || true)
wl_pointer move 450 300
wl_pointer click
e2e_wait_until 10 app_clicked || e2e_fail "a click on the ink in pointer mode did not reach the client"
# The headless output draws the cursor into the picture: away from the pixels looked at.
wl_pointer move 800 800
wl_expect_pixel 450 300 "$RED" 24
# A change of the ink from outside shows on the layer too.
wl_run "$QUILLO" --undo || e2e_fail "quillo --undo failed"
wl_expect_pixel 450 300 "$BLUE"
e2e_log "pointer mode: clicks to the Wayland client, the ink shown and updated: ok"

# 5. "1 画笔" on the floating toolbar, clicked with the compositor's pointer: drawing mode
# again, with the overlay back where it was.
panel=$(wl_run xdotool search --name '^quillo-pointer-toolbar$' | head -1)
[[ -n $panel ]] || e2e_fail "no floating toolbar in pointer mode"
read -r px py < <(wl_run xwininfo -id "$panel" | awk '
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
# A click as a hand makes it: the pointer comes to the button, stays a moment, presses
# and lets go (XWayland drops a press that comes with the pointer's arrival).
wl_pointer move $((px + 28)) $((py + 25))
wl_pointer move $((px + 30)) $((py + 27))
sleep 0.2
wl_pointer press
sleep 0.1
wl_pointer release
e2e_wait_until 20 grep -q 'pointer mode ended' "$E2E_TMP/quillo.log" ||
    e2e_fail "the toolbar's pen button did not end pointer mode"
e2e_wait_until 10 test "$(overlay_x)" = 0 || e2e_fail "the overlay did not come back to 0 ($(overlay_x))"
x_drag 200 650 700 650
wl_expect_pixel 450 650 "$RED" 24
wl_key tap ESC
e2e_wait_until 20 overlay_hidden || e2e_fail "Esc after pointer mode did not end the annotation"
e2e_log "back to drawing mode: ok"
wl_run "$QUILLO" --quit
