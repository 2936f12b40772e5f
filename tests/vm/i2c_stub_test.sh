#!/usr/bin/env bash
# kstx --port=i2c: on the kernel's own i2c-dev in the test VM, once for each way an adapter may
# carry the unit memory's transfers: SMBus I2C-block and byte-data transfers on i2c-stub (told
# by its functionality mask what to offer), and word-data transfers on the PC's own SMBus
# (QEMU's PIIX4 with its EEPROM model at 0x50, driven by Debian's i2c-piix4). In each, factory
# restore, unit setup, pilot name, a registration and a collection leave the unit memory, the
# contest file and the results file byte for byte as the same scripts leave them on a simulated
# unit here, and the link check names the way the adapter is used; and kstx refuses to start
# without the i2c-dev module, on a missing adapter, for a user without permission and on an
# adapter that can read the unit's memory but not write it (SMBus byte reads alone). The VM
# case is tests/vm/i2c_stub/case.sh; a VM that cannot be built or booted fails the test with
# the reason.
#   i2c_stub_test.sh BUILD SRC [arm64 ARM64_BUILD]
# With arm64 the VM is the arm64 one (vm_run.sh --arch arm64) with ARM64_BUILD's programs, and
# the adapter the test module kstx_24c02 (plain I2C messages to a 24C02) in place of i2c-stub
# and the PIIX4; the simulated run, the reference, is BUILD's (tests/vm/i2c_arm64_test.sh).
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scripts="$src/tests/vm/i2c_stub"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
vm_arch=amd64
vm_build=$build
# Each run: its name (the VM case's), the adapter's name as its driver gives it, and how kstx
# speaks to it.
runs=("i2c-block|SMBus stub driver|SMBus I2C-block transfers"
  "byte-data|SMBus stub driver|SMBus byte-data transfers"
  "word-data|SMBus PIIX4 adapter|SMBus word-data transfers")
case_dir=$scripts
if [ "${3:-}" = arm64 ]; then
  vm_arch=arm64
  vm_build=$(cd "$4" && pwd)
  runs=("plain|kstx 24C02 test adapter|plain I2C messages")
  case_dir="$work/case"
  cp -a "$scripts/." "$case_dir/"
  echo kstx_24c02 >"$case_dir/adapter"
fi
first_adapter=${runs[0]#*|}
first_adapter=${first_adapter%%|*}

# The simulated run: a unit whose memory is all zeros, as the stub's is, plugged in without a
# power-up; the power-up comes before the collection, as in the VM.
sim="$work/sim"
mkdir -p "$sim/units" "$sim/shots"
cp "$src"/data/* "$sim/"
head -c 256 /dev/zero >"$sim/units/U.unit"
echo U >"$sim/units/plugged"
hex() { od -An -v -tx1 "$1" | tr -s ' ' '\n' | sed '/^$/d; s/^/0x/'; }
run_sim() {
  (cd "$sim" && "$build/kstx" --headless --script="$scripts/$1.txt" --port=sim --sim-dir=units \
    --shots=shots --clock=2026-06-13T10:30 --seed=7 >/dev/null 2>"$sim/$1.err") ||
    { echo "FAIL: $1 on the simulated unit: $(cat "$sim/$1.err")"; fail=1; }
  hex "$sim/units/U.unit" >"$sim/$1.hex"
}
run_sim 1_factory
run_sim 2_setup
run_sim 3_name
run_sim 4_register
"$build/kstx-sim" --sim-dir="$sim/units" plug U >/dev/null
hex "$sim/units/U.unit" >"$sim/powered.hex"
run_sim 5_collect

vm="$work/vm"
if ! "$src/tests/vm/vm_run.sh" --arch "$vm_arch" "$vm_build" "$case_dir" "$vm"; then
  echo "FAIL: the test VM did not run (see above)"
  exit 1
fi
if [ "$(cat "$vm/status")" != 0 ]; then
  echo "FAIL: the VM case ended with status $(cat "$vm/status"):"
  cat "$vm/case.log"
  exit 1
fi

refused() {  # NAME TEXT: the start was refused with exit status 1 and a message saying TEXT
  local err
  err=$(cat "$vm/refused/$1.err" 2>/dev/null)
  if [ "$(cat "$vm/refused/$1.status" 2>/dev/null)" != 1 ] || ! grep -qF -- "$2" <<<"$err"; then
    echo "FAIL: $1: status $(cat "$vm/refused/$1.status" 2>/dev/null), not 1 with \"$2\": $err"
    fail=1
  fi
}
refused no_i2c_dev "the i2c-dev kernel module is not loaded"
refused no_adapter "/dev/i2c-9 does not exist"
refused no_adapter "($first_adapter)"
refused permission "permission denied. Add your user to the group i2c"
refused neither "offers no transfer that writes a byte to the unit's memory"

for run in "${runs[@]}"; do
  IFS='|' read -r mode adapter_name adapter_transfers <<<"$run"
  out="$vm/$mode"
  # kstx --check-link on the adapter.
  check_line() {  # NAME STATUS LINE
    if [ "$(cat "$out/check_$1.status" 2>/dev/null)" != "$2" ] ||
       ! grep -qF -- "$3" "$out/check_$1.out" 2>/dev/null; then
      echo "FAIL: $mode: --check-link $1: not status $2 with the line \"$3\":"
      cat "$out/check_$1.out" "$out/check_$1.err" 2>/dev/null
      fail=1
    fi
  }
  check_line blank 1 "identity  FAULT the check word reads 0x0000, not 0x64E6"
  check_line restored 0 "port      ok    the I2C adapter /dev/i2c-"
  check_line restored 0 "($adapter_name"
  check_line restored 0 "opened, $adapter_transfers"
  check_line restored 0 "lines     skip  not visible: the adapter drives its lines itself"
  check_line restored 0 "unit      ok    a memory acknowledges at address 0x50"
  check_line restored 0 "write     ok    byte 100 written as"
  check_line restored 0 "timing    ok    one byte read takes"
  for name in blank restored; do  # the lines, for the log
    echo "kstx --check-link, $mode, $name:"
    cat "$out/check_$name.out" 2>/dev/null
  done
  cmp -s "$out/powered.hex" "$out/check_after.hex" ||
    { echo "FAIL: $mode: --check-link --write-test changed the memory"; fail=1; }
  cmp -s "$out/start.hex" <(printf '0x00\n%.0s' $(seq 256)) ||
    { echo "FAIL: $mode: the memory did not start all zeros"; fail=1; }

  for step in 1_factory 2_setup 3_name 4_register 5_collect; do
    if [ "$(cat "$out/$step.status" 2>/dev/null)" != 0 ]; then
      echo "FAIL: $mode: $step ended with status $(cat "$out/$step.status" 2>/dev/null):"
      cat "$out/$step.err" 2>/dev/null
      fail=1
    fi
    if ! cmp -s "$sim/$step.hex" "$out/$step.hex"; then
      echo "FAIL: $mode: after $step the $vm_arch VM's memory differs from the simulated unit's:"
      diff <(nl -v0 "$sim/$step.hex") <(nl -v0 "$out/$step.hex") | head -20
      fail=1
    fi
  done
  cmp -s "$sim/powered.hex" "$out/powered.hex" ||
    { echo "FAIL: $mode: the powered-up memory was not written back into the memory"; fail=1; }
  # The factory restore wrote the check word, so the unit answered every screen after it.
  grep -q '^0x01$' <(sed -n 125p "$out/1_factory.hex") ||
    { echo "FAIL: $mode: no type number 1 after the factory restore"; fail=1; }
  for file in Active.zol ZOL0001.txt; do
    cmp "$sim/$file" "$out/$file" || { echo "FAIL: $mode: $file differs"; fail=1; }
  done
  # The collection's trace, read by sigrok's decoder where it is installed: an adapter's trace
  # has no start-up sequence, and it begins with the check word's read as the adapter was asked
  # for it: one transfer of two bytes, or with byte data alone one for each byte.
  if command -v sigrok-cli >/dev/null; then
    read_of() {  # WORD_ADDRESS BYTE...: the annotations, one a line
      local a=$1
      shift
      printf '%s\n' Start Write "Address write: 50" ACK "Data write: $a" ACK "Start repeat" Read \
        "Address read: 50" ACK
      while [ $# -gt 1 ]; do printf '%s\n' "Data read: $1" ACK; shift; done
      printf '%s\n' "Data read: $1" NACK Stop
    }
    if [ "$mode" = byte-data ]; then
      want=$(read_of 7E E6; read_of 7F 64)
    else
      want=$(read_of 7E E6 64)
    fi
    first=$(sigrok-cli -I vcd -i "$out/collect.vcd" -P i2c:scl=SCL:sda=SDA -A i2c=addr-data \
      2>&1 | sed 's/^i2c-1: //' | head -n "$(wc -l <<<"$want")")
    [ "$first" = "$want" ] ||
      { echo "FAIL: $mode: sigrok reads the collection's first transfers as:" $first; fail=1; }
  fi
done
exit $fail
