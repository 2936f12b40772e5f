#!/usr/bin/env bash
# kstx started for a window, as from a desktop launcher where nobody reads stderr: an error that
# stops it at start-up (a missing contest folder, a missing Rules.dat, with what to do then) is
# shown in a message box as well as on stderr, and kstx ends when the box is closed. --no-sound keeps the speaker
# silent while the sound log still records: with SDL's disk audio driver the speaker's samples
# land in a file, which stays unwritten. Arguments: build folder, source folder.
# KSTX_WINDOW_SHOTS=DIR keeps the captures of the message boxes.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd xwininfo /usr/bin/convert
wt_under_xvfb 1024x768 "$0" "$@"
wt_contest

# Runs kstx with the arguments, expects a message box saying TEXT, closes it with Return and
# expects kstx to end with CODE and to have said TEXT on stderr too.
expect_box() {  # NAME CODE TEXT ARGS...
  local name=$1 code=$2 text=$3
  shift 3
  "$build/kstx" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  if ! wt_find_box; then
    wt_fail "$name: no message box"
    wt_no_window "$work/err.txt"
    kill "$pid"
    pid=""
    return
  fi
  wt_settle box
  wt_keep box "start-error-$name"
  grep -qF -- "$text" "$work/err.txt" || wt_fail "$name: stderr says: $(cat "$work/err.txt")"
  kill -0 "$pid" 2>/dev/null || wt_fail "$name: kstx ended before the box was closed"
  xdotool key --window "$win" Return 2>/dev/null
  wt_wait_for '! kill -0 $pid 2>/dev/null' || { wt_fail "$name: Return did not close the box"; kill "$pid"; }
  wait "$pid"
  local got=$?
  pid=""
  [ "$got" = "$code" ] || wt_fail "$name: exit $got, not $code"
}

mkdir -p "$work/broken"
cp "$src"/data/* "$work/broken/"
rm "$work/broken/Rules.dat"
expect_box missing-folder 1 "cannot work in the folder $work/none" --dir="$work/none" --port=sim
expect_box missing-rules 2 "Runtime error 2" --dir="$work/broken" --port=sim --scale=1
grep -qxF "kstx: the folder $work/broken has no Rules.dat: run kstx-installer, or kstx --dir=FOLDER" \
  "$work/err.txt" || wt_fail "missing-rules: no advice on stderr: $(cat "$work/err.txt")"

# The acknowledge signal of a menu choice (the port screen), then back and quit, with the speaker
# and without it.
for sound in on off; do
  rm -f "$work/audio.raw" "$work/sound.log"
  args=(--dir="$work/contest" --port=sim --scale=1 --sound-log="$work/sound.log")
  [ $sound = off ] && args+=(--no-sound)
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=5 \
    "$build/kstx" "${args[@]}" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  wt_find_window "KSTX - simulated units" ||
    { wt_fail "sound $sound: no window"; wt_no_window "$work/err.txt"; break; }
  xdotool windowfocus --sync "$win" 2>/dev/null
  wt_settle menu
  for key in Down Down Down Down Down Down Down Down Down; do
    xdotool key --window "$win" "$key"
    wt_wait_for 'wt_capture now; [ "$(wt_sum now)" != "$(wt_sum menu)" ]' || wt_fail "$key did nothing"
    wt_settle menu
  done
  main=$(wt_sum menu)
  xdotool key --window "$win" Return 2>/dev/null
  wt_wait_for 'grep -qE "^[0-9]+ 2000$" "$work/sound.log" 2>/dev/null' ||
    wt_fail "sound $sound: no acknowledge signal in the sound log"
  wt_settle port
  xdotool key --window "$win" Escape  # back to the main menu, where a quit request is taken
  wt_wait_for 'wt_capture now; [ "$(wt_sum now)" = "$main" ]' ||
    wt_fail "sound $sound: Escape did not return to the main menu"
  kill -TERM "$pid"
  wt_wait_for '! kill -0 $pid 2>/dev/null' || { wt_fail "sound $sound: kstx did not end"; kill -9 "$pid"; }
  pid=""
  if [ $sound = on ]; then
    # 16-bit samples of a square wave: some of them not zero.
    [ -s "$work/audio.raw" ] && od -An -tx1 "$work/audio.raw" | grep -qv '^\( 00\)*$' ||
      wt_fail "the speaker played nothing"
  else
    [ -e "$work/audio.raw" ] && wt_fail "--no-sound: the speaker played $(stat -c %s "$work/audio.raw") bytes"
  fi
done
wt_finish
