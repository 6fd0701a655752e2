# Quillo in a Wayland session (headless sway), as a new user meets it: started through
# XWayland, the overlay over a Wayland window with ink drawn on it, a region snapshot
# through the Screenshot portal, laser scrolling of a Wayland and an X11 application, and
# a session without the portal. One session for all the checks, which run in order.
#   wayland_session.sh WHEELLOG WLPOINTER
source "$QUILLO_E2E_LIB/common.sh"
source "$QUILLO_E2E_LIB/wayland.sh"
wl_private_tmp "$@"
WHEELLOG=$1
WLPOINTER=$2
e2e_init
e2e_need xdotool xclip convert identify
wl_start_session

# Quillo runs as the session's user, from a copy it can read (the build tree may not be).
BIN_DIR="$WL_DIR/bin"
mkdir -p "$BIN_DIR"
cp "$QUILLO_BIN" "$WHEELLOG" "$WLPOINTER" "$BIN_DIR/"
[[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$BIN_DIR"
QUILLO="$BIN_DIR/quillo"

BLUE="#3366CC" GREEN="#33CC66" RED="#FF3B30"
# The seat has a pointer before any client starts, as on a desktop with a mouse.
wl_start_pointer "$BIN_DIR/wlpointer"
WAYLAND_LOG="$E2E_TMP/wayland-app.log"
wl_spawn wayland-app env QT_QPA_PLATFORM=wayland "$BIN_DIR/wheellog" wl-below 3366CC
wl_spawn x11-app env QT_QPA_PLATFORM=xcb "$BIN_DIR/wheellog" x-below 33CC66
X11_LOG="$E2E_TMP/x11-app.log"
e2e_wait_until 30 grep -q '^ready wayland' "$WAYLAND_LOG" || e2e_fail "the Wayland client did not show"
e2e_wait_until 30 grep -q '^ready xcb' "$X11_LOG" || e2e_fail "the X11 client did not show"
wl_expect_pixel 400 500 "$BLUE"
wl_expect_pixel 1400 500 "$GREEN"
# The laser drags start at y 700: both windows reach below it (900x1000 from y 40).
wl_expect_pixel 400 1000 "$BLUE"
wl_expect_pixel 1400 1000 "$GREEN"

start_quillo() {
    wl_spawn quillo env QT_LOGGING_RULES="quillo.snapshot.info=true;quillo.platform.x11.debug=true" "$QUILLO"
    QUILLO_PID=$E2E_LAST_PID
    e2e_wait_until 30 wl_run xdotool search --classname '^quillo$' ||
        e2e_fail "quillo did not open its window through XWayland"
}

# 1. Started through XWayland; the desktop's hot key runs `quillo --toggle`.
start_quillo
# Keys pressed in the overlay go where the compositor has its keyboard focus, which sway
# gives an override-redirect XWayland window only from another window of the same client:
# the tests use the command line, as the desktop's shortcuts do.
quillo_do() { wl_run "$QUILLO" "$@" || e2e_fail "quillo $* failed"; }
quillo_do --toggle
e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay after quillo --toggle"
read -r _ _ w h < <(wl_run xwininfo -id "$(overlay_window)" | awk '
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
[[ "$w $h" == "1920 1080" ]] || e2e_fail "the overlay is ${w}x$h, not the output's 1920x1080"
# Above the Wayland window and transparent: the window still shows through.
wl_expect_pixel 400 500 "$BLUE"
x_drag 200 300 700 300
wl_expect_pixel 450 300 "$RED" 24
wl_grim "$E2E_TMP/ink.png"
e2e_log "ink over the Wayland window: ok"

# 2. A region snapshot through the portal: the Wayland window below, without the ink.
quillo_do --snapshot
x_drag 300 250 600 450 8
e2e_wait_until 20 compgen -G "$WL_HOME/Pictures/Quillo/*.png" ||
    e2e_fail "no snapshot saved: $(grep -i snapshot "$E2E_TMP/quillo.log" | tail -3)"
shot=$(compgen -G "$WL_HOME/Pictures/Quillo/*.png" | head -1)
[[ $(e2e_image_size "$shot") == "300 200" ]] || e2e_fail "snapshot is $(e2e_image_size "$shot"), not 300 200"
e2e_colour_close "$(e2e_pixel 150 50 "$shot")" "$BLUE" 8 || e2e_fail "the snapshot does not show the Wayland window: $(e2e_pixel 150 50 "$shot")"
# The stroke ran along y = 300, 50 pixels into the selection: not in the picture.
e2e_colour_close "$(e2e_pixel 150 50 "$shot")" "$(e2e_pixel 150 52 "$shot")" 8 ||
    e2e_fail "the snapshot shows the ink"
red=$(convert "$shot" -fuzz 10% -fill black +opaque "$RED" -fill white -opaque "$RED" -format '%[fx:mean]' info:)
[[ $red == 0 ]] || e2e_fail "the snapshot holds ink-red pixels ($red)"
e2e_wait_until 20 overlay_viewable || e2e_fail "the overlay did not come back after the snapshot"
wl_run xclip -selection clipboard -t TARGETS -o >"$E2E_TMP/targets.txt" 2>&1 || true
grep -q 'image/png' "$E2E_TMP/targets.txt" || e2e_fail "the clipboard holds no image: $(cat "$E2E_TMP/targets.txt")"
wl_run xclip -selection clipboard -t image/png -o >"$E2E_TMP/clip.png"
[[ $(e2e_image_size "$E2E_TMP/clip.png") == "300 200" ]] || e2e_fail "the clipboard image is $(e2e_image_size "$E2E_TMP/clip.png")"
e2e_log "snapshot through the portal: ok"

# 3. Laser scrolling: a vertical drag over the Wayland window, then over the X11 one.
quillo_do --laser
scroll_over() {
    local x=$1 log=$2 name=$3 before
    # The compositor's cursor and XWayland's pointer in one place, as a real mouse keeps them.
    wl_pointer move "$x" 700
    wl_run xdotool mousemove "$x" 700
    before=$(grep -c '^wheel' "$log" || true)
    local attempt
    for attempt in 1 2 3; do
        x_drag "$x" 700 "$x" 400 30
        e2e_wait_until 5 wl_wheel_more "$log" "$before" && break
        # One of three drags must arrive.
        e2e_log "laser drag $attempt over the $name application did not arrive"
        if ((attempt == 3)); then
            # Is it Quillo? Only if the application hears the test's own pointer with the
            # overlay away: a session whose compositor gives no client any pointer events
            # is said at the end as a skip.
            quillo_do --toggle
            e2e_wait_until 20 overlay_hidden || true
            wl_pointer move "$x" 700
            wl_pointer scroll 1
            e2e_wait_until 5 wl_wheel_more "$log" "$before" &&
                e2e_fail "no laser drag scrolled the $name application, which does hear a mouse: $(tail -3 "$E2E_TMP/quillo.log")"
            POINTER_DEAD="$POINTER_DEAD $name"
            quillo_do --toggle
            e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay after quillo --toggle"
            quillo_do --laser
            return 0
        fi
        wl_pointer move "$x" 700
        wl_run xdotool mousemove "$x" 700
    done
    grep '^wheel' "$log" | tail -1 | grep -q -- ' -' ||
        e2e_fail "the $name application scrolled the wrong way: $(tail -1 "$log")"
}
POINTER_DEAD=""
wl_wheel_more() { (($(grep -c '^wheel' "$1" || true) > $2)); }
scroll_over 400 "$WAYLAND_LOG" Wayland
e2e_wait_until 20 overlay_viewable || e2e_fail "the overlay did not come back after scrolling"
# The desktop activating an X11 window during the annotation (a click in pointer mode, a
# new window) raises it in the X stacking; the overlay must stay above it, or XWayland
# gives that window the clicks meant for the overlay. In drawing mode Quillo's layer
# surface holds the compositor's keyboard and sway activates nothing: pointer mode, as a
# user clicking the X11 window there would.
quillo_do --pointer
e2e_wait_until 20 grep -q 'pointer mode: ink on' "$E2E_TMP/quillo.log" || e2e_fail "no pointer mode"
wl_swaymsg '[title="^x-below$"] focus' >/dev/null || e2e_fail "sway could not focus the X11 window"
# The compositor restacks the window with the same requests that name it active.
x11_window=$(printf '0x%x' "$(wl_run xdotool search --name '^x-below$' | head -1)")
x11_active() { [[ $(wl_run xprop -root -notype _NET_ACTIVE_WINDOW) == *"$x11_window"* ]]; }
e2e_wait_until 5 x11_active || e2e_fail "sway did not make the X11 window active"
# xwininfo lists the root's children topmost first.
overlay_above_x11() {
    [[ $(wl_run xwininfo -root -children | grep -oE '"(x-below|quillo-overlay)"' | head -1) == \
        '"quillo-overlay"' ]]
}
e2e_wait_until 5 overlay_above_x11 ||
    e2e_fail "the X11 window that the desktop activated stands above the overlay"
# Back to drawing mode: "1 画笔" on the floating toolbar, then the laser again.
panel=$(wl_run xdotool search --name '^quillo-pointer-toolbar$' | head -1)
[[ -n $panel ]] || e2e_fail "no floating toolbar in pointer mode"
read -r px py < <(wl_run xwininfo -id "$panel" | awk '
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
wl_run xdotool mousemove $((px + 30)) $((py + 27)) click 1
e2e_wait_until 20 grep -q 'pointer mode ended' "$E2E_TMP/quillo.log" || e2e_fail "the pen button did not end pointer mode"
e2e_wait_until 5 overlay_above_x11 || e2e_fail "the overlay came back below the X11 window"
quillo_do --laser
scroll_over 1400 "$X11_LOG" X11
e2e_log "laser scrolling, Wayland and X11: ok"
wl_swaymsg workspace 2 >/dev/null
sleep 0.5
wl_grim "$E2E_TMP/settings-window.png"
# For a person to read the per-feature notice (QUILLO_E2E_SHOTS=folder).
if [[ -n "${QUILLO_E2E_SHOTS:-}" ]]; then
    mkdir -p "$QUILLO_E2E_SHOTS"
    cp "$E2E_TMP/settings-window.png" "$E2E_TMP/ink.png" "$shot" "$QUILLO_E2E_SHOTS/"
fi
wl_swaymsg workspace 1 >/dev/null
quillo_do --toggle
e2e_wait_until 20 overlay_hidden || e2e_fail "quillo --toggle did not end the annotation"
quillo_do --quit
e2e_wait_until 20 e2e_not e2e_running "$QUILLO_PID" || e2e_fail "quillo did not quit"

# 4. No portal on the bus: the snapshot says so and the overlay comes back with the pen.
cat >"$WL_DIR/empty-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WL_DIR/empty-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
[[ $(id -u) -ne 0 ]] || chown "$WL_USER" "$WL_DIR/empty-bus.conf"
wl_spawn empty-bus dbus-daemon --nofork --nopidfile --config-file="$WL_DIR/empty-bus.conf"
e2e_wait_until 30 test -S "$WL_DIR/empty-bus" || e2e_fail "the empty bus did not start"
rm -rf "$WL_HOME/Pictures/Quillo"
wl_spawn quillo-noportal env DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_DIR/empty-bus" \
    QT_LOGGING_RULES="quillo.snapshot.info=true;quillo.platform.x11.debug=true" "$QUILLO"
e2e_wait_until 30 wl_run xdotool search --classname '^quillo$' || e2e_fail "quillo did not start again"
wl_run env DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_DIR/empty-bus" "$QUILLO" --snapshot
e2e_wait_until 20 overlay_viewable || e2e_fail "no overlay without the portal"
x_drag 300 250 600 450 8
e2e_wait_until 20 grep -q '截图没有保存' "$E2E_TMP/quillo-noportal.log" ||
    e2e_fail "no message about the missing portal: $(tail -3 "$E2E_TMP/quillo-noportal.log")"
e2e_wait_until 20 overlay_viewable || e2e_fail "the overlay did not come back without the portal"
[[ ! -d "$WL_HOME/Pictures/Quillo" ]] || [[ -z $(ls -A "$WL_HOME/Pictures/Quillo") ]] ||
    e2e_fail "a snapshot was saved without the portal"
# The pen is back: a stroke draws.
x_drag 200 600 700 600
wl_expect_pixel 450 600 "$RED" 24
e2e_log "missing portal: message, overlay and pen back: ok"
if [[ -n $POINTER_DEAD ]]; then
    e2e_skip "every other check passed, but the compositor gave the$POINTER_DEAD application(s) no pointer events at all in this session, not even the test's own, so laser scrolling there could not be judged"
fi
