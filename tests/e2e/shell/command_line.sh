#!/usr/bin/env bash
# The command line as scripts and desktop shortcuts use it: --help and --version anywhere,
# the one-line refusal without a display, exit codes 1 and 2, and each action carried out
# by the running quillo (read from the screen, the window list and the snapshot folder).
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_need xwininfo convert
e2e_fresh_home
e2e_use_installed_quillo

# q ARGS...: runs a command-line start to its end; status in Q_STATUS, output in Q_OUT and
# Q_ERR.
q() {
    Q_STATUS=0
    timeout 60 "$QUILLO_BIN" "$@" >"$E2E_TMP/q.out" 2>"$E2E_TMP/q.err" </dev/null || Q_STATUS=$?
    Q_OUT=$(cat "$E2E_TMP/q.out")
    Q_ERR=$(cat "$E2E_TMP/q.err")
}
expect_status() {
    [[ $Q_STATUS -eq $1 ]] || e2e_fail "quillo ${*:2} ended with $Q_STATUS, expected $1 (stderr: $Q_ERR)"
}

# No display at all: help and version still work, everything else says why it cannot.
unset DISPLAY
q --help
expect_status 0 --help
[[ $Q_OUT == *"用法：quillo [选项]"* && $Q_OUT == *"--toggle"* && $Q_OUT == *"--quit"* ]] ||
    e2e_fail "--help printed: $Q_OUT"
[[ -z $Q_ERR ]] || e2e_fail "--help wrote to stderr: $Q_ERR"
q --version
expect_status 0 --version
[[ $Q_OUT =~ ^Quillo\ [0-9A-Za-z.+~-]+$ ]] || e2e_fail "--version printed: $Q_OUT"
for args in "" "--toggle" "--quit"; do
    # shellcheck disable=SC2086
    q $args
    expect_status 1 "$args (no display)"
    [[ $(wc -l <"$E2E_TMP/q.err") -eq 1 && $Q_ERR == "Quillo 需要图形会话（X11 或 XWayland）"* ]] ||
        e2e_fail "without a display, quillo $args said: $Q_ERR"
done
DISPLAY=:999 q --toggle
expect_status 1 "--toggle (unreachable display)"
[[ $Q_ERR == "Quillo 需要图形会话（X11 或 XWayland）"* ]] || e2e_fail "with a dead display: $Q_ERR"

# Mistakes: usage on stderr, status 2, nothing started.
for args in "--frobnicate" "-x" "--toggle --clear" "stray"; do
    # shellcheck disable=SC2086
    q $args
    expect_status 2 "$args"
    [[ -z $Q_OUT && $Q_ERR == *"用法：quillo [选项]"* ]] || e2e_fail "quillo $args printed: $Q_ERR"
done

e2e_start_xvfb
e2e_start_compositor
# With a tray, as on most desktops (without one the settings window always opens).
shell_start_tray

# Nothing runs yet: these need a running quillo and do not start one.
for action in --clear --undo --quit; do
    q "$action"
    expect_status 1 "$action (none running)"
    [[ $Q_ERR == "Quillo 没有在运行。" ]] || e2e_fail "quillo $action said: $Q_ERR"
done
[[ -z "$(e2e_find_window --classname '^quillo$')" ]] || e2e_fail "a window appeared"

# --toggle with none running starts quillo and shows the overlay, without the settings
# window (the start was for the annotation).
e2e_start_quillo --toggle
e2e_wait_until 30 shell_overlay_shown || e2e_fail "quillo --toggle did not start an annotation"
shell_settings_shown && e2e_fail "the settings window opened with the annotation"

RED="#FF3B30"
# stroke Y: a pen stroke at height Y, which must show.
stroke() {
    overlay_drag 700 "$1" 1000 "$1"
    e2e_expect_pixel 850 "$1" "$RED" 40
}
overlay_drag() { e2e_drag "$1" "$2" "$3" "$4" 24; }

# What the overlay shows where there is no ink.
BARE=$(e2e_pixel 850 300)
stroke 400
stroke 500
q --undo
expect_status 0 --undo
e2e_expect_pixel 850 500 "$BARE"
e2e_expect_pixel 850 400 "$RED" 40
q --clear
expect_status 0 --clear
e2e_expect_pixel 850 400 "$BARE"
shell_overlay_shown || e2e_fail "--clear ended the annotation"

# The laser: its trail fades, where pen ink would stay.
q --laser
expect_status 0 --laser
overlay_drag 700 600 1000 600
e2e_expect_pixel 850 600 "$BARE"

# Pointer mode: the floating toolbar; asking again keeps it.
q --pointer
expect_status 0 --pointer
e2e_wait_window 20 --visible --name '^quillo-pointer-toolbar$' >/dev/null ||
    e2e_fail "--pointer showed no floating toolbar"
q --pointer
expect_status 0 "--pointer again"
e2e_wait_window 20 --visible --name '^quillo-pointer-toolbar$' >/dev/null ||
    e2e_fail "a second --pointer left pointer mode"

q --toggle
expect_status 0 "--toggle (end)"
e2e_wait_until 20 shell_overlay_gone || e2e_fail "--toggle did not end the annotation"

# --snapshot: an annotation in snapshot selection; a drag saves the picture.
q --snapshot
expect_status 0 --snapshot
e2e_wait_until 20 shell_overlay_shown || e2e_fail "--snapshot showed no overlay"
overlay_drag 200 200 400 350
e2e_wait_until 30 compgen -G "$HOME/Pictures/Quillo/*.png" ||
    e2e_fail "the snapshot selection saved nothing: $(ls -la "$HOME/Pictures" 2>&1)"
q --toggle
expect_status 0 "--toggle (after the snapshot)"
e2e_wait_until 20 shell_overlay_gone || e2e_fail "the annotation did not end"

q --settings
expect_status 0 --settings
e2e_wait_until 30 shell_settings_shown || e2e_fail "--settings showed no settings window"

q --quit
expect_status 0 --quit
# --quit returns once the instance has let go of the session; the process ends then.
e2e_wait_until 10 e2e_not e2e_running "$QUILLO_PID" || e2e_fail "quillo still runs after --quit"
wait "$QUILLO_PID" || e2e_fail "quillo ended with $? after --quit"

# The other actions that start quillo when none runs.
for action in --snapshot --laser --pointer; do
    e2e_start_quillo "$action"
    e2e_wait_until 30 shell_overlay_shown || e2e_fail "quillo $action did not start an annotation"
    if [[ $action == --pointer ]]; then
        e2e_wait_window 20 --visible --name '^quillo-pointer-toolbar$' >/dev/null ||
            e2e_fail "quillo --pointer started without pointer mode"
    fi
    q --quit
    expect_status 0 "--quit (after $action)"
    e2e_wait_until 10 e2e_not e2e_running "$QUILLO_PID" || e2e_fail "quillo $action did not quit"
done

# --settings starts quillo when none runs.
e2e_start_quillo --settings
e2e_wait_until 30 shell_settings_shown || e2e_fail "quillo --settings did not start with its window"
q --quit
expect_status 0 "--quit (second)"
[[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
e2e_log "PASS"
