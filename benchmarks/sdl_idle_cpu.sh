#!/usr/bin/env bash
# CPU used by kstx in its window while the main menu waits for a key, measured over 10 s under a
# virtual X server. Goal: under 0.3 % of one core. sdl_window_cpu.sh measures this beside the
# cost of a moving pointer and the time from a key to its frame, at scale 1 and 3.
#   benchmarks/sdl_idle_cpu.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units"
cat >"$work/measure.sh" <<'INNER'
set -eu
cd "$1"
SDL_AUDIODRIVER=dummy "$2/kstx" --port=sim --sim-dir=units --scale=1 >/dev/null 2>&1 &
pid=$!
sleep 2
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
after=$(ticks)
kill -TERM $pid; wait $pid || true
awk -v t=$((after - before)) -v hz="$hz" \
  'BEGIN { printf "kstx idle at the main menu: %.2f %% of one core over 10 s (goal: under 0.3 %%)\n", 100 * t / hz / 10 }'
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/measure.sh" "$work" "$build"
