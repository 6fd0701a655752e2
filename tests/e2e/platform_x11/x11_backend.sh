#!/usr/bin/env bash
# Runs the X11 backend's contract test under an X server of its own.
# Usage: x11_backend.sh [--two-monitors] TEST_EXECUTABLE [TEST FUNCTIONS...]
source "$QUILLO_E2E_LIB/common.sh"

twoMonitors=0
if [[ ${1:-} == --two-monitors ]]; then
    twoMonitors=1
    shift
fi
testExecutable=$1
shift

e2e_init
e2e_need xmodmap xclip
e2e_fresh_home
if ((twoMonitors)); then
    e2e_start_xorg_two_monitors
else
    e2e_start_xvfb
fi
QT_QPA_PLATFORM=xcb "$testExecutable" "$@"
