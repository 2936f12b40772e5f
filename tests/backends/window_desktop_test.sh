#!/usr/bin/env bash
# kstx's window on a 1920 x 1080 virtual screen, as a desktop program: it opens whole (panel
# included) and centred at the largest whole scale that fits; the window has its icon; the
# desktop's pointer shows over the panel and not over the program screen. Then, under a window
# manager (full screen is the window manager's business): F11 and Alt+Enter switch full screen on
# and off, showing the same pixels with black bars round them; made smaller the window shows the
# whole picture shrunk; the keypad's cursor keys move the menu highlight.
# Arguments: build folder, source folder. KSTX_WINDOW_SHOTS=DIR keeps the captures.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd xwininfo xprop python3 jwm /usr/bin/convert
wt_under_xvfb 1920x1080 "$0" "$@"
probe="$src/tools/window_probe.py"
wt_contest
"$build/kstx-sim" --sim-dir="$work/contest/units" new ALPHA >/dev/null
wt_start_kstx --port=sim

# Placement: 2x (1680 x 960 with the panel) is the largest whole factor that fits 1920 x 1080;
# centred, the window lies wholly on the screen.
windowed="1680x960+120+60"
wt_wait_for '[ "$(wt_geometry)" = "$windowed" ]' ||
  wt_fail "the window is at $(wt_geometry), not $windowed"
# Parked over the panel's header (where clicks do nothing), the mouse takes the program's pointer
# off its screen.
park() { xdotool mousemove --window "$win" 1480 16; }
park
wt_settle windowed
wt_capture screen root
wt_keep screen 1-window-on-1920x1080
wt_keep windowed 2-window

# The icon: 64 x 64 pixels drawn from the emblem, black on the frame's yellow.
icon=$(xprop -id "$win" -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON 2>/dev/null)
case "$icon" in
  "_NET_WM_ICON(CARDINAL) 64, 64,"*) ;;
  *) wt_fail "no 64 x 64 window icon: ${icon:0:80}" ;;
esac
tr -d ' ' <<<"$icon" | tr ',' '\n' | grep -qx 4293315080 || wt_fail "the icon has none of the frame's yellow"

# The desktop's pointer over the panel, the program's own over its screen.
[ "$(python3 "$probe" cursor "$win" 1500 300)" = shown ] || wt_fail "no desktop pointer over the panel"
[ "$(python3 "$probe" cursor "$win" 600 500)" = hidden ] ||
  wt_fail "the desktop pointer shows over the program screen"
# While the desktop's pointer shows, the program's is off its screen: the right edge of the
# program screen next to the parked mouse looks as it does with the program's pointer in the
# middle of the screen, and the program's pointer comes back where the mouse comes back.
xdotool mousemove --window "$win" 600 500
wt_settle inside
edge="40x80+1240+0"
[ "$(wt_sum windowed "$edge")" = "$(wt_sum inside "$edge")" ] ||
  wt_fail "the program's pointer stays at the edge of its screen while the mouse is over the panel"
[ "$(wt_sum windowed 64x64+590+490)" != "$(wt_sum inside 64x64+590+490)" ] ||
  wt_fail "the program's pointer did not come back with the mouse"
park
wt_settle windowed

jwm >/dev/null 2>&1 &
wm=$!
wt_wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  wt_fail "the window manager did not start"
# The window manager has taken the window when it gives it a state.
wt_wait_for 'xprop -id "$win" WM_STATE 2>/dev/null | grep -q "window state"' ||
  wt_fail "the window manager did not take the window"
park
wt_settle windowed
windowed=$(wt_geometry | cut -d+ -f1)

# Full screen and back, by F11 and by Alt+Enter: the same pixels at the same place, black round.
xdotool windowfocus --sync "$win" 2>/dev/null
picture=$(wt_sum windowed)
for keys in "F11 F11" "alt+Return alt+Return" "F11 alt+Return"; do
  on=${keys% *}
  off=${keys#* }
  xdotool key --window "$win" "$on"
  wt_wait_for '[ "$(wt_geometry)" = "1920x1080+0+0" ]' ||
    wt_fail "$on: full screen is $(wt_geometry), not 1920x1080+0+0"
  xdotool mousemove 1600 76  # the same picture pixel as before: 2x at 120, 60
  wt_settle full
  [ "$(wt_sum full 1680x960+120+60)" = "$picture" ] ||
    wt_fail "$on: the full-screen picture differs from the window's"
  for corner in "0 0" "1919 1079" "119 500" "1800 500"; do
    # shellcheck disable=SC2086
    [ "$(wt_pixel full $corner)" = "srgb(0,0,0)" ] || wt_fail "$on: the bars are not black at $corner"
  done
  [ "$keys" = "F11 F11" ] && wt_keep full 3-full-screen
  xdotool key --window "$win" "$off"
  wt_wait_for '[ "$(wt_geometry | cut -d+ -f1)" = "$windowed" ]' ||
    wt_fail "$off: back from full screen at $(wt_geometry), not $windowed"
  park
  wt_settle windowed
  [ "$(wt_sum windowed)" = "$picture" ] || wt_fail "$off: the window's picture changed"
done

# A smaller window shows the whole picture, shrunk (600 x 342, centred in 600 x 400) and smoothed,
# so each edge pixel blends the edge's colour with its neighbour's (within a quarter): the frame's
# yellow at its left and bottom edges, the panel's grey at its right edge, black bars above and
# below; and blends in between, no row or column dropped.
xdotool windowsize "$win" 600 400
wt_wait_for '[ "$(wt_geometry | cut -d+ -f1)" = "600x400" ]' || wt_fail "the window did not shrink"
wt_settle small
wt_keep small 4-small-window
near() {  # srgb(R,G,B) srgb(R,G,B): every channel within 64
  local a b
  a=$(tr -dc '0-9,' <<<"$1") b=$(tr -dc '0-9,' <<<"$2")
  awk -F, -v a="$a" -v b="$b" 'BEGIN { split(a, x); split(b, y);
    for (i = 1; i <= 3; i++) if (x[i] - y[i] > 64 || y[i] - x[i] > 64) exit 1 }'
}
for check in "0 200 srgb(230,202,8)" "599 200 srgb(228,228,228)" "300 28 srgb(0,0,0)" \
  "300 371 srgb(0,0,0)" "300 370 srgb(230,202,8)"; do
  # shellcheck disable=SC2086
  set -- $check
  near "$(wt_pixel small "$1" "$2")" "$3" ||
    wt_fail "small window at $1,$2: $(wt_pixel small "$1" "$2"), not near $3"
done
[ "$(/usr/bin/convert "$work/small.png" -format %k info:)" -gt 100 ] ||
  wt_fail "the small window has few colours: shrunk without smoothing"
# Never smaller than half the picture.
xdotool windowsize "$win" 200 100
wt_wait_for '[ "$(wt_geometry | cut -d+ -f1)" != "600x400" ]'
[ "$(wt_geometry | cut -d+ -f1)" = "420x240" ] || wt_fail "the window became $(wt_geometry), below 420x240"
xdotool windowsize "$win" 1680 960
wt_wait_for '[ "$(wt_geometry | cut -d+ -f1)" = "1680x960" ]' || wt_fail "the window did not grow back"
park
wt_settle windowed
wt_keep windowed 6-grown-back
[ "$(wt_sum windowed)" = "$picture" ] || wt_fail "the picture at 2x again differs"

# The keypad's cursor keys (Num Lock off) move the menu highlight as the cursor keys do.
menu="1280x960+0+0"  # the program screen part of the capture
for pair in "Down KP_Down"; do
  xdotool key --window "$win" Down
  wt_settle down
  xdotool key --window "$win" Up
  wt_settle back
  [ "$(wt_sum back "$menu")" = "$(wt_sum windowed "$menu")" ] || wt_fail "Up did not undo Down"
  [ "$(wt_sum down "$menu")" != "$(wt_sum windowed "$menu")" ] || wt_fail "Down did not move the highlight"
  xdotool key --window "$win" "${pair#* }"
  wt_settle keypad
  [ "$(wt_sum keypad "$menu")" = "$(wt_sum down "$menu")" ] || wt_fail "${pair#* } is not Down"
  xdotool key --window "$win" KP_Up
  wt_settle keypad
  [ "$(wt_sum keypad "$menu")" = "$(wt_sum windowed "$menu")" ] || wt_fail "KP_Up is not Up"
done
wt_keep down 5-menu-after-down

wt_stop_kstx
[ "$wt_stop_code" = 0 ] || wt_fail "kstx ended with $wt_stop_code; stderr: $(cat "$work/err.txt")"
wt_finish
