#!/usr/bin/env bash
# Time per byte read and per 36-byte clear (ClearDataArea(35): 36 writes, each with its 20 ms
# pause) on ppdev, through the kernel's parport and ppdev drivers to the test module kstx_unit,
# and on the I2C link, through i2c-dev to the kernel's i2c-stub at 0x50, next to the simulated
# port in the same run, all inside the test VM (tests/vm/vm_run.sh).
# The VM runs under QEMU's software CPU, so these are figures of an emulated CPU and an
# emulated kernel, not of real hardware: on a real PC each port access takes about 1 us.
#   benchmarks/ppdev_vm_bench.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$build/bench_vm_port_speed" ] || { echo "build bench_vm_port_speed first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/case"
cat >"$work/case/case.sh" <<'CASE'
set -eu
modprobe parport
insmod /lib/modules/*/extra/kstx_unit.ko
modprobe ppdev
mkdir /tmp/bench
cp /kstx/data/* /tmp/bench/
cd /tmp/bench
mkdir units
kstx-sim --sim-dir=units new B >/dev/null
cat units/B.unit >/sys/kernel/debug/kstx_unit/image
echo 1 >/sys/kernel/debug/kstx_unit/power
modprobe i2c-dev
modprobe i2c-stub chip_addr=0x50
for a in /sys/class/i2c-dev/i2c-*; do
  grep -q "SMBus stub" "$a/name" && i2c=/dev/${a##*/}
done
for port in sim ppdev "i2c:$i2c"; do
  KSTX_BENCH_PORT=$port bench_vm_port_speed --benchmark_format=csv >"/out/${port%%:*}.csv"
done
CASE
"$src/tests/vm/vm_run.sh" --timeout 300 "$build" "$work/case" "$work/out"
[ "$(cat "$work/out/status")" = 0 ] || { cat "$work/out/case.log" >&2; exit 1; }
echo "Inside the test VM (QEMU software CPU, Debian kernel $(cat "$build/vm/release")):"
echo "emulated-CPU figures, not hardware ones."
printf '%-8s %22s %30s\n' port "byte read (ms)" "36-byte clear (ms, 720 paused)"
for port in sim ppdev i2c; do
  awk -F, -v port="$port" '
    /BM_ReadMemoryByte/ { read = $3 }
    /BM_ClearDataArea35/ { clear = $3 }
    END { printf "%-8s %22.3f %30.1f\n", port, read, clear }' "$work/out/$port.csv"
done
