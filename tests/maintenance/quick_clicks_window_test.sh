#!/usr/bin/env bash
# No click is lost in the window: three clicks on the rules editor's green arrow (its "+"), so
# quick that each press and its release reach the window together, step the burst length three
# times, as three presses of + do. Arguments: build folder, source folder.
# KSTX_WINDOW_SHOTS=DIR keeps the capture of the stepped value.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd /usr/bin/convert
wt_under_xvfb 1024x768 "$0" "$@"
wt_contest
burst() { od -An -tu1 -N1 "$work/contest/Rules.dat" | tr -d ' '; }
[ "$(burst)" = 50 ] || { echo "FAIL: the delivered Rules.dat has burst length $(burst), not 50"; exit 1; }
wt_start_kstx --port=sim --scale=1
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

wt_stop_kstx
wt_finish
