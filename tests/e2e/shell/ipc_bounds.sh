#!/usr/bin/env bash
# Hostile local clients of the single-instance socket: 10 MB without a newline is cut off
# without growing quillo; 2,000 idle connections are closed and cycled; meanwhile the hot
# key still answers and a second start still reaches the running quillo.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_need /usr/bin/python3
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor
shell_start_tray
e2e_start_quillo --login-item
e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo put no item in the tray"

SOCKET="$XDG_RUNTIME_DIR/quillo/quillo-${DISPLAY#:}"
e2e_wait_until 30 test -S "$SOCKET" || e2e_fail "no socket at $SOCKET: $(ls -la "$XDG_RUNTIME_DIR"/quillo)"
[[ $(stat -c %a "$XDG_RUNTIME_DIR/quillo") == 700 ]] || e2e_fail "the socket folder is not private"
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$QUILLO_PID/status"; }

# 10 MB without a newline.
before=$(rss_kb)
read -r _ sent _ closed < <(timeout 60 /usr/bin/python3 "$SHELL_SCRIPTS/ipc_flood.py" line "$SOCKET" $((10 * 1024 * 1024)))
after=$(rss_kb)
e2e_log "10 MB without newline: quillo took $sent bytes, closed: $closed, VmRSS $before -> $after kB"
[[ $closed == 1 ]] || e2e_fail "the connection was not closed"
((sent < 10 * 1024 * 1024)) || e2e_fail "quillo took all 10 MB ($sent bytes)"
((after - before < 5 * 1024)) || e2e_fail "quillo grew from $before to $after kB"

# 2,000 idle connections, kept up for 8 seconds.
e2e_spawn idle /usr/bin/python3 "$SHELL_SCRIPTS/ipc_flood.py" idle "$SOCKET" 2000 8
idle_pid=$E2E_LAST_PID
e2e_wait_until 30 grep -x ready "$E2E_TMP/idle.log" || e2e_fail "the idle clients did not start"

# The hot key answers.
shell_toggle_and_expect shown
shell_toggle_and_expect gone
# A second start reaches the running quillo (its settings window opens).
status=0
timeout 60 "$QUILLO_BIN" >"$E2E_TMP/second.log" 2>&1 </dev/null || status=$?
[[ $status -eq 0 ]] || e2e_fail "the second start ended with $status: $(cat "$E2E_TMP/second.log")"
e2e_wait_until 30 shell_settings_shown || e2e_fail "the running quillo did not show its window"
timeout 60 "$QUILLO_BIN" --toggle || e2e_fail "--toggle during the flood ended with $?"
e2e_wait_until 20 shell_overlay_shown || e2e_fail "--toggle during the flood showed no overlay"
timeout 60 "$QUILLO_BIN" --toggle || e2e_fail "--toggle during the flood ended with $?"

e2e_wait_until 60 e2e_not e2e_running "$idle_pid" || e2e_fail "the idle clients did not end"
read -r _ opened _ closed < <(tail -1 "$E2E_TMP/idle.log")
e2e_log "idle clients: $opened connections opened, $closed closed by quillo"
# Quillo closed idle connections and took new ones all along, rather than holding the first.
((closed >= 32)) || e2e_fail "quillo closed only $closed of $opened idle connections"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
shell_toggle_and_expect shown
shell_toggle_and_expect gone
e2e_log "PASS"
