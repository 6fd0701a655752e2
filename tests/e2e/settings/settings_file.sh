#!/usr/bin/env bash
# The installed quillo and its settings file: an empty home gets the eight defaults in the
# written form, XDG_CONFIG_HOME is honoured, and a file that cannot be used, or a folder in
# its place, is left exactly as it was while quillo keeps running.
source "$QUILLO_E2E_LIB/common.sh"
e2e_init
e2e_start_xvfb

e2e_use_installed_quillo
prefix=$QUILLO_PREFIX
build_dir=$QUILLO_BUILD_DIR

# The installed layout.
for f in bin/quillo share/applications/org.quillo.Quillo.desktop \
    share/icons/hicolor/scalable/apps/org.quillo.Quillo.svg share/quillo/bundle.json; do
    [[ -f "$prefix/$f" ]] || e2e_fail "not installed: $f"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
python3 - "$prefix/share/quillo/bundle.json" "$version" <<'EOF' || e2e_fail "bundle.json is wrong"
import json, sys
info = json.load(open(sys.argv[1]))
assert info["version"] == sys.argv[2], info
assert set(info) <= {"version", "updateFeed"}, info
EOF
entry="$prefix/share/applications/org.quillo.Quillo.desktop"
for line in 'Name=Quillo' "Exec=$prefix/bin/quillo" 'Icon=org.quillo.Quillo' 'Type=Application'; do
    grep -qxF "$line" "$entry" || e2e_fail "desktop entry lacks $line"
done
grep -qP '^Comment\[zh_CN\]=\p{Han}' "$entry" || e2e_fail "desktop entry lacks a Chinese comment"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" >"$E2E_TMP/validate.txt" 2>&1 ||
        e2e_fail "desktop entry does not validate: $(cat "$E2E_TMP/validate.txt")"
fi

expected="$E2E_TMP/expected.json"
cat >"$expected" <<'EOF'
{
    "cursorStyle": "white_ring_dot",
    "defaultPenWidth": 4,
    "hotKey": {
        "key": "G",
        "modifierKeys": [
            "command",
            "shift"
        ]
    },
    "laserColorHex": "#ff2d20",
    "laserDuration": 1.1,
    "laserWidth": 4,
    "showDockIcon": false,
    "showWindowOnLaunch": true
}
EOF

# stays_running SECONDS: quillo is alive throughout.
stays_running() {
    local deadline=$((SECONDS + $1))
    while ((SECONDS < deadline)); do
        e2e_running "$QUILLO_PID" || return 1
        sleep 0.1
    done
}

# start_and_settle: starts quillo and gives it time to load its settings: until its
# windows exist (the settings window opens at launch with the defaults), at most a few seconds.
start_and_settle() {
    e2e_start_quillo
    e2e_wait_until 5 e2e_find_window --class '^[Qq]uillo$' || true
    stays_running 2 || e2e_fail "quillo ended: $(tail -5 "$E2E_TMP/quillo.log")"
}

stop_quillo() {
    e2e_stop "$QUILLO_PID"
    [[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
}

# An empty home: the file appears with exactly the defaults.
e2e_fresh_home
unset XDG_CONFIG_HOME
file="$HOME/.config/Quillo/config.json"
e2e_start_quillo
e2e_wait_until 20 test -s "$file" || e2e_fail "no settings file at $file"
stays_running 3 || e2e_fail "quillo ended after writing its settings"
cmp "$expected" "$file" || e2e_fail "default file differs: $(cat "$file")"
stop_quillo
e2e_log "defaults written to ~/.config"

# XDG_CONFIG_HOME is where the file goes, and nothing is written under ~/.config.
rm -rf "$HOME"
e2e_fresh_home
export XDG_CONFIG_HOME="$E2E_TMP/elsewhere"
e2e_start_quillo
e2e_wait_until 20 test -s "$XDG_CONFIG_HOME/Quillo/config.json" ||
    e2e_fail "no settings file under XDG_CONFIG_HOME"
stays_running 3 || e2e_fail "quillo ended"
cmp "$expected" "$XDG_CONFIG_HOME/Quillo/config.json" || e2e_fail "default file differs"
[[ ! -e "$HOME/.config/Quillo" ]] || e2e_fail "wrote under ~/.config despite XDG_CONFIG_HOME"
stop_quillo
e2e_log "XDG_CONFIG_HOME honoured"

# Files that decode to the defaults, and valid files that need no rewriting, stay as they are.
cases=(
    ''
    '[]'
    'not json at all'
    '{}'
    '{"laserWidth": 8}'
    '{"showDockIcon": null}'
    '{"defaultPenWidth": "4"}'
    '{"cursorStyle": "Crosshair"}'
    '{"hotKey": {"key": "G"}}'
    '{"laserDuration": -3, "cursorStyle": "crosshair"}'
)
for content in "${cases[@]}"; do
    rm -rf "$HOME"
    e2e_fresh_home
    mkdir -p "$XDG_CONFIG_HOME/Quillo"
    file="$XDG_CONFIG_HOME/Quillo/config.json"
    printf '%s' "$content" >"$file"
    cp -p "$file" "$E2E_TMP/before"
    start_and_settle
    cmp "$E2E_TMP/before" "$file" || e2e_fail "file changed for '$content': $(cat "$file")"
    stop_quillo
    cmp "$E2E_TMP/before" "$file" || e2e_fail "file changed at exit for '$content'"
    e2e_log "unchanged: '$content'"
done

# A folder where the file should be is left alone.
rm -rf "$HOME"
e2e_fresh_home
mkdir -p "$XDG_CONFIG_HOME/Quillo/config.json"
echo keep >"$XDG_CONFIG_HOME/Quillo/config.json/inside"
start_and_settle
stop_quillo
[[ -d "$XDG_CONFIG_HOME/Quillo/config.json" ]] || e2e_fail "the folder was replaced"
[[ $(ls -A "$XDG_CONFIG_HOME/Quillo/config.json") == inside ]] || e2e_fail "folder content changed"
[[ $(cat "$XDG_CONFIG_HOME/Quillo/config.json/inside") == keep ]] || e2e_fail "folder content changed"
# Nothing was written beside it either (a temporary file of an interrupted save, say).
stray=$(ls -A "$XDG_CONFIG_HOME/Quillo" | grep -vxF config.json | grep -i config || true)
[[ -z "$stray" ]] || e2e_fail "stray files beside the folder: $stray"
e2e_log "folder at the path left alone"
