#!/usr/bin/env bash
# A recording of what kstx does, kept so that a change of its structure shows at once whether it
# changed its behaviour: a contest on simulated units (registration, additions, a round, the
# collection, the results) and every maintenance screen and the port screen, one kstx run each
# in one contest folder. For each run the bus trace, the sound log, every screenshot and text
# inventory, standard output, the exit status and every file of the folder afterwards are
# hashed, and the hashes must equal behaviour_record/expected.sha256.
#
#   behaviour_record_test.sh BUILD SOURCE            compare
#   behaviour_record_test.sh BUILD SOURCE --record   write the expected hashes anew (only when
#                                                    a change of behaviour is meant; say why in
#                                                    the commit)
# With KSTX_KEEP_TEST_FOLDERS set, the folder is kept and named, to look at what differs.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) mode=${3:-compare}
expected="$source/tests/shell/behaviour_record/expected.sha256"
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-record-XXXXXX")
cleanup() {
  if [ -n "${KSTX_KEEP_TEST_FOLDERS:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

folder="$work/contest"
mkdir -p "$folder/units" "$work/out"
cp "$source"/data/* "$folder/"
sim() { "$build/kstx-sim" --sim-dir="$folder/units" "$@" >/dev/null; }
for i in 1 2 3 4 5; do
  sim new "u$i" --number=$((100 + i))
  # The pilot name "Pilot i": the name mark 170, the length, the characters.
  sim set "u$i" 55 170 7 0x50 0x69 0x6C 0x6F 0x74 0x20 $((0x30 + i))
done
sim set u5 3 2 9 5 # hits on a unit that is then viewed and cleared
sim set u5 32 0x8C 0

# Menu navigation: the highlight starts on item 1 and comes back to the item last chosen.
at=1
choose() {
  local to=$1
  while [ "$at" -lt "$to" ]; do echo "key DOWN"; at=$((at + 1)); done
  while [ "$at" -gt "$to" ]; do echo "key UP"; at=$((at - 1)); done
  echo "key ENTER"
}
quit() { choose 12; }

# One kstx run: its script on standard input.
manifest="$work/actual.sha256"
: >"$manifest"
step() {
  local name=$1
  local shots="$work/out/$name"
  mkdir -p "$shots"
  cat >"$work/script.txt"
  local status=0
  (cd "$folder" && "$build/kstx" --headless --script="$work/script.txt" --port=sim \
    --sim-dir=units --shots="$shots" --clock=2026-06-13T10:30 --seed=7 \
    --trace="$shots/trace.vcd" --sound-log="$shots/sound.log" \
    >"$shots/stdout.txt" 2>"$shots/stderr.txt") || status=$?
  echo "$status" >"$shots/status"
  if [ "$status" -ne 0 ]; then
    echo "FAIL: the run '$name' ended with status $status:" >&2
    cat "$shots/stderr.txt" >&2
    exit 1
  fi
  cp -r "$folder" "$shots/folder"
  (cd "$work/out" && find "$name" -type f | LC_ALL=C sort | xargs sha256sum) >>"$manifest"
}

at=1
{ choose 1; echo "key ESC"; echo "key ENTER"
  for u in u1 u2 u3; do echo "plug $u"; echo "key ENTER"; done
  echo "text list.txt"; echo "shot list.png"; echo "key ESC"; echo "text close.txt"
  echo "key ESC"; quit; } | step register
at=1
{ choose 2; echo "plug u4"; echo "key ENTER"; echo "shot added.png"
  echo "key ESC"; echo "key ESC"; quit; } | step add
at=1
{ echo "fly 4242"; choose 3
  for u in u1 u2 u3 u4; do echo "plug $u"; echo "key ENTER"; done
  echo "text collected.txt"; echo "shot collected.png"; echo "key ESC"
  echo "text results.txt"; echo "shot results.png"; echo "key ESC"; quit; } | step collect
at=1
{ choose 4; echo "text view.txt"; echo "shot view.png"; echo "key ESC"; quit; } | step view_results
at=1
{ choose 5; echo "shot rules.png"; echo "key +"; echo "key DOWN"; echo "key +"
  echo "move 530 405"; echo "down"; echo "wait 30"; echo "up"; quit; } | step rules
at=1
{ echo "plug u1"; choose 6; echo "text name.txt"; echo "type Renamed One"; echo "key ENTER"
  choose 6; echo "shot named.png"; echo "key ESC"; quit; } | step pilot_name
at=1
{ echo "plug u2"; choose 7; echo "text form.txt"; echo "key DOWN"; echo "key DOWN"
  echo "key +"; echo "shot setup.png"; echo "key ENTER"; quit; } | step setup
at=1
{ echo "plug u5"; choose 8; echo "text hits.txt"; echo "shot hits.png"; echo "key ESC"
  choose 9; echo "text ask.txt"; echo "key ENTER"; choose 8; echo "shot cleared.png"
  echo "key ESC"; quit; } | step hits
at=1
{ choose 10; echo "text ports.txt"; echo "shot ports.png"; echo "key DOWN"; echo "key ENTER"
  choose 10; echo "key UP"; echo "key ENTER"; quit; } | step port
at=1
{ echo "plug u3"; choose 11; echo "text prompt.txt"; echo "shot factory.png"; echo "key ENTER"
  echo "key ESC"; quit; } | step factory
at=1
{ echo "unplug"; choose 7; echo "text lost.txt"; echo "shot lost.png"; echo "key ESC"
  echo "key ESC"; quit; } | step no_unit

if [ "$mode" = "--record" ]; then
  cp "$manifest" "$expected"
  echo "recorded $(wc -l <"$manifest") hashes in $expected"
  exit 0
fi
if ! diff -u "$expected" "$manifest"; then
  echo "FAIL: the program's behaviour differs from the recording (above: - recorded, + now);" \
    "set KSTX_KEEP_TEST_FOLDERS=1 to keep the runs" >&2
  exit 1
fi
echo "ok: $(wc -l <"$manifest") recorded outputs are byte-identical"
