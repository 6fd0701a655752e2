#!/usr/bin/env bash
# Many showings with a StatusNotifier tray: the heap stays where it was after the first few.
# The tray's exported menu keeps every menu it was handed, so a menu rebuilt per showing
# grows the heap by kilobytes each time. Measured from outside, in /proc/PID/smaps_rollup.
#
# QUILLO_SOAK_PAIRS sets the number of show/hide pairs (300 by default; 1000 or more for a
# longer local run), QUILLO_SOAK_BOUND_KB the growth allowed (512 by default).
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"

pairs=${QUILLO_SOAK_PAIRS:-300}
bound_kb=${QUILLO_SOAK_BOUND_KB:-512}
warmup=30

e2e_init
[[ -r /proc/self/smaps_rollup ]] || e2e_skip "no /proc/PID/smaps_rollup on this kernel"
e2e_fresh_home
# A small screen: the overlay is cheap to show, so the soak loads a busy machine less.
e2e_start_xvfb 1024x768x24
e2e_start_compositor
shell_start_tray
# glibc moves its mmap threshold up after a large block is freed, so that the next
# overlay's backing store stays in the heap once: a plateau of some megabytes at a random
# showing, not a leak. A fixed threshold keeps large blocks out of the measurement.
export MALLOC_MMAP_THRESHOLD_=131072
e2e_start_quillo --login-item
e2e_wait_until 30 shell_tray_registered || e2e_fail "quillo put no item in the tray"
e2e_wait_until 20 shell_tooltip_has "开始标注" || e2e_fail "tooltip: $(shell_tray_property ToolTip)"

# Private anonymous memory (heap and anonymous mappings), in kB.
anonymous_kb() { awk '/^Anonymous:/ {print $2}' "/proc/$QUILLO_PID/smaps_rollup"; }

# One pair as a user makes it: the hot key shows the overlay, the hot key hides it; each
# change also reaches the tray's item and menu. The tray host reads the menu now and then,
# as a panel does when it is opened. Polled briskly: a few hundred pairs must stay quick.
toggle_and_expect() {
    local want=$1 n
    xdotool key super+shift+g
    for ((n = 0; n < 1000; n++)); do
        if [[ $want == shown ]]; then shell_overlay_shown && return 0; else shell_overlay_gone && return 0; fi
        sleep 0.02
    done
    e2e_fail "the hot key did not make the overlay $want"
}
pair() {
    toggle_and_expect shown
    toggle_and_expect gone
}
settle() {
    e2e_wait_until 20 shell_menu_has "开始标注" || e2e_fail "menu: $(shell_tray_menu)"
    sleep 0.5
}

for ((i = 0; i < warmup; i++)); do pair; done
settle
before=$(anonymous_kb)
e2e_log "after $warmup pairs: ${before} kB anonymous"
for ((i = 0; i < pairs; i++)); do
    pair
    ((i % 50 == 49)) && shell_tray_menu >/dev/null
done
settle
after=$(anonymous_kb)
growth=$((after - before))
e2e_log "after $((warmup + pairs)) pairs: ${after} kB anonymous, growth ${growth} kB" \
    "($((growth * 1024 / pairs)) bytes a pair)"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
((growth <= bound_kb)) ||
    e2e_fail "the heap grew by ${growth} kB over $pairs show/hide pairs (allowed ${bound_kb} kB)"
e2e_log "PASS"
