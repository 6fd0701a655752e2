#!/usr/bin/env bash
# The global hot key from a fresh home: Shift+Super+G shows the overlay and hides it again,
# also with Caps Lock and Num Lock on; Esc ends an annotation.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_need xset xwininfo
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor
e2e_start_quillo

# No tray here: the settings window opens at launch, and launching has finished.
e2e_wait_until 30 shell_settings_shown || e2e_fail "the settings window did not open"
[[ -f "$XDG_CONFIG_HOME/Quillo/config.json" ]] || e2e_fail "no settings file was created"

shell_toggle_and_expect shown
shell_toggle_and_expect gone

shell_lock_on Caps_Lock
shell_toggle_and_expect shown
shell_toggle_and_expect gone

shell_lock_on Num_Lock
shell_toggle_and_expect shown
shell_toggle_and_expect gone
xdotool key Caps_Lock Num_Lock

# Esc ends it from inside; the hot key starts the next one as usual.
shell_toggle_and_expect shown
shell_press Escape
e2e_wait_until 20 shell_overlay_gone || e2e_fail "Esc did not end the annotation"
shell_toggle_and_expect shown
shell_toggle_and_expect gone

e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
# Nothing is printed in normal operation.
[[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
e2e_log "PASS"
