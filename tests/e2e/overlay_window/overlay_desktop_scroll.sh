#!/usr/bin/env bash
# Scrolling laser drags under a window manager (openbox) with real clients below: the
# window below gets wheel notches and nothing else (no button press, motion with the
# button held or release: an xev log shows it, and a Tk listbox keeps its selection);
# slow drags (2-pixel steps, as a real mouse reports them) scroll as fast ones do; and the
# content moves about as far as the pointer (within a factor of 2), measured on a Tk
# listbox and a Qt text view.
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need xev awk
overlay_is_quillo || e2e_skip "needs the real quillo"
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
overlay_start_openbox
e2e_start_compositor

overlay_start_tk tk 500x700+40+60
TK_EVENTS="$E2E_TMP/tk.events"
e2e_spawn xev xev -geometry 500x700+620+60 -name xevlog
e2e_wait_window 30 --name '^xevlog$' >/dev/null || e2e_fail "no xev window"
e2e_spawn qtext "$(dirname "$EVENTWINDOW")/qtextview" 1200 60 600 700
QT_EVENTS="$E2E_TMP/qtext.log"
e2e_wait_until 30 grep -q '^ready' "$QT_EVENTS" || e2e_fail "the Qt text view did not start"
overlay_start_quillo_managed

# Select a line of the listbox before the annotation: it must stay selected.
xdotool mousemove 200 150 click 1
e2e_wait_until 10 grep -q '^select ' "$TK_EVENTS" || e2e_fail "the listbox line was not selected"
selection=$(grep '^select ' "$TK_EVENTS" | tail -1)
tk_marker=$(wc -l <"$TK_EVENTS")
qt_marker=$(wc -l <"$QT_EVENTS")
overlay_show
xdotool key 8
e2e_wait_until 10 overlay_keyboard_grabbed || true
xev_marker=$(wc -l <"$E2E_TMP/xev.log")

# drag X Y1 Y2 STEP: a laser drag from (X, Y1) to (X, Y2) in steps of STEP pixels, a
# few milliseconds apart, as a hand makes it.
drag() {
    local x=$1 y=$2 to=$3 step=$4 i path=()
    if ((to > y)); then
        for ((i = y; i + step <= to; i += step)); do path+=("$x" $((i + step))); done
    else
        for ((i = y; i - step >= to; i -= step)); do path+=("$x" $((i - step))); done
    fi
    path+=("$x" "$to")
    e2e_drag_path "$x" "$y" "${path[@]}"
}
tk_top() { grep '^top ' "$TK_EVENTS" | tail -1 | awk '{print $3}'; }
qt_top() { { echo "scroll 0"; grep '^scroll ' "$QT_EVENTS" || true; } | tail -1 | awk '{print $2}'; }
changed_from() { [[ $($1) != "$2" ]]; } # FUNCTION VALUE
settled() { # FUNCTION: the value stops changing for half a second
    local a b
    a=$($1)
    sleep 0.5
    b=$($1)
    [[ $a == "$b" ]]
}

# 1. Slow and fast upward drags over the listbox scroll its content up.
for step in 2 16; do
    before=$(tk_top)
    drag 250 600 360 $step
    e2e_wait_until 10 changed_from tk_top "$before" || e2e_fail "a ${step}-pixel-step drag did not scroll the listbox"
    e2e_wait_until 10 settled tk_top
    moved=$(($(tk_top) - before))
    e2e_log "listbox: a 240-pixel drag in ${step}-pixel steps moved the content $moved pixels"
    ((moved >= 120 && moved <= 480)) ||
        e2e_fail "the listbox moved $moved pixels for a 240-pixel drag (${step}-pixel steps)"
    echo "$moved" >>"$E2E_TMP/tk-distances"
done
# And back down, slowly.
before=$(tk_top)
drag 250 200 440 2
e2e_wait_until 10 changed_from tk_top "$before" || e2e_fail "a slow downward drag did not scroll the listbox"

# Nothing but the wheel reached the listbox: its selection is the one made before.
sed -n "$((tk_marker + 1)),\$p" "$TK_EVENTS" >"$E2E_TMP/tk-during.txt"
grep -E '^(press|release) [123]$|^b1motion$|^select ' "$E2E_TMP/tk-during.txt" &&
    e2e_fail "the listbox got more than wheel notches (above)"
grep -q '^press [45]$' "$E2E_TMP/tk-during.txt" || e2e_fail "the listbox got no wheel notches"
[[ $(grep '^select ' "$TK_EVENTS" | tail -1) == "$selection" ]] || e2e_fail "the selection changed"

# 2. Over xev: the log shows wheel buttons and no button-1 press, release or held motion.
drag 870 600 300 3
drag 870 300 600 12
e2e_wait_until 10 grep -q 'button [45],' "$E2E_TMP/xev.log" || e2e_fail "xev got no wheel notches"
sleep 0.3
# One line per event: TYPE STATE BUTTON.
sed -n "$((xev_marker + 1)),\$p" "$E2E_TMP/xev.log" | awk '
    /^[A-Za-z]+ event,/ { type = $1 }
    /state 0x/ { match($0, /state 0x[0-9a-f]+/); state = substr($0, RSTART + 8, RLENGTH - 8)
                 button = ""; if (match($0, /button [0-9]+/)) button = substr($0, RSTART + 7, RLENGTH - 7)
                 print type, state, button }' >"$E2E_TMP/xev-events.txt"
e2e_log "xev during the drags: $(awk '{print $1 ($3 != "" ? " " $3 : "")}' "$E2E_TMP/xev-events.txt" | sort | uniq -c | paste -sd',')"
while read -r type state button; do
    case $type in
    ButtonPress | ButtonRelease)
        [[ $button == [4567] ]] || e2e_fail "xev got $type of button $button" ;;
    MotionNotify)
        # Buttons 1 to 5 held are the state bits 0x100 to 0x1000.
        if ((16#$state & 0x1f00)); then e2e_fail "xev got motion with a button held (state 0x$state)"; fi ;;
    esac
done <"$E2E_TMP/xev-events.txt"
grep -q '^ButtonPress .* 5$' "$E2E_TMP/xev-events.txt" && grep -q '^ButtonPress .* 4$' "$E2E_TMP/xev-events.txt" ||
    e2e_fail "xev did not get wheel notches both ways"

# 3. The Qt text view: content distance against drag distance.
before=$(qt_top)
drag 1500 620 380 2
e2e_wait_until 10 changed_from qt_top "$before" || e2e_fail "the drag did not scroll the Qt text view"
e2e_wait_until 10 settled qt_top
moved=$(($(qt_top) - before))
e2e_log "Qt text view: a 240-pixel drag moved the content $moved pixels"
((moved >= 120 && moved <= 480)) || e2e_fail "the Qt text view moved $moved pixels for a 240-pixel drag"
sed -n "$((qt_marker + 1)),\$p" "$QT_EVENTS" | grep -E '^(press [12]|release [12]|move-held)$' &&
    e2e_fail "the Qt text view got more than wheel notches"
overlay_keep_shot overlay_desktop_scroll
e2e_log "ok"
