#!/usr/bin/env bash
# The window's cost, under a virtual X server (2560 x 1600, so that 3x fits) without a graphics processor, with
# Mesa's software rendering forced for anything that would use OpenGL. At scale 1 and 3, kstx on
# simulated units (so with its panel) at the main menu:
#   - idle CPU over 10 s (goal: under 0.3 % of one core);
#   - CPU while the pointer moves continuously over the menu, 40 moves a second for 10 s
#     (goal: under 5 % of one core at scale 3); the X server's CPU is given beside it;
#   - the time from a key press (Down or Up, moving the menu highlight) until the window shows
#     the changed frame, median and worst of 20 presses.
# Then full screen under a window manager, on screens where the picture is 1.6x (1366 x 768,
# smoothed), 2x (1680 x 1050) and 2.25x (2560 x 1080, smoothed): the CPU of redrawing the menu
# highlight at 40 keys a second for 10 s (goal: 1.6x within 1.2 times the cost of 2x).
#   benchmarks/sdl_window_cpu.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
for tool in xvfb-run xdotool python3 jwm; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/setup_deps.sh --test)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units"
"$build/kstx-sim" --sim-dir="$work/units" new ALPHA >/dev/null

cat >"$work/measure.sh" <<'INNER'
set -eu
cd "$1"
build=$2
src=$3
probe="$src/tools/window_probe.py"
source "$src/tests/support/window_test_lib.sh"  # wt_find_window
hz=$(getconf CLK_TCK)
xserver=$(pgrep -f "Xvfb $DISPLAY( |$)" | head -n 1)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
for scale in 1 3; do
  LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$build/kstx" --port=sim --sim-dir=units \
    --scale=$scale >/dev/null 2>&1 &
  pid=$!
  wt_find_window KSTX || { echo "no kstx window"; kill $pid; exit 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 3  # start-up and the first frames

  before=$(ticks $pid)
  sleep 10
  idle=$(percent $(($(ticks $pid) - before)) 10)

  before=$(ticks $pid)
  xbefore=$(ticks "$xserver")
  start=$(date +%s.%N)
  moves=$(python3 "$probe" move "$win" 10 40 $((150 * scale)) $((120 * scale)) \
    $((490 * scale)) $((380 * scale)))
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  moving=$(percent $(($(ticks $pid) - before)) "$seconds")
  xmoving=$(percent $(($(ticks "$xserver") - xbefore)) "$seconds")

  sleep 1
  # A thin strip down the middle of the menu's items: the highlight bar crosses it.
  key=$(python3 "$probe" latency "$win" 20 $((318 * scale)) $((150 * scale)) 4 $((210 * scale)) \
    Down Up)
  kill -TERM $pid
  wait $pid || true
  printf "scale %d: idle %5s %%   pointer moving %5s %% (X server %s %%; %s)   %s\n" \
    "$scale" "$idle" "$moving" "$xmoving" "$moves" "$key"
done
INNER
cat >"$work/redraw.sh" <<'INNER'
set -eu
cd "$1"
build=$2
src=$3
name=$4
probe="$src/tools/window_probe.py"
source "$src/tests/support/window_test_lib.sh"  # wt_find_window, wt_wait_for, wt_geometry
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
jwm >/dev/null 2>&1 &
wm=$!
wt_wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$build/kstx" --port=sim --sim-dir=units \
  >/dev/null 2>&1 &
pid=$!
wt_find_window KSTX || { echo "no kstx window"; kill $pid $wm; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
case "$(wt_geometry)" in
  "$screen+0+0") ;;
  *) xdotool key --window "$win" F11 ;;
esac
wt_wait_for '[ "$(wt_geometry)" = "$screen+0+0" ]' || { echo "not full screen"; kill $pid $wm; exit 1; }
sleep 3
before=$(ticks $pid)
start=$(date +%s.%N)
keys=$(python3 "$probe" keys "$win" 10 40 Down Up)
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
printf "%-5s full screen on %-9s redrawing at 40 keys a second: %5s %% (%s)\n" "$name" "$screen" \
  "$(awk -v t=$(($(ticks $pid) - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')" "$keys"
kill -TERM $pid
wait $pid || true
kill $wm
INNER
echo "kstx window, % of one core (goals: idle < 0.3 %, moving pointer < 5 % at scale 3):"
xvfb-run -a -s "-screen 0 2560x1600x24" bash "$work/measure.sh" "$work" "$build" "$src"
echo "full screen (goal: 1.6x within 1.2 times the cost of 2x):"
for case in 1.6x:1366x768 2x:1680x1050 2.25x:2560x1080; do
  bash "$src/tests/support/with_xvfb.sh" "${case#*:}x24" \
    bash "$work/redraw.sh" "$work" "$build" "$src" "${case%%:*}"
done
