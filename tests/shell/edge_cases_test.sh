#!/usr/bin/env bash
# Whole-program cases at the edges, the way scripts and CI treat the programs sooner or later:
# scripts that once hung, numbers out of range, inputs that are folders or named pipes, and
# outputs that cannot be written (a missing folder, a full disk). Every run is under
# timeout -k, so a case that hangs fails on its own instead of holding up the suite; a case
# passes when the run ends with the status and the message of its row.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
kstx="$build/kstx"
sim="$build/kstx-sim"
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-edges-XXXXXX")
full="$work/full"
cleanup() {
  mountpoint -q "$full" && umount "$full"
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
skipped=0

# A small tmpfs filled to the last block: creating a file there works, writing to it fails.
mkdir "$full"
have_full=0
if mount -t tmpfs -o size=64k,mode=1777 tmpfs "$full" 2>"$work/mount.err"; then
  head -c 1M /dev/zero >"$full/filler" 2>/dev/null
  have_full=1
elif [ "${CI:-}" = true ]; then
  echo "FAIL: cannot mount a small tmpfs for the full-disk cases: $(cat "$work/mount.err")"
  exit 1
else
  echo "note: no tmpfs (not root?): the full-disk cases are skipped"
fi

# A fresh contest folder for each case: the delivered files and an empty units folder.
fresh() {
  dir="$work/case$((++case_number))"
  mkdir -p "$dir/units"
  cp "$src"/data/* "$dir"
}
case_number=0

quit_lines() {  # the cursor from the first item down to Quit, and Enter
  for _ in $(seq 11); do echo "key DOWN"; done
  echo "key ENTER"
}

# check NAME WANT_STATUS PATTERN COMMAND...: runs COMMAND in $dir; PATTERN (extended regular
# expression) must be found in what it wrote to stdout and stderr.
check() {
  local name=$1 want=$2 pattern=$3
  shift 3
  local out="$work/output$case_number"
  (cd "$dir" && timeout -k 2 20 "$@") >"$out" 2>&1 </dev/null
  local got=$?
  if [ "$got" -eq 124 ] || [ "$got" -eq 137 ]; then
    echo "FAIL: $name: still running after 20 s (status $got)"
    fail=1
  elif [ "$got" -ne "$want" ]; then
    echo "FAIL: $name: status $got, expected $want; output:"
    sed 's/^/    /' "$out" | head -20
    fail=1
  elif ! grep -qE -- "$pattern" "$out"; then
    echo "FAIL: $name: no line matching /$pattern/; output:"
    sed 's/^/    /' "$out" | head -20
    fail=1
  else
    echo "ok: $name"
  fi
}

# kstx_case NAME WANT_STATUS PATTERN SCRIPT [OPTION...]: kstx headless on simulated units with
# SCRIPT (the lines of the script, with \n between them).
kstx_case() {
  local name=$1 want=$2 pattern=$3 script=$4
  shift 4
  printf '%b' "$script" >"$dir/script.txt"
  check "$name" "$want" "$pattern" "$kstx" --headless --script=script.txt --port=sim \
    --sim-dir=units --seed=7 "$@"
}

quit=$(quit_lines | tr '\n' '\a' | sed 's/\a/\\n/g')
menu_ended="the script ended while the program waits for input"

# --- Input waits always move the script on ------------------------------------------------------
fresh
kstx_case "a key queued while a button is held" 125 "$menu_ended" 'down\nkey DOWN\nup\n'
fresh
kstx_case "a key queued while a button is held, then Quit" 0 "Interface closed" \
  "move 5 5\ndown\nkey DOWN\nup\nkey UP\n$quit"

# SIGTERM and SIGINT end a run that is busy at the main menu at its next input wait, with the
# closing line of the normal shutdown. The run types a long line of keys the menu ignores, so
# that it still runs when the signal comes.
for signal in TERM INT; do
  fresh
  {
    printf 'type '
    head -c 100000 /dev/zero | tr '\0' x
    printf '\n'
  } >"$dir/script.txt"
  check "SIG$signal at the main menu" 0 "^Quorvel Kestrix Interface closed" \
    timeout --preserve-status -s "$signal" 1 "$kstx" --headless --script=script.txt --port=sim \
    --sim-dir=units
done

# --- Bounded numbers ----------------------------------------------------------------------------
fresh
kstx_case "a huge wait" 64 "^kstx: script.txt:2: wait takes at most 86400000 ms \(24 hours\)" \
  'key DOWN\nwait 9223372036854775807\n'
fresh
kstx_case "a wait one past the maximum" 64 "script.txt:1: wait takes at most 86400000" \
  'wait 86400001\n'
fresh
kstx_case "a negative wait" 64 "script.txt:1: wait takes MS" 'wait -1\n'
fresh
kstx_case "the longest wait at the main menu" 0 "Interface closed" "wait 86400000\n$quit"
fresh
kstx_case "the longest wait with a button held" 0 "Interface closed" \
  "move 5 5\ndown\nwait 86400000\nup\n$quit"
for clock in -2147483648-01-01T00:00 1000000000000-01-01T00:00 1979-12-31T23:59 \
             2100-01-01T00:00 2025-02-29T10:00 2025-06-31T10:00 2025-06-01T24:00 \
             2025-06-01T10:60 2025-6-1T10:00 2025-06-01T10:00:00 2025-06-01t10:00; do
  fresh
  kstx_case "--clock=$clock" 64 "^kstx: --clock: bad date and time '$clock'" "$quit" \
    "--clock=$clock"
done
fresh
kstx_case "an empty --clock" 64 "^kstx: option '--clock' needs a value" "$quit" --clock=
fresh
KSTX_CLOCK=2100-01-01T00:00 kstx_case "KSTX_CLOCK out of range" 64 "^kstx: KSTX_CLOCK: bad date" \
  "$quit"
for clock in 1980-01-01T00:00 2099-12-31T23:59 2024-02-29T12:00; do
  fresh
  kstx_case "--clock $clock" 0 "Interface closed" "$quit" --clock "$clock"
done

# --- Only regular files are read ----------------------------------------------------------------
fresh
check "a folder as the script" 64 "^kstx: --script: \. is not a regular file" \
  "$kstx" --headless --script=. --port=sim --sim-dir=units
fresh
mkfifo "$dir/script.fifo"
check "a named pipe as the script" 64 "^kstx: --script: script.fifo is not a regular file" \
  "$kstx" --headless --script=script.fifo --port=sim --sim-dir=units
fresh
check "a device as the script" 64 "^kstx: --script: /dev/null is not a regular file" \
  "$kstx" --headless --script=/dev/null --port=sim --sim-dir=units
fresh
check "a missing script" 64 "^kstx: --script: cannot read nothing.txt: No such file" \
  "$kstx" --headless --script=nothing.txt --port=sim --sim-dir=units
fresh
rm "$dir/Active.zol" && mkfifo "$dir/Active.zol"
kstx_case "a named pipe as Active.zol" 5 "^kstx: Runtime error 5 \(file access denied\): Active.zol" \
  "$quit"
fresh
rm "$dir/Rules.dat" && mkdir "$dir/Rules.dat"
kstx_case "a folder as Rules.dat" 5 "^kstx: Runtime error 5 \(file access denied\): Rules.dat" "$quit"
fresh
rm "$dir/Port.num" && mkfifo "$dir/Port.num"
kstx_case "a named pipe as Port.num" 5 "^kstx: Runtime error 5 \(file access denied\): Port.num" "$quit"

fresh
mkfifo "$dir/units/PIPE.unit"
"$sim" --sim-dir="$dir/units" new ALPHA >/dev/null
check "kstx-sim list with a named pipe as a unit" 0 "^PIPE  unusable: not a regular file" \
  "$sim" --sim-dir=units list
check "kstx-sim show of a named pipe" 1 "^kstx-sim: unit PIPE is unusable: units/PIPE.unit is not a regular file" \
  "$sim" --sim-dir=units show PIPE
check "kstx-sim plug of a named pipe" 1 "PIPE" "$sim" --sim-dir=units plug PIPE
check "kstx-sim fly beside a named pipe" 0 "^combat round, seed 3" \
  "$sim" --sim-dir=units fly --seed=3
check "kstx-sim new beside a named pipe" 0 "^new unit BRAVO" "$sim" --sim-dir=units new BRAVO
kstx_case "kstx plugs a named pipe" 0 "kstx: script plug PIPE: .*not a regular file" \
  "plug PIPE\n$quit"
echo PIPE >"$dir/units/plugged"
kstx_case "kstx with a named pipe plugged in" 0 "Interface closed" \
  "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey ENTER\nkey ESC\nkey ESC\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\n$quit"
fresh
"$sim" --sim-dir="$dir/units" new ALPHA >/dev/null
mkfifo "$dir/units/plugged" "$dir/units/ALPHA.fault"
check "kstx-sim list with named pipes as plugged and fault files" 0 "^ALPHA  number 1001" \
  "$sim" --sim-dir=units list

# --- Outputs are written or reported ------------------------------------------------------------
fresh
kstx_case "--shots makes its folder" 0 "Interface closed" "shot menu.png\ntext menu.txt\n$quit" \
  --shots=out/menu
[ -s "$dir/out/menu/menu.png" ] && [ -s "$dir/out/menu/menu.txt" ] ||
  { echo "FAIL: --shots makes its folder: no shot in out/menu"; fail=1; }
fresh
kstx_case "--shots below a file" 1 "^kstx: --shots: cannot create the folder Rules.dat/shots" \
  "shot menu.png\n$quit" --shots=Rules.dat/shots
fresh
kstx_case "--trace into a missing folder" 1 "^kstx: --trace: cannot create nofolder/bus.vcd" \
  "shot menu.png\n$quit" --trace=nofolder/bus.vcd
[ ! -e "$dir/menu.png" ] ||
  { echo "FAIL: --trace into a missing folder: the run went on"; fail=1; }
fresh
kstx_case "--sound-log into a missing folder" 1 "^kstx: --sound-log: cannot create nofolder/s" \
  "shot menu.png\n$quit" --sound-log=nofolder/sound.txt --trace=bus.vcd
[ ! -e "$dir/menu.png" ] && [ ! -e "$dir/bus.vcd" ] ||
  { echo "FAIL: --sound-log into a missing folder: the run went on"; fail=1; }
fresh
mkfifo "$dir/bus.fifo"
kstx_case "--trace into a named pipe nobody reads" 1 "^kstx: --trace: cannot create bus.fifo" \
  "$quit" --trace=bus.fifo
fresh
kstx_case "a complete trace" 0 "Interface closed" "$quit" --trace=bus.vcd
last=$(tail -n 1 "$dir/bus.vcd")
stamps=$(grep -E '^#[0-9]+$' "$dir/bus.vcd" | tail -n 2 | tr -d '#' | tr '\n' ' ')
read -r before final <<<"$stamps"
[[ $last =~ ^#[0-9]+$ ]] && [ "${final:-0}" -gt "${before:-0}" ] ||
  { echo "FAIL: a complete trace ends with '$last', not with its final timestamp"; fail=1; }

# Standard output a pipe whose reader has gone (kstx | tee, and the terminal closed): the
# closing line cannot be written, and the run still ends with its whole shutdown, the trace
# complete, instead of being killed by the broken pipe. The pipe is a named one, opened for
# writing while a reader held it, which then closed.
fresh
mkfifo "$dir/out.fifo"
printf '%b' "$quit" >"$dir/script.txt"
exec 4<>"$dir/out.fifo" 5>"$dir/out.fifo"
exec 4<&-
(cd "$dir" && timeout -k 2 20 "$kstx" --headless --script=script.txt --port=sim --sim-dir=units \
  --trace=bus.vcd) >&5 2>"$work/broken_pipe.err" </dev/null
got=$?
exec 5>&-
if [ "$got" -ne 0 ] || ! tail -n 1 "$dir/bus.vcd" | grep -qE '^#[0-9]+$'; then
  echo "FAIL: standard output a broken pipe: status $got, trace ends '$(tail -n 1 "$dir/bus.vcd")'"
  fail=1
else
  echo "ok: standard output a broken pipe"
fi

# On the full disk: NAME | PATTERN | SCRIPT | OPTION, with FULL for the full disk's folder.
if [ "$have_full" = 1 ]; then
  while IFS='|' read -r name pattern script option; do
    fresh
    kstx_case "$name" 1 "${pattern//FULL/$full}" "$script\n$quit" "${option//FULL/$full}"
  done <<'ROWS'
a shot on a full disk|^kstx: script.txt:2: cannot write FULL/menu.png: No space|key DOWN\nshot menu.png|--shots=FULL
a text on a full disk|^kstx: script.txt:1: cannot write FULL/menu.txt: No space|text menu.txt|--shots=FULL
a shot into a folder made there|^kstx: script.txt:1: cannot write FULL/new/menu.png|shot menu.png|--shots=FULL/new
a trace on a full disk|^kstx: cannot write the trace file FULL/bus.vcd: No space|key DOWN|--trace=FULL/bus.vcd
a sound log on a full disk|^kstx: cannot write the sound log FULL/s.txt: No space|key DOWN|--sound-log=FULL/s.txt
ROWS
else
  skipped=1
fi

[ "$fail" = 0 ] && [ "$skipped" = 1 ] && exit 77
exit $fail
