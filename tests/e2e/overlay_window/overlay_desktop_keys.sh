#!/usr/bin/env bash
# The overlay keeps the keyboard under a window manager (openbox) with real clients below:
# with the pointer resting over a Tk window when it appears, and when a window opens during
# the annotation (openbox focuses it), the digits and Esc reach the overlay and nothing is
# typed into the clients. The hot key still ends the annotation; pointer mode lets go of
# the keyboard, and so does Esc. QUILLO_E2E_ROUNDS sets how many showings are tried
# (default 5).
source "$QUILLO_E2E_LIB/common.sh"
source "$(dirname "$0")/overlay_common.sh"

e2e_init
e2e_need xterm xedit xwininfo
overlay_is_quillo || e2e_skip "needs the real quillo"
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
overlay_start_openbox
e2e_start_compositor
rounds=${QUILLO_E2E_ROUNDS:-5}

overlay_start_tk tk 700x600+60+60
TK_EVENTS="$E2E_TMP/tk.events"
# A terminal whose every key lands in a file at once (raw mode), and an editor.
TYPED="$E2E_TMP/typed.txt"
: >"$TYPED"
e2e_spawn xterm xterm -geometry 80x24+900+100 -title typed -e sh -c "stty raw -echo; exec cat >'$TYPED'"
e2e_wait_window 30 --name '^typed$' >/dev/null || e2e_fail "no xterm"
echo "an open file" >"$E2E_TMP/open.txt"
e2e_spawn xedit xedit -geometry 600x400+900+600 "$E2E_TMP/open.txt"
e2e_wait_window 30 --class '^Xedit$' >/dev/null || e2e_fail "no xedit"
overlay_start_quillo_managed

# Keys other than the modifiers (the hot key's own reach the focused window before the
# overlay is there, as they do for every global shortcut).
tk_keys() { grep -cv -e '^key \(Super\|Shift\|Control\|Alt\)_[LR]$' -e '^[^k]' "$TK_EVENTS" || true; }
typed() { wc -c <"$TYPED"; }
# The keys were taken by the overlay and Esc ended it; nothing reached a client.
overlay_hidden() { ! e2e_window_shown "$OVERLAY_WIN"; }

# show_and_type KEYS...: shows the overlay, types the keys (digits, then Esc or the hot
# key), and answers whether the overlay went away with nothing typed into the clients.
show_and_type() {
    local keys_before typed_before
    keys_before=$(tk_keys)
    typed_before=$(typed)
    overlay_show
    e2e_wait_until 3 overlay_keyboard_grabbed || true # typed anyway: a user does not wait
    xdotool key "$@"
    e2e_wait_until 5 overlay_hidden || return 1
    # Anything that did reach a client has arrived by now.
    [[ $(tk_keys) == "$keys_before" && $(typed) == "$typed_before" ]]
}

some_window_focused() { [[ $("$QUILLO_E2E_TOOLS/x11probe" focus) != 0x0 ]]; }

# 1. The pointer rests over the Tk window, which has the focus, when the overlay appears.
kept=0
for ((i = 1; i <= rounds; i++)); do
    xdotool mousemove 300 300 click 1
    e2e_wait_until 10 some_window_focused || true
    if show_and_type 4 2 Escape; then
        kept=$((kept + 1))
    else
        e2e_log "round $i: keys leaked ($(tail -3 "$TK_EVENTS" | paste -sd' '))"
        e2e_window_shown "$OVERLAY_WIN" && xdotool key Escape
        e2e_wait_until 5 overlay_hidden || e2e_fail "the overlay cannot be ended"
    fi
done
e2e_log "pointer over Tk: the overlay kept the keys in $kept of $rounds showings"
((kept == rounds)) || e2e_fail "the overlay lost the keys in $((rounds - kept)) of $rounds showings"

# 1b. Keys typed the moment the overlay is on screen, without waiting for its grab.
show_and_type_at_once() {
    local keys_before typed_before
    keys_before=$(tk_keys)
    typed_before=$(typed)
    overlay_show
    xdotool key "$@"
    e2e_wait_until 5 overlay_hidden || return 1
    [[ $(tk_keys) == "$keys_before" && $(typed) == "$typed_before" ]]
}
for ((i = 1; i <= rounds; i++)); do
    xdotool mousemove 300 300 click 1
    e2e_wait_until 10 some_window_focused || true
    if ! show_and_type_at_once 4 2 Escape; then
        e2e_window_shown "$OVERLAY_WIN" && xdotool key Escape
        e2e_fail "round $i: keys typed at once after showing leaked ($(tail -3 "$TK_EVENTS" | paste -sd' '))"
    fi
done

# 2. A window that opens during the annotation (openbox focuses it) takes no keys.
xdotool mousemove 300 300
overlay_show
e2e_wait_until 5 overlay_keyboard_grabbed || e2e_log "the overlay does not hold the keyboard"
e2e_spawn late xterm -geometry 60x10+200+700 -title late -e sh -c "stty raw -echo; exec cat >'$E2E_TMP/late.txt'"
late=$(e2e_wait_window 30 --name '^late$') || e2e_fail "the late xterm did not open"
e2e_wait_until 20 e2e_window_viewable "$late" || e2e_fail "the late xterm is not mapped"
e2e_spawn late-edit xedit -geometry 400x300+1400+300 "$E2E_TMP/open.txt"
e2e_wait_until 20 e2e_window_viewable "$(e2e_wait_window 30 --class '^Xedit$' --visible | tail -1)" || true
xdotool key 4 2 4 2
xdotool key Escape
e2e_wait_until 5 overlay_hidden || e2e_fail "Esc did not end the annotation after a window opened"
[[ ! -s "$E2E_TMP/late.txt" && $(typed) == 0 ]] ||
    e2e_fail "keys reached the new window: $(od -c "$E2E_TMP/late.txt" | head -2)"
[[ $(tk_keys) == 0 ]] || e2e_fail "keys reached the Tk window: $(grep '^key' "$TK_EVENTS" | sort | uniq -c | paste -sd' ')"

# 3. The hot key still ends the annotation while the overlay holds the keyboard.
overlay_show
e2e_wait_until 5 overlay_keyboard_grabbed || e2e_fail "the overlay does not hold the keyboard"
xdotool key super+shift+g
e2e_wait_until 5 overlay_hidden || e2e_fail "the hot key did not end the annotation"
e2e_wait_until 5 e2e_not overlay_keyboard_grabbed || e2e_fail "the keyboard stays grabbed"

# 4. Pointer mode lets go of the keyboard; drawing mode takes it again.
overlay_show
e2e_wait_until 5 overlay_keyboard_grabbed || e2e_fail "the overlay does not hold the keyboard"
xdotool key 7
e2e_wait_until 5 e2e_not overlay_keyboard_grabbed || e2e_fail "pointer mode keeps the keyboard"
overlay_panel
xdotool mousemove 300 300 click 1 # the Tk window gets the click and the focus
# The window manager gives the Tk window the focus on its own time: type until it arrives.
tk_typed_x() { xdotool key x && e2e_wait_until 1 grep -q '^key x' "$TK_EVENTS"; }
e2e_wait_until 15 tk_typed_x || e2e_fail "in pointer mode keys do not reach the Tk window (focus $("$QUILLO_E2E_TOOLS/x11probe" focus), Tk $TK_WIN, grabbed: $(overlay_keyboard_grabbed && echo yes))"
xdotool key super+shift+g
e2e_wait_until 5 overlay_hidden || e2e_fail "the hot key did not end the annotation in pointer mode"

# 5. Once Esc has ended an annotation the keyboard is the desktop's again: the terminal that
# had the focus before it takes what is typed next, typed once.
xdotool mousemove 1200 300 click 1
typed_focused() { [[ $(("$("$QUILLO_E2E_TOOLS/x11probe" focus)")) -eq $((TYPED_WIN)) ]]; }
TYPED_WIN=$(e2e_find_window --name '^typed$' | head -1)
e2e_wait_until 10 typed_focused || e2e_log "the terminal does not have the focus"
overlay_show
e2e_wait_until 5 overlay_keyboard_grabbed || true
xdotool key Escape
e2e_wait_until 5 overlay_hidden || e2e_fail "Esc did not end the annotation"
before=$(typed)
xdotool key a b c
typed_three_more() { (($(typed) == before + 3)); }
e2e_wait_until 5 typed_three_more ||
    e2e_fail "after Esc the terminal got $(($(typed) - before)) of 3 keys (focus $("$QUILLO_E2E_TOOLS/x11probe" focus), terminal $TYPED_WIN)"
e2e_log "ok"
