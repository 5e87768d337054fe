#!/usr/bin/env bash
# Installs every Debian package that building, testing and running PMWarden
# need. Safe to run again: it does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libsodium-dev
  fonts-dejavu-core fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xauth x11-apps xdotool imagemagick libx11-dev libxtst-dev
  ansible-core ansible-lint lintian yamllint pylint pycodestyle python3-voluptuous
  chromium
  openssh-server openssh-client iproute2
  wine wine64 gcc-mingw-w64-x86-64-win32 python3
  strace systemd man-db bsdextrautils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
