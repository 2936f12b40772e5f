#!/usr/bin/env bash
# No click is lost in the window: three clicks on the rules editor's green arrow (its "+"), so
# quick that each press and its release reach the window together, step the burst length three
# times, as three presses of + do. Arguments: build folder, source folder.
# KSTX_WINDOW_SHOTS=DIR keeps the capture of the stepped value.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/kstx-clicks-XXXXXX)
source "$src/tests/support/window_test_lib.sh"
wt_need xvfb-run xdotool xwd /usr/bin/convert
if [ -z "${KSTX_CLICKS_INNER:-}" ]; then
  rm -rf "$work"
  export KSTX_CLICKS_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/contest/units"
cp "$src"/data/* "$work/contest/"
cd "$work/contest" || exit 1
burst() { od -An -tu1 -N1 Rules.dat | tr -d ' '; }
[ "$(burst)" = 50 ] || { echo "FAIL: the delivered Rules.dat has burst length $(burst), not 50"; exit 1; }
"$build/kstx" --port=sim --scale=1 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wt_find_window "KSTX - simulated units" || { echo "FAIL: no kstx window"; cat "$work/err.txt"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 740 8  # over the panel's header, out of the way
wt_settle menu

# "Change contest rules", the fifth item: the menu drops keys typed ahead, so one key at a time.
for key in Down Down Down Down Return; do
  xdotool key --window "$win" "$key"
  wt_wait_for 'wt_capture now; [ "$(wt_sum now)" != "$(wt_sum menu)" ]' || wt_fail "$key did nothing"
  wt_settle menu
done

# The first field's green arrow (cell column 55, row 16), clicked three times 1 ms apart.
xdotool mousemove --window "$win" 445 130
sleep 0.5
xdotool click --repeat 3 --delay 1 1
sleep 1
wt_settle stepped
wt_keep stepped quick-clicks-stepped
xdotool key --window "$win" Return  # accept: the rules are saved
wt_wait_for '[ "$(burst)" != 50 ]' || wt_fail "the rules were not saved"
[ "$(burst)" = 56 ] ||
  wt_fail "three quick clicks made the burst length $(burst), not 56 (three steps of 2 from 50)"

kill -TERM "$pid"
wt_wait_for '! kill -0 $pid 2>/dev/null' || wt_fail "kstx did not end on SIGTERM"
pid=""
wt_finish
