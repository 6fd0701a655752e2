#!/usr/bin/env bash
# An installed quillo whose bundle information names a feed on this machine that announces
# a newer version: the scheduled check, made while quillo has no window in front, announces
# it gently in the tray's tooltip and menu and in the about section; picking the tray's
# "更新到 …" item opens the update window and the reminder ends.
source "$QUILLO_E2E_LIB/common.sh"
UPDATES_SCRIPTS=$(cd "$(dirname "$0")" && pwd)

tray() { /usr/bin/python3 "$QUILLO_E2E_LIB/tray.py" "$1" "$TRAY_ITEMS" "${@:2}"; }
tray_registered() { [[ -s "$TRAY_ITEMS" ]]; }
tooltip_has() { tray tooltip | grep -F -- "$1" >/dev/null; }
menu_has() { tray menu | grep -xF -- "$1" >/dev/null; }
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
update_window_shown() { [[ -n "$(visible_window '^软件更新$')" ]]; }
settings_window_shown() { [[ -n "$(visible_window '^Quillo$')" ]]; }

e2e_init
e2e_need python3 gdbus cmake xwininfo import convert
e2e_fresh_home
e2e_start_xvfb
e2e_start_compositor
e2e_start_session_bus
TRAY_ITEMS="$E2E_TMP/tray-items.txt"
e2e_start_tray_watcher "$TRAY_ITEMS"

e2e_use_installed_quillo
prefix=$QUILLO_PREFIX
bundle="$prefix/share/quillo/bundle.json"
[[ -f "$bundle" ]] || e2e_fail "no bundle information installed"

# The feed.
site="$E2E_TMP/site"
mkdir -p "$site"
e2e_spawn feed-server python3 "$UPDATES_SCRIPTS/feed_server.py" "$site" "$E2E_TMP/feed-port"
e2e_wait_until 20 test -s "$E2E_TMP/feed-port" || e2e_fail "the feed server did not start"
port=$(cat "$E2E_TMP/feed-port")
feed_url="http://127.0.0.1:$port/feed.json"
cat >"$site/feed.json" <<JSON
{"version": "99.0", "url": "http://127.0.0.1:$port/releases/99.0.html",
 "notes": "Faster ink.", "date": "2026-12-01"}
JSON
python3 - "$bundle" "$feed_url" <<'PY' || e2e_fail "cannot point the bundle at the feed"
import json, sys
info = json.load(open(sys.argv[1]))
info["updateFeed"] = sys.argv[2]
json.dump(info, open(sys.argv[1], "w"), indent=4)
PY
installed_version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$bundle")

# A login-item start opens no window, so the scheduled check finds quillo in the background.
e2e_start_quillo --login-item
e2e_wait_until 30 tray_registered || e2e_fail "quillo put no item in the tray"
e2e_wait_until 20 menu_has "版本 $installed_version" || e2e_fail "menu: $(tray menu)"
menu_has "检查更新…" || e2e_fail "an installed quillo with a feed offers no check: $(tray menu)"

# The first check comes a few seconds after the start.
e2e_wait_until 60 grep -q 'GET /feed.json' "$E2E_TMP/feed-server.log" ||
    e2e_fail "quillo did not ask the feed"
e2e_wait_until 20 tooltip_has "Quillo - 有新版本" ||
    e2e_fail "tooltip: $(tray tooltip)"
e2e_wait_until 20 menu_has "更新到 99.0…" || e2e_fail "menu: $(tray menu)"
update_window_shown &&
    e2e_fail "the background check opened a window instead of reminding gently"

# The about section: a second start shows the settings window of the running quillo.
timeout 60 "$QUILLO_BIN" >"$E2E_TMP/second.log" 2>&1 </dev/null || e2e_fail "the second start failed"
e2e_wait_until 30 settings_window_shown || e2e_fail "no settings window"
settings=$(visible_window '^Quillo$')
sleep 1 # the form lays itself out
# The accent colour, from the header's prominent "开始标注" button at the top of the form.
import -window "$settings" "$E2E_TMP/settings-top.png"
accent=$(e2e_pixel 458 78 "$E2E_TMP/settings-top.png")
# The about section is the form's last row: scroll to the end.
xdotool mousemove --window "$settings" 290 400 click --repeat 40 --delay 20 5
sleep 1

# about_shot NAME: a picture of the settings window; prints how many pixels of its last
# 110 rows (the about row) have the accent colour of a prominent button.
about_shot() {
    import -window "$settings" "$E2E_TMP/$1.png" || e2e_fail "no picture of the settings window"
    if [[ -n "${QUILLO_E2E_SHOTS:-}" ]]; then
        mkdir -p "$QUILLO_E2E_SHOTS"
        cp "$E2E_TMP/$1.png" "$QUILLO_E2E_SHOTS/updates-$1.png"
    fi
    convert "$E2E_TMP/$1.png" -gravity South -crop 0x110+0+0 +repage -fuzz 6% \
        -fill black +opaque "$accent" -fill white -opaque "$accent" \
        -format '%[fx:round(mean*w*h)]' info:
}
reminded=$(about_shot about-reminder)
((reminded > 200)) || e2e_fail "the about section shows no prominent update button ($reminded accent pixels, accent $accent)"

# Picking the reminder in the tray: the update window, and the reminder is over.
tray click "更新到 99.0…" || e2e_fail "could not pick the tray's update item"
e2e_wait_until 30 update_window_shown ||
    e2e_fail "picking the update item opened no update window"
e2e_wait_until 20 tooltip_has "开始标注" ||
    e2e_fail "tooltip after the user looked: $(tray tooltip)"
menu_has "更新到 99.0…" && e2e_fail "the reminder stayed in the menu: $(tray menu)"
menu_has "检查更新…" || e2e_fail "menu: $(tray menu)"
# The about section is back to its plain "检查更新…" button.
about_plain() { (($(about_shot about-after) < 20)); }
e2e_wait_until 20 about_plain ||
    e2e_fail "the about section still shows a prominent button ($(about_shot about-after) accent pixels)"

e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
[[ ! -s "$E2E_TMP/quillo.log" ]] || e2e_fail "quillo printed: $(head -5 "$E2E_TMP/quillo.log")"
e2e_log "PASS"
