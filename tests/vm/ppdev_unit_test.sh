#!/usr/bin/env bash
# kstx --port=ppdev through the kernel's own parport and ppdev drivers, in a VM (vm_run.sh), on
# the test module kstx_unit: a unit's memory behind a parport port, with a 10 ms write cycle.
# - Factory restore, unit setup, pilot name, hits view and clear, a new pilot list and a
#   collection (ppdev_unit/runs) leave every unit image, contest, results and text inventory
#   file, and the bus trace of every run, byte-identical to the same runs on simulated units
#   here (so every status bit read through the kernel was the simulated one), and the memory
#   never had to refuse a control byte: each write got its pause in real time, headless as it
#   is.
# - The runs work next to the printer driver lp, which registers on the port too.
# - Before ppdev is loaded, while another program holds the port for its exclusive use, and
#   while another kstx has it, kstx stops at once with the cause and its cure; the other kstx
#   goes on unharmed.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
case_src="$src/tests/vm/ppdev_unit"
work=$(mktemp -d)
if [ -n "${KSTX_KEEP_TEST_FOLDERS:-}" ]; then echo "kept: $work"; else trap 'rm -rf "$work"' EXIT; fi
fail=0
check() { if ! eval "$1"; then echo "FAILED: $2"; fail=1; fi; }

mkdir -p "$work/case" "$work/sim"
cp -a "$case_src/." "$work/case/"
"$case_src/prepare.sh" "$build/kstx-sim" "$src/data" "$work/case/contest" ||
  { echo "FAILED: the starting folder could not be made"; exit 1; }
cp -a "$work/case/contest" "$work/sim_contest"
"$case_src/flows.sh" "$work/sim_contest" "$case_src/runs" "$work/sim" "$build/kstx" --port=sim

if ! "$src/tests/vm/vm_run.sh" --timeout 400 "$build" "$work/case" "$work/vm"; then
  echo "FAILED: the VM did not run (see above)"
  exit 1
fi
vm="$work/vm"
check '[ "$(cat "$vm/status")" = 0 ]' "the case ran to its end (status $(cat "$vm/status")): $(tail -20 "$vm/case.log")"

check '[ "$(cat "$vm/noppdev.rc" 2>/dev/null)" = 1 ]' "without ppdev kstx stops with 1"
check 'grep -q "/dev/parport0 (LPT1, 0x378) cannot be opened: the ppdev kernel module is not loaded. Load it with \"sudo modprobe ppdev\"" "$vm/noppdev.err"' \
  "without ppdev the message says to load it: $(cat "$vm/noppdev.err" 2>/dev/null)"

check 'grep -qx lp "$vm/devices.txt"' "the printer driver lp is registered on the port: $(cat "$vm/devices.txt" 2>/dev/null)"
for run in "$case_src"/runs/*.txt; do
  name=$(basename "$run" .txt)
  check '[ "$(cat "$vm/flow/$name.rc" 2>/dev/null)" = 0 ]' \
    "$name: kstx --port=ppdev ends with 0 after Quit (got $(cat "$vm/flow/$name.rc" 2>/dev/null)): $(cat "$vm/flow/$name.err" 2>/dev/null)"
  check '[ "$(cat "$work/sim/$name.rc")" = 0 ]' "$name: kstx --port=sim ends with 0: $(cat "$work/sim/$name.err")"
  [ -d "$vm/flow/$name" ] || continue
  # Every file of the folder after the run, as simulated units left it.
  while IFS= read -r f; do
    check 'cmp -s "$work/sim/$name/$f" "$vm/flow/$name/$f"' "$name: $f differs from the run on simulated units"
  done < <(cd "$work/sim/$name" && find . -type f ! -name '*.tmp*' | sort)
  check '[ "$(cd "$work/sim/$name" && find . -type f | sort)" = "$(cd "$vm/flow/$name" && find . -type f | sort)" ]' \
    "$name: the same files as on simulated units"
done
check 'grep -q "ALL DATA DOWNLOADED" "$vm/flow/6_collection/shots/collected.txt"' "the collection downloaded every unit"
check 'grep -q "Carol" "$vm/flow/6_collection/ZOL0001.txt"' "the results file names the pilots"
check '[ "$(cat "$vm/refused" 2>/dev/null)" = 0 ]' \
  "the memory refused no control byte: every write had its pause (refused: $(cat "$vm/refused" 2>/dev/null))"

# kstx --check-link through the kernel's ppdev.
check '[ "$(cat "$vm/check_working.rc" 2>/dev/null)" = 0 ]' \
  "--check-link passes a working unit: $(cat "$vm/check_working.out" "$vm/check_working.err" 2>/dev/null)"
check '[ "$(awk "{print \$1, \$2}" "$vm/check_working.out" 2>/dev/null | tr "\n" " ")" = "port ok lines ok unit ok identity ok write ok timing ok " ]' \
  "--check-link passes every step: $(cat "$vm/check_working.out" 2>/dev/null)"
check 'grep -q "^port      ok    /dev/parport0 (LPT1, 0x378) opened and claimed" "$vm/check_working.out"' \
  "--check-link names the port it claimed"
check 'grep -q "^identity  ok    unit number 1234, type 1" "$vm/check_working.out"' "--check-link reads the unit number"
check 'grep -q "^timing    ok    one byte read takes .*; the clock stays high .*, the memory needs at least 4.7 us" "$vm/check_working.out"' \
  "--check-link times the clock against the memory's needs"
check 'cmp -s "$vm/check.before" "$vm/check.after"' "--write-test puts the unit's memory back as it was"
check '[ "$(cat "$vm/check_unplugged.rc" 2>/dev/null)" = 1 ]' "--check-link without a unit ends with 1"
check 'grep -q "^lines     FAULT the data line does not follow when driven low: nothing joins" "$vm/check_unplugged.out"' \
  "--check-link without a unit says that nothing is connected: $(cat "$vm/check_unplugged.out" 2>/dev/null)"
check '[ "$(cat "$vm/check_busy.rc" 2>/dev/null)" = 1 ]' "--check-link on a held port ends with 1"
check 'grep -q "^port      FAULT The parallel port /dev/parport0 (LPT1, 0x378) is busy: hold_port (process [0-9]*) has it" "$vm/check_busy.out"' \
  "--check-link names the holder of a busy port: $(cat "$vm/check_busy.out" 2>/dev/null)"

check '[ "$(cat "$vm/exclusive.rc" 2>/dev/null)" = 1 ]' "a port held exclusively stops kstx with 1"
check 'grep -q "/dev/parport0 (LPT1, 0x378) is busy: hold_port (process [0-9]*) has it" "$vm/exclusive.err"' \
  "a port held exclusively is busy, naming the holder: $(cat "$vm/exclusive.err" 2>/dev/null)"
check '! grep -q modprobe "$vm/exclusive.err"' "a busy port is not reported as a missing module"
check '[ "$(cat "$vm/exclusive_idle.rc" 2>/dev/null)" = 1 ]' "a port kept for exclusive use stops kstx with 1"
check 'grep -q "/dev/parport0 (LPT1, 0x378) is busy: hold_port (process [0-9]*) has it for its exclusive use. Stop that program" "$vm/exclusive_idle.err"' \
  "a port kept for exclusive use is busy, naming the holder: $(cat "$vm/exclusive_idle.err" 2>/dev/null)"

check '[ "$(cat "$vm/second.rc" 2>/dev/null)" = 1 ]' \
  "a second kstx stops at once with 1 (got $(cat "$vm/second.rc" 2>/dev/null); 124: it waited)"
check 'grep -q "/dev/parport0 (LPT1, 0x378) is busy: kstx (process [0-9]*) has it. Stop that program and start kstx again." "$vm/second.err"' \
  "the second kstx names the first: $(cat "$vm/second.err" 2>/dev/null)"
check '[ "$(cat "$vm/active_during_second" 2>/dev/null)" = ppdev0 ]' "the first kstx had the port while the second tried"
check '[ "$(cat "$vm/first.rc" 2>/dev/null)" = 0 ]' "the first kstx ends normally: $(cat "$vm/first.err" 2>/dev/null)"
for f in units/u1.unit units/u2.unit units/u3.unit Active.zol; do
  check 'cmp -s "$work/sim/1_factory/$f" "$vm/first/$f"' "the first kstx's $f is as without a second kstx"
done
exit $fail
