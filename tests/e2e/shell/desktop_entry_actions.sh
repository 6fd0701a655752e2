#!/usr/bin/env bash
# The installed desktop entry's actions, launched as a dock or launcher does (GIO's
# launch_action): "toggle" starts quillo with an annotation and ends it again, "snapshot"
# starts the snapshot selection.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_need /usr/bin/python3
/usr/bin/python3 -c 'import gi; gi.require_version("Gio", "2.0"); from gi.repository import Gio' \
    2>/dev/null || e2e_skip "python3-gi with Gio is missing"
e2e_fresh_home
e2e_use_installed_quillo
ENTRY="$QUILLO_PREFIX/share/applications/org.quillo.Quillo.desktop"
[[ -f $ENTRY ]] || e2e_fail "no desktop entry installed at $ENTRY"
e2e_start_xvfb
e2e_start_compositor
shell_start_tray

# launch ACTION: what a launcher does with the entry's action; the launched command's pid
# is printed.
launch() {
    /usr/bin/python3 - "$ENTRY" "$1" <<'PY'
import os
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

# The launched quillo must not hold the caller's pipe open.
answer = os.dup(1)
quiet = os.open(os.devnull, os.O_WRONLY)
os.dup2(quiet, 1)
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
assert sys.argv[2] in info.list_actions(), info.list_actions()
context = Gio.AppLaunchContext()
pids = []
context.connect("launched", lambda ctx, app, data: pids.append(data.lookup_value("pid", None)))
info.launch_action(sys.argv[2], context)
os.write(answer, b"%d\n" % (pids[0].get_int32() if pids else 0))
PY
}

first=$(launch toggle)
[[ $first -gt 0 ]] || e2e_fail "GIO launched nothing"
e2e_adopt "$first"
e2e_wait_until 30 shell_overlay_shown || e2e_fail "the toggle action did not start an annotation"
tr '\0' ' ' <"/proc/$first/cmdline" | grep -F -- "$QUILLO_PREFIX/bin/quillo --toggle" >/dev/null ||
    e2e_fail "the toggle action ran: $(tr '\0' ' ' <"/proc/$first/cmdline")"

# The second launch reaches the running quillo and ends.
second=$(launch toggle)
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the second toggle did not end the annotation"
e2e_wait_until 20 e2e_not e2e_running "$second" || e2e_fail "the second launch did not end"

launch snapshot >/dev/null
e2e_wait_until 20 shell_overlay_shown || e2e_fail "the snapshot action showed no overlay"
xdotool mousemove 200 200 mousedown 1
for ((i = 1; i <= 24; i++)); do
    xdotool mousemove $((200 + 200 * i / 24)) $((200 + 150 * i / 24))
done
xdotool mouseup 1
e2e_wait_until 30 compgen -G "$HOME/Pictures/Quillo/*.png" ||
    e2e_fail "the snapshot action's selection saved nothing"
e2e_running "$first" || e2e_fail "the first quillo ended"
e2e_log "PASS"
