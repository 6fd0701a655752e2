#!/usr/bin/env bash
# Quillo on the session bus, driven as a script would with gdbus: the name and object,
# the Drawing property and its change signals, ActivateAction and Activate, refusals; and
# a caller of another user refused even on a bus that lets that user in.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_need gdbus dbus-daemon /usr/bin/python3
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || e2e_skip "python3-dbus / python3-gi missing"
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor

# A session bus that lets any user connect (a real one lets in only its user), so the
# check of the caller is Quillo's own.
other_user=""
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    other_user=65534
fi
BUS_DIR="$E2E_TMP/bus"
mkdir -p "$BUS_DIR"
chmod 0711 "$E2E_TMP"
chmod 0777 "$BUS_DIR"
cat >"$E2E_TMP/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$BUS_DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
: >"$E2E_TMP/bus-address"
e2e_spawn dbus bash -c 'exec dbus-daemon --config-file="$1" --nofork --nopidfile \
    --print-address=3 3>"$2"' dbus "$E2E_TMP/bus.conf" "$E2E_TMP/bus-address"
e2e_wait_until 30 test -s "$E2E_TMP/bus-address" || e2e_fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$E2E_TMP/bus-address")
export DBUS_SESSION_BUS_ADDRESS
SHELL_TRAY_ITEMS="$E2E_TMP/tray-items.txt"
e2e_start_tray_watcher "$SHELL_TRAY_ITEMS"

call() {
    gdbus call --session --dest org.quillo.Quillo --object-path /org/quillo/Quillo "$@"
}
drawing() { call --method org.freedesktop.DBus.Properties.Get org.quillo.Quillo Drawing; }
drawing_is() { [[ $(drawing) == "(<$1>,)" ]]; }

e2e_spawn monitor gdbus monitor --session --dest org.quillo.Quillo --object-path /org/quillo/Quillo
MONITOR_LOG="$E2E_TMP/monitor.log"

e2e_start_quillo --login-item
e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo put no item in the tray"
e2e_wait_until 30 drawing || e2e_fail "org.quillo.Quillo did not appear on the bus"
drawing_is false || e2e_fail "Drawing before an annotation: $(drawing)"
[[ $(call --method org.freedesktop.DBus.Properties.GetAll org.quillo.Quillo) == "({'Drawing': <false>},)" ]] ||
    e2e_fail "GetAll: $(call --method org.freedesktop.DBus.Properties.GetAll org.quillo.Quillo)"
call --method org.freedesktop.DBus.Introspectable.Introspect | grep -F 'org.freedesktop.Application' >/dev/null ||
    e2e_fail "the object does not list org.freedesktop.Application"

call --method org.freedesktop.Application.ActivateAction toggle '[]' '{}' >/dev/null ||
    e2e_fail "ActivateAction toggle failed"
e2e_wait_until 20 shell_overlay_shown || e2e_fail "ActivateAction toggle showed no overlay"
drawing_is true || e2e_fail "Drawing during an annotation: $(drawing)"
e2e_wait_until 20 grep -F "org.quillo.Quillo.DrawingChanged (true,)" "$MONITOR_LOG" ||
    e2e_fail "no DrawingChanged(true): $(cat "$MONITOR_LOG")"
e2e_wait_until 20 grep -F "PropertiesChanged ('org.quillo.Quillo', {'Drawing': <true>}" "$MONITOR_LOG" ||
    e2e_fail "no PropertiesChanged: $(cat "$MONITOR_LOG")"
# Ending it from inside (Esc) is announced as well.
xdotool key Escape
e2e_wait_until 20 shell_overlay_gone || e2e_fail "Esc did not end the annotation"
e2e_wait_until 20 drawing_is false || e2e_fail "Drawing after Esc: $(drawing)"
e2e_wait_until 20 grep -F "org.quillo.Quillo.DrawingChanged (false,)" "$MONITOR_LOG" ||
    e2e_fail "no DrawingChanged(false)"

# Refusals, with the instance going on.
out=$(call --method org.freedesktop.Application.ActivateAction frobnicate '[]' '{}' 2>&1) &&
    e2e_fail "an unknown action was accepted"
[[ $out == *InvalidArgs* ]] || e2e_fail "unknown action: $out"
out=$(call --method org.freedesktop.DBus.Properties.Set org.quillo.Quillo Drawing '<true>' 2>&1) &&
    e2e_fail "Drawing could be set"
[[ $out == *PropertyReadOnly* ]] || e2e_fail "setting Drawing: $out"
drawing_is false || e2e_fail "Drawing after the refusals: $(drawing)"

if [[ -n $other_user ]]; then
    for method in "org.freedesktop.Application.ActivateAction toggle [] {}" \
        "org.freedesktop.DBus.Properties.Get org.quillo.Quillo Drawing" \
        "org.freedesktop.Application.Activate {}"; do
        # shellcheck disable=SC2086
        out=$(HOME=/ setpriv --reuid=$other_user --regid=$other_user --clear-groups \
            gdbus call --session --dest org.quillo.Quillo --object-path /org/quillo/Quillo \
            --method $method 2>&1) && e2e_fail "another user's $method was answered: $out"
        [[ $out == *AccessDenied* ]] || e2e_fail "another user's $method: $out"
    done
    e2e_log "another user's calls were refused"
    shell_overlay_shown && e2e_fail "another user's call showed the overlay"
    shell_settings_shown && e2e_fail "another user's call showed the settings window"
else
    e2e_log "not root: the other user's calls are not tried"
fi

call --method org.freedesktop.Application.Activate '{}' >/dev/null || e2e_fail "Activate failed"
e2e_wait_until 20 shell_settings_shown || e2e_fail "Activate showed no settings window"

call --method org.freedesktop.Application.ActivateAction quit '[]' '{}' >/dev/null ||
    e2e_fail "ActivateAction quit failed"
e2e_wait_until 20 e2e_not e2e_running "$QUILLO_PID" || e2e_fail "quillo still runs after quit"
wait "$QUILLO_PID" || e2e_fail "quillo ended with $? after quit"
e2e_log "PASS"
