#!/usr/bin/env bash
# The package installed for real, on a throwaway machine only (it changes /usr): set
# QUILLO_E2E_SYSTEM_INSTALL=1 and run as root. apt installs the .deb with its
# dependencies, the triggers of the desktop database, icon cache and manual-page index run,
# the installed quillo is found by name and reports the package's version, and purging the
# package leaves none of its files or folders.
source "$QUILLO_E2E_LIB/common.sh"
[[ -n "${QUILLO_E2E_SYSTEM_INSTALL:-}" ]] ||
    e2e_skip "installs into /usr: set QUILLO_E2E_SYSTEM_INSTALL=1 on a throwaway machine"
[[ $(id -u) -eq 0 ]] || e2e_skip "installing the package needs root"
e2e_init
e2e_need cpack apt-get dpkg man

dpkg-query -W quillo >/dev/null 2>&1 && e2e_skip "a quillo package is installed already"
build_dir=${QUILLO_BUILD_DIR:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
cpack --config "$build_dir/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.txt" 2>&1 ||
    e2e_fail "cpack failed: $(tail -20 "$E2E_TMP/cpack.txt")"
deb=$(ls "$E2E_TMP"/pkg/quillo_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$E2E_TMP/paths.txt"

purge() {
    dpkg-query -W quillo >/dev/null 2>&1 || return 0
    DEBIAN_FRONTEND=noninteractive apt-get purge -y quillo >>"$E2E_TMP/apt.txt" 2>&1
}
trap 'rc=$?; purge || true; (exit $rc); e2e_cleanup' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$E2E_TMP/apt.txt" 2>&1 ||
    e2e_fail "apt-get install: $(tail -20 "$E2E_TMP/apt.txt")"
for trigger in desktop-file-utils hicolor-icon-theme man-db; do
    grep -q "Processing triggers for $trigger" "$E2E_TMP/apt.txt" ||
        e2e_fail "the $trigger trigger did not run: $(cat "$E2E_TMP/apt.txt")"
done
grep -qa org.quillo.Quillo-symbolic /usr/share/icons/hicolor/icon-theme.cache ||
    e2e_fail "the icon cache does not list Quillo's icons"
[[ $(command -v quillo) == /usr/bin/quillo ]] || e2e_fail "quillo is not /usr/bin/quillo"
[[ $(quillo --version) == "Quillo $version" ]] || e2e_fail "installed quillo: $(quillo --version 2>&1)"
MANWIDTH=80 man -P cat quillo 2>/dev/null | grep -q -- '--toggle' || e2e_fail "man quillo does not show the page"

purge || e2e_fail "apt-get purge: $(tail -20 "$E2E_TMP/apt.txt")"
left=()
while read -r path; do
    path=${path%/}
    [[ -n $path ]] || continue
    [[ -e $path && ! -d $path ]] && left+=("$path")
    [[ -d $path ]] && ! dpkg -S "$path" >/dev/null 2>&1 && left+=("$path/")
done <"$E2E_TMP/paths.txt"
((${#left[@]} == 0)) || e2e_fail "left after purging: ${left[*]}"
! grep -qa org.quillo /usr/share/icons/hicolor/icon-theme.cache ||
    e2e_fail "the icon cache still lists Quillo's icons"
e2e_log "installed, found, and purged without leftovers"
