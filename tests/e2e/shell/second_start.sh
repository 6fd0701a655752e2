#!/usr/bin/env bash
# Quillo in the tray: a login-item start opens no window; the tray item shows the states;
# a second start ends with 0 and makes the running one show its settings window.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor
shell_start_tray
e2e_start_quillo --login-item

e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo put no item in the tray"
e2e_wait_until 20 shell_tooltip_has "Quillo - Shift+Super+G 开始标注" ||
    e2e_fail "idle tooltip: $(shell_tray_property ToolTip)"
e2e_wait_until 20 shell_menu_has "开始标注" || e2e_fail "menu: $(shell_tray_menu)"
shell_menu_has "退出 Quillo" || e2e_fail "menu: $(shell_tray_menu)"
# The toggle item shows the global hot key itself, in Quillo's one notation (as text in the
# shortcut column), and not as a key sequence that each tray host would write its own way.
shell_menu_has "'label': <'开始标注\\tShift+Super+G'>" || e2e_fail "toggle item: $(shell_tray_menu)"
shell_menu_has "'shortcut': <[['Super'" && e2e_fail "toggle item as a key sequence: $(shell_tray_menu)"
shell_settings_shown && e2e_fail "a login-item start opened the settings window"

shell_toggle_and_expect shown
e2e_wait_until 20 shell_tooltip_has "Quillo - 正在标注" ||
    e2e_fail "drawing tooltip: $(shell_tray_property ToolTip)"
e2e_wait_until 20 shell_menu_has "结束标注" || e2e_fail "menu: $(shell_tray_menu)"
shell_toggle_and_expect gone
e2e_wait_until 20 shell_tooltip_has "开始标注" || e2e_fail "tooltip after the end"

# The second start.
status=0
timeout 60 "$QUILLO_BIN" >"$E2E_TMP/second.log" 2>&1 </dev/null || status=$?
[[ $status -eq 0 ]] || e2e_fail "the second start ended with $status"
[[ ! -s "$E2E_TMP/second.log" ]] || e2e_fail "the second start printed: $(cat "$E2E_TMP/second.log")"
e2e_wait_until 30 shell_settings_shown || e2e_fail "the running quillo did not show its window"
e2e_running "$QUILLO_PID" || e2e_fail "the first quillo ended"
[[ $(wc -l <"$SHELL_TRAY_ITEMS") -eq 1 ]] || e2e_fail "a second tray item appeared"
e2e_log "PASS"
