#!/usr/bin/env bash
# The simulated-units panel with 30 units in the real window: listed in natural order, the
# mouse wheel over it scrolls the list as its arrows do, three rows for three steps, and back.
# Arguments: build folder, source folder. KSTX_WINDOW_SHOTS=DIR keeps the captures.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd /usr/bin/convert
wt_under_xvfb 1024x768 "$0" "$@"
wt_contest
for i in $(seq 30); do "$build/kstx-sim" --sim-dir="$work/contest/units" new "P$i" >/dev/null; done
wt_start_kstx --port=sim --scale=1
panel=200x480+640+0
xdotool mousemove --window "$win" 740 200  # over the list
wt_settle top
wt_keep top wheel-1-top

wheel() {  # COUNT BUTTON (4 up, 5 down)
  for _ in $(seq "$1"); do xdotool click "$2"; done
}
wheel 3 5
wt_settle wheeled
wt_keep wheeled wheel-2-three-down
[ "$(wt_sum wheeled $panel)" != "$(wt_sum top $panel)" ] || wt_fail "the wheel did not scroll the panel"
wheel 3 4
wt_settle back
[ "$(wt_sum back $panel)" = "$(wt_sum top $panel)" ] || wt_fail "three steps up did not come back"

# The arrow at the header's right scrolls one row a click: three clicks show what the wheel did.
xdotool mousemove --window "$win" 828 10
for _ in 1 2 3; do xdotool click 1; sleep 0.2; done
xdotool mousemove --window "$win" 740 200
wt_settle arrows
[ "$(wt_sum arrows $panel)" = "$(wt_sum wheeled $panel)" ] ||
  wt_fail "three steps of the wheel did not scroll as three clicks on the arrow"
# Far down and far up: the list stops at its ends.
wheel 40 5
wt_settle bottom
wt_keep bottom wheel-3-bottom
wheel 40 4
wt_settle back
[ "$(wt_sum back $panel)" = "$(wt_sum top $panel)" ] || wt_fail "the wheel did not come back to the top"

wt_stop_kstx
wt_finish
