# A headless Wayland session for the end-to-end tests; sourced after common.sh.
#
#   source "$QUILLO_E2E_LIB/wayland.sh"
#   wl_start_session [--no-portal]
#
# starts sway (headless, pixman), its XWayland, a session bus with PipeWire,
# xdg-desktop-portal and xdg-desktop-portal-wlr (the Screenshot portal), all as one
# unprivileged user: sway refuses to run as root, and the portal serves only callers of its
# own user. When the tests run as root that user is created (quillo-e2e) when missing.
# Everything of the session runs through wl_run / wl_spawn as that user, with the session's
# environment: WAYLAND_DISPLAY, DISPLAY (sway's XWayland), DBUS_SESSION_BUS_ADDRESS,
# XDG_CURRENT_DESKTOP=sway, XDG_SESSION_TYPE=wayland. A session that cannot start skips the
# test (exit 77) with the reason.
#
# Before wl_start_session, a test may ask for more headless outputs (WL_HEADLESS_OUTPUTS,
# named HEADLESS-1, HEADLESS-2, ...) and add lines to sway's configuration
# (WL_SWAY_CONF_EXTRA), e.g. the outputs' scales and positions.

WL_USER=""
WL_DIR=""
WL_HOME=""
WL_DISPLAY_X=""
WL_POINTER_FD=""
WL_POINTER_LOG=""
WL_HEADLESS_OUTPUTS=${WL_HEADLESS_OUTPUTS:-1}
WL_SWAY_CONF_EXTRA=${WL_SWAY_CONF_EXTRA:-}

# wl_as_user COMMAND...: COMMAND as the session's user, with a clean environment.
# The prefix that runs a command as the session's user. setpriv replaces itself with the
# command (runuser would stay between as its parent), so a process started this way is
# ended by its own pid.
WL_AS=()
wl_as_user() { "${WL_AS[@]}" "$@"; }

# The session's environment for its clients.
wl_env() {
    echo env -i HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_DIR" PATH=/usr/local/bin:/usr/bin:/bin \
        LANG=C.UTF-8 XDG_CONFIG_HOME="$WL_HOME/.config" XDG_DATA_HOME="$WL_HOME/.local/share" \
        XDG_CACHE_HOME="$WL_HOME/.cache" XDG_STATE_HOME="$WL_HOME/.local/state" \
        WAYLAND_DISPLAY="$WL_WAYLAND" DISPLAY="$WL_DISPLAY_X" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_DIR/bus" \
        XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
}

# wl_run COMMAND...: runs COMMAND in the session (in the foreground).
# shellcheck disable=SC2046
wl_run() { wl_as_user $(wl_env) "$@"; }

# wl_spawn NAME COMMAND...: COMMAND in the session, in the background (as e2e_spawn).
# shellcheck disable=SC2046
wl_spawn() {
    local name=$1
    shift
    e2e_spawn "$name" "${WL_AS[@]}" $(wl_env) "$@"
}

wl_swaymsg() { wl_run env SWAYSOCK="$WL_SWAYSOCK" swaymsg "$@"; }

wl_bus_has() {
    wl_run dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep 'boolean true' >/dev/null
}

# wl_private_tmp "$@": call first, before e2e_init. Re-runs the script with a /tmp of its
# own: xdg-desktop-portal-wlr writes every picture to /tmp/out.png, which Quillo removes
# once read, so Wayland tests side by side would read or remove each other's pictures.
# As root a mount namespace; otherwise a user namespace mapping the user to itself, where
# the system lets such a user mount (elsewhere the test shares /tmp and says so).
wl_private_tmp() {
    [[ -z "${E2E_IN_PRIVATE_MOUNTS:-}" ]] || return 0
    command -v unshare >/dev/null 2>&1 || return 0
    # A fresh /tmp would hide a source or build tree that lives there (a CI clone in /tmp).
    local path
    for path in "$0" "$PWD" "${QUILLO_BIN:-}" "${QUILLO_BUILD_DIR:-}" "${QUILLO_E2E_LIB:-}" \
        "${QUILLO_E2E_TOOLS:-}" "$@"; do
        [[ $path == /* ]] || continue
        if [[ $(realpath -m -- "$path") == /tmp/* ]]; then
            echo "[e2e] $path is in /tmp: the portal's /tmp/out.png is shared" >&2
            return 0
        fi
    done
    local how=(--mount --propagation private)
    [[ $(id -u) -eq 0 ]] || how=(--map-current-user "${how[@]}")
    local mount='mount -t tmpfs -o mode=1777 quillo-tmp /tmp'
    if ! unshare "${how[@]}" bash -c "$mount" 2>/dev/null; then
        echo "[e2e] no private /tmp here: the portal's /tmp/out.png is shared" >&2
        return 0
    fi
    E2E_IN_PRIVATE_MOUNTS=1 exec unshare "${how[@]}" bash -c "$mount"' && exec bash "$0" "$@"' "$0" "$@"
}

wl_prepare_user() {
    if [[ $(id -u) -ne 0 ]]; then
        WL_USER=$(id -un)
        return
    fi
    WL_USER=quillo-e2e
    if ! id "$WL_USER" >/dev/null 2>&1; then
        useradd --system --create-home --shell /usr/sbin/nologin "$WL_USER" 2>/dev/null ||
            id "$WL_USER" >/dev/null 2>&1 || e2e_skip "cannot create the user $WL_USER for sway"
    fi
    WL_AS=(setpriv --reuid="$WL_USER" --regid="$(id -gn "$WL_USER")" --init-groups --reset-env --)
}

wl_start_session() {
    local with_portal=1
    [[ ${1:-} == --no-portal ]] && with_portal=0
    e2e_need sway swaymsg Xwayland grim dbus-daemon dbus-send
    [[ $(id -u) -ne 0 ]] || e2e_need setpriv
    wl_prepare_user
    # The session's folder: the user's runtime folder and home, outside the root-only
    # scratch folder.
    WL_DIR=$(mktemp -d /tmp/quillo-wl.XXXXXX)
    chmod 700 "$WL_DIR"
    WL_HOME="$WL_DIR/home"
    mkdir -p "$WL_HOME" "$WL_DIR/portals"
    E2E_WL_CLEANUP_DIR=$WL_DIR
    cat >"$WL_DIR/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland enable
default_border none
default_floating_border none
focus_on_window_activation none
# The application below on the left (Wayland) and on the right (X11), each 900x1000.
for_window [app_id="wheellog"] floating enable, resize set 900 1000, move position 20 40
for_window [class="wheellog"] floating enable, resize set 900 1000, move position 1000 40
# Quillo's settings window on a workspace of its own, out of the way.
for_window [instance="^quillo$"] move container to workspace 2
CONF
    printf '%s\n' "$WL_SWAY_CONF_EXTRA" >>"$WL_DIR/sway.conf"
    [[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$WL_DIR"
    WL_WAYLAND=wayland-1
    WL_DISPLAY_X=""
    e2e_spawn sway "${WL_AS[@]}" env -i HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_DIR" \
        PATH=/usr/bin:/bin WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WLR_HEADLESS_OUTPUTS="$WL_HEADLESS_OUTPUTS" \
        sway -c "$WL_DIR/sway.conf"
    WL_SWAY_PID=$E2E_LAST_PID
    if ! e2e_wait_until 30 compgen -G "$WL_DIR/wayland-*.lock"; then
        tail -5 "$E2E_TMP/sway.log" >&2
        e2e_skip "sway did not start headless"
    fi
    WL_WAYLAND=$(basename "$(compgen -G "$WL_DIR/wayland-*.lock" | head -1)" .lock)
    e2e_wait_until 30 compgen -G "$WL_DIR/sway-ipc.*.sock" || e2e_skip "sway has no IPC socket"
    WL_SWAYSOCK=$(compgen -G "$WL_DIR/sway-ipc.*.sock" | head -1)
    # XWayland's display is in the environment of what sway starts.
    wl_swaymsg exec "echo \$DISPLAY > $WL_DIR/x-display" >/dev/null
    e2e_wait_until 30 test -s "$WL_DIR/x-display" || e2e_skip "sway did not say its XWayland display"
    WL_DISPLAY_X=$(tr -d '[:space:]' <"$WL_DIR/x-display")
    [[ -n "$WL_DISPLAY_X" ]] || e2e_skip "sway runs without XWayland"
    e2e_wait_until 60 wl_run xdpyinfo || e2e_skip "XWayland on $WL_DISPLAY_X does not answer"
    e2e_log "sway on $WL_WAYLAND, XWayland on $WL_DISPLAY_X, session folder $WL_DIR"

    # The session bus, with the standard services (the permission store the portal uses).
    e2e_spawn dbus "${WL_AS[@]}" $(wl_env) dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$WL_DIR/bus"
    e2e_wait_until 30 test -S "$WL_DIR/bus" || e2e_skip "the session bus did not start"
    e2e_wait_until 30 wl_bus_has org.freedesktop.DBus || e2e_skip "the session bus does not answer"
    [[ $with_portal -eq 1 ]] && wl_start_portal
    return 0
}

wl_start_portal() {
    local xdp=/usr/libexec/xdg-desktop-portal xdpw=/usr/libexec/xdg-desktop-portal-wlr
    [[ -x $xdp && -x $xdpw ]] || e2e_skip "xdg-desktop-portal or xdg-desktop-portal-wlr is missing"
    e2e_need pipewire python3
    # xdg-desktop-portal-wlr will not start without PipeWire (for its screen casts).
    wl_spawn pipewire pipewire
    e2e_wait_until 30 test -S "$WL_DIR/pipewire-0" || e2e_skip "PipeWire did not start"
    # The wlr portal writes its picture to a fixed name; one left by someone else blocks it.
    rm -f /tmp/out.png 2>/dev/null || true
    wl_spawn xdpw "$xdpw"
    e2e_wait_until 30 wl_bus_has org.freedesktop.impl.portal.desktop.wlr ||
        e2e_skip "xdg-desktop-portal-wlr did not start"
    # The portal exports Screenshot only beside a permission dialog (Access): a stand-in
    # for the desktop's, which is never asked for a host application.
    cp /usr/share/xdg-desktop-portal/portals/wlr.portal "$WL_DIR/portals/"
    printf '[portal]\nDBusName=org.quillo.E2eAccess\nInterfaces=org.freedesktop.impl.portal.Access;\nUseIn=sway;\n' \
        >"$WL_DIR/portals/quillo-e2e.portal"
    [[ $(id -u) -ne 0 ]] || chown -R "$WL_USER" "$WL_DIR/portals"
    wl_spawn access python3 "$QUILLO_E2E_LIB/access_portal.py" org.quillo.E2eAccess 0
    e2e_wait_until 30 wl_bus_has org.quillo.E2eAccess || e2e_skip "the stand-in Access portal did not start"
    wl_spawn portal env XDG_DESKTOP_PORTAL_DIR="$WL_DIR/portals" "$xdp"
    e2e_wait_until 30 wl_bus_has org.freedesktop.portal.Desktop || e2e_skip "xdg-desktop-portal did not start"
    e2e_wait_until 30 wl_run dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.Screenshot string:version ||
        e2e_skip "the portal offers no Screenshot interface"
    e2e_log "Screenshot portal ready"
}

# wl_start_pointer WLPOINTER: a virtual pointer of the test's own, the hand on the mouse.
wl_start_pointer() {
    mkfifo "$WL_DIR/pointer.in"
    [[ $(id -u) -ne 0 ]] || chown "$WL_USER" "$WL_DIR/pointer.in"
    WL_POINTER_LOG="$E2E_TMP/wlpointer.log"
    wl_spawn wlpointer bash -c 'exec "$1" <"$2"' wlpointer "$1" "$WL_DIR/pointer.in"
    exec {WL_POINTER_FD}>"$WL_DIR/pointer.in"
    e2e_wait_until 20 grep -q '^ready' "$WL_POINTER_LOG" || e2e_fail "wlpointer did not start"
}

# wl_pointer COMMAND: move X Y | click | press | release | scroll N (X, Y in the output).
wl_pointer() {
    local before
    before=$(grep -c '^ok' "$WL_POINTER_LOG" || true)
    case $1 in
    move) echo "move $2 $3 1920 1080" >&"$WL_POINTER_FD" ;;
    *) echo "$*" >&"$WL_POINTER_FD" ;;
    esac
    e2e_wait_until 20 wl_pointer_done "$before" || e2e_fail "wlpointer did not do: $*"
}
wl_pointer_done() { (($(grep -c '^ok' "$WL_POINTER_LOG" || true) > $1)); }

# wl_start_keyboard WLKEYBOARD: a virtual keyboard of the test's own, a US keyboard.
WL_KEYBOARD_FD=""
WL_KEYBOARD_LOG=""
wl_start_keyboard() {
    mkfifo "$WL_DIR/keyboard.in"
    [[ $(id -u) -ne 0 ]] || chown "$WL_USER" "$WL_DIR/keyboard.in"
    WL_KEYBOARD_LOG="$E2E_TMP/wlkeyboard.log"
    wl_spawn wlkeyboard bash -c 'exec "$1" <"$2"' wlkeyboard "$1" "$WL_DIR/keyboard.in"
    exec {WL_KEYBOARD_FD}>"$WL_DIR/keyboard.in"
    e2e_wait_until 20 grep -q '^ready' "$WL_KEYBOARD_LOG" || e2e_fail "wlkeyboard did not start"
}

# wl_key tap|down|up NAME: a key of the compositor's seat by its XKB name (ESC, AE01, LFSH).
wl_key() {
    local before
    before=$(grep -c '^ok' "$WL_KEYBOARD_LOG" || true)
    echo "$1 $2" >&"$WL_KEYBOARD_FD"
    e2e_wait_until 20 wl_keyboard_done "$before" || e2e_fail "wlkeyboard did not do: $*"
}
wl_keyboard_done() { (($(grep -c '^ok' "$WL_KEYBOARD_LOG" || true) > $1)); }

# wl_grim FILE: what the compositor shows, Wayland and XWayland windows alike.
wl_grim() {
    wl_run grim "$WL_DIR/grim.png" || return 1
    cp "$WL_DIR/grim.png" "$1"
}

# wl_pixel X Y FILE: the colour at (X, Y) of FILE as #RRGGBB.
wl_pixel() { e2e_pixel "$1" "$2" "$3"; }
wl_pixel_is() {
    wl_grim "$E2E_TMP/wl-pixel.png" && e2e_colour_close "$(e2e_pixel "$1" "$2" "$E2E_TMP/wl-pixel.png")" "$3" "${4:-8}"
}
wl_expect_pixel() {
    e2e_wait_until 20 wl_pixel_is "$1" "$2" "$3" "${4:-8}" ||
        e2e_fail "grim: pixel ($1,$2) is $(e2e_pixel "$1" "$2" "$E2E_TMP/wl-pixel.png"), expected $3"
}

# Quillo's overlay window on XWayland, and whether it is on screen.
overlay_window() { wl_run xdotool search --name '^quillo-overlay$' 2>/dev/null | head -1; }
overlay_viewable() {
    local w
    w=$(overlay_window) && [[ -n $w ]] &&
        wl_run xwininfo -id "$w" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null
}
overlay_hidden() { ! overlay_viewable; }

# x_drag X1 Y1 X2 Y2 [STEPS]: a drag as a hand makes it, in XWayland (Quillo's windows are
# X11 ones), in STEPS moves (24 unless given).
x_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 i steps=${5:-24}
    wl_run xdotool mousemove "$x1" "$y1" mousedown 1
    for ((i = 1; i <= steps; i++)); do
        wl_run xdotool mousemove $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
    done
    wl_run xdotool mouseup 1
}
