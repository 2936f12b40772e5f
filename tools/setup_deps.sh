#!/usr/bin/env bash
# Installs the Debian packages that building and testing KSTX need, when they are missing.
# As root it runs apt-get; otherwise it prints the one line to run and fails.
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev googletest
          libbenchmark-dev libncurses-dev console-setup-linux xvfb xauth xfonts-base xdotool x11-apps
          libcairo2-dev libfontconfig-dev libpango1.0-dev fonts-dejavu-core libmicrohttpd-dev
          libqrencode-dev)
# The VM tests (tests/vm) boot Debian's own kernel under QEMU's software CPU and build a test
# module against that kernel's headers.
vm_packages=(linux-image-amd64 linux-headers-amd64)
if [ "${1:-}" = "--test" ]; then
  packages+=(file dpkg-dev tmux imagemagick qemu-system-x86 busybox-static cpio kmod gcc)
  # The behaviour record (tests/shell/behaviour_record_test.sh) decodes its bus traces, and
  # tests/backends/trace_decoder_test.sh reads one as the user guide says.
  packages+=(sigrok-cli)
  packages+=("${vm_packages[@]}")
  # The package test builds the Debian package (dpkg-buildpackage wants build-essential) and
  # checks it with lintian.
  packages+=(build-essential debhelper lintian)
  # The window tests: x11-utils (xwininfo, xprop), python3 with libxtst6 and libxfixes3 (the
  # pointer driven and looked at as a device would), jwm and openbox (window managers: full
  # screen, a task bar, a window's frame in the work area); desktop-file-utils and appstream
  # check the launcher and the AppStream file.
  packages+=(x11-utils python3 libxtst6 libxfixes3 jwm openbox desktop-file-utils appstream)
  # kstx-results' sheet and page are looked at through poppler (pdftotext, pdftoppm, pdfinfo)
  # and headless Chromium.
  packages+=(poppler-utils chromium)
  # Its CSV is read back by a real spreadsheet program (Gnumeric's ssconvert).
  packages+=(gnumeric)
  # The results board's QR codes are read back (on the screen, the sheet and the terminal) by
  # zbarimg.
  packages+=(zbar-tools)
fi
# --bench: what benchmarks/board_load.sh drives the results board with, and the static server
# it compares the board with.
if [ "${1:-}" = "--bench" ]; then
  packages+=(wrk nginx curl)
fi
# --cross: the arm64 cross build and its tests under qemu-user (tools/test_arm64.sh), and the
# arm64 package (dpkg-buildpackage -a arm64): Debian's cross compilers, the arm64 -dev packages
# beside the native ones (multiarch), and qemu-user with its binfmt_misc registration, so that
# shells and tests can start the arm64 programs too.
if [ "${1:-}" = "--cross" ]; then
  packages+=(crossbuild-essential-arm64 pkgconf:arm64 libsdl2-dev:arm64 libpng-dev:arm64
             zlib1g-dev:arm64 libncurses-dev:arm64 libgtest-dev:arm64 libcairo2-dev:arm64
             libfontconfig-dev:arm64 libpango1.0-dev:arm64 libmicrohttpd-dev:arm64
             libqrencode-dev:arm64 qemu-user qemu-user-binfmt
             binfmt-support file dpkg-dev build-essential debhelper lintian)
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "KSTX's arm64 build needs the arm64 packages: sudo dpkg --add-architecture arm64" >&2
      exit 1
    fi
    dpkg --add-architecture arm64
  fi
fi
# The arm64 VM test (tests/vm/i2c_arm64_test.sh) cross-builds kstx and boots Debian's arm64
# kernel in qemu-system-aarch64: --test brings what --cross installs, QEMU's arm64 machines, and
# the arm64 kernel, its headers and busybox as downloaded packages (tests/vm/arm64_debs.sh names
# them), which the test unpacks rather than installs.
if [ "${1:-}" = "--test" ]; then
  "$0" --cross
  packages+=(qemu-system-arm)
fi
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# The kernel and its headers are installed together, so that their versions match.
if [ "${1:-}" = "--test" ]; then
  kernel_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }
  if ! installed linux-image-amd64 || ! installed linux-headers-amd64 ||
    [ "$(kernel_version linux-image-amd64)" != "$(kernel_version linux-headers-amd64)" ]; then
    for p in "${vm_packages[@]}"; do
      [[ " ${missing[*]:-} " == *" $p "* ]] || missing+=("$p")
    done
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "KSTX needs these packages first:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
# The package test builds the package without checking its build dependencies, as the tests
# run beside it: they are checked here, before the tests, against debian/control.
if [ "${1:-}" = "--test" ]; then
  here=$(cd "$(dirname "$0")/.." && pwd)
  (cd "$here" && dpkg-checkbuilddeps) ||
    { echo "tools/setup_deps.sh installs less than debian/control's Build-Depends" >&2; exit 1; }
fi
if [ "${1:-}" = "--test" ]; then
  debs=$("$(dirname "$0")/../tests/vm/arm64_debs.sh")
  download=()
  while read -r package version file; do
    [ -f "$file" ] || download+=("$package:arm64=$version")
  done <<<"$debs"
  if [ ${#download[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "KSTX's arm64 VM test needs these packages downloaded: sudo $0 --test" >&2
      exit 1
    fi
    folder=$(dirname "$(head -1 <<<"$debs" | cut -d' ' -f3)")
    mkdir -p "$folder"
    (cd "$folder" && apt-get download -qq "${download[@]}" 2>/dev/null) ||
      (apt-get update -qq && cd "$folder" && apt-get download -qq "${download[@]}")
  fi
fi
