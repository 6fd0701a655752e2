#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quillo need,
# and only those that are missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libegl-dev libxkbcommon-dev
  libxcb1-dev libxcb-xtest0-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-randr0-dev
  libbenchmark-dev clang-format
  # run
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins fonts-noto-cjk dbus dbus-x11
  # end-to-end tests
  xvfb xcompmgr xdotool x11-utils x11-xserver-utils imagemagick xclip
  xserver-xorg-core xserver-xorg-video-dummy python3 python3-dbus python3-gi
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
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
