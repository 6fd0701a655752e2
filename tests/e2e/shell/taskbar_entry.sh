#!/usr/bin/env bash
# "在任务栏中显示图标" on with no window at launch (a login-item start, and a start with the
# window option off): the settings window is there, minimised, so the window manager lists
# it (_NET_CLIENT_LIST) as iconic; restoring it shows it.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"
XEMBEDTRAY=${1:-}

e2e_init
e2e_need xwininfo xprop openbox
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
e2e_spawn openbox openbox --sm-disable
e2e_wait_until 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
    e2e_fail "openbox did not start"
# A tray, so that the window is not opened for want of one.
[[ -x "$XEMBEDTRAY" ]] || e2e_fail "xembedtray tool missing: $XEMBEDTRAY"
e2e_spawn xembedtray "$XEMBEDTRAY"
e2e_wait_until 20 grep -q tray "$E2E_TMP/xembedtray.log" || e2e_fail "the tray did not start"

# The settings file as a first start writes it, then edited as a user would.
config="$XDG_CONFIG_HOME/Quillo/config.json"
e2e_start_quillo --login-item
e2e_wait_until 30 test -s "$config" || e2e_fail "no settings file written"
e2e_stop "$QUILLO_PID"
settings() {
    sed -i -e 's/"showDockIcon": [a-z]*/"showDockIcon": true/' \
        -e "s/\"showWindowOnLaunch\": [a-z]*/\"showWindowOnLaunch\": $1/" "$config"
    grep -q '"showDockIcon": true' "$config" && grep -q "\"showWindowOnLaunch\": $1" "$config" ||
        e2e_fail "could not edit the settings: $(cat "$config")"
}
# The settings window, mapped or not (Qt's 1x1 client-leader window bears the name too).
settings_window_any() {
    local w
    for w in $(xdotool search --name '^Quillo$' 2>/dev/null); do
        (($(xwininfo -id "$w" | awk '/Width:/ {print $2}') > 100)) && echo "$w" && return 0
    done
    return 1
}
listed() { xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$1")"; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
normal() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }

check_start() {
    local what=$1 win
    e2e_wait_until 30 settings_window_any ||
        e2e_fail "$what: no settings window at all, so no taskbar entry"
    win=$(settings_window_any)
    e2e_wait_until 20 listed "$win" || e2e_fail "$what: the window is not in _NET_CLIENT_LIST"
    e2e_wait_until 20 iconic "$win" ||
        e2e_fail "$what: the window is not iconic: $(xprop -id "$win" WM_STATE _NET_WM_STATE)"
    # Restored from the taskbar, as a panel does it: the window comes up.
    xdotool windowactivate "$win" 2>/dev/null || xdotool windowmap "$win"
    e2e_wait_until 20 normal "$win" || e2e_fail "$what: restoring did not show the window"
    e2e_wait_until 20 shell_settings_shown || e2e_fail "$what: the restored window is not viewable"
}

settings true
e2e_start_quillo --login-item
check_start "login-item start"
e2e_stop "$QUILLO_PID"

settings false
e2e_start_quillo
check_start "start with the window option off"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "PASS"
