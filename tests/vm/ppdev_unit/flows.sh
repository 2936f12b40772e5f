#!/bin/sh
# Runs each script of RUNS_DIR in name order on the contest folder FOLDER, one headless kstx
# run each with the same clock and seed, and after each copies the whole folder (units, contest
# and results files, the run's text inventories and its bus trace in shots/) to OUT/NAME, with
# NAME.rc, NAME.out and NAME.err beside it. The command that starts kstx, with its port options, ends the line.
#   flows.sh FOLDER RUNS_DIR OUT KSTX [OPTION]...
set -u
folder=$1
runs=$2
out=$3
shift 3
cd "$folder" || exit 1
for run in "$runs"/*.txt; do
  name=$(basename "$run" .txt)
  mkdir -p shots
  timeout 300 "$@" --headless --script="$run" --sim-dir=units --shots=shots \
    --trace=shots/trace.vcd --clock=2026-06-13T10:30 --seed=7 >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
  mkdir -p "$out/$name"
  cp -a . "$out/$name/"
  rm -rf shots
done
