# Helpers of the settings window's end-to-end scripts (sourced after lib/common.sh and the
# shell's helpers).

SW_WMCLOSE=${1:-}
SW_XEMBEDTRAY=${2:-}

# Windows by title. xdotool takes its search options before the pattern.
sw_visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
shell_settings_window() { sw_visible_window '^Quillo$'; }
shell_overlay_window() { e2e_find_window --visible --name '^quillo-overlay$' | head -1; }

# sw_geometry WINDOW: "X Y WIDTH HEIGHT".
sw_geometry() { e2e_window_geometry "$1"; }
sw_geometry_is() { [[ "$(sw_geometry "$1")" == "$2" ]]; }

# sw_min_size WINDOW: "WIDTH HEIGHT" of the minimum size the window asks for.
sw_min_size() {
    xprop -id "$1" WM_NORMAL_HINTS |
        sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p'
}

# sw_close WINDOW: what a window manager's close button does.
sw_close() {
    [[ -x "$SW_WMCLOSE" ]] || e2e_fail "wmclose tool missing: $SW_WMCLOSE"
    "$SW_WMCLOSE" "$1"
}

# sw_recorder_centre WINDOW: prints "X Y" (root coordinates) of the middle of the hot-key
# field. The field's top edge is the first horizontal line of one colour about as long as
# the field in the right part of the window; the group boxes' lines are longer, buttons'
# edges shorter.
sw_recorder_centre() {
    local win=$1 shot="$E2E_TMP/recorder-search.png"
    import -window "$win" "$shot" 2>/dev/null || return 1
    local x y w h
    read -r x y w h < <(sw_geometry "$win")
    # Through a file: awk stops at the first match, which would break a pipe.
    convert "$shot" -depth 8 -alpha off "$shot.txt" || return 1
    awk -v from=$((w - 300)) -v to=$((w - 18)) -v ox="$x" -v oy="$y" '
        NR == 1 { next }
        {
            split($1, p, /[,:]/); px = p[1] + 0; py = p[2] + 0; c = $3
            if (px < from || px > to) next
            if (py != row) { check(); row = py; runColour = ""; runStart = 0; runLen = 0 }
            if (c == runColour) { runLen++ } else { check(); runColour = c; runStart = px; runLen = 1 }
        }
        function check() {
            if (runColour != "" && runColour != "#FFFFFF" && runLen >= 140 && runLen <= 165 &&
                runStart > from) {
                printf "%d %d\n", ox + runStart + runLen / 2, oy + row + 14
                found = 1; exit
            }
        }
        END { if (!found) exit 1 }' "$shot.txt"
}

# sw_config_has TEXT: whether the settings file contains TEXT (fixed string).
sw_config_has() { grep -qF -- "$1" "$XDG_CONFIG_HOME/Quillo/config.json"; }

# sw_keep_screenshot FILE NAME: copies a screenshot where QUILLO_E2E_SHOTS points, if set.
sw_keep_screenshot() {
    [[ -n "${QUILLO_E2E_SHOTS:-}" ]] || return 0
    mkdir -p "$QUILLO_E2E_SHOTS"
    cp "$1" "$QUILLO_E2E_SHOTS/$2"
}

# sw_start_tray: a system tray on the X server, so quillo lives there once its window is
# closed (without one it keeps the window reachable instead).
sw_start_tray() {
    [[ -x "$SW_XEMBEDTRAY" ]] || e2e_fail "xembedtray tool missing: $SW_XEMBEDTRAY"
    e2e_spawn xembedtray "$SW_XEMBEDTRAY"
    e2e_wait_until 20 grep -q tray "$E2E_TMP/xembedtray.log" || e2e_fail "the tray did not start"
}
