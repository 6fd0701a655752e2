#!/usr/bin/env bash
# Runs the X11 backend's contract test under an X server of its own.
# Usage: x11_backend.sh [--two-monitors] [--syslog] TEST_EXECUTABLE [TEST FUNCTIONS...]
source "$QUILLO_E2E_LIB/common.sh"

twoMonitors=0
syslog=0
arguments=("$@")
while [[ ${1:-} == --* ]]; do
    case $1 in
    --two-monitors) twoMonitors=1 ;;
    --syslog) syslog=1 ;;
    esac
    shift
done
testExecutable=$1
shift

((syslog)) && e2e_enter_private_mounts "${arguments[@]}"
e2e_init
if ((syslog)); then
    e2e_start_syslog_sink
    export QUILLO_E2E_SYSLOG="$E2E_SYSLOG"
fi
e2e_need xmodmap xclip
e2e_fresh_home
if ((twoMonitors)); then
    e2e_start_xorg_two_monitors
else
    e2e_start_xvfb
fi
QT_QPA_PLATFORM=xcb "$testExecutable" "$@"
