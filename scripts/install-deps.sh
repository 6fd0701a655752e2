#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and fuzzing Quillo
# need, and only those that are missing (through sudo when not root).
set -euo pipefail

packages=(
  # build; clang with its libFuzzer runtime for the fuzz targets; lld links the
  # sanitizer build
  cmake ninja-build g++ clang libclang-rt-14-dev lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libegl-dev libxkbcommon-dev
  libxcb1-dev libxcb-xtest0-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-randr0-dev
  libxcb-damage0-dev libxcb-xinput-dev
  libbenchmark-dev libgtest-dev clang-format
  # Wayland sessions: the connection of Quillo's own (wayland-scanner generates its code);
  # Qt's window-system interface, to make the overlay Qt's active window while the
  # compositor's keyboard is with Quillo's layer surface
  libwayland-dev wayland-protocols qt6-base-private-dev
  # run (the CJK font: every label is Chinese)
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins fonts-noto-cjk dbus dbus-x11
  qt6-translations-l10n
  # end-to-end tests
  xvfb xauth xcompmgr xdotool x11-utils x11-xserver-utils imagemagick xclip desktop-file-utils
  x11-xkb-utils xserver-xorg-core xserver-xorg-video-dummy python3 python3-dbus python3-gi
  gnome-settings-daemon-common
  openbox trayer qt6-gtk-platformtheme
  # real clients below the overlay: a Tk listbox, xterm, xedit and xev
  python3-tk xterm x11-apps
  # a headless Wayland session: sway with XWayland, the Screenshot portal (it needs
  # PipeWire), grim, and a Qt client on Wayland
  sway xwayland grim xdg-desktop-portal xdg-desktop-portal-wlr pipewire qt6-wayland
  # a real input method for typing Chinese into labels
  ibus ibus-libpinyin
  # the Debian package and its checks (shlibdeps, lintian, validators, manual page, completions)
  dpkg-dev lintian appstream appstream-compose man-db groff-base bash-completion zsh libglib2.0-bin
  # the whole-pipeline benchmark compares with another annotation tool
  gromit-mpx
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}; run this script as root or install sudo." >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
