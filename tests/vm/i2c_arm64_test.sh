#!/usr/bin/env bash
# The arm64 kstx on Debian's own arm64 kernel, in QEMU's virt board under the software CPU: the
# I2C case of i2c_stub_test.sh (factory restore, unit setup, pilot name, a registration and a
# collection over --port=i2c:, and the refused starts), whose unit memory, contest file and
# results file must equal the simulated run's byte for byte. That kernel has no i2c-stub: the
# adapter is the test module kstx_24c02, an I2C adapter for plain messages with a 24C02 behind
# it, cross-built against Debian's arm64 headers (vm_image.sh --arch arm64).
#
# The arm64 kstx and kstx-sim are cross-built here first, in KSTX_ARM64_BUILD (by default
# BUILD/arm64, configured with tools/aarch64-linux-gnu.cmake and this build's generators; an
# arm64 build folder that tools/test_arm64.sh made serves as well). Without the arm64 tools
# (tools/setup_deps.sh --test installs them) it exits 77.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

missing=()
for tool in qemu-system-aarch64:qemu-system-arm aarch64-linux-gnu-g++:crossbuild-essential-arm64 \
  dpkg-deb:dpkg; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool%%:*} (${tool#*:})")
done
[ -e /usr/lib/aarch64-linux-gnu/pkgconfig/sdl2.pc ] || missing+=("libsdl2-dev:arm64")
if debs=$("$src/tests/vm/arm64_debs.sh" 2>&1); then
  while read -r package version file; do
    [ -f "$file" ] || missing+=("$package $version, downloaded ($file)")
  done <<<"$debs"
else
  missing+=("$debs")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: the arm64 VM needs: ${missing[*]}; run tools/setup_deps.sh --test"
  exit 77
fi

arm64=${KSTX_ARM64_BUILD:-$build/arm64}
start=$(date +%s)
if [ ! -f "$arm64/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$arm64" -DCMAKE_TOOLCHAIN_FILE="$src/tools/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKSTX_WERROR=ON -DKSTX_TESTS=OFF -DKSTX_BENCHMARKS=OFF \
    -DKSTX_HOST_TOOLS="$build" >"$build/arm64-configure.log" 2>&1 ||
    { tail -20 "$build/arm64-configure.log"; echo "FAIL: the arm64 build does not configure"; exit 1; }
fi
cmake --build "$arm64" -j2 --target kstx kstx-sim >"$build/arm64-build.log" 2>&1 ||
  { tail -30 "$build/arm64-build.log"; echo "FAIL: the arm64 kstx does not build"; exit 1; }
built=$(date +%s)
echo "arm64 kstx and kstx-sim built in $((built - start)) s"

bash "$src/tests/vm/i2c_stub_test.sh" "$build" "$src" arm64 "$arm64"
status=$?
echo "arm64 VM case in $(($(date +%s) - built)) s"
exit $status
