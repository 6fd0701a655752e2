#!/usr/bin/env bash
# Exactly one quillo per desktop session: two starts at the same moment leave one running
# (one tray item), twenty times over; a start on a second X display runs its own there,
# and actions go to the quillo of their own display.
# QUILLO_E2E_RACE_ROUNDS sets the number of races (20 by default).
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

e2e_init
e2e_fresh_home
e2e_use_installed_quillo
e2e_start_xvfb
e2e_start_compositor
shell_start_tray

rounds=${QUILLO_E2E_RACE_ROUNDS:-20}
alive() {
    local n=0 pid
    for pid in "$@"; do
        e2e_running "$pid" && n=$((n + 1))
    done
    echo "$n"
}
one_alive() { [[ $(alive "$@") -eq 1 ]]; }
none_alive() { [[ $(alive "$@") -eq 0 ]]; }
tray_items() { wc -l <"$SHELL_TRAY_ITEMS"; }
more_tray_items_than() { (($(tray_items) > $1)); }

twins=0
for ((round = 1; round <= rounds; round++)); do
    items_before=$(tray_items)
    e2e_spawn "race$round-a" "$QUILLO_BIN" --login-item
    a=$E2E_LAST_PID
    e2e_spawn "race$round-b" "$QUILLO_BIN" --login-item
    b=$E2E_LAST_PID
    # The loser hands its start over and ends; the winner stays.
    if ! e2e_wait_until 20 one_alive "$a" "$b"; then
        twins=$((twins + 1))
        e2e_log "round $round: $(alive "$a" "$b") quillos running"
        kill -TERM "$a" "$b" 2>/dev/null || true
        e2e_wait_until 20 none_alive "$a" "$b" || e2e_fail "round $round: quillo did not end"
        continue
    fi
    e2e_wait_until 20 more_tray_items_than "$items_before" || e2e_fail "round $round: no tray item"
    for pid in "$a" "$b"; do
        if ! e2e_running "$pid"; then
            wait "$pid" || e2e_fail "round $round: the start that handed over ended with $?"
        fi
    done
    # The winner was asked for its window by the loser.
    e2e_wait_until 20 shell_settings_shown || e2e_fail "round $round: the winner did not show its window"
    sleep 0.3
    items=$(($(tray_items) - items_before))
    ((items == 1)) || { twins=$((twins + 1)) && e2e_log "round $round: $items tray items"; }
    kill -TERM "$a" "$b" 2>/dev/null || true
    e2e_wait_until 20 none_alive "$a" "$b" || e2e_fail "round $round: quillo did not end"
done
e2e_log "$twins of $rounds simultaneous starts left two quillos"
((twins == 0)) || e2e_fail "$twins of $rounds simultaneous starts left two quillos"

# A second X display is another session: its own quillo runs there.
FIRST_DISPLAY=$DISPLAY
e2e_start_quillo --login-item
first=$QUILLO_PID
e2e_wait_until 30 more_tray_items_than 0 || e2e_fail "no tray item"
e2e_start_xvfb
SECOND_DISPLAY=$DISPLAY
[[ $SECOND_DISPLAY != "$FIRST_DISPLAY" ]] || e2e_fail "the second X server took the first display"
e2e_spawn second-display "$QUILLO_BIN"
second=$E2E_LAST_PID
# Without a tray on the second display's session the settings window opens there.
e2e_wait_until 30 shell_settings_shown || e2e_fail "the quillo on $SECOND_DISPLAY showed no window"
e2e_running "$second" || e2e_fail "the start on the second display ended instead of running"

# Each display's --toggle reaches its own quillo.
timeout 30 "$QUILLO_BIN" --toggle || e2e_fail "--toggle on $SECOND_DISPLAY ended with $?"
e2e_wait_until 20 shell_overlay_shown || e2e_fail "no overlay on $SECOND_DISPLAY"
DISPLAY=$FIRST_DISPLAY shell_overlay_shown && e2e_fail "the overlay appeared on $FIRST_DISPLAY too"
DISPLAY=$FIRST_DISPLAY timeout 30 "$QUILLO_BIN" --toggle || e2e_fail "--toggle on $FIRST_DISPLAY failed"
DISPLAY=$FIRST_DISPLAY e2e_wait_until 20 shell_overlay_shown || e2e_fail "no overlay on $FIRST_DISPLAY"
timeout 30 "$QUILLO_BIN" --quit || e2e_fail "--quit on $SECOND_DISPLAY ended with $?"
e2e_wait_until 10 e2e_not e2e_running "$second" ||
    e2e_fail "the quillo on $SECOND_DISPLAY still runs after --quit"
e2e_running "$first" || e2e_fail "--quit on $SECOND_DISPLAY ended the quillo on $FIRST_DISPLAY"
e2e_log "PASS"
