#!/usr/bin/env bash
# The installed desktop entry from a launcher's side, for a prefix that is not on PATH,
# whose path needs quoting and holds a % (which GLib cannot look up as written): GIO starts
# that prefix's quillo from the entry and from its "toggle" and "snapshot" actions with
# the right arguments; the real quillo it starts is the installed one, and the actions
# reach it (the overlay maps and unmaps). Installing over an earlier install removes the
# earlier short-named entry and icon, so the menu shows one Quillo.
source "$QUILLO_E2E_LIB/common.sh"
e2e_init
e2e_need gio desktop-file-validate
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null ||
    e2e_skip "python3-gi is not installed"

build_dir=${QUILLO_BUILD_DIR:-}
prefix="$E2E_TMP/Quillo's place/50% \$HOME \"x\" (1)"
apps="$prefix/share/applications"

# What an install of the earlier layout left.
mkdir -p "$apps" "$prefix/share/icons/hicolor/scalable/apps"
printf '[Desktop Entry]\nType=Application\nName=Quillo\nExec=quillo\nIcon=quillo\n' \
    >"$apps/quillo.desktop"
cp "$QUILLO_E2E_LIB/../../../src/shell/icons/quillo.svg" "$prefix/share/icons/hicolor/scalable/apps/"

cmake --install "$build_dir" --prefix "$prefix" >"$E2E_TMP/install.txt" 2>&1 ||
    e2e_fail "cmake --install failed: $(tail -5 "$E2E_TMP/install.txt")"
[[ ! -e "$apps/quillo.desktop" ]] || e2e_fail "the earlier quillo.desktop is still there"
[[ ! -e "$prefix/share/icons/hicolor/scalable/apps/quillo.svg" ]] ||
    e2e_fail "the earlier quillo.svg is still there"
[[ $(ls "$apps") == org.quillo.Quillo.desktop ]] || e2e_fail "applications holds: $(ls "$apps")"
entry="$apps/org.quillo.Quillo.desktop"
desktop-file-validate "$entry" >"$E2E_TMP/validate.txt" 2>&1 && [[ ! -s "$E2E_TMP/validate.txt" ]] ||
    e2e_fail "desktop-file-validate: $(cat "$E2E_TMP/validate.txt")"

# A stand-in for the program records how the launcher called it.
real="$prefix/bin/quillo.real"
mv "$prefix/bin/quillo" "$real"
launches="$E2E_TMP/launches.txt"
: >"$launches"
cat >"$prefix/bin/quillo" <<'EOF'
#!/bin/sh
printf '%s|%s\n' "$0" "$*" >>"$QUILLO_LAUNCH_LOG"
EOF
chmod +x "$prefix/bin/quillo"
export QUILLO_LAUNCH_LOG=$launches
export PATH=/usr/bin:/bin

launch() {
    # launch [ACTION]: through GIO, as a menu, dock or launcher does.
    "$python" - "$entry" "$@" <<'EOF'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
assert info is not None, "GIO cannot read the entry"
if len(sys.argv) > 2:
    assert sys.argv[2] in info.list_actions(), info.list_actions()
    info.launch_action(sys.argv[2], None)
else:
    assert info.launch([], None)
EOF
}
launched_at_least() { (($(wc -l <"$launches") >= $1)); }
expect_launch() {
    # expect_launch COUNT ARGS: the COUNTth recorded start ran the prefix's quillo with ARGS.
    e2e_wait_until 20 launched_at_least "$1" || e2e_fail "launch $1 did not happen"
    local got
    got=$(sed -n "${1}p" "$launches")
    [[ $got == "$prefix/bin/quillo|$2" ]] || e2e_fail "launch $1 ran: $got"
}
launch || e2e_fail "GIO could not launch the entry"
expect_launch 1 ""
launch toggle || e2e_fail "GIO could not launch the toggle action"
expect_launch 2 "--toggle"
launch snapshot || e2e_fail "GIO could not launch the snapshot action"
expect_launch 3 "--snapshot"
gio launch "$entry" >"$E2E_TMP/gio.txt" 2>&1 || e2e_fail "gio launch: $(cat "$E2E_TMP/gio.txt")"
expect_launch 4 ""
e2e_log "entry and actions start $prefix/bin/quillo"

# The real program, started from the entry, is the installed one and opens its window.
mv "$real" "$prefix/bin/quillo"
e2e_start_xvfb
e2e_fresh_home
launch || e2e_fail "GIO could not launch the entry"
window=$(e2e_wait_window 30 --class '^Quillo$') || e2e_fail "the launched quillo shows no window"
pid=$(xdotool getwindowpid "$window")
e2e_adopt "$pid"
[[ $(readlink "/proc/$pid/exe") == "$prefix/bin/quillo" ]] ||
    e2e_fail "the window belongs to $(readlink "/proc/$pid/exe")"
e2e_log "the launched quillo is $prefix/bin/quillo"

# The actions, launched as a dock does, reach the running quillo.
overlay_shown() { [[ -n "$(e2e_find_window --visible --name '^quillo-overlay$' | head -1)" ]]; }
launch toggle || e2e_fail "GIO could not launch the toggle action"
e2e_wait_until 20 overlay_shown || e2e_fail "the toggle action showed no overlay"
launch toggle || e2e_fail "GIO could not launch the toggle action"
e2e_wait_until 20 e2e_not overlay_shown || e2e_fail "the second toggle left the overlay up"
launch snapshot || e2e_fail "GIO could not launch the snapshot action"
e2e_wait_until 20 overlay_shown || e2e_fail "the snapshot action showed no overlay"
e2e_running "$pid" || e2e_fail "the launched quillo ended"
# The started action commands handed over and ended: one quillo of this prefix is left.
installed_quillos() {
    local exe count=0
    for exe in /proc/[0-9]*/exe; do
        [[ $(readlink "$exe" 2>/dev/null) == "$prefix/bin/quillo" ]] && count=$((count + 1))
    done
    echo "$count"
}
one_installed_quillo() { (($(installed_quillos) == 1)); }
e2e_wait_until 20 one_installed_quillo ||
    e2e_fail "$(installed_quillos) quillos of the prefix run after the actions"
e2e_log "the toggle and snapshot actions reach the running quillo"
