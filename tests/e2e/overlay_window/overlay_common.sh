# Helpers of the overlay's end-to-end tests; sourced after common.sh.
# Every script takes: OVERLAY_APP EVENTWINDOW. OVERLAY_APP is the real quillo, or the
# overlay driver of this folder (which prints "ready" once its hot key is registered).
# Either shows the overlay on the global hot key (Shift+Super+G).

OVERLAY_APP=$1
EVENTWINDOW=$2

overlay_is_quillo() { [[ $(basename "$OVERLAY_APP") == quillo ]]; }

# overlay_start_app: the overlay program, waiting until its hot key is registered.
overlay_start_app() {
    e2e_spawn app "$OVERLAY_APP"
    APP_PID=$E2E_LAST_PID
    if overlay_is_quillo; then
        # Without a tray the settings window opens at launch, once the hot key is
        # registered. Put it where no test looks.
        local settings
        # Visible: the overlay's window is made at launch too, unmapped.
        settings=$(e2e_wait_window 30 --classname '^quillo$' --visible) ||
            e2e_fail "quillo did not open its window"
        e2e_wait_until 20 e2e_window_viewable "$settings" || e2e_fail "quillo's window is not mapped"
        xdotool windowmove "$settings" 1300 20
        e2e_wait_until 20 overlay_window_at "$settings" 1300 20 ||
            e2e_fail "quillo's window did not move"
    else
        e2e_wait_until 30 grep -q '^ready' "$E2E_TMP/app.log" ||
            e2e_fail "the overlay program did not get ready"
    fi
}
overlay_window_at() {
    local x y w h
    read -r x y w h < <(e2e_window_geometry "$1")
    [[ $x == "$2" && $y == "$3" ]]
}

# overlay_start_below X Y W H RRGGBB [RRGGBB]: the window standing for the application
# below the overlay; its button and key presses are lines of $BELOW_LOG.
overlay_start_below() {
    e2e_spawn below "$EVENTWINDOW" "$@"
    BELOW_LOG="$E2E_TMP/below.log"
    e2e_wait_until 20 grep -q '^ready' "$BELOW_LOG" || e2e_fail "the window below did not map"
}

overlay_presses() { grep -c "^press $1 " "$BELOW_LOG" || true; }

# overlay_show: presses the hot key and waits until the overlay window is on screen;
# its id in OVERLAY_WIN.
overlay_show() {
    xdotool key super+shift+g
    OVERLAY_WIN=$(e2e_wait_window 20 --name '^quillo-overlay$' --visible) ||
        { xwininfo -root -tree >&2; e2e_fail "no overlay window appeared"; }
    e2e_wait_until 20 e2e_window_shown "$OVERLAY_WIN" || e2e_fail "the overlay is not mapped"
}

overlay_gone() { ! e2e_window_shown "$OVERLAY_WIN"; }

# overlay_panel: waits for the floating toolbar of pointer mode; its id in PANEL_WIN.
overlay_panel() {
    PANEL_WIN=$(e2e_wait_window 20 --name '^quillo-pointer-toolbar$') ||
        e2e_fail "no floating toolbar appeared"
    e2e_wait_until 20 e2e_window_viewable "$PANEL_WIN" || e2e_fail "the floating toolbar is not mapped"
}

# overlay_drag X1 Y1 X2 Y2: a left-button drag in small steps, as a hand would make it.
overlay_drag() { e2e_drag "$1" "$2" "$3" "$4" 24; }

# overlay_keep_shot NAME: keeps a screenshot for a person to look at when asked to
# (QUILLO_E2E_SHOTS=folder).
overlay_keep_shot() {
    [[ -n "${QUILLO_E2E_SHOTS:-}" ]] || return 0
    mkdir -p "$QUILLO_E2E_SHOTS"
    e2e_screenshot "$QUILLO_E2E_SHOTS/$1.png"
}

# overlay_expect_not_pixel X Y #RRGGBB: the screen does not show that colour there.
overlay_pixel_differs() { ! e2e_colour_close "$(e2e_pixel "$1" "$2")" "$3" 24; }
overlay_expect_not_pixel() {
    # Polls: a window that was just mapped may not have painted yet.
    e2e_wait_until 20 overlay_pixel_differs "$1" "$2" "$3" ||
        e2e_fail "pixel ($1,$2) is $(e2e_pixel "$1" "$2"), expected anything else"
}

# The default first pen: system red, light appearance.
RED="#FF3B30"
WHITE="#FFFFFF"
BLACK="#000000"

# overlay_start_openbox: a real window manager, which focuses new windows.
overlay_start_openbox() {
    e2e_need openbox xprop
    e2e_spawn openbox openbox --sm-disable
    e2e_wait_until 30 overlay_wm_running || e2e_fail "openbox did not start"
}
overlay_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# overlay_start_quillo_managed: quillo under a window manager; its settings window (open
# at launch without a tray) is minimised out of the way once the hot key is registered.
overlay_start_quillo_managed() {
    e2e_spawn app "$OVERLAY_APP"
    APP_PID=$E2E_LAST_PID
    local settings
    # Visible: the overlay's window is made at launch too, unmapped.
    settings=$(e2e_wait_window 30 --classname '^quillo$' --visible) || e2e_fail "quillo did not open its window"
    e2e_wait_until 20 e2e_window_viewable "$settings" || e2e_fail "quillo's window is not mapped"
    xdotool windowminimize "$settings"
    e2e_wait_until 20 e2e_not e2e_window_viewable "$settings" || e2e_fail "quillo's window stays"
}

# overlay_start_tk NAME GEOMETRY: the Tk listbox of tklistbox.py; its log is
# $E2E_TMP/NAME.events, its window id in TK_WIN.
overlay_start_tk() {
    e2e_need /usr/bin/python3
    /usr/bin/python3 -c 'import tkinter' 2>/dev/null || e2e_skip "python3-tk is not installed"
    e2e_spawn "$1" /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/tklistbox.py" \
        "$E2E_TMP/$1.events" "$1" "$2"
    e2e_wait_until 30 grep -q '^ready' "$E2E_TMP/$1.events" || e2e_fail "the Tk listbox did not start"
    TK_WIN=$(e2e_wait_window 20 --name "^$1\$") || e2e_fail "no window of the Tk listbox"
}

# overlay_keyboard_grabbed: some client (the overlay) holds the keyboard.
overlay_keyboard_grabbed() { "$QUILLO_E2E_TOOLS/x11probe" keyboard-grabbed; }
