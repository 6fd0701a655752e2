#!/usr/bin/env bash
# An update found by the scheduled check while the user annotates: nothing opens over the
# overlay. The finding is only the gentle reminder (tooltip and menu item), the overlay
# keeps the keyboard and Esc still ends the annotation; no update window appears after it
# either, until the user asks.
source "$QUILLO_E2E_LIB/common.sh"
UPDATES_SCRIPTS=$(cd "$(dirname "$0")" && pwd)

tray() { /usr/bin/python3 "$QUILLO_E2E_LIB/tray.py" "$1" "$TRAY_ITEMS" "${@:2}"; }
tray_registered() { [[ -s "$TRAY_ITEMS" ]]; }
tooltip_has() { tray tooltip | grep -F -- "$1" >/dev/null; }
menu_has() { tray menu | grep -xF -- "$1" >/dev/null; }
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
update_window_shown() { [[ -n "$(visible_window '^软件更新$')" ]]; }
overlay_shown() { [[ -n "$(e2e_find_window --visible --name "^quillo-overlay$" | head -1)" ]]; }
keyboard_grabbed() { "$QUILLO_E2E_TOOLS/x11probe" keyboard-grabbed; }

e2e_init
e2e_need python3 gdbus cmake
e2e_fresh_home
e2e_start_xvfb
e2e_start_compositor
e2e_start_session_bus
TRAY_ITEMS="$E2E_TMP/tray-items.txt"
e2e_start_tray_watcher "$TRAY_ITEMS"

e2e_use_installed_quillo
bundle="$QUILLO_PREFIX/share/quillo/bundle.json"
[[ -f "$bundle" ]] || e2e_fail "no bundle information installed"
site="$E2E_TMP/site"
mkdir -p "$site"
e2e_spawn feed-server python3 "$UPDATES_SCRIPTS/feed_server.py" "$site" "$E2E_TMP/feed-port"
e2e_wait_until 20 test -s "$E2E_TMP/feed-port" || e2e_fail "the feed server did not start"
port=$(cat "$E2E_TMP/feed-port")
cat >"$site/feed.json" <<JSON
{"version": "99.0", "url": "http://127.0.0.1:$port/releases/99.0.html",
 "notes": "Faster ink.", "date": "2026-12-01"}
JSON
python3 - "$bundle" "http://127.0.0.1:$port/feed.json" <<'PY' || e2e_fail "cannot point the bundle at the feed"
import json, sys
info = json.load(open(sys.argv[1]))
info["updateFeed"] = sys.argv[2]
json.dump(info, open(sys.argv[1], "w"), indent=4)
PY

e2e_start_quillo --login-item
e2e_wait_until 30 tray_registered || e2e_fail "quillo put no item in the tray"
e2e_wait_until 20 menu_has "检查更新…" || e2e_fail "menu: $(tray menu)"
# The annotation starts before the first scheduled check (a few seconds after the start).
grep -q 'GET /feed.json' "$E2E_TMP/feed-server.log" && e2e_skip "the check came before the overlay"
xdotool key super+shift+g
e2e_wait_until 20 overlay_shown || e2e_fail "the hot key did not show the overlay"
e2e_wait_until 20 keyboard_grabbed || e2e_fail "the overlay does not hold the keyboard"
grep -q 'GET /feed.json' "$E2E_TMP/feed-server.log" && e2e_skip "the check came before the overlay"

e2e_wait_until 60 grep -q 'GET /feed.json' "$E2E_TMP/feed-server.log" ||
    e2e_fail "quillo did not ask the feed"
e2e_wait_until 20 tooltip_has "Quillo - 有新版本" || e2e_fail "tooltip: $(tray tooltip)"
e2e_wait_until 20 menu_has "更新到 99.0…" || e2e_fail "menu: $(tray menu)"
# Give a window the time it would need to turn up.
e2e_wait_until 3 update_window_shown && e2e_fail "the scheduled check opened the update window over the overlay"
overlay_shown || e2e_fail "the overlay went away"
keyboard_grabbed || e2e_fail "the overlay lost the keyboard"
xdotool key Escape
e2e_wait_until 20 e2e_not overlay_shown || e2e_fail "Esc did not end the annotation"
e2e_wait_until 3 update_window_shown && e2e_fail "the update window opened after the annotation"
menu_has "更新到 99.0…" || e2e_fail "the reminder went: $(tray menu)"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "PASS"
