#!/usr/bin/env bash
# Installs the Debian packages that building and testing KSTX need, when they are missing.
# As root it runs apt-get; otherwise it prints the one line to run and fails.
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev googletest
          libbenchmark-dev libncurses-dev console-setup-linux xvfb xauth xfonts-base xdotool x11-apps)
if [ "${1:-}" = "--test" ]; then
  packages+=(file dpkg-dev tmux imagemagick)
  # The package test builds the Debian package (dpkg-buildpackage wants build-essential) and
  # checks it with lintian.
  packages+=(build-essential debhelper lintian)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "KSTX needs these packages first:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
