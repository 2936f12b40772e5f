#!/usr/bin/env bash
# The simulated-units panel in the real kstx window, under a virtual X server: clicks on the
# panel plug, unplug, fly a round and make a new unit through the units folder; a unit made from
# outside shows up; the program screen beside it stays as it was and keeps its keys.
# Arguments: build folder, source folder. KSTX_PANEL_SHOT=FILE keeps a PNG of the whole window.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

if [ -z "${KSTX_PANEL_INNER:-}" ]; then
  for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  [ -x "$build/kstx" ] && [ -x "$build/kstx-sim" ] || { echo "kstx and kstx-sim not built"; exit 1; }
  export KSTX_PANEL_INNER=1 SDL_AUDIODRIVER=dummy
  exec bash "$src/tests/support/with_xvfb.sh" 1280x800x24 bash "$0" "$@"
fi

convert=/usr/bin/convert  # ImageMagick itself (it crops the captures)
[ -x "$convert" ] || convert=""

work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-panel-XXXXXX")
pid=""
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap finish EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Waits until the command succeeds; the bound (60 s) only ends a test that has failed.
wait_for() {
  local until=$((SECONDS + 60))
  while :; do
    if eval "$1"; then return 0; fi
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

sim() { "$build/kstx-sim" --sim-dir="$work/units" "$@" >/dev/null; }
plugged() { cat "$work/units/plugged" 2>/dev/null | tr -d '\n'; }
hits() { head -c 32 "$work/units/$1.unit" | od -An -tu1 | tr -s ' \n' ' '; }
whole() { md5sum <"$work/units/$1.unit" | cut -d' ' -f1; }
# The program screen part of the window (640 x 480 at its left), as a checksum of its pixels.
screen_sum() {
  xwd -silent -id "$win" >"$work/cap.xwd" || return 1
  "$convert" "$work/cap.xwd" -crop 640x480+0+0 +repage rgb:- | md5sum | cut -d' ' -f1
}
panel_sum() {
  [ -n "$convert" ] || return 0
  xwd -silent -id "$win" >"$work/cap.xwd" || return 1
  "$convert" "$work/cap.xwd" -crop 200x480+640+0 +repage rgb:- | md5sum | cut -d' ' -f1
}

# A contest folder made from data/ and four units: three registered (idents 1 to 3; ALPHA has a
# pilot name) and DELTA with ident 0, which never flies.
mkdir -p "$work/contest" "$work/units"
cp "$src"/data/* "$work/contest/"
for u in ALPHA BRAVO CHARLIE DELTA; do sim new "$u"; done
sim set ALPHA 38 1
sim set ALPHA 55 170 4 65 78 78 65
sim set BRAVO 38 2
sim set CHARLIE 38 3
sim set DELTA 38 0

# Panel geometry (window pixels at --scale=1): the panel starts at x = 640; row i of the list
# spans y = 22 + 36 i to 57 + 36 i; the buttons "Fly a round", "New unit", "Unplug" are at
# y = 352, 378 and 404, 22 pixels high.
px=740
row_y() { echo $((22 + 36 * $1 + 18)); }
fly_y=363
new_y=389
unplug_y=415

cd "$work/contest" || exit 1
# In a sanitizer build: the display libraries (X, D-Bus) keep allocations to the end of the
# process, which the leak checker would count against kstx; leaks of our own are the business of
# the headless and in-process tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$build/kstx" --port=sim --sim-dir="$work/units" --scale=1 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

win=""
wait_for 'win=$(xdotool search --name "KSTX - simulated units" 2>/dev/null | head -n 1); [ -n "$win" ]' ||
  { echo "FAIL: no kstx window"; echo "X: $(xdpyinfo 2>&1 >/dev/null)"; cat "$work/err.txt"; exit 1; }
wait_for '[ "$(xdotool getwindowgeometry "$win" | sed -n "s/.*Geometry: //p")" = "840x480" ]' ||
  fail "the window is $(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p'), not 840x480 (screen and panel)"
xdotool windowfocus --sync "$win" 2>/dev/null
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

# The main menu is up when its screen stops changing.
before=""
if [ -n "$convert" ]; then
  xdotool mousemove --window "$win" $px 8  # into the panel's header, where a click does nothing
  last=""
  wait_for 'sleep 0.3; now=$(screen_sum); [ -n "$now" ] && [ "$now" = "$last" ] || { last=$now; false; }'
  before=$(screen_sum)
fi

# A click on BRAVO's row plugs it; a second click unplugs it; then ALPHA.
click $px "$(row_y 1)"
wait_for '[ "$(plugged)" = BRAVO ]' || fail "a click on BRAVO's row left plugged as '$(plugged)'"
click $px "$(row_y 1)"
wait_for '[ "$(plugged)" = "" ]' || fail "a click on the plugged row left plugged as '$(plugged)'"
click $px "$(row_y 0)"
wait_for '[ "$(plugged)" = ALPHA ]' || fail "a click on ALPHA's row left plugged as '$(plugged)'"

# "Fly a round": every registered unit flies (it is powered up, so its image changes) and,
# over a few rounds, is hit; DELTA (ident 0) stays as it was.
declare -A hits0
for u in ALPHA BRAVO CHARLIE; do hits0[$u]=$(hits $u); done
delta0=$(whole DELTA)
for round in 1 2 3 4 5 6; do
  declare -A image0
  for u in ALPHA BRAVO CHARLIE; do image0[$u]=$(whole $u); done
  click $px $fly_y
  for u in ALPHA BRAVO CHARLIE; do
    wait_for '[ "$(whole $u)" != "${image0[$u]}" ]' || fail "round $round: $u did not fly"
  done
  unhit=0
  for u in ALPHA BRAVO CHARLIE; do [ "$(hits $u)" = "${hits0[$u]}" ] && unhit=1; done
  [ $unhit = 0 ] && break
done
for u in ALPHA BRAVO CHARLIE; do
  [ "$(hits $u)" != "${hits0[$u]}" ] || fail "six rounds left the hit table of $u unchanged"
done
[ "$(whole DELTA)" = "$delta0" ] || fail "a round changed DELTA, which has no registered ident"
[ "$(plugged)" = ALPHA ] || fail "flying unplugged ALPHA"

# A unit made from outside shows up in the panel (the panel's part of the window changes), and
# a click on its row, the fifth, plugs it.
last=""
wait_for 'sleep 0.3; now=$(panel_sum); [ "$now" = "$last" ] || { last=$now; false; }'
panel0=$(panel_sum)
sim new ECHO
if [ -n "$convert" ]; then
  wait_for '[ "$(panel_sum)" != "$panel0" ]' || fail "the panel did not change for the unit made outside"
else
  sleep 1
fi
click $px "$(row_y 4)"
wait_for '[ "$(plugged)" = ECHO ]' || fail "a click on the row of the unit made outside left plugged as '$(plugged)'"

# "New unit": the next free name and unit number, in factory state.
click $px $new_y
wait_for '[ -f "$work/units/UNIT1.unit" ]' || fail "New unit made no UNIT1"
"$build/kstx-sim" --sim-dir="$work/units" show UNIT1 >"$work/unit1.txt" 2>&1
grep -q "unit number    122-123 1006" "$work/unit1.txt" ||
  fail "UNIT1 does not have unit number 1006: $(cat "$work/unit1.txt")"
grep -q "ident          38      1" "$work/unit1.txt" || fail "UNIT1 is not in factory state"

# "Unplug".
click $px $unplug_y
wait_for '[ "$(plugged)" = "" ]' || fail "Unplug left plugged as '$(plugged)'"

if [ -n "$convert" ]; then
  xdotool mousemove --window "$win" $px 8
  last=""
  wait_for 'sleep 0.3; now=$(panel_sum); [ "$now" = "$last" ] || { last=$now; false; }'
  xwd -silent -id "$win" >"$work/window.xwd"
  if [ -n "${KSTX_PANEL_SHOT:-}" ]; then "$convert" "$work/window.xwd" "$KSTX_PANEL_SHOT"; fi
  after=$(screen_sum)
  [ "$after" = "$before" ] || fail "panel clicks changed the program screen"
  # The program still has its keys: Down moves its menu highlight.
  xdotool key --window "$win" Down
  wait_for '[ "$(screen_sum)" != "$after" ]' || fail "Down did not reach the program"
  xdotool key --window "$win" Up
  wait_for '[ "$(screen_sum)" = "$after" ]' || fail "Up did not bring the highlight back"
fi

# Quit by its keys: eleven times down from the first item, then Enter. The menu drops keys
# typed ahead, so each key waits for the screen to show the one before.
for _ in $(seq 11); do
  if [ -n "$convert" ]; then
    shown=$(screen_sum)
    xdotool key --window "$win" Down
    wait_for '[ "$(screen_sum)" != "$shown" ]' || fail "Down did not move the menu"
  else
    xdotool key --window "$win" Down
    sleep 0.3
  fi
done
xdotool key --window "$win" Return
code=""
if wait_for '! kill -0 $pid 2>/dev/null'; then
  wait "$pid"
  code=$?
  pid=""
fi
[ "$code" = 0 ] || fail "kstx did not end with exit code 0 after Quit (code '$code')"
grep -q "Quorvel Kestrix Interface closed" "$work/out.txt" ||
  fail "no closing line; stdout: $(cat "$work/out.txt")"
[ -s "$work/err.txt" ] && echo "kstx stderr: $(cat "$work/err.txt")"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "panel window test passed"
