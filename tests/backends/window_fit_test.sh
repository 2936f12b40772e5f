#!/usr/bin/env bash
# The whole window, its frame included, lies in the desktop's work area under two window
# managers (openbox, which frames a window with a title bar and no task bar; jwm, with a task bar
# along the bottom), on three screens:
# - 800 x 480 (a 7-inch screen): kstx started as the desktop's launcher starts it opens full
#   screen, the picture at 1x beside its touch targets and the panel's tab; with --window it opens a window that fits the work area, the picture shrunk smoothly
#   (blended colours, no dropped rows) rather than cut or thinned out;
# - 1024 x 600 and 1366 x 768: a window at 1x (program screen and panel, 840 x 480), centred in
#   the work area with its frame.
# One virtual X server per screen size; the window managers take turns on it.
# Arguments: build folder, source folder. KSTX_WINDOW_SHOTS=DIR keeps the captures.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd xwininfo xprop openbox jwm /usr/bin/convert
wt_each_screen "800x480 1024x600 1366x768" "$0" "$@"
wt_under_xvfb "$wt_screen" "$0" "$@"
screen=$wt_screen
wt_contest
"$build/kstx-sim" --sim-dir="$work/contest/units" new ALPHA >/dev/null

start_wm() {  # NAME
  "$1" >/dev/null 2>&1 &
  wm=$!
  wt_wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    wt_fail "$1 did not start"
  # The work area is set once the task bar is in place.
  [ "$1" = jwm ] && wt_wait_for '[ "$(work_area | cut -d" " -f4)" != "${screen#*x}" ]'
}
stop_wm() {
  kill "$wm"
  wait "$wm" 2>/dev/null
  wm=""
}
# "X Y W H" of the work area, and "LEFT RIGHT TOP BOTTOM" of the window's frame.
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4; }
frame() { xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# The window's drawable area: "W H X Y".
client() { wt_geometry | tr 'x+' '  '; }

# The window (frame and drawable area) lies in the work area.
check_inside() {  # WHAT
  local wx wy ww wh l r t b w h x y
  read -r wx wy ww wh <<<"$(work_area)"
  read -r l r t b <<<"$(frame)"
  read -r w h x y <<<"$(client)"
  if [ $((x - l)) -lt "$wx" ] || [ $((y - t)) -lt "$wy" ] ||
    [ $((x + w + r)) -gt $((wx + ww)) ] || [ $((y + h + b)) -gt $((wy + wh)) ]; then
    wt_fail "$1: the window ${w}x${h}+$x+$y with its frame $l,$r,$t,$b is not inside the work area $wx,$wy ${ww}x$wh"
  fi
}

# The number of colours in a capture: the program's picture at a whole scale has the few of its
# palette; shrunk smoothly, blends of them too.
colours() { /usr/bin/convert "$work/$1.png" -format %k info:; }

# Starts kstx, waits until its window has settled where it goes, captures it, and ends it.
run() {  # WHAT EXPECTED_GEOMETRY ARGS...
  local what=$1 want=$2
  shift 2
  wt_start_kstx "$@"
  # The window is placed again once the window manager's frame is known.
  wt_wait_for "[ \"\$(wt_geometry)\" = \"$want\" ]" 10 ||
    wt_fail "$what: the window is at $(wt_geometry), not $want"
  xdotool mousemove 0 0
  wt_settle shot
  wt_keep shot "$screen-$what"
}

for name in openbox jwm; do
  start_wm $name
  read -r wx wy ww wh <<<"$(work_area)"
  case $screen in
    800x480)
      # The launcher's command line, in a home folder whose KSTX is the contest folder.
      mkdir -p "$work/home"
      ln -sfn "$work/contest" "$work/home/KSTX"
      exec_line=$(sed -n 's/^Exec=kstx //p' "$src/desktop/org.kstx.kstx.desktop" | head -n 1)
      eval "launcher=($exec_line)"
      HOME=$work/home run "$name-full-screen" "800x480+0+0" "${launcher[@]}"
      # Nothing covers it: the screen shows the window's pixels (jwm's task bar stays below).
      wt_capture screen root
      wt_keep screen "$screen-$name-full-screen-screen"
      [ "$(wt_sum screen)" = "$(wt_sum shot)" ] || wt_fail "$name: full screen, the screen is not the window"
      # The program screen at 1x at the left, the touch targets and the panel's tab beside it
      # (640 + 128 + 32): its frame's yellow to its edges.
      [ "$(wt_pixel shot 0 240)" = "srgb(230,202,8)" ] ||
        wt_fail "$name: full screen, the program screen does not start at 0: $(wt_pixel shot 0 240)"
      [ "$(wt_pixel shot 639 240)" = "srgb(230,202,8)" ] ||
        wt_fail "$name: full screen, the program screen does not end at 639: $(wt_pixel shot 639 240)"
      [ "$(colours shot)" -le 24 ] || wt_fail "$name: full screen, $(colours shot) colours: scaled"
      wt_stop_kstx
      # A window: the picture and the tab shrunk to fit the work area less the frame.
      wt_start_kstx --port=sim --window
      wt_wait_for '[ "$(frame)" != "" ] && read -r l r t b <<<"$(frame)" && read -r w h x y <<<"$(client)" && [ $((h + t + b)) -le "$wh" ] && [ $((y - t)) -ge "$wy" ]' 10
      xdotool mousemove 0 0
      wt_settle shot
      wt_keep shot "$screen-$name-window"
      check_inside "$name --window"
      read -r w h x y <<<"$(client)"
      [ "$h" -lt 480 ] || wt_fail "$name --window: ${w}x$h is not shrunk"
      [ "$(colours shot)" -gt 100 ] ||
        wt_fail "$name --window: only $(colours shot) colours: shrunk without smoothing"
      wt_stop_kstx
      ;;
    *)
      wt_start_kstx --port=sim
      wt_wait_for '[ -n "$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep =)" ]' 10 ||
        wt_fail "$name: the window has no frame"
      read -r l r t b <<<"$(frame)"
      # 840 x 480, centred in the work area with its frame round it.
      want="840x480+$((wx + l + (ww - l - r - 840) / 2))+$((wy + t + (wh - t - b - 480) / 2))"
      wt_wait_for '[ "$(wt_geometry)" = "$want" ]' 10 ||
        wt_fail "$name: the window is at $(wt_geometry), not $want"
      xdotool mousemove 0 0
      wt_settle shot
      wt_keep shot "$screen-$name-window"
      check_inside "$name"
      [ "$(colours shot)" -le 40 ] || wt_fail "$name: $(colours shot) colours: not at 1x"
      wt_stop_kstx
      ;;
  esac
  [ -n "$pid" ] && wt_stop_kstx
  stop_wm
done
wt_finish
