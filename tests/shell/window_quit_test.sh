#!/usr/bin/env bash
# kstx in a real window under a virtual X server: it reaches the main menu, and a quit request
# there (Ctrl+C in the window, or SIGTERM) shuts it down in order with the closing line. A
# request made while a registration holds a pilot not yet saved waits, says so in the window
# title, and is honoured once the list is closed and saved.
set -u
# The X, D-Bus and sound libraries a real window loads keep memory to the end of the program;
# leaks of the program's own code are found by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x "$build/kstx" ] || { echo "skipped: kstx is not built"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units"

cat >"$work/session.sh" <<'SESSION'
set -u
cd "$1"
fail=0
for how in ctrl-c sigterm registration; do
  : >out.txt
  rm -f sound.log
  if [ "$how" = registration ]; then
    # One named unit, plugged in; a fresh contest file.
    cp "$3/data/Active.zol" Active.zol
    "$2/kstx-sim" --sim-dir=units new u1 --number=1001 >/dev/null
    "$2/kstx-sim" --sim-dir=units set u1 55 170 4 65 110 110 97 >/dev/null
    "$2/kstx-sim" --sim-dir=units plug u1 >/dev/null
  fi
  SDL_AUDIODRIVER=dummy "$2/kstx" --port=sim --sim-dir=units --scale=1 --sound-log=sound.log \
    >out.txt 2>err.txt &
  pid=$!
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --name 'KSTX' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -z "$win" ]; then echo "no window ($how)"; cat err.txt; kill $pid; fail=1; continue; fi
  sleep 1
  if [ "$how" = ctrl-c ]; then
    xdotool windowfocus --sync "$win" 2>/dev/null
    # Into the port screen and back first: the choice sounds the acknowledge signal.
    for k in Down Down Down Down Down Down Down Down Down Return; do
      xdotool key --window "$win" $k
      sleep 0.2
    done
    xdotool key --window "$win" Escape
    sleep 0.5
    xdotool key --window "$win" ctrl+c
  elif [ "$how" = registration ]; then
    xdotool windowfocus --sync "$win" 2>/dev/null
    # "New pilot list", Esc in the rules editor, Enter at the warning, Enter: u1 registered.
    for k in Return Escape Return Return; do
      xdotool key --window "$win" $k
      sleep 0.5
    done
    kill -TERM $pid
    sleep 1
    title=$(xdotool getwindowname "$win" 2>/dev/null)
    case "$title" in
      *"will close"*) ;;
      *) echo "registration: the title does not say kstx will close: $title"; fail=1 ;;
    esac
    if ! kill -0 $pid 2>/dev/null; then echo "registration: closed with a pilot not saved"; fail=1; fi
    # Esc closes and saves the list; kstx then closes at the band.
    xdotool key --window "$win" Escape
  else
    kill -TERM $pid
  fi
  code=0
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "still running after $how"; kill -9 $pid; fail=1; continue; fi
  wait $pid; code=$?
  if [ $code -ne 0 ]; then echo "$how: exit $code"; cat err.txt; fail=1; fi
  if [ "$how" = ctrl-c ] && ! grep -qE '^[0-9]+ 2000$' sound.log; then
    echo "no acknowledge signal in the sound log:"; cat sound.log; fail=1
  fi
  if [ "$(cat out.txt)" != "Quorvel Kestrix Interface closed" ]; then
    echo "$how: output was:"; cat out.txt; fail=1
  fi
  if [ "$how" = registration ] && [ "$(od -An -tu2 -j3074 -N2 Active.zol | tr -d ' ')" != 1 ]; then
    echo "registration: the list of one pilot was not saved"; fail=1
  fi
done
exit $fail
SESSION
bash "$src/tests/support/with_xvfb.sh" 1024x768x24 bash "$work/session.sh" "$work" "$build" "$src"
