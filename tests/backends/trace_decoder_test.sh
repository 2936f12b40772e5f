#!/usr/bin/env bash
# A bus trace read by sigrok's own I2C decoder, with the command the user guide gives: kstx
# views a simulated unit's hits (the check word, the type number, the shot count and the hit
# table read, in that order), and the decoder must read every transfer from the first one on,
# each byte and each acknowledge as the unit's memory held them. Needs sigrok-cli (exit 77
# without it).
#   trace_decoder_test.sh BUILD SRC
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is missing (package sigrok-cli)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-trace-decoder-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

# The command of the guide, as it stands there (one line, indented as code), and the same in
# the manual page.
documented=$(sed -n 's/^    \(sigrok-cli .*bus\.vcd.*\)$/\1/p' "$src/docs/user-guide.md")
if [ "$(wc -l <<<"$documented")" != 1 ] || [ -z "$documented" ]; then
  echo "FAIL: the user guide gives not one sigrok-cli command for bus.vcd: $documented"
  exit 1
fi
man_command=$(sed 's/\\-/-/g' "$src/docs/man/kstx.1" | grep -F -- "$documented")
[ -n "$man_command" ] ||
  { echo "FAIL: the manual page does not give the guide's command: $documented"; fail=1; }

folder="$work/contest"
mkdir -p "$folder/units"
cp "$src"/data/* "$folder/"
sim() { "$build/kstx-sim" --sim-dir="$folder/units" "$@" >/dev/null; }
sim new U --number=321
sim set U 0 1 2 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x80 0x17 0 0
sim set U 31 0x55
sim plug U
{
  for _ in 1 2 3 4 5 6 7; do echo "key DOWN"; done
  echo "key ENTER"  # View hits data
  echo "key ESC"
  for _ in 1 2 3 4; do echo "key DOWN"; done
  echo "key ENTER"  # Quit
} >"$work/script.txt"
(cd "$folder" && "$build/kstx" --headless --script="$work/script.txt" --port=sim \
  --sim-dir=units --trace=bus.vcd >/dev/null 2>"$work/err") ||
  { echo "FAIL: kstx ended with status $?: $(cat "$work/err")"; exit 1; }

# What the decoder must show, one annotation a line: each read as the memory answers it.
image=($(od -An -v -tu1 "$folder/units/U.unit"))
hex() { printf '%02X' "$1"; }
read_bytes() {  # ADDRESS COUNT
  local a=$1 n=$2 i
  printf '%s\n' Start Write "Address write: 50" ACK "Data write: $(hex "$a")" ACK \
    "Start repeat" Read "Address read: 50" ACK
  for ((i = 0; i < n; i++)); do
    echo "Data read: $(hex "${image[a + i]}")"
    if ((i + 1 < n)); then echo ACK; else echo NACK; fi
  done
  echo Stop
}
{
  read_bytes 126 2  # the check word
  read_bytes 124 2  # the type number
  read_bytes 32 2   # the shot count
  for a in $(seq 0 31); do read_bytes "$a" 1; done  # the hit table
  echo Start  # the shutdown's start and stop: the decoder waits for an address after it
} >"$work/expected"

read -r -a words <<<"$documented"
words=("${words[@]/bus.vcd/$folder/bus.vcd}")
"${words[@]}" -A i2c=addr-data >"$work/decoded" 2>"$work/decoder.err" ||
  { echo "FAIL: ${words[*]} failed: $(cat "$work/decoder.err")"; exit 1; }
sed -i 's/^i2c-1: //' "$work/decoded"
if ! cmp -s "$work/expected" "$work/decoded"; then
  echo "FAIL: sigrok's decoder reads the trace otherwise than the memory answered:"
  diff "$work/expected" "$work/decoded" | head -30
  fail=1
fi
exit $fail
