#!/usr/bin/env bash
# Where Quillo cannot grab keys (a Wayland session), the desktop keeps its combination: a
# stand-in of KDE's global shortcut service on the session bus gets Quillo's toggle, and its
# press starts and ends an annotation; the desktop's own combination is kept when the user
# set one there. Without KDE's service the portal's GlobalShortcuts does the same.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor
shell_start_tray
KDE_LOG="$E2E_TMP/kde-calls.txt"
# A combination set in the desktop's settings (Ctrl+Alt+Q as Qt's key code).
STANDINS="$SHELL_SCRIPTS/../../shell/desktop_services.py"
e2e_spawn kde /usr/bin/python3 "$STANDINS" kde "$KDE_LOG" keep=$((0x04000000 | 0x08000000 | 0x51))
KDE_PID=$E2E_LAST_PID
e2e_wait_until 20 grep -x ready "$KDE_LOG" || e2e_fail "the KDE stand-in did not start"

# The session is Wayland: no X grab, the desktop's service instead.
XDG_SESSION_TYPE=wayland e2e_start_quillo --login-item
e2e_wait_until 30 grep -F "setShortcut ['org.quillo.Quillo', 'toggle', 'Quillo', '开始或结束标注']" "$KDE_LOG" ||
    e2e_fail "quillo did not hand its combination to KDE: $(cat "$KDE_LOG")"
press() {
    gdbus call --session --dest org.kde.kglobalaccel --object-path /test \
        --method org.quillo.Test.Press >/dev/null
}
press
e2e_wait_until 20 shell_overlay_shown || e2e_fail "the desktop's shortcut did not start an annotation"
press
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the desktop's shortcut did not end the annotation"
# Quillo's own X grab is not there: the key itself does nothing.
xdotool key super+shift+g
sleep 1
shell_overlay_gone || e2e_fail "quillo grabbed the key in a Wayland session"

# The settings window says which combination the desktop uses (kept as a screenshot when
# QUILLO_E2E_SHOTS names a folder).
timeout 30 "$QUILLO_BIN" --settings || e2e_fail "--settings failed"
e2e_wait_until 20 shell_settings_shown || e2e_fail "no settings window"
[[ -n "${QUILLO_E2E_SHOTS:-}" ]] && sleep 1 && mkdir -p "$QUILLO_E2E_SHOTS" &&
    e2e_screenshot "$QUILLO_E2E_SHOTS/desktop_hotkey_kde_settings.png"
timeout 30 "$QUILLO_BIN" --quit || e2e_fail "--quit failed"

# Without KDE's service, the desktop portal's GlobalShortcuts.
kill -TERM "$KDE_PID"
e2e_wait_until 20 e2e_not e2e_running "$KDE_PID" || e2e_fail "the KDE stand-in did not end"
PORTAL_LOG="$E2E_TMP/portal-calls.txt"
e2e_spawn portal /usr/bin/python3 "$STANDINS" portal "$PORTAL_LOG" accept
e2e_wait_until 20 grep -x ready "$PORTAL_LOG" || e2e_fail "the portal stand-in did not start"
XDG_SESSION_TYPE=wayland e2e_start_quillo --login-item
e2e_wait_until 30 grep -F "'preferred_trigger': 'SHIFT+LOGO+g'" "$PORTAL_LOG" ||
    e2e_fail "quillo did not bind its combination through the portal: $(cat "$PORTAL_LOG")"
portal_press() {
    gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /test \
        --method org.quillo.Test.Press >/dev/null
}
portal_press
e2e_wait_until 20 shell_overlay_shown || e2e_fail "the portal's shortcut did not start an annotation"
portal_press
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the portal's shortcut did not end the annotation"
e2e_log "PASS"
