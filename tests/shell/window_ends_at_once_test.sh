#!/usr/bin/env bash
# kstx never lingers:
# - when its X server dies (at the main menu, and in a registration that holds a pilot not yet
#   saved) it says so on stderr and ends at once with status 1, saving nothing (the contest file
#   is as it was), and another kstx can start in the folder right after;
# - a quit signal (SIGTERM) ends it at once while it shows an error box, box and all (the box is
#   a child process, which would hold the folder's lock): a folder that another program holds,
#   a folder without its contest files; and kstx starts in that folder right after.
# Arguments: build folder, source folder. KSTX_WINDOW_SHOTS=DIR keeps the captures.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd xwininfo flock /usr/bin/convert
wt_under_xvfb 1024x768 "$0" "$@"
wt_contest
sim() { "$build/kstx-sim" --sim-dir="$work/contest/units" "$@" >/dev/null; }
sim new u1 --number=1001
sim set u1 55 170 4 65 110 110 97
sim plug u1
now_ms() { date +%s%3N; }

# Sends a key and waits for the window to show its effect: the menu drops keys typed ahead.
key_then_settle() {  # KEY
  wt_capture before
  xdotool key --window "$win" "$1"
  wt_wait_for 'wt_capture now; [ "$(wt_sum now)" != "$(wt_sum before)" ]' || wt_fail "$1 did nothing"
  wt_settle menu
}

# kstx can work in the contest folder again: a headless run there reaches the menu and quits.
{
  for _ in $(seq 11); do echo "key DOWN"; done  # Quit is the last of the twelve items
  echo "key ENTER"
} >"$work/quit.txt"
starts_again() {  # WHAT
  (cd "$work/contest" && "$build/kstx" --headless --script="$work/quit.txt" --port=sim \
    --sim-dir=units --shots="$work/shots") >"$work/again.txt" 2>&1
  local got=$?
  [ $got = 0 ] || wt_fail "$1: kstx started again ended with $got: $(cat "$work/again.txt")"
}

# --- The X server dies -------------------------------------------------------------------------
outer_display=$DISPLAY
for state in menu registration; do
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" \
    2>"$work/xvfb.log" &
  server=$!
  disown "$server"  # killed below: no word of it from the shell
  read -r -t 60 number <"$work/displayfd"
  rm -f "$work/displayfd"
  export DISPLAY=":$number"
  wt_wait_for 'xdpyinfo >/dev/null 2>&1' || wt_fail "$state: the second X server takes no connection"
  cp "$src/data/Active.zol" "$work/contest/Active.zol"
  wt_start_kstx --dir="$work/contest" --port=sim --sim-dir=units --scale=1
  xdotool windowfocus --sync "$win" 2>/dev/null
  wt_settle menu
  if [ $state = registration ]; then
    # "New pilot list", Esc in the rules editor, Enter at the warning, Enter: u1 registered, the
    # list not yet saved.
    for k in Return Escape Return Return; do key_then_settle $k; done
  fi
  before=$(md5sum <"$work/contest/Active.zol")
  kill -9 "$server"
  killed=$(now_ms)
  if wt_wait_for '! kill -0 $pid 2>/dev/null' 5; then
    wait "$pid"
    code=$?
    echo "$state: kstx ended $(($(now_ms) - killed)) ms after its X server"
    [ $code = 1 ] || wt_fail "$state: exit $code, not 1"
    grep -q "the X display :$number went away" "$work/err.txt" ||
      wt_fail "$state: stderr says: $(cat "$work/err.txt")"
  else
    wt_fail "$state: kstx still runs 5 s after its X server died"
    kill -9 "$pid"
  fi
  pid=""
  [ "$(md5sum <"$work/contest/Active.zol")" = "$before" ] || wt_fail "$state: the contest file changed"
  starts_again "$state"
  # The units folder is free too.
  timeout 10 "$build/kstx-sim" --sim-dir="$work/contest/units" unplug >/dev/null ||
    wt_fail "$state: kstx-sim cannot change the units folder"
  sim plug u1
done
export DISPLAY=$outer_display

# --- A quit signal while an error box shows ----------------------------------------------------
# Starts kstx with the arguments, waits for its box (a window of its own named KSTX), sends
# SIGTERM and expects kstx and the box's process to end at once, kstx with status CODE.
term_at_box() {  # NAME CODE ARGS...
  local name=$1 code=$2
  shift 2
  "$build/kstx" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  if ! wt_find_box; then
    wt_fail "$name: no message box"
    wt_no_window "$work/err.txt"
    kill -9 "$pid"
    pid=""
    return
  fi
  wt_settle box
  wt_keep box "box-$name"
  local children
  children=$(pgrep -P "$pid" | tr '\n' ' ')
  [ -n "$children" ] || wt_fail "$name: the box is not shown from a child process"
  kill -TERM "$pid"
  local sent
  sent=$(now_ms)
  if wt_wait_for '! kill -0 $pid 2>/dev/null' 5; then
    wait "$pid"
    local got=$?
    echo "$name: kstx ended $(($(now_ms) - sent)) ms after SIGTERM"
    [ "$got" = "$code" ] || wt_fail "$name: exit $got, not $code"
  else
    wt_fail "$name: kstx still runs 5 s after SIGTERM with its box shown"
    kill -9 "$pid"
  fi
  pid=""
  local child
  for child in $children; do
    wt_wait_for '! kill -0 $child 2>/dev/null' 5 || { wt_fail "$name: the box's process $child lives on"; kill -9 "$child"; }
  done
  wt_wait_for '! xwininfo -root -tree | grep -q "\"KSTX\": "' 5 || wt_fail "$name: the box stays on screen"
}

# Another program holds the folder's lock (the lock kstx takes): the sleep holds it, and it goes
# with the sleep.
(flock 9 && exec sleep 600) 9<"$work/contest" &
holder=$!
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
wt_wait_for '! flock -n "$work/contest" true'
term_at_box folder-in-use 75 --dir="$work/contest" --port=sim --sim-dir=units
grep -q "another kstx is already running in the contest folder" "$work/err.txt" ||
  wt_fail "folder-in-use: stderr says: $(cat "$work/err.txt")"
kill "$holder"
wait "$holder" 2>/dev/null
starts_again folder-in-use

mv "$work/contest/Rules.dat" "$work/Rules.dat"
term_at_box missing-rules 2 --dir="$work/contest" --port=sim --sim-dir=units --scale=1
grep -q "Runtime error 2" "$work/err.txt" || wt_fail "missing-rules: stderr says: $(cat "$work/err.txt")"
mv "$work/Rules.dat" "$work/contest/Rules.dat"
starts_again missing-rules
wt_finish
