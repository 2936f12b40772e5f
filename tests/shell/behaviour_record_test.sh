#!/usr/bin/env bash
# A recording of what kstx does, kept so that a change of its structure shows at once whether it
# changed its behaviour: a contest on simulated units (registration, additions, a round, the
# collection, the results) and every maintenance screen and the port screen, one kstx run each
# in one contest folder.
#
# The record, behaviour_record/, holds one folder for each run, in a form a person can read and
# diff: standard output and error, the exit status, the sound log, the text inventories, the bus
# trace decoded into its memory transactions (trace.txt), and each file of the contest folder
# (its units folder too) that the run changed, as text or as a hex dump (NAME.hex, od's: the
# offset, 16 bytes and their characters, "*" for lines repeated); "before" is
# the folder before the first run. What cannot be read so, the screenshots and the raw traces
# with their timing, is recorded by its hash in behaviour_record/hashes.sha256. A difference
# shows as a diff of the readable file (- recorded, + now).
#
#   behaviour_record_test.sh BUILD SOURCE            compare
#   behaviour_record_test.sh BUILD SOURCE --record   write the record anew: only when a change of
#                                                    behaviour is meant (see HACKING.md)
# The traces are decoded by sigrok-cli; without it they are compared by their hashes only (the
# record cannot be written then). With KSTX_KEEP_TEST_FOLDERS set, the folder is kept and named.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) mode=${3:-compare}
record="$source/tests/shell/behaviour_record"
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-record-XXXXXX")
cleanup() {
  if [ -n "${KSTX_KEEP_TEST_FOLDERS:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
decoder=$(command -v sigrok-cli || true)
if [ "$mode" = "--record" ] && [ -z "$decoder" ]; then
  echo "FAIL: writing the record needs sigrok-cli, to decode the traces" >&2
  exit 1
fi

# The memory transactions of a VCD trace, one a line, from sigrok's I2C decoder: "read AA (N):
# DD.." (the memory address in hex and in decimal, written and then read from, and the bytes
# read), "write AA (N): DD..", and any other transfer
# as the decoder saw it ("S" start, "Sr" repeated start, "P" stop, "50w"/"50r" the device
# address with its direction, "~" after a byte not acknowledged). The first line is the decoder's
# reading of the start-up sequence (start, stop, start, stop) with the first read after it, which
# it takes for one transfer.
decode_trace() {
  "$decoder" -I vcd -i "$1" -P i2c:scl=SCL:sda=SDA \
    -A i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write 2>&1 |
    awk '
      function address(hex,   i, v) {
        v = 0
        for (i = 1; i <= length(hex); i++) v = v * 16 + index("0123456789ABCDEF", substr(hex, i, 1)) - 1
        return hex " (" v ")"
      }
      function flush(   t, n, i, b, ok, out) {
        if (line == "") return
        n = split(line, t, " ")
        ok = t[1] == "S" && t[2] == "50w" && t[3] !~ /~/ && t[n] == "P"
        if (ok && n >= 7 && t[4] == "Sr" && t[5] == "50r") {
          out = "read " address(t[3]) ":"
          for (i = 6; i < n; i++) {
            b = t[i]
            if (i == n - 1 && !sub(/~$/, "", b)) ok = 0  # the last byte read is not acknowledged
            if (b ~ /~/) ok = 0
            out = out " " b
          }
        } else if (ok && n >= 5 && line !~ /~|Sr/) {
          out = "write " address(t[3]) ":"
          for (i = 4; i < n; i++) out = out " " t[i]
        } else {
          ok = 0
        }
        print ok ? out : line
        line = ""
      }
      { sub(/^[^:]*: /, "") }
      $0 == "Start" { flush(); line = "S"; next }
      $0 == "Start repeat" { line = line " Sr"; next }
      $0 == "Stop" { line = line " P"; flush(); next }
      /^Address read:/ { line = line " " $NF "r"; next }
      /^Address write:/ { line = line " " $NF "w"; next }
      /^Data (read|write):/ { line = line " " $NF; next }
      $0 == "NACK" { line = line "~"; next }
      $0 == "ACK" || $0 == "Read" || $0 == "Write" { next }
      { line = line " [" $0 "]" }
      END { flush() }'
}

# A file in its readable form under the record's name for it, or its hash for the large ones.
readable() {
  local file=$1 name=$2 out=$3
  case "$name" in
    *.png | *.vcd) (cd "$(dirname "$file")" && sha256sum "$(basename "$file")" |
      sed "s|  .*|  $name|") >>"$out/hashes.sha256" ;;
    *.txt | *.num | *.log | */status | */plugged | */.lock) mkdir -p "$(dirname "$out/$name")"
      cp "$file" "$out/$name" ;;
    *) mkdir -p "$(dirname "$out/$name")"
      od -A x -t x1z "$file" >"$out/$name.hex" ;;
  esac
}

actual="$work/record"
mkdir -p "$actual"
: >"$actual/hashes.sha256"
# The contest folder's files that differ from the last snapshot go into the record under STEP.
snapshot="$work/snapshot"
record_folder() {
  local name=$1 f rel
  while IFS= read -r f; do
    rel=${f#./}
    if ! cmp -s "$folder/$rel" "$snapshot/$rel"; then
      readable "$folder/$rel" "$name/folder/$rel" "$actual"
    fi
  done < <(cd "$folder" && find . -type f | LC_ALL=C sort)
  while IFS= read -r f; do
    rel=${f#./}
    [ -e "$folder/$rel" ] || echo "$rel" >>"$actual/$name/removed.txt"
  done < <(cd "$snapshot" && find . -type f | LC_ALL=C sort)
  rm -rf "$snapshot"
  cp -r "$folder" "$snapshot"
}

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

mkdir -p "$snapshot"
record_folder before

# One kstx run: its script on standard input.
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
  local f
  mkdir -p "$actual/$name"
  while IFS= read -r f; do
    readable "$shots/$f" "$name/$f" "$actual"
  done < <(cd "$shots" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ -n "$decoder" ]; then decode_trace "$shots/trace.vcd" >"$actual/$name/trace.txt"; fi
  record_folder "$name"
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
  rm -rf "$record"
  cp -r "$actual" "$record"
  echo "recorded $(find "$record" -type f | wc -l) files in $record"
  exit 0
fi
# Without the decoder the decoded traces are not compared; the raw traces' hashes still are.
exclude=()
[ -n "$decoder" ] || exclude=(-x trace.txt)
if diff -r "${exclude[@]}" -q "$record" "$actual" >"$work/differs.txt"; then
  [ -n "$decoder" ] || echo "note: sigrok-cli is not installed: the traces were compared by hash only"
  echo "ok: $(find "$actual" -type f | wc -l) recorded outputs are identical"
  exit 0
fi
# Each difference as a diff of the readable file, cut after 80 lines.
{
  echo "FAIL: the program's behaviour differs from the record in tests/shell/behaviour_record"
  echo "(- recorded, + now; re-record only for a change of behaviour that is meant, see HACKING.md):"
  while IFS= read -r line; do
    if [[ $line =~ ^Files\ (.*)\ and\ (.*)\ differ$ ]]; then
      was=${BASH_REMATCH[1]} now=${BASH_REMATCH[2]}
      echo
      diff -u --label "recorded/${was#"$record"/}" --label "now/${now#"$actual"/}" "$was" "$now" |
        head -n 80 || true
    elif [[ $line =~ ^Only\ in\ (.*):\ (.*)$ ]]; then
      dir=${BASH_REMATCH[1]} file=${BASH_REMATCH[2]}
      echo
      if [[ $dir == "$record"* ]]; then
        rel=${dir#"$record"} && rel=${rel#/}
        echo "recorded, no longer made: ${rel:+$rel/}$file"
      else
        rel=${dir#"$actual"} && rel=${rel#/}
        echo "made now, not recorded: ${rel:+$rel/}$file"
      fi
    fi
  done <"$work/differs.txt"
  echo
  echo "A screenshot whose hash changed shows in the text inventory beside it; set"
  echo "KSTX_KEEP_TEST_FOLDERS=1 to keep the runs and look at them."
} >&2
exit 1
