#!/usr/bin/env bash
# Runs bench_i2c_stub_speed in the test VM: a byte read and a 36-byte clear on the simulated
# unit and on the I2C link to the kernel's i2c-stub (through i2c-dev), in the same run. The VM
# runs on QEMU's software CPU, so these are figures of that CPU, not of any real adapter.
#   benchmarks/i2c_stub_speed.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
bench="$build/bench_i2c_stub_speed"
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/case/lib"
cp "$bench" "$work/case/"
for lib in $(ldd "$bench" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
  cp -L "$lib" "$work/case/lib/"
done
cat >"$work/case/case.sh" <<'CASE'
#!/bin/sh
modprobe i2c-dev
modprobe i2c-stub chip_addr=0x50
for a in /sys/class/i2c-dev/i2c-*; do
  grep -q "SMBus stub" "$a/name" && bus=${a##*-}
done
KSTX_BENCH_I2C=/dev/i2c-$bus LD_LIBRARY_PATH=/case/lib /case/bench_i2c_stub_speed \
  --benchmark_min_time=0.5 >/out/bench.txt 2>&1
CASE
"$src/tests/vm/vm_run.sh" "$build" "$work/case" "$work/out"
echo "QEMU software CPU (-accel tcg), kernel i2c-stub through i2c-dev; not hardware figures:"
cat "$work/out/bench.txt"
