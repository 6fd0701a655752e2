#!/usr/bin/env bash
# The Debian package, checked from outside as a packager would: CPack builds it from this
# build tree; its name, control fields and file list; lintian; the desktop entry, metainfo,
# manual page, completions and icons it carries, through their own validators; and the
# quillo unpacked from it into a throwaway root (dpkg -x) starts as an installed
# application whose windows carry the class the desktop entry names.
source "$QUILLO_E2E_LIB/common.sh"
e2e_init
e2e_need cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man xprop
[[ -x /usr/libexec/appstreamcli-compose ]] || e2e_skip "appstream-compose is not installed"

build_dir=${QUILLO_BUILD_DIR:-}
[[ -f "$build_dir/CPackConfig.cmake" ]] || e2e_fail "no CPack configuration in $build_dir"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)

cpack --config "$build_dir/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.txt" 2>&1 ||
    e2e_fail "cpack failed: $(tail -20 "$E2E_TMP/cpack.txt")"
deb="$E2E_TMP/pkg/quillo_${version}_${arch}.deb"
[[ -f "$deb" ]] || e2e_fail "no $(basename "$deb"); made: $(ls "$E2E_TMP/pkg")"
e2e_log "built $(basename "$deb")"

# Control fields: what the binary links (dpkg-shlibdeps) and what Qt loads at run time.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillo && $(field Version) == "$version" &&
    $(field Architecture) == "$arch" && $(field Section) == graphics ]] ||
    e2e_fail "control fields: $(dpkg-deb -f "$deb")"
depends=$(field Depends)
for needed in 'libqt6widgets6 (>=' 'libc6 (>=' libqt6svg6 qt6-qpa-plugins fonts-noto-cjk \
    qt6-translations-l10n; do
    [[ "$depends" == *"$needed"* ]] || e2e_fail "Depends lacks $needed: $depends"
done

# The file list: everything under /usr, nothing in /usr/local, every icon size.
dpkg-deb -c "$deb" | awk '{print $1, $6}' | sed 's# \./# /#' >"$E2E_TMP/contents.txt"
expected=(
    /usr/bin/quillo
    /usr/share/applications/org.quillo.Quillo.desktop
    /usr/share/metainfo/org.quillo.Quillo.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/org.quillo.Quillo.svg
    /usr/share/icons/hicolor/symbolic/apps/org.quillo.Quillo-symbolic.svg
    /usr/share/icons/hicolor/symbolic/apps/org.quillo.Quillo-drawing-symbolic.svg
    /usr/share/icons/hicolor/symbolic/apps/org.quillo.Quillo-update-symbolic.svg
    /usr/share/man/man1/quillo.1.gz
    /usr/share/bash-completion/completions/quillo
    /usr/share/zsh/vendor-completions/_quillo
    /usr/share/doc/quillo/copyright
    /usr/share/doc/quillo/changelog.gz
    /usr/share/quillo/bundle.json
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/org.quillo.Quillo.png")
done
for path in "${expected[@]}"; do
    grep -qxE -- "-rw[-x]r-[-x]r-[-x] $path" "$E2E_TMP/contents.txt" ||
        e2e_fail "the package lacks $path (or its mode is wrong)"
done
grep -qxF -- "-rwxr-xr-x /usr/bin/quillo" "$E2E_TMP/contents.txt" ||
    e2e_fail "/usr/bin/quillo is not executable"
if grep -vE ' /usr/' "$E2E_TMP/contents.txt" >"$E2E_TMP/outside.txt" ||
    grep -E ' /usr/local' "$E2E_TMP/contents.txt" >>"$E2E_TMP/outside.txt"; then
    e2e_fail "files outside /usr: $(cat "$E2E_TMP/outside.txt")"
fi
files=$(grep -c '^-' "$E2E_TMP/contents.txt")
[[ $files -eq ${#expected[@]} ]] ||
    e2e_fail "the package holds $files files, expected ${#expected[@]} (a new installed file belongs in this list): $(grep '^-' "$E2E_TMP/contents.txt")"

# Lintian: no errors, and no warnings either (the package has none to keep).
lintian --fail-on error,warning "$deb" >"$E2E_TMP/lintian.txt" 2>&1 ||
    e2e_fail "lintian: $(cat "$E2E_TMP/lintian.txt")"
e2e_log "lintian: $(grep -c '^[EW]:' "$E2E_TMP/lintian.txt") errors or warnings"

root="$E2E_TMP/root"
dpkg -x "$deb" "$root"

# The desktop entry: valid without a single hint, the binary by its full path, the actions.
entry="$root/usr/share/applications/org.quillo.Quillo.desktop"
desktop-file-validate "$entry" >"$E2E_TMP/validate.txt" 2>&1 &&
    [[ ! -s "$E2E_TMP/validate.txt" ]] ||
    e2e_fail "desktop-file-validate: $(cat "$E2E_TMP/validate.txt")"
for line in 'Exec=/usr/bin/quillo' 'Icon=org.quillo.Quillo' 'StartupWMClass=Quillo' \
    'Actions=toggle;snapshot;' 'Exec=/usr/bin/quillo --toggle' 'Exec=/usr/bin/quillo --snapshot'; do
    grep -qxF -- "$line" "$entry" || e2e_fail "desktop entry lacks $line"
done
main_categories=$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' |
    grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[[ $main_categories -eq 1 ]] || e2e_fail "desktop entry has $main_categories main categories"
for key in Comment GenericName Keywords; do
    grep -qE "^$key=[A-Za-z]" "$entry" || e2e_fail "desktop entry lacks an English $key"
    grep -qP "^$key\\[zh_CN\\]=\\p{Han}" "$entry" || e2e_fail "desktop entry lacks $key[zh_CN]"
done

# The metainfo: no errors and no warnings, the package's version as its release.
metainfo="$root/usr/share/metainfo/org.quillo.Quillo.metainfo.xml"
appstreamcli validate --no-net --explain "$metainfo" >"$E2E_TMP/appstream.txt" 2>&1 ||
    e2e_fail "appstreamcli: $(cat "$E2E_TMP/appstream.txt")"
! grep -E '^[EW]:' "$E2E_TMP/appstream.txt" >/dev/null ||
    e2e_fail "appstreamcli warns: $(cat "$E2E_TMP/appstream.txt")"
grep -qF "<release version=\"$version\"" "$metainfo" || e2e_fail "metainfo release is not $version"

# What a software centre gets: the catalogue composed from the unpacked package (metainfo,
# desktop entry, icons), with no hint beyond the ID's capital letters, which the ID needs.
appstreamcli compose --no-net --origin=quillo --prefix=/usr --result-root="$E2E_TMP/catalogue" \
    --hints-dir="$E2E_TMP/hints" "$root" >"$E2E_TMP/compose.txt" 2>&1 ||
    e2e_fail "appstreamcli compose: $(cat "$E2E_TMP/compose.txt")"
hints=$(sed -n 's/^ *- tag: //p' "$E2E_TMP/hints/quillo.hints.yaml" | grep -vx asv-cid-contains-uppercase-letter || true)
[[ -z $hints ]] || e2e_fail "the catalogue has hints: $hints"
catalogue=$(zcat "$E2E_TMP/catalogue/usr/share/swcatalog/xml/quillo.xml.gz")
for want in '<id>org.quillo.Quillo</id>' '<icon type="cached" width="64" height="64">org.quillo.Quillo.png</icon>' \
    '<icon type="cached" width="128" height="128">org.quillo.Quillo.png</icon>' '<category>Graphics</category>' \
    '<launchable type="desktop-id">org.quillo.Quillo.desktop</launchable>'; do
    [[ $catalogue == *"$want"* ]] || e2e_fail "the catalogue lacks $want"
done

# The manual page renders without a warning and documents every option.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/quillo.1.gz" \
    >"$E2E_TMP/man.txt" 2>"$E2E_TMP/man-warnings.txt" || e2e_fail "man failed"
[[ ! -s "$E2E_TMP/man-warnings.txt" ]] || e2e_fail "man warns: $(cat "$E2E_TMP/man-warnings.txt")"
options=(--help --version --toggle --snapshot --laser --pointer --clear --undo --settings --quit)
for option in "${options[@]}"; do
    grep -qE -- "^ +${option}( |,|$)|, ${option}$" "$E2E_TMP/man.txt" ||
        e2e_fail "the manual page does not describe $option"
done
# ...and every option that quillo itself lists, which needs no display.
"$root/usr/bin/quillo" --help >"$E2E_TMP/help.txt" 2>&1 || e2e_fail "quillo --help failed"
listed=$(grep -oE -- '--[a-z][a-z-]*' "$E2E_TMP/help.txt" | sort -u | tr '\n' ' ')
[[ $listed == "$(printf '%s\n' "${options[@]}" | sort | tr '\n' ' ')" ]] ||
    e2e_fail "quillo --help lists $listed, the manual page ${options[*]}"
for section in SYNOPSIS OPTIONS 'EXIT STATUS' ENVIRONMENT FILES; do
    grep -qx "$section" "$E2E_TMP/man.txt" || e2e_fail "the manual page lacks $section"
done

# Bash completes every option, and only in the first place.
completion="$root/usr/share/bash-completion/completions/quillo"
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _quillo; ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@" | sort | tr '\n' ' '
}
[[ $(complete_words quillo --t) == "--toggle " ]] || e2e_fail "bash completes --t to $(complete_words quillo --t)"
want=$(printf '%s\n' "${options[@]}" | sort | tr '\n' ' ')
[[ $(complete_words quillo --) == "$want" ]] || e2e_fail "bash offers $(complete_words quillo --)"
[[ -z $(complete_words quillo --toggle --) ]] || e2e_fail "bash offers a second option"
if command -v zsh >/dev/null; then
    zsh -n "$root/usr/share/zsh/vendor-completions/_quillo" || e2e_fail "the zsh completion does not parse"
    for option in "${options[@]}"; do
        grep -qF -- "$option" "$root/usr/share/zsh/vendor-completions/_quillo" ||
            e2e_fail "zsh does not complete $option"
    done
fi

# Icons: each PNG is the size its folder says; the symbolic ones are fills only, since
# GTK recolours a symbolic icon by its fills and would fill an open stroke.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
for size in "${sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/org.quillo.Quillo.png"
    [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || e2e_fail "$png is not a PNG"
    [[ $(png_size "$png") == "$size $size" ]] || e2e_fail "$png is $(png_size "$png")"
done
for svg in "$root"/usr/share/icons/hicolor/symbolic/apps/*.svg; do
    ! grep -E 'stroke|<(line|polyline|image|text)' "$svg" >/dev/null ||
        e2e_fail "$(basename "$svg") draws something other than fills"
done

grep -qF 'License: GPL-3.0-or-later' "$root/usr/share/doc/quillo/copyright" ||
    e2e_fail "the copyright file does not name the licence"

# The unpacked quillo is an installed application: it finds its bundle information in
# the root it was unpacked into and opens its settings window, whose class is the one
# the desktop entry names.
[[ $("$root/usr/bin/quillo" --version) == "Quillo $version" ]] ||
    e2e_fail "the unpacked quillo reports: $("$root/usr/bin/quillo" --version 2>&1)"
e2e_start_xvfb
e2e_fresh_home
QUILLO_BIN="$root/usr/bin/quillo"
e2e_start_quillo
window=$(e2e_wait_window 30 --class '^Quillo$') ||
    e2e_fail "no Quillo window: $(tail -5 "$E2E_TMP/quillo.log")"
wm_class=$(xprop -id "$window" WM_CLASS)
[[ $wm_class == 'WM_CLASS(STRING) = "quillo", "Quillo"' ]] || e2e_fail "window class: $wm_class"
e2e_running "$QUILLO_PID" || e2e_fail "quillo ended"
e2e_log "the unpacked quillo runs"
