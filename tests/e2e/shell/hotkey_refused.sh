#!/usr/bin/env bash
# Another client holds Shift+Super+G first: quillo logs the refusal and runs on, and the
# key stays with the other client.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_enter_private_mounts "$@"
e2e_init
e2e_fresh_home
e2e_start_xvfb
e2e_start_syslog_sink

# G is X keycode 42; Shift (0x1) with Mod4 (0x40), the Super key.
mkfifo "$E2E_TMP/grab.in"
exec 7<>"$E2E_TMP/grab.in"
# Its standard input stays open (held by this script) for as long as it should hold on.
"$QUILLO_E2E_TOOLS/grabkey" 42 0x41 <"$E2E_TMP/grab.in" >"$E2E_TMP/grabkey.log" 2>&1 7>&- &
GRAB_PID=$!
E2E_PIDS+=("$GRAB_PID")
e2e_wait_until 20 grep -q grabbed "$E2E_TMP/grabkey.log" ||
    e2e_fail "grabkey could not take the key: $(cat "$E2E_TMP/grabkey.log")"

e2e_start_quillo
e2e_wait_log 30 "RegisterEventHotKey failed: 10" ||
    e2e_fail "no log line; syslog has: $(cat "$E2E_SYSLOG")"
[[ $(grep -c "RegisterEventHotKey failed" "$E2E_SYSLOG") -eq 1 ]] ||
    e2e_fail "expected one log line: $(cat "$E2E_SYSLOG")"
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"

# The press goes to the client holding the key; quillo shows nothing and keeps running.
shell_press super+shift+g
shell_press super+shift+g
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended after the refusal"
shell_overlay_gone || e2e_fail "an overlay appeared although the key is held elsewhere"

# Once the other client lets go, a new start of quillo gets the key.
e2e_stop "$QUILLO_PID"
e2e_stop "$GRAB_PID"
exec 7>&-
e2e_start_quillo
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
shell_toggle_and_expect shown
[[ $(grep -c "RegisterEventHotKey failed" "$E2E_SYSLOG") -eq 1 ]] ||
    e2e_fail "the second start logged a refusal: $(cat "$E2E_SYSLOG")"
e2e_log "PASS"
