#!/usr/bin/env bash
# The arm64 build, made on this amd64 machine, and its tests under qemu-user; then the arm64
# package, built by dpkg-buildpackage -a arm64. Extra arguments go to cmake; KSTX_BUILD_DIR
# chooses the build folder (build-arm64).
# The package is checked as the amd64 one is: lintian, its programs, and its autopkgtest's
# contest run with the programs of the unpacked package.
#
# The build uses Debian's cross compilers and the arm64 -dev packages installed beside the native
# ones (tools/aarch64-linux-gnu.cmake; tools/setup_deps.sh --cross installs them). CTest starts
# the test programs through qemu-aarch64 (CMAKE_CROSSCOMPILING_EMULATOR). The tests that start
# kstx, kstx-sim or the installer from a shell or by exec need the kernel itself to run arm64
# programs: qemu-user registered with binfmt_misc (qemu-user-binfmt), which this script sets up,
# as root, when it is missing. The tests are those the package build runs: none that needs a
# window, a terminal, a virtual machine or a package build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup_deps.sh" --cross
build="${KSTX_BUILD_DIR:-$here/build-arm64}"
jobs=$(nproc)

start=$(date +%s)
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/tools/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKSTX_WERROR=ON -DKSTX_BENCHMARKS=OFF -DKSTX_TEST_HOOKS=ON \
  "$@" >/dev/null
cmake --build "$build" -j"$jobs"
built=$(date +%s)
echo "arm64 build: $((built - start)) s"

# Can this machine start an arm64 program as it starts its own?
runs_arm64() { "$build/kstx-sim" --version >/dev/null 2>&1; }
if ! runs_arm64 && [ "$(id -u)" -eq 0 ]; then
  binfmt=/proc/sys/fs/binfmt_misc
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  update-binfmts --enable qemu-aarch64
fi
if ! runs_arm64; then
  echo "arm64 programs do not start here: qemu-aarch64 is not registered with binfmt_misc" >&2
  echo "  (as root: update-binfmts --enable qemu-aarch64, after mounting binfmt_misc)" >&2
  exit 1
fi

(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600 -LE 'window|terminal|vm|package')
tested=$(date +%s)
echo "arm64 tests under qemu-user: $((tested - built)) s"

# The arm64 package, from a scratch copy of the source tree as git sees it (tracked and new
# files, nothing ignored). Its tests have just run above, so the package build leaves them out.
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-arm64-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
   tar --null --ignore-failed-read -T - -cf -) | tar -C "$work/src" -xf -
(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -a arm64 -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; echo "FAIL: dpkg-buildpackage -a arm64"; exit 1; }
fail=0
version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
deb="$work/kstx_${version}_arm64.deb"
# Informational tags are shown too, as for the amd64 package.
lintian_rc=0
lintian -I --fail-on error,warning "$work/kstx_${version}_arm64.changes" >"$work/lintian.log" 2>&1 ||
  lintian_rc=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ $lintian_rc -eq 0 ] || { echo "FAIL: lintian reports errors or warnings in the arm64 package"; fail=1; }
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "FAIL: the package is not arm64"; fail=1; }
dpkg-deb -x "$deb" "$work/root"
for prog in kstx kstx-sim kstx-installer kstx-results; do
  file -b "$work/root/usr/bin/$prog" | grep -q 'ARM aarch64' ||
    { echo "FAIL: $prog in the package is not an arm64 program"; fail=1; }
  out=$("$work/root/usr/bin/$prog" --version 2>&1) || true
  [ "$out" = "$prog $version" ] || { echo "FAIL: the packaged $prog --version printed: $out"; fail=1; }
done
# The package's own test (a whole contest with the installed programs, whose results file must
# be the one in docs/) with the arm64 programs of the unpacked package.
(cd "$work/src" && KSTX_ROOT="$work/root" AUTOPKGTEST_TMP="$work" debian/tests/contest) \
  >"$work/contest.log" 2>&1 ||
  { cat "$work/contest.log"; echo "FAIL: the arm64 package's contest test"; fail=1; }
echo "arm64 package: $(($(date +%s) - tested)) s"
[ $fail -eq 0 ] && echo "the arm64 package kstx_${version}_arm64.deb is lintian clean"
exit $fail
