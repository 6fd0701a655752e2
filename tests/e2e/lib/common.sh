# Shared helpers of the end-to-end tests. Every test script starts with
#
#   source "$QUILLO_E2E_LIB/common.sh"
#   e2e_init
#   e2e_start_xvfb            # its own X server on a free display; exports DISPLAY
#
# and then drives the real quillo ($QUILLO_BIN) with xdotool and reads the screen.
# Every process started through these helpers is ended when the script exits, whatever
# the outcome. Waiting is always polling with a deadline, never a fixed sleep, so the
# tests hold on a slow, loaded machine. A script exits 77 to be counted as skipped.
#
# Environment (set by ctest, see tests/e2e/CMakeLists.txt):
#   QUILLO_BIN        the built quillo executable
#   QUILLO_E2E_TOOLS  folder of the helper programs (grabkey, x11probe, logsink)
#   QUILLO_E2E_LIB    this folder
#   QUILLO_E2E_KEEP   when set, a failed test's scratch folder is kept (its path is printed)

# With pipefail, "producer | grep -q" fails when grep quits before the producer is done
# writing; tests send grep's output to /dev/null instead.
set -euo pipefail

E2E_PIDS=()
E2E_TMP=""
E2E_LAST_PID=""
# The script's own stderr, kept by e2e_init: polls send their command's output to
# /dev/null, and a failure, a signal or the cleanup met inside one must still be seen.
E2E_ERR=2
E2E_SIGNAL=""
# Start times of the processes handed over with e2e_adopt, by pid.
declare -gA E2E_STARTED=()

e2e_log() { echo "[e2e $(date +%H:%M:%S)] $*" >&"$E2E_ERR"; }
e2e_fail() {
    e2e_log "FAIL: $*"
    exit 1
}
e2e_skip() {
    e2e_log "SKIP: $*"
    exit 77
}

# e2e_need COMMAND...: skips the test when a program it needs is not installed.
e2e_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
    done
}

e2e_init() {
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quillo-e2e.XXXXXX")
    exec {E2E_ERR}>&2
    trap e2e_cleanup EXIT
    trap 'e2e_signalled INT 130' INT
    trap 'e2e_signalled TERM 143' TERM
    trap 'e2e_signalled HUP 129' HUP
    # A desktop session of the caller must not leak into the test.
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
    export QT_QPA_PLATFORM=xcb
    e2e_need xdpyinfo xdotool
}

# A signal ends the test as a failure that says so. During the cleanup it is only noted:
# leaving then would leave the rest of the test's processes running.
e2e_signalled() {
    E2E_SIGNAL=$1
    e2e_log "stopped by SIG$1"
    exit "$2"
}

e2e_cleanup() {
    local rc=$?
    set +e
    # The exit may come from inside a poll whose output goes to /dev/null.
    exec 2>&"$E2E_ERR"
    trap 'E2E_SIGNAL=INT' INT
    trap 'E2E_SIGNAL=TERM' TERM
    trap 'E2E_SIGNAL=HUP' HUP
    local signal_before=$E2E_SIGNAL
    # Last started first, each gone before the next: clients end before their X server.
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        e2e_stop "${E2E_PIDS[i]}"
    done
    if [[ $E2E_SIGNAL != "$signal_before" && $rc -eq 0 ]]; then
        e2e_log "FAIL: SIG$E2E_SIGNAL while ending the test's processes"
        rc=1
    fi
    if [[ $rc -ne 0 && $rc -ne 77 && -n "$E2E_TMP" ]]; then
        local logfile
        for logfile in "$E2E_TMP"/*.log; do
            [[ -s "$logfile" ]] || continue
            echo "---- $(basename "$logfile") (last lines)" >&2
            tail -n 30 "$logfile" >&2
        done
    fi
    if [[ $rc -ne 0 && $rc -ne 77 && -n "${QUILLO_E2E_KEEP:-}" ]]; then
        e2e_log "scratch folder kept: $E2E_TMP"
    elif [[ -n "$E2E_TMP" ]]; then
        # Folders a test made outside the scratch folder (a Wayland session's).
        if [[ -n "${E2E_WL_CLEANUP_DIR:-}" ]]; then
            # The document portal leaves its FUSE folder mounted there.
            grep -qF " $E2E_WL_CLEANUP_DIR/doc " /proc/mounts &&
                { umount -l "$E2E_WL_CLEANUP_DIR/doc" || fusermount -u -z "$E2E_WL_CLEANUP_DIR/doc"; } 2>/dev/null
            rm -rf "$E2E_WL_CLEANUP_DIR"
        fi
        # Under a private /dev the overlay's work folder may still be busy: unmount first.
        mountpoint -q /dev 2>/dev/null && [[ -n "${E2E_PRIVATE_DEV:-}" ]] && umount -l /dev
        rm -rf "$E2E_TMP"
    fi
    exit "$rc"
}

# e2e_spawn NAME COMMAND...: starts COMMAND in the background, output in $E2E_TMP/NAME.log;
# its pid is in E2E_LAST_PID and it is ended at exit.
e2e_spawn() {
    local name=$1
    shift
    "$@" >"$E2E_TMP/$name.log" 2>&1 </dev/null {E2E_ERR}>&- &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# e2e_stop PID: ends one process started with e2e_spawn and waits for it.
e2e_stop() {
    local pid=$1
    # A child that ended earlier has been collected, and its pid may belong to any
    # process by now, another test's among them: signal only a process that is still ours.
    if e2e_ours "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            e2e_running "$pid" || break
            sleep 0.1
        done
        if e2e_ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    wait "$pid" 2>/dev/null || true
}

# e2e_adopt PID: a process this script did not start itself (a launcher's child) is
# ended at exit too.
e2e_adopt() {
    local fields
    fields=$(e2e_stat_fields "$1") || return 0
    read -r -a fields <<<"$fields"
    E2E_STARTED[$1]=${fields[19]}
    E2E_PIDS+=("$1")
}

# e2e_ours PID: whether PID is a child of this shell (running, or ended and not yet
# collected), or the process handed over with e2e_adopt (the same start time).
e2e_ours() {
    local fields
    fields=$(e2e_stat_fields "$1") || return 1
    read -r -a fields <<<"$fields"
    [[ ${fields[1]} == "$$" ]] && return 0
    [[ -n "${E2E_STARTED[$1]:-}" && ${fields[19]} == "${E2E_STARTED[$1]}" ]]
}

# e2e_stat_fields PID: /proc/PID/stat from the state on (state ppid pgrp ...; the start
# time is the 20th).
e2e_stat_fields() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    # "pid (command name) state ...": the name may hold spaces and parentheses.
    echo "${stat##*) }"
}

# e2e_wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; returns 1
# when it has not succeeded by the deadline. The caller's shell expands COMMAND's arguments
# once, before the first poll: `e2e_wait_until 9 test "$(count)" -gt 1` compares one
# reading again and again. To wait for a value to change, poll a function that reads it.
e2e_wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    while true; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# e2e_start_xvfb [WIDTHxHEIGHTxDEPTH]: an Xvfb of its own, on a display number the server
# picks itself (-displayfd), so tests can run side by side. White root (-wr): black shows.
e2e_start_xvfb() {
    e2e_need Xvfb
    local screen=${1:-1920x1080x24}
    local displayFile="$E2E_TMP/display"
    : >"$displayFile"
    e2e_spawn xvfb bash -c 'exec Xvfb -displayfd 3 -screen 0 "$1" -wr +extension RANDR \
        -nolisten tcp -noreset 3>"$2"' xvfb "$screen" "$displayFile"
    e2e_wait_until 60 test -s "$displayFile" || e2e_fail "Xvfb did not start"
    export DISPLAY=":$(tr -d '[:space:]' <"$displayFile")"
    e2e_wait_until 60 xdpyinfo || e2e_fail "Xvfb on $DISPLAY does not answer"
    e2e_log "Xvfb on $DISPLAY"
}

# e2e_start_xorg_two_monitors: Xorg with the dummy driver and two RandR monitors,
# (0,0 1440x900) and (1440,0 1920x1080). Needs root and xserver-xorg-video-dummy.
e2e_start_xorg_two_monitors() {
    [[ $(id -u) -eq 0 ]] || e2e_skip "two monitors need Xorg, which needs root"
    e2e_need Xorg xrandr
    local driver
    driver=$(ls /usr/lib/xorg/modules/drivers/dummy_drv.so 2>/dev/null || true)
    [[ -n "$driver" ]] || e2e_skip "xserver-xorg-video-dummy is not installed"
    cat >"$E2E_TMP/xorg.conf" <<'EOF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s"
  Device "dummy"
  Monitor "m"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
  EndSubSection
EndSection
EOF
    local displayFile="$E2E_TMP/display"
    : >"$displayFile"
    e2e_spawn xorg bash -c 'exec Xorg -displayfd 3 -noreset -nolisten tcp -config "$1" \
        -logfile "$2" 3>"$3"' xorg "$E2E_TMP/xorg.conf" "$E2E_TMP/xorg-server.txt" "$displayFile"
    e2e_wait_until 60 test -s "$displayFile" || e2e_fail "Xorg did not start"
    export DISPLAY=":$(tr -d '[:space:]' <"$displayFile")"
    e2e_wait_until 60 xdpyinfo || e2e_fail "Xorg on $DISPLAY does not answer"
    {
        xrandr --output DUMMY0 --mode 1920x1080 --fb 3360x1080
        xrandr --setmonitor L 1440/381x900/238+0+0 DUMMY0
        xrandr --setmonitor R 1920/508x1080/286+1440+0 none
    } >>"$E2E_TMP/xrandr.log" 2>&1 || e2e_fail "xrandr could not lay out two monitors"
    [[ $(xrandr --listmonitors | head -1) == "Monitors: 2" ]] ||
        e2e_fail "expected two monitors: $(xrandr --listmonitors)"
    # The dummy driver starts with a black root; make it white like Xvfb's -wr.
    xsetroot -solid white 2>/dev/null || true
    e2e_log "Xorg with two monitors on $DISPLAY"
}

# e2e_start_compositor / e2e_stop_compositor: xcompmgr, waiting until it has (or no longer
# has) the compositing manager selection.
E2E_COMPOSITOR_PID=""
e2e_start_compositor() {
    e2e_need xcompmgr
    e2e_spawn xcompmgr xcompmgr
    E2E_COMPOSITOR_PID=$E2E_LAST_PID
    e2e_wait_until 30 "$QUILLO_E2E_TOOLS/x11probe" compositing ||
        e2e_fail "xcompmgr did not take the compositing selection"
}
e2e_stop_compositor() {
    [[ -n "$E2E_COMPOSITOR_PID" ]] || return 0
    e2e_stop "$E2E_COMPOSITOR_PID"
    E2E_COMPOSITOR_PID=""
    e2e_wait_until 30 e2e_not "$QUILLO_E2E_TOOLS/x11probe" compositing ||
        e2e_fail "the compositing selection is still owned"
}
e2e_not() { ! "$@"; }

# e2e_fresh_home: HOME and the XDG folders in the scratch folder, empty.
e2e_fresh_home() {
    export HOME="$E2E_TMP/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}

# e2e_start_session_bus: a private D-Bus session bus; exports DBUS_SESSION_BUS_ADDRESS.
e2e_start_session_bus() {
    e2e_need dbus-daemon
    local addressFile="$E2E_TMP/bus-address"
    : >"$addressFile"
    e2e_spawn dbus bash -c 'exec dbus-daemon --session --nofork --nopidfile \
        --print-address=3 3>"$1"' dbus "$addressFile"
    e2e_wait_until 30 test -s "$addressFile" || e2e_fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$addressFile")
    export DBUS_SESSION_BUS_ADDRESS
}

# e2e_start_tray_watcher ITEMS: the stand-in StatusNotifier watcher (lib/tray.py) on the
# session bus; the items that register become lines of ITEMS. Returns once it answers.
e2e_start_tray_watcher() {
    e2e_need /usr/bin/python3 gdbus
    /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || e2e_skip "python3-dbus / python3-gi missing"
    e2e_spawn tray /usr/bin/python3 "$QUILLO_E2E_LIB/tray.py" watch "$1"
    e2e_wait_until 20 gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered || e2e_fail "the tray watcher did not come up"
}

# e2e_start_quillo [ARGS...]: the quillo under test, in the background; pid in QUILLO_PID,
# output in $E2E_TMP/quillo.log.
QUILLO_PID=""
e2e_start_quillo() {
    [[ -x "${QUILLO_BIN:-}" ]] || e2e_fail "QUILLO_BIN is not an executable: ${QUILLO_BIN:-unset}"
    e2e_spawn quillo "$QUILLO_BIN" "$@"
    QUILLO_PID=$E2E_LAST_PID
}

# e2e_use_installed_quillo: installs the build into a prefix of this test (QUILLO_PREFIX)
# and points QUILLO_BIN at the installed executable, so quillo runs as an installed
# application.
e2e_use_installed_quillo() {
    local build_dir=${QUILLO_BUILD_DIR:-}
    [[ -f "$build_dir/CMakeCache.txt" ]] || e2e_fail "no build tree to install from: $build_dir"
    QUILLO_PREFIX="$E2E_TMP/prefix"
    cmake --install "$build_dir" --prefix "$QUILLO_PREFIX" >"$E2E_TMP/install.txt" 2>&1 ||
        e2e_fail "cmake --install failed: $(tail -5 "$E2E_TMP/install.txt")"
    QUILLO_BIN="$QUILLO_PREFIX/bin/quillo"
    [[ -x "$QUILLO_BIN" ]] || e2e_fail "no quillo installed at $QUILLO_BIN"
}

# e2e_running PID: whether the process is still alive. A process that has ended but whose
# parent has not collected it yet (a zombie) still answers kill -0; it counts as ended.
e2e_running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    # "pid (command name) state ...": the name may hold spaces and parentheses.
    stat=${stat##*) }
    [[ ${stat:0:1} != [ZX] ]]
}

# e2e_find_window --name REGEX | --class REGEX [--visible]: prints the matching window ids,
# with --visible only those on screen (e2e_window_shown); fails when there are none.
e2e_find_window() {
    # xdotool wants every option before the one pattern.
    local options=() pattern=""
    while (($#)); do
        case $1 in
        --name | --class | --classname)
            options+=("$1")
            pattern=$2
            shift 2
            ;;
        --visible)
            options+=(--onlyvisible)
            shift
            ;;
        *) e2e_fail "e2e_find_window: unknown argument $1" ;;
        esac
    done
    local id found=1
    while read -r id; do
        if [[ " ${options[*]} " != *" --onlyvisible "* ]] || e2e_window_shown "$id"; then
            echo "$id"
            found=0
        fi
    done < <(xdotool search "${options[@]}" "$pattern" 2>/dev/null)
    return $found
}

# e2e_wait_window SECONDS ARGS...: waits until e2e_find_window ARGS finds a window and
# prints the first one's id, from that same search: a window that went in between (one a
# program makes and drops as it starts) must not fail a second one.
e2e_wait_window() {
    local seconds=$1 found
    shift
    found=$(mktemp "$E2E_TMP/window.XXXXXX")
    e2e_wait_until "$seconds" e2e_first_window_into "$found" "$@" || return 1
    cat "$found"
}
# e2e_first_window_into FILE ARGS...: the first window e2e_find_window ARGS finds, into FILE.
e2e_first_window_into() {
    local file=$1 id
    shift
    id=$(e2e_find_window "$@" | head -1) || true
    [[ -n $id ]] && echo "$id" >"$file"
}

# e2e_window_viewable WINDOW: whether the window is mapped and all its ancestors are.
e2e_window_viewable() { xwininfo -id "$1" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null; }

# e2e_window_shown WINDOW: whether the window is viewable and some of it lies on the screen.
# A window may wait mapped off the screen (Quillo's overlay does, between showings).
e2e_window_shown() {
    local x y w h rw rh
    e2e_window_viewable "$1" || return 1
    read -r x y w h < <(e2e_window_geometry "$1" 2>/dev/null) && [[ -n $h ]] || return 1
    read -r rw rh < <(xdotool getdisplaygeometry 2>/dev/null) && [[ -n $rh ]] || return 1
    ((x + w > 0 && y + h > 0 && x < rw && y < rh))
}

# e2e_window_geometry WINDOW: prints "X Y WIDTH HEIGHT" (absolute, in pixels).
e2e_window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# e2e_screenshot FILE: what the screen shows, as a PNG.
e2e_screenshot() {
    e2e_need import
    import -window root "$1"
}

# e2e_pixel X Y [FILE]: prints the colour at (X, Y) as #RRGGBB, from FILE or a fresh
# screenshot.
e2e_pixel() {
    local x=$1 y=$2 file=${3:-}
    if [[ -z "$file" ]]; then
        file="$E2E_TMP/pixel-shot.png"
        e2e_screenshot "$file"
    fi
    convert "$file" -crop "1x1+$x+$y" +repage -depth 8 -alpha off txt:- |
        sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -1 | tr 'a-f' 'A-F'
}

# e2e_colour_close #RRGGBB #RRGGBB [TOLERANCE]: whether each channel differs by at most
# TOLERANCE (default 8).
e2e_colour_close() {
    local a=${1#\#} b=${2#\#} tolerance=${3:-8} i
    [[ ${#a} -eq 6 && ${#b} -eq 6 ]] || return 1
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        ((d < 0)) && d=$((-d))
        ((d <= tolerance)) || return 1
    done
}

# e2e_drag_path X Y [X Y ...]: a left-button drag that presses at the first point and moves
# through the rest. The motion comes from a device, as a mouse's does (x11probe move, 2 ms
# apart); xdotool's mousemove is a warp, which the server reports from the master alone.
e2e_drag_path() {
    xdotool mousemove "$1" "$2" mousedown 1
    if (($# > 2)); then "$QUILLO_E2E_TOOLS/x11probe" move "${@:3}"; fi
    xdotool mouseup 1
}
# e2e_drag X1 Y1 X2 Y2 [STEPS]: the same along a straight line, in STEPS equal steps (24).
e2e_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-24} i path=()
    for ((i = 1; i <= steps; i++)); do
        path+=($((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps)))
    done
    e2e_drag_path "$x1" "$y1" "${path[@]}"
}

# e2e_expect_pixel X Y #RRGGBB [TOLERANCE]: waits (up to 20 s) until the screen shows that
# colour at (X, Y); fails with the colour seen otherwise.
e2e_expect_pixel() {
    local x=$1 y=$2 want=$3 tolerance=${4:-8}
    e2e_wait_until 20 e2e_pixel_is "$x" "$y" "$want" "$tolerance" && return 0
    # Now and then, on a loaded machine, xcompmgr leaves a change of a window off the screen
    # for good: the window holds the new pixels (its own picture shows them), later changes
    # reach the screen, and a forced repaint of the screen shows this one too. What the
    # windows hold is what is judged; the screen is repainted once to see it.
    local before
    before=$(e2e_pixel "$x" "$y")
    xrefresh 2>/dev/null || true
    if e2e_wait_until 5 e2e_pixel_is "$x" "$y" "$want" "$tolerance"; then
        e2e_log "pixel ($x,$y) was $before on screen until the compositor repainted it"
        return 0
    fi
    e2e_screen_state
    e2e_fail "pixel ($x,$y) is $(e2e_pixel "$x" "$y"), expected $want"
}
# e2e_screen_state: what a wrong screen came from, for the log of a failure: whether the
# compositor still runs and the windows that are mapped, top first.
e2e_screen_state() {
    if [[ -n "$E2E_COMPOSITOR_PID" ]]; then
        e2e_running "$E2E_COMPOSITOR_PID" && e2e_log "compositor running" ||
            e2e_log "compositor gone"
    fi
    local line
    while read -r line; do
        e2e_log "mapped: $line"
    done < <(xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | tac |
        while read -r id rest; do
            xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && echo "$id $rest"
        done | head -n 8)
}
e2e_pixel_is() { e2e_colour_close "$(e2e_pixel "$1" "$2")" "$3" "$4"; }

# e2e_image_size FILE: prints "WIDTH HEIGHT".
e2e_image_size() { identify -format '%w %h\n' "$1" | head -1; }

# e2e_enter_private_mounts "$@": re-runs the script in a mount namespace of its own
# (call it first, before e2e_init). Needs root; the test is skipped otherwise.
e2e_enter_private_mounts() {
    if [[ -z "${E2E_IN_PRIVATE_MOUNTS:-}" ]]; then
        [[ $(id -u) -eq 0 ]] || e2e_skip "a private /dev/log needs root"
        e2e_need unshare
        E2E_IN_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
    fi
}

# e2e_start_syslog_sink: inside e2e_enter_private_mounts, a /dev/log of this test only;
# every syslog(3) message of the processes started afterwards is a line of $E2E_SYSLOG.
E2E_SYSLOG=""
e2e_start_syslog_sink() {
    [[ -n "${E2E_IN_PRIVATE_MOUNTS:-}" ]] || e2e_fail "call e2e_enter_private_mounts first"
    mkdir -p "$E2E_TMP/dev-upper" "$E2E_TMP/dev-work"
    mount -t overlay overlay \
        -o "lowerdir=/dev,upperdir=$E2E_TMP/dev-upper,workdir=$E2E_TMP/dev-work" /dev ||
        e2e_skip "cannot lay a private /dev over the real one"
    E2E_PRIVATE_DEV=1
    E2E_SYSLOG="$E2E_TMP/syslog.txt"
    : >"$E2E_SYSLOG"
    e2e_spawn logsink "$QUILLO_E2E_TOOLS/logsink" /dev/log "$E2E_SYSLOG"
    e2e_wait_until 20 test -S /dev/log || e2e_fail "logsink did not open /dev/log"
}

# e2e_wait_log SECONDS TEXT: waits until a syslog line contains TEXT (fixed string).
e2e_wait_log() { e2e_wait_until "$1" grep -qF -- "$2" "$E2E_SYSLOG"; }
