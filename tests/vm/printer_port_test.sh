#!/usr/bin/env bash
# kstx --port=ppdev on QEMU's own printer port with the stock parport_pc driver and no unit, in
# a VM (vm_run.sh): kstx opens LPT1, drives the same lines as on simulated units with none
# plugged in (the whole trace from the start-up sequence to the release at Quit is the same),
# shows the communications failure report when a screen needs a unit, never hangs, and leaves
# the lines low and the port free after Quit.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
case_src="$src/tests/vm/printer_port"
work=$(mktemp -d)
if [ -n "${KSTX_KEEP_TEST_FOLDERS:-}" ]; then echo "kept: $work"; else trap 'rm -rf "$work"' EXIT; fi
fail=0
check() { if ! eval "$1"; then echo "FAILED: $2"; fail=1; fi; }

# The same run on simulated units with none plugged in.
mkdir -p "$work/sim/units" "$work/sim_out"
cp "$src"/data/* "$work/sim/"
(cd "$work/sim" && "$build/kstx" --headless --script="$case_src/no_unit.txt" --port=sim \
  --sim-dir=units --shots="$work/sim_out" --trace="$work/sim_out/trace.vcd" \
  --clock=2026-06-13T10:30 --seed=7 >/dev/null 2>&1)

if ! "$src/tests/vm/vm_run.sh" --timeout 200 --printer "$work/printed" "$build" "$case_src" \
  "$work/vm"; then
  echo "FAILED: the VM did not run (see above)"
  exit 1
fi
vm="$work/vm"
check '[ "$(cat "$vm/status")" = 0 ]' "the case ran to its end: $(tail -20 "$vm/case.log")"
check '[ "$(cut -f1 "$vm/base-addr" 2>/dev/null)" = 888 ]' "parport_pc found QEMU's port at 0x378"
check '[ "$(cat "$vm/kstx.rc" 2>/dev/null)" = 0 ]' \
  "kstx ends with 0 after Quit (got $(cat "$vm/kstx.rc" 2>/dev/null); 124: it hung): $(cat "$vm/kstx.err" 2>/dev/null)"
check '[ ! -s "$vm/kstx.err" ]' "kstx had the port without a word: $(cat "$vm/kstx.err" 2>/dev/null)"
check 'grep -q "Quorvel Kestrix Interface closed" "$vm/kstx.out"' "kstx closed normally"
check 'grep -q "\"COMMUNICATIONS FAILURE.\"" "$vm/report.txt"' "the screen that needs a unit shows the communications failure report"
check 'grep -q "\"The correct LPT port is selected (see main menu)\"" "$vm/report.txt"' "the report's advice"
check 'grep -q "\"COMMUNICATIONS FAILURE.\"" "$vm/retry.txt"' "a retry finds no unit either"
for f in report.txt retry.txt menu.txt trace.vcd; do
  check 'cmp -s "$work/sim_out/$f" "$vm/$f"' "$f is as on simulated units with none plugged in"
done
check '[ "$(cat "$vm/lines_after" 2>/dev/null)" = 00 ]' "after Quit every line is low (data register: $(cat "$vm/lines_after" 2>/dev/null))"
check '[ "$(cat "$vm/active_after" 2>/dev/null)" = none ]' "after Quit the port is free"
check '[ ! -s "$work/printed" ]' "nothing was printed on the port"
exit $fail
