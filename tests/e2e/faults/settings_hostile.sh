#!/usr/bin/env bash
# Settings files an attacker or bad luck leaves: each start comes up with its window, draws,
# answers SIGTERM at once and leaves the file as it was.
#   a 5 MB file (given the defaults without being read)
#   a hot-key key of 300,000 characters (shown cut short; start-up used to hang on it)
#   widths and durations of 1e308 and -1e308 (drawn within what a screen can show)
#   config.json a link to a device node made in this test's folder (skipped, 77, when no
#   node can be made here)
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/../shell/common_shell.sh"

e2e_init
e2e_need xcompmgr python3 sha256sum import convert
e2e_use_installed_quillo

CONFIG_DIR=""
start_with() {
    rm -rf "$E2E_TMP/home"
    e2e_fresh_home
    CONFIG_DIR="$XDG_CONFIG_HOME/Quillo"
    mkdir -p "$CONFIG_DIR"
}

# run_case NAME: starts quillo over the file prepared, waits for the window, draws a line,
# ends quillo with SIGTERM and checks that it ended at once and cleanly.
run_case() {
    local name=$1 before after
    before=$(sha256sum "$CONFIG_DIR/config.json" 2>/dev/null || stat -c '%F %t:%T' "$CONFIG_DIR/config.json")
    e2e_start_xvfb 1280x800x24
    e2e_start_compositor
    e2e_start_quillo
    e2e_wait_until 60 shell_settings_shown || e2e_fail "$name: the settings window did not open"
    shell_toggle_and_expect shown
    xdotool mousemove 300 300 mousedown 1 mousemove 400 320 mousemove 500 300 mouseup 1
    xdotool key 8 mousemove 300 500 mousedown 1 mousemove 420 520 mousemove 540 500 mouseup 1
    e2e_running "$QUILLO_PID" || e2e_fail "$name: quillo ended while drawing"
    kill -TERM "$QUILLO_PID"
    e2e_wait_until 10 e2e_not e2e_running "$QUILLO_PID" ||
        e2e_fail "$name: quillo did not end on SIGTERM within 10 s"
    local status=0
    wait "$QUILLO_PID" || status=$?
    ((status == 0)) || e2e_fail "$name: quillo ended with status $status"
    # Run against a sanitizer build (QUILLO_BUILD_DIR=build-asan), reports show here.
    if grep -E 'runtime error|AddressSanitizer' "$E2E_TMP/quillo.log" >/dev/null; then
        e2e_fail "$name: sanitizer report: $(grep -m3 -E 'runtime error|AddressSanitizer' "$E2E_TMP/quillo.log")"
    fi
    after=$(sha256sum "$CONFIG_DIR/config.json" 2>/dev/null || stat -c '%F %t:%T' "$CONFIG_DIR/config.json")
    [[ $before == "$after" ]] || e2e_fail "$name: the settings file changed"
    e2e_stop_compositor
    e2e_log "$name: fine"
}

start_with
python3 -c 'import sys; sys.stdout.write("{\"laserWidth\": 8, \"pad\": \"" + "x" * 5000000 + "\"}")' \
    >"$CONFIG_DIR/config.json"
run_case "5 MB file"

start_with
python3 -c 'import sys; sys.stdout.write("{\"hotKey\": {\"key\": \"" + "k" * 300000 + "\", \"modifierKeys\": [\"command\", \"shift\"]}}")' \
    >"$CONFIG_DIR/config.json"
run_case "300,000-character key"

for number in 1e308 -1e308 1e-300; do
    start_with
    printf '{"defaultPenWidth": %s, "laserWidth": %s, "laserDuration": %s}' \
        "$number" "$number" "$number" >"$CONFIG_DIR/config.json"
    run_case "widths and durations of $number"
done

start_with
node="$E2E_TMP/node-$RANDOM"
if mknod "$node" c 1 3 2>/dev/null; then
    ln -s "$node" "$CONFIG_DIR/config.json"
    run_case "a link to a device node"
    [[ -c $node && -L $CONFIG_DIR/config.json ]] || e2e_fail "the node or the link was replaced"
    rm -f "$node"
else
    e2e_log "SKIP: cannot make a device node here; the other cases passed"
    exit 77
fi
e2e_log "PASS"
