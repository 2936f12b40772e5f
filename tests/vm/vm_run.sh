#!/usr/bin/env bash
# Runs one case in the test VM: Debian's kernel under QEMU's software CPU (no KVM needed), the
# initramfs of vm_image.sh, and the case's folder as /case. The VM runs /case/case.sh as root
# with the kstx programs on its PATH (also kstx-sim and hold_port), the delivered data files in
# /kstx/data and the kernel's modules ready for modprobe (parport, parport_pc, ppdev, lp, i2c-dev,
# i2c-stub, i2c-piix4 for the PC's SMBus, and the test module kstx_unit for insmod
# /lib/modules/*/extra/kstx_unit.ko).
# Whatever the case leaves in /out comes back into OUT_DIR, with
#   status       the case script's exit status (124: it ran out of time)
#   case.log     its stdout and stderr
#   console.log  the VM's serial console (kernel messages)
#
#   tests/vm/vm_run.sh [--arch amd64|arm64] [--printer FILE] [--timeout SECONDS] BUILD_DIR CASE_DIR OUT_DIR
#
#   --arch ARCH        amd64 (the default): a PC (qemu-system-x86_64 -machine pc); arm64: the
#                      arm64 programs of BUILD_DIR on Debian's arm64 kernel, on QEMU's virt
#                      board (qemu-system-aarch64 -machine virt), with i2c-dev and the test
#                      module kstx_24c02 in place of the PC's port and i2c-stub modules (see
#                      vm_image.sh)
#   --printer FILE     give the VM QEMU's own printer port (at 0x378), printing into FILE (amd64)
#   --timeout SECONDS  the longest the case may run (default 300)
#
# A case is a shell script; one for the I2C stack might read
#   modprobe i2c-dev; modprobe i2c-stub chip_addr=0x50
#   i2cset -y 0 0x50 0x10 0x55; i2cget -y 0 0x50 0x10 >/out/byte
# and the host-side test then compares OUT_DIR/byte. Boot once per group of cases: a case
# script may run many programs one after another.
#
# Exit status: 0 when the case ran to its end (its own status is in OUT_DIR/status), 1 when the
# VM could not be built, booted or brought back, with the reason on stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=amd64
printer=""
timeout=300
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --printer) printer=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "vm_run: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: vm_run.sh [--arch amd64|arm64] [--printer FILE] [--timeout SECONDS] BUILD_DIR CASE_DIR OUT_DIR" >&2; exit 64; }
build=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
out=$3
fail() {
  echo "vm_run: $*" >&2
  exit 1
}
[ -f "$case_dir/case.sh" ] || fail "$case_dir has no case.sh"
case "$arch" in
  # no_timer_check: on a loaded machine the software CPU can be too slow for the kernel's check
  # of the PC's timer interrupt, which then panics ("IO-APIC + timer doesn't work").
  amd64) qemu=(qemu-system-x86_64 -machine pc -cpu max) kernel_args="console=ttyS0 no_timer_check"
    qemu_package=qemu-system-x86 ;;
  # The pointer authentication of QEMU's own algorithm: under the software CPU the architected
  # one takes two thirds of the boot.
  arm64) qemu=(qemu-system-aarch64 -machine virt -cpu max,pauth-impdef=on) kernel_args=console=ttyAMA0
    qemu_package=qemu-system-arm
    [ -z "$printer" ] || fail "the arm64 VM has no printer port" ;;
  *) fail "unknown architecture $arch (amd64 or arm64)" ;;
esac
command -v "${qemu[0]}" >/dev/null || fail "${qemu[0]} is missing ($qemu_package)"

"$here/vm_image.sh" --arch "$arch" "$build" >/dev/null || fail "the VM image could not be built"
vm="$build/vm"

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The case's files join the base image as a second archive: the kernel unpacks both.
mkdir -p "$work/root/case"
cp -a "$case_dir/." "$work/root/case/"
(cd "$work/root" && find . -print0 | cpio --null -o -H newc --quiet) >"$work/case.cpio"
cat "$vm/base.cpio" "$work/case.cpio" >"$work/initrd"
truncate -s 64M "$work/out.img"

args=(-accel tcg -m 768 -smp 2 -nodefaults -display none -no-reboot
  -kernel "$vm/kernel" -initrd "$work/initrd"
  -append "$kernel_args panic=-1 quiet loglevel=4 kstx_timeout=$timeout"
  -serial "file:$out/console.log"
  -drive "file=$work/out.img,format=raw,if=virtio")
[ -n "$printer" ] && args+=(-parallel "file:$printer")

rc=0
timeout $((timeout + 120)) "${qemu[@]}" "${args[@]}" >"$work/qemu.log" 2>&1 || rc=$?
if [ $rc -eq 124 ]; then
  fail "the VM did not power off within $((timeout + 120)) s; console: $(tail -20 "$out/console.log" 2>/dev/null)"
fi
[ $rc -eq 0 ] || fail "${qemu[0]} failed ($rc): $(cat "$work/qemu.log")"
tar -xf "$work/out.img" -C "$out" 2>/dev/null ||
  fail "the VM brought nothing back; console: $(tail -30 "$out/console.log" 2>/dev/null)"
[ -f "$out/status" ] || fail "the case did not finish; console: $(tail -30 "$out/console.log")"
