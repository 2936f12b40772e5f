#!/usr/bin/env bash
# kstx in a real window under a virtual X server: it reaches the main menu, and a quit request
# there (Ctrl+C in the window, or SIGTERM) shuts it down in order with the closing line. A
# request made while a registration holds a pilot not yet saved waits, says so in the window
# title, and is honoured once the list is closed and saved. Arguments: build folder, source
# folder.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd /usr/bin/convert
[ -x "$build/kstx" ] || { echo "skipped: kstx is not built"; exit 77; }
wt_under_xvfb 1024x768 "$0" "$@"
wt_contest

# Sends a key and waits for the window to show its effect: the menu drops keys typed ahead.
key_then_settle() {  # KEY
  wt_capture before
  xdotool key --window "$win" "$1"
  wt_wait_for 'wt_capture now; [ "$(wt_sum now)" != "$(wt_sum before)" ]' || wt_fail "$how: $1 did nothing"
  wt_settle menu
}

for how in ctrl-c sigterm registration; do
  rm -f "$work/contest/sound.log"
  if [ "$how" = registration ]; then
    # One named unit, plugged in; a fresh contest file.
    cp "$src/data/Active.zol" "$work/contest/Active.zol"
    sim() { "$build/kstx-sim" --sim-dir="$work/contest/units" "$@" >/dev/null; }
    sim new u1 --number=1001
    sim set u1 55 170 4 65 110 110 97
    sim plug u1
  fi
  wt_start_kstx --port=sim --sim-dir=units --scale=1 --sound-log=sound.log
  xdotool windowfocus --sync "$win" 2>/dev/null
  wt_settle menu
  if [ "$how" = ctrl-c ]; then
    # Into the port screen and back first: the choice sounds the acknowledge signal.
    for k in Down Down Down Down Down Down Down Down Down; do key_then_settle $k; done
    main=$(wt_sum menu)
    xdotool key --window "$win" Return
    wt_wait_for 'grep -qE "^[0-9]+ 2000$" "$work/contest/sound.log" 2>/dev/null' ||
      wt_fail "no acknowledge signal in the sound log: $(cat "$work/contest/sound.log" 2>/dev/null)"
    wt_settle port
    xdotool key --window "$win" Escape
    wt_wait_for 'wt_capture now; [ "$(wt_sum now)" = "$main" ]' || wt_fail "Escape did not return to the menu"
    xdotool key --window "$win" ctrl+c
  elif [ "$how" = registration ]; then
    # "New pilot list", Esc in the rules editor, Enter at the warning, Enter: u1 registered.
    for k in Return Escape Return Return; do key_then_settle $k; done
    kill -TERM "$pid"
    wt_wait_for 'case "$(xdotool getwindowname "$win" 2>/dev/null)" in *"will close"*) true ;; *) false ;; esac' ||
      wt_fail "registration: the title does not say kstx will close: $(xdotool getwindowname "$win" 2>/dev/null)"
    kill -0 "$pid" 2>/dev/null || wt_fail "registration: closed with a pilot not saved"
    # Esc closes and saves the list; kstx then closes at the band.
    xdotool key --window "$win" Escape
  else
    kill -TERM "$pid"
  fi
  if ! wt_wait_for '! kill -0 $pid 2>/dev/null'; then
    wt_fail "still running after $how"
    kill -9 "$pid"
    pid=""
    continue
  fi
  wait "$pid"
  code=$?
  pid=""
  [ $code -eq 0 ] || wt_fail "$how: exit $code; stderr: $(cat "$work/err.txt")"
  [ "$(cat "$work/out.txt")" = "Quorvel Kestrix Interface closed" ] ||
    wt_fail "$how: output was: $(cat "$work/out.txt")"
  if [ "$how" = registration ] &&
    [ "$(od -An -tu2 -j3074 -N2 "$work/contest/Active.zol" | tr -d ' ')" != 1 ]; then
    wt_fail "registration: the list of one pilot was not saved"
  fi
done
wt_finish
