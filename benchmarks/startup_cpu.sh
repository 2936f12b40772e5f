#!/usr/bin/env bash
# CPU time of a headless kstx from start to the main menu drawn (the script then ends, so the
# run stops there). Goal: under 50 ms.
#   benchmarks/startup_cpu.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units"
cd "$work"
printf 'text menu.txt\n' >script.txt
runs=20
start=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
total=0
for _ in $(seq $runs); do
  t=$( { /usr/bin/env TIMEFORMAT='%U %S' bash -c "time '$build/kstx' --headless --script=script.txt --port=sim >/dev/null 2>&1" ; } 2>&1 | tail -n 1)
  total=$(awk -v a="$total" -v t="$t" 'BEGIN { split(t, p, " "); print a + p[1] + p[2] }')
done
awk -v t="$total" -v n=$runs \
  'BEGIN { printf "kstx headless start-up to the main menu: %.1f ms of CPU a run (mean of %d; goal: under 50 ms)\n", 1000 * t / n, n }'
