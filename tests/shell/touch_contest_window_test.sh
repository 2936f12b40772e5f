#!/usr/bin/env bash
# A whole contest by touch alone on a 7-inch 800 x 480 screen under jwm with a taskbar, as on a
# Raspberry Pi's desktop: the touch targets show by themselves on a screen that small, and every
# step is a click on one of them (no key is typed): a new pilot list (the rules accepted, the
# warning), a unit registered with its pilot's name typed on the screen's keyboard and another
# that has one, the list closed, a round flown, the collection and the results, and Quit. The
# units are handled from outside with kstx-sim, as real ones are plugged by hand, and no units
# panel shows (--no-panel), as with real units. Captures of the whole screen (import -window
# root) are kept with KSTX_WINDOW_SHOTS=DIR.
# First, with the units panel, the strip beside the panel's folded tab.
# Arguments: build folder, source folder.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwininfo xprop python3 jwm import /usr/bin/convert
wt_under_xvfb 800x480 "$0" "$@"
probe="$src/tools/window_probe.py"
wt_contest
units="$work/contest/units"
sim() { "$build/kstx-sim" --sim-dir="$units" "$@" >/dev/null; }
sim new ALPHA --number=1001
sim new BRAVO --number=1002
# BRAVO holds its pilot's name (marker 170, length, characters); ALPHA holds none.
sim set BRAVO 55 170 5 66 114 117 110 111

# The whole screen as the user sees it.
shot() {
  import -window root "$work/$1.png" 2>/dev/null
  wt_keep "$1" "$1"
}
# Stops at the first touch that does not work: the rest of the contest cannot follow.
give_up() {
  wt_fail "$1"
  shot failed
  echo "  kstx's stderr: $(cat "$work/err.txt")"
  wt_finish
}

# Touches the target whose box is W x H from X Y, once the screen holds still and shows it (the
# dark blue face inside its corner), and waits until the program answers: the screen changes
# elsewhere than on the target, which looks pressed for a moment. So no touch comes before the
# program took the one before (the menu drops keys typed ahead).
tap() {  # WHY X Y W H
  local why
  why=$(python3 "$probe" ready $(($2 + 6)) $(($3 + 6)) 0 0 101 "$work/before.bin" 2>&1) ||
    give_up "$1: $why"
  xdotool mousemove $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1
  python3 "$probe" changed "$work/before.bin" "$2" "$3" "$4" "$5" >/dev/null 2>&1 ||
    give_up "$1: the touch changed nothing"
}
# The strip beside the picture: rows 60 pixels apart from y 4, a target a row or two to a row.
full() { tap "$1" 644 $((4 + 60 * $2)) 152 56; }
left() { tap "$1" 644 $((4 + 60 * $2)) 74 56; }
right() { tap "$1" 722 $((4 + 60 * $2)) 74 56; }
# The keyboard over the picture: three rows of ten keys from y 302.
key() { tap "typing $1" $((2 + 64 * $3)) $((302 + 60 * $2)) 60 56; }  # CHARACTER ROW COLUMN
# Holds until the screen is still with a target at the strip's top row, for a capture.
settled() {
  python3 "$probe" ready 650 10 0 0 101 "$work/settled.bin" >/dev/null 2>&1 ||
    give_up "$1: no targets"
}

# With the panel of simulated units (before any window manager, the window takes the whole
# screen): the narrow strip and the folded panel's tab fit beside the picture at 1x, and the
# targets work there too.
wt_start_kstx --port=sim
wt_wait_for '[ "$(wt_geometry)" = "800x480+0+0" ]' || wt_fail "with the panel: $(wt_geometry)"
settled "the main menu beside the tab"
shot 0-strip-beside-the-tab
[ "$(wt_pixel 0-strip-beside-the-tab 784 200)" = "srgb(200,200,200)" ] ||
  wt_fail "no folded panel's tab at the right edge"
tap "Enter in the narrow strip" 644 64 120 56
settled "the rules beside the tab"
shot 0-rules-beside-the-tab
# The rules' + and - share a row (the menu's Enter had it whole), with the strip between them.
[ "$(wt_pixel 0-rules-beside-the-tab 704 90)" = "srgb(0,0,0)" ] &&
  [ "$(wt_pixel 0-rules-beside-the-tab 650 70)" = "srgb(0,0,101)" ] ||
  wt_fail "the narrow strip does not show the rules' + and -"
wt_stop_kstx

# A desktop with a taskbar along the bottom, as a Pi's: the work area is what is left above it.
cat >"$work/jwmrc" <<'JWMRC'
<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="-1" height="25" autohide="off">
    <TaskList maxwidth="200"/>
    <Clock format="%H:%M"/>
  </Tray>
</JWM>
JWMRC
jwm -f "$work/jwmrc" >/dev/null 2>&1 &
wm=$!
wt_wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  wt_fail "the window manager did not start"
wt_wait_for 'xprop -root _NET_WORKAREA 2>/dev/null | grep -q "800, 455"' ||
  wt_fail "no taskbar: the work area is $(xprop -root _NET_WORKAREA)"

# On a screen this small kstx runs full screen: the launcher asks for it where kstx knows how,
# else the window manager is asked, as its menu would.
fullscreen=()
"$build/kstx" --help | grep -q -- '--fullscreen' && fullscreen=(--fullscreen)
wt_start_kstx --port=sim --no-panel "${fullscreen[@]}"
[ ${#fullscreen[@]} -gt 0 ] || python3 "$probe" fullscreen "$win"
wt_wait_for '[ "$(wt_geometry)" = "800x480+0+0" ]' ||
  wt_fail "kstx is not full screen: $(wt_geometry)"

settled "the main menu"
shot 1-main-menu
full "New pilot list" 1
settled "the rules"
shot 2-rules
full "the rules accepted" 2
settled "the warning"
shot 3-warning
full "the warning: proceed" 0
sim plug ALPHA
settled "the registration screen"
shot 4-registration
full "register ALPHA" 0
settled "the pilot name screen"
shot 5-pilot-name
key A 1 0
left "the small letters" 4
key l 1 8
key p 0 9
key h 1 5
key a 1 0
shot 6-name-typed
full "the name accepted" 0
settled "ALPHA registered"
sim plug BRAVO
full "register BRAVO" 0
settled "the list of two"
shot 7-pilot-list
full "close the list" 1
settled "the closed list"
shot 8-list-closed
full "the list closed: continue" 0

# The round, while the units are out of the PC.
sim unplug
sim fly --seed=5
right "down to Add to pilot list" 0
right "down to Collect results" 0
full "Collect results" 1
sim plug ALPHA
settled "the first contestant"
shot 9-collection
full "collect ALPHA" 0
settled "the second contestant"
sim plug BRAVO
full "collect BRAVO" 0
settled "all data downloaded"
shot 10-downloaded
full "view the results" 0
settled "the results"
shot 11-results
full "back to the menu" 0
for i in 4 5 6 7 8 9 10 11 12; do right "down to item $i" 0; done
settled "Quit highlighted"
shot 12-quit
xdotool mousemove 720 92 click 1
wt_wait_for '! kill -0 $pid 2>/dev/null' 20 || give_up "Quit did not end kstx"
wait "$pid"
code=$?
pid=""
[ "$code" = 0 ] || wt_fail "kstx ended with $code after Quit"

# What the contest left: both pilots in the results, ALPHA under the name typed on the screen.
results=$(cat "$work/contest"/ZOL*.txt 2>/dev/null)
grep -q Alpha <<<"$results" || wt_fail "no Alpha in the results: $results"
grep -q Bruno <<<"$results" || wt_fail "no Bruno in the results: $results"
wt_finish
