#!/usr/bin/env bash
# The settings window in the default light palette, in Breeze Dark (KDE's colours in
# kdeglobals) and in Adwaita-dark (the GTK theme): the secondary text reaches 4.5:1 against
# its background and the hot-key field keeps a visible edge (3:1), measured in screenshots.
source "$QUILLO_E2E_LIB/common.sh"
SHELL_SCRIPTS=$(cd "$(dirname "$0")/../shell" && pwd)
source "$SHELL_SCRIPTS/common_shell.sh"
source "$(dirname "$0")/common_settings_window.sh" "$1" "$2"
CONTRAST="$(dirname "$0")/contrast.py"

e2e_init
e2e_need import convert /usr/bin/python3
e2e_fresh_home
e2e_start_xvfb 1920x1080x24
e2e_start_compositor
sw_start_tray

breeze_dark() {
    cat >"$XDG_CONFIG_HOME/kdeglobals" <<'EOF'
[General]
ColorScheme=BreezeDark

[Colors:Window]
BackgroundNormal=32,35,38
BackgroundAlternate=41,44,48
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundLink=29,153,243

[Colors:View]
BackgroundNormal=20,22,24
BackgroundAlternate=29,31,34
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177

[Colors:Button]
BackgroundNormal=41,44,48
BackgroundAlternate=50,54,58
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252
EOF
}

# measure NAME ENV...: starts quillo with the environment given, shoots its window and
# checks every measurement.
measure() {
    local name=$1
    shift
    e2e_spawn "quillo-$name" env "$@" "$QUILLO_BIN"
    local pid=$E2E_LAST_PID
    e2e_wait_until 30 shell_settings_shown || e2e_fail "$name: the settings window did not open"
    local win shot="$E2E_TMP/palette-$name.png"
    win=$(shell_settings_window)
    # Until the first paint has put everything there to measure.
    shoot() {
        import -window "$win" "$shot" 2>/dev/null &&
            /usr/bin/python3 "$CONTRAST" "$shot" >"$E2E_TMP/contrast-$name.txt"
    }
    e2e_wait_until 20 shoot ||
        e2e_fail "$name: not everything was found: $(tr '\n' ' ' <"$E2E_TMP/contrast-$name.txt")"
    sw_keep_screenshot "$shot" "settings_window_palette_$name.png"
    e2e_log "$name: $(tr '\n' ' ' <"$E2E_TMP/contrast-$name.txt")"
    awk -v name="$name" '
        $1 == "state" || $1 ~ /^band@/ { if ($2 + 0 < 4.5) { print name ": " $0 " is below 4.5:1"; bad = 1 } }
        $1 ~ /^band@/ && $2 + 0 < 10 { footers++ }
        $1 == "recorder" { if ($2 + 0 < 3.0) { print name ": recorder edge " $2 " is below 3:1"; bad = 1 } }
        END {
            # Headers are in the text colour; at least one line must be a secondary footer.
            if (!footers) { print name ": no secondary footer among the lines measured"; bad = 1 }
            exit bad
        }' "$E2E_TMP/contrast-$name.txt" >"$E2E_TMP/contrast-$name.bad" ||
        e2e_fail "$(cat "$E2E_TMP/contrast-$name.bad")"
    e2e_stop "$pid"
}

measure light
# The palette must really be dark, or the check proves nothing: the window's margin.
dark_margin() {
    local v
    v=$(convert "$E2E_TMP/palette-$1.png" -crop 1x1+4+360 -format '%[fx:round(255*luminance)]' info:)
    ((v < 80)) || e2e_fail "$1: the window is not dark (margin luminance $v)"
}

breeze_dark
measure breeze-dark XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
dark_margin breeze-dark
rm -f "$XDG_CONFIG_HOME/kdeglobals"

if [[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so ]] ||
    compgen -G '/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so' >/dev/null; then
    measure adwaita-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
    dark_margin adwaita-dark
else
    e2e_log "Adwaita-dark not measured: qt6-gtk-platformtheme is not installed"
fi
e2e_log "PASS"
