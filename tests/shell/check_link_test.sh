#!/usr/bin/env bash
# kstx --check-link on simulated units, one table over the faults kstx-sim can give a unit and
# its lead: each case's exit status, the step that names the fault with the words that say
# which fault it is, and the unit's memory byte for byte as before (--write-test puts its byte
# back; without it nothing is written).
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-check-link-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

sim() { "$build/kstx-sim" --sim-dir="$work/units" "$@" >/dev/null; }

# name | unit's fault ("-": no unit plugged) | options | status | the line: step, result, words
cases=(
  "working|none|--write-test|0|timing    ok    one byte read takes"
  "no unit plugged|-||1|lines     FAULT the data line does not follow when driven low: nothing joins"
  "bad response|bad-response||1|identity  FAULT unit number 1001, type 1, but its response word"
  "wrong type|wrong-type=7||1|identity  FAULT the unit is type 7 (unit number 1001)"
  "damaged check word|bad-check||1|identity  FAULT the check word reads 0x64E7, not 0x64E6"
  "stuck writes|stuck-writes|--write-test|1|write     FAULT the unit took the write of 0x00 to byte 100 but kept 0xFF: its memory stores no writes"
  "stuck writes, no write test|stuck-writes||0|write     skip  not tried: --write-test writes byte 100"
  "no pull-up|no-pull-up||1|lines     FAULT the data line comes up only long after it is released"
  "data line stuck low|data-stuck-low||1|lines     FAULT the data line stays low when released, even after a bus clear"
  "clock open|clock-open||1|unit      FAULT no memory acknowledges its control byte 0xA0, though the unit's lead joins the data line: the clock line (pins 6 to 9) is open"
  "unit on another port|none|--sim-lpt=2|1|lines     FAULT the data line does not follow when driven low"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name fault options want line <<<"$row"
  rm -rf "$work/folder" "$work/units"
  mkdir -p "$work/folder" "$work/units"
  cp "$src"/data/* "$work/folder/"
  sim new U1
  if [ "$fault" != - ]; then
    sim fault U1 "$fault"
    sim plug U1  # the power-up, with the fault in place
  fi
  cp "$work/units/U1.unit" "$work/before.unit"
  # shellcheck disable=SC2086
  (cd "$work/folder" && timeout -k 2 30 "$build/kstx" --check-link --port=sim \
    --sim-dir="$work/units" $options) >"$work/out" 2>"$work/err" </dev/null
  status=$?
  bad=0
  if [ "$status" != "$want" ]; then
    echo "FAIL: $name: exit status $status, not $want"
    bad=1
  fi
  if ! grep -qF -- "$line" "$work/out"; then
    echo "FAIL: $name: no line \"$line\""
    bad=1
  fi
  if [ "$want" = 1 ] && [ "$(grep -c FAULT "$work/out")" != 1 ]; then
    echo "FAIL: $name: one fault is reported, and the check stops there"
    bad=1
  fi
  if [ "$want" = 1 ] && [ "$(tail -1 "$work/out" | cut -c11-15)" != FAULT ]; then
    echo "FAIL: $name: the last line is the fault"
    bad=1
  fi
  if [ -s "$work/err" ]; then
    echo "FAIL: $name: something on stderr: $(cat "$work/err")"
    bad=1
  fi
  if ! cmp -s "$work/units/U1.unit" "$work/before.unit"; then
    echo "FAIL: $name: the unit's memory changed"
    bad=1
  fi
  if [ "$bad" = 1 ]; then
    fail=1
    echo "--- $name ($fault $options):"
    cat "$work/out" "$work/err"
  fi
done

# A working unit passes every step, in order, each on its own line.
rm -rf "$work/folder" "$work/units"
mkdir -p "$work/folder" "$work/units"
cp "$src"/data/* "$work/folder/"
sim new U1
sim plug U1
(cd "$work/folder" && "$build/kstx" --check-link --port=sim --sim-dir="$work/units" --write-test) \
  >"$work/out" 2>&1
steps=$(awk '{print $1, $2}' "$work/out")
want_steps=$'port ok\nlines ok\nunit ok\nidentity ok\nwrite ok\ntiming ok'
if [ "$steps" != "$want_steps" ]; then
  echo "FAIL: a working unit: the steps were"
  cat "$work/out"
  fail=1
fi
grep -qF "port      ok    simulated units in $work/units, unit U1 plugged into LPT1; checking LPT1" \
  "$work/out" || { echo "FAIL: the port line names the units and the port"; fail=1; }
exit $fail
