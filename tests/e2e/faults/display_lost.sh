#!/usr/bin/env bash
# The X server goes away under a running quillo, in every state it can be in: hidden in the
# tray, settings window open, overlay, laser trail, snapshot selection and capture, pointer
# mode. Each time quillo must end by itself with status 1 (the display is gone), never by a
# signal, and leave no single-instance claim behind.
# QUILLO_FAULTS_LONG=1 repeats every state five times.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/../shell/common_shell.sh"

e2e_init
e2e_need xcompmgr
e2e_use_installed_quillo

STATES=(hidden settings overlay laser snapshot capture pointer)
ROUNDS=1
[[ -n "${QUILLO_FAULTS_LONG:-}" ]] && ROUNDS=5

overlay_up() {
    e2e_wait_until 30 shell_settings_shown || e2e_fail "quillo did not finish launching"
    shell_toggle_and_expect shown
}

# reach STATE: brings the quillo just started into STATE.
reach() {
    case $1 in
    hidden)
        e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo did not reach the tray"
        ;;
    settings)
        e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
        ;;
    overlay)
        overlay_up
        xdotool mousemove 300 300 mousedown 1 mousemove 360 320 mousemove 420 300 mouseup 1
        ;;
    laser)
        overlay_up
        xdotool key 8 mousemove 300 400 mousedown 1 mousemove 380 420 mousemove 460 400
        ;;
    snapshot)
        overlay_up
        xdotool key 5 mousemove 300 300 mousedown 1 mousemove 400 380 mousemove 500 460
        ;;
    capture)
        # Released: the overlay is hidden while the capture waits its moment.
        overlay_up
        xdotool key 5 mousemove 300 300 mousedown 1 mousemove 500 460 mouseup 1
        ;;
    pointer)
        overlay_up
        xdotool key 7
        e2e_wait_window 20 --name '^quillo-pointer-toolbar$' --visible >/dev/null ||
            e2e_fail "pointer mode did not show the floating toolbar"
        ;;
    esac
}

for ((round = 1; round <= ROUNDS; round++)); do
    for state in "${STATES[@]}"; do
        e2e_fresh_home
        unset DBUS_SESSION_BUS_ADDRESS
        e2e_start_xvfb 1280x800x24
        xvfb_pid=$E2E_LAST_PID
        e2e_start_compositor
        if [[ $state == hidden ]]; then
            shell_start_tray
            mkdir -p "$XDG_CONFIG_HOME/Quillo"
            echo '{"showWindowOnLaunch": false}' >"$XDG_CONFIG_HOME/Quillo/config.json"
        fi
        e2e_start_quillo
        reach "$state"
        e2e_running "$QUILLO_PID" || e2e_fail "$state: quillo ended before the display went"

        kill -KILL "$xvfb_pid"
        # The killed server's lock and socket stay: the next server takes the stale display
        # over by itself, and removing them here could hit another test's server.
        e2e_wait_until 30 e2e_not e2e_running "$QUILLO_PID" ||
            e2e_fail "$state: quillo still runs 30 s after its display went"
        status=0
        wait "$QUILLO_PID" || status=$?
        if ((status != 1)); then
            ((status > 128)) && e2e_fail "$state: quillo died of signal $((status - 128))"
            e2e_fail "$state: quillo ended with status $status, expected 1"
        fi
        grep -E 'AddressSanitizer|runtime error' "$E2E_TMP/quillo.log" >/dev/null &&
            e2e_fail "$state: sanitizer report: $(head -5 "$E2E_TMP/quillo.log")"
        # What it held is let go: the next quillo of this user starts as the only one.
        if find "$XDG_RUNTIME_DIR" -type s 2>/dev/null | grep . >/dev/null; then
            e2e_fail "$state: a socket is left behind: $(find "$XDG_RUNTIME_DIR" -type s)"
        fi
        e2e_log "$state (round $round): status $status"
        e2e_stop_compositor 2>/dev/null || true
        cp "$E2E_TMP/quillo.log" "$E2E_TMP/quillo-$state.txt"
    done
done
e2e_log "PASS"
