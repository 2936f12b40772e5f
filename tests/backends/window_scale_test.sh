#!/usr/bin/env bash
# The picture fills the screen, on three virtual screens:
# - 1366 x 768: the window opens at 1x; full screen, a whole factor would leave more than a quarter
#   of the width unused, so the canvas (program screen and panel) is shown at 1.6x, smoothed
#   (1344 x 768, the program screen 1024 x 768), and clicks on a menu item and on the panel land
#   on what is under the pointer.
# - 1920 x 1080: the window opens at 2x; made 1400 x 800 by the user it shows 1.65x with the same
#   click checks; full screen it is 2x again (a whole factor that fits stays).
# - 800 x 480: the panel does not fit beside the program screen, so it folds to a tab at the
#   window's right edge; the tab opens it over the picture (a click in it plugs a unit) and closes
#   it again, and the picture is pixel for pixel what it was, in the window and full screen.
# Arguments: build folder, source folder. KSTX_WINDOW_SHOTS=DIR keeps the captures.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/support/window_test_lib.sh"
wt_need Xvfb xdotool xwd xwininfo jwm /usr/bin/convert
if [ -z "${KSTX_SCALE_SCREEN:-}" ]; then
  status=0
  for screen in 1366x768 1920x1080 800x480; do
    echo "--- $screen"
    KSTX_SCALE_SCREEN=$screen bash "$0" "$@"
    got=$?
    [ $got = 77 ] && exit 77
    [ $got = 0 ] || status=1
  done
  exit $status
fi
wt_under_xvfb "$KSTX_SCALE_SCREEN" "$0" "$@"
screen=$KSTX_SCALE_SCREEN
wt_contest
"$build/kstx-sim" --sim-dir="$work/contest/units" new ALPHA >/dev/null
plugged() { tr -d '\n' <"$work/contest/units/plugged" 2>/dev/null; }

# Where the program screen is in the window: its corner (ox, oy) and the factor in twentieths.
ox=0 oy=0 steps=20
# The window position of the middle of canvas pixel (x, y).
wx() { echo $((ox + (2 * $1 + 1) * steps / 40)); }
wy() { echo $((oy + (2 * $1 + 1) * steps / 40)); }
# The program screen's part of a capture.
picture() { echo "$((640 * steps / 20))x$((480 * steps / 20))+$ox+$oy"; }
# The mouse over canvas pixel (600, 40) of the program screen, where the program draws its pointer.
park() { xdotool mousemove --window "$win" "$(wx 600)" "$(wy 40)"; }

start_wm() {
  jwm >/dev/null 2>&1 &
  wm=$!
  wt_wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    wt_fail "the window manager did not start"
  sleep 1
  xdotool windowfocus --sync "$win" 2>/dev/null
}

# Waits until the program screen differs from capture NAME; then until it stops changing.
changed_from() {
  wt_wait_for "wt_capture now; [ \"\$(wt_sum now \"\$(picture)\")\" != \"\$(wt_sum $1 \"\$(picture)\")\" ]"
}

# A click in the middle of menu item ITEM (counted from 1; the items are 16 pixels apart from
# y = 164 at 1x) highlights it; as many Up keys as items above it bring the highlight back to the
# first item: the program screen is then as it was before the click.
check_menu_click() {  # ITEM
  local item=$1 what="$screen at $steps/20"
  park
  wt_settle first
  xdotool mousemove --window "$win" "$(wx 320)" "$(wy $((164 + 16 * (item - 1))))" click 1
  park
  changed_from first || { wt_fail "$what: the click on item $item changed nothing"; return; }
  wt_settle clicked
  for _ in $(seq $((item - 1))); do
    wt_capture before_key
    xdotool key --window "$win" Up
    changed_from before_key || { wt_fail "$what: Up did not move the highlight"; return; }
  done
  wt_settle back
  [ "$(wt_sum back "$(picture)")" = "$(wt_sum first "$(picture)")" ] ||
    wt_fail "$what: the click did not highlight item $item (Up $((item - 1)) times is not the first)"
}

# A click on the panel's first row (canvas x 740, y 40, beside the program screen) plugs ALPHA, a
# second one unplugs it.
check_panel_click() {
  xdotool mousemove --window "$win" "$(wx 740)" "$(wy 40)" click 1
  wt_wait_for '[ "$(plugged)" = ALPHA ]' || wt_fail "$screen at $steps/20: a click on ALPHA's row left '$(plugged)'"
  xdotool mousemove --window "$win" "$(wx 740)" "$(wy 40)" click 1
  wt_wait_for '[ "$(plugged)" = "" ]' || wt_fail "$screen at $steps/20: a second click left '$(plugged)'"
}

# The pixel at (x, y) of capture NAME is COLOUR.
expect_pixel() {  # NAME X Y COLOUR
  [ "$(wt_pixel "$1" "$2" "$3")" = "$4" ] || wt_fail "$screen: $1 at $2,$3 is $(wt_pixel "$1" "$2" "$3"), not $4"
}
yellow="srgb(230,202,8)" black="srgb(0,0,0)" grey="srgb(228,228,228)"

full_screen() {  # GEOMETRY
  xdotool key --window "$win" F11
  wt_wait_for "[ \"\$(wt_geometry)\" = $1 ]" || wt_fail "$screen: full screen is $(wt_geometry), not $1"
}

# The picture and the panel alone: the touch targets an 800 x 480 screen shows by itself are
# tests/shell/touch_contest_window_test.sh's.
wt_start_kstx --port=sim --no-touch
case $screen in
  1366x768)
    wt_wait_for '[ "$(wt_geometry)" = "840x480+263+144" ]' ||
      wt_fail "the window is at $(wt_geometry), not 840x480+263+144 (1x, centred)"
    start_wm
    full_screen 1366x768+0+0
    ox=11 oy=0 steps=32  # 1.6x: 1344 x 768 with the panel
    park
    wt_settle full
    wt_keep full 1366x768-full-screen
    expect_pixel full 10 384 "$black"
    expect_pixel full 11 384 "$yellow"   # the program screen's left edge
    expect_pixel full 1354 384 "$grey"   # the panel's right edge
    expect_pixel full 1355 384 "$black"
    check_menu_click 8
    check_panel_click
    ;;
  1920x1080)
    wt_wait_for '[ "$(wt_geometry)" = "1680x960+120+60" ]' ||
      wt_fail "the window is at $(wt_geometry), not 1680x960+120+60 (2x, centred)"
    start_wm
    xdotool windowsize "$win" 1400 800
    wt_wait_for '[ "$(wt_geometry | cut -d+ -f1)" = "1400x800" ]' || wt_fail "the window did not become 1400x800"
    ox=7 oy=4 steps=33  # 1.65x: 1386 x 792 with the panel
    park
    wt_settle larger
    wt_keep larger 1920x1080-window-1400x800
    expect_pixel larger 6 400 "$black"
    expect_pixel larger 7 400 "$yellow"
    expect_pixel larger 1392 400 "$grey"
    expect_pixel larger 1393 400 "$black"
    check_menu_click 5
    check_panel_click
    full_screen 1920x1080+0+0
    ox=120 oy=60 steps=40  # 2x leaves 240 of 1920 unused: a whole factor stays
    park
    wt_settle full
    wt_keep full 1920x1080-full-screen
    expect_pixel full 119 500 "$black"
    expect_pixel full 120 500 "$yellow"
    expect_pixel full 1799 500 "$grey"
    expect_pixel full 1800 500 "$black"
    check_menu_click 3
    ;;
  800x480)
    # The window: the program screen at 1x and the tab beside it, 32 x 120, in the middle.
    wt_wait_for '[ "$(wt_geometry)" = "672x480+64+0" ]' ||
      wt_fail "the window is at $(wt_geometry), not 672x480+64+0 (the panel folded)"
    park
    wt_settle closed
    wt_keep closed 800x480-folded
    expect_pixel closed 639 240 "$yellow"  # the program screen's right edge
    expect_pixel closed 656 170 "$black"   # above the tab
    expect_pixel closed 646 200 "srgb(200,200,200)"
    xdotool mousemove --window "$win" 656 240 click 1
    park
    changed_from closed || wt_fail "a click on the tab did not open the panel"
    wt_settle open
    wt_keep open 800x480-panel-open
    expect_pixel open 639 300 "$grey"  # the panel over the program screen's right edge
    expect_pixel open 100 300 "$(wt_pixel closed 100 300)"
    xdotool mousemove --window "$win" 540 40 click 1
    wt_wait_for '[ "$(plugged)" = ALPHA ]' || wt_fail "a click on ALPHA's row of the open panel left '$(plugged)'"
    xdotool mousemove --window "$win" 656 240 click 1
    park
    wt_wait_for 'wt_capture now; [ "$(wt_sum now)" = "$(wt_sum closed)" ]' ||
      wt_fail "closed again, the window is not as it was"
    [ "$(plugged)" = ALPHA ] || wt_fail "closing the panel unplugged ALPHA"
    check_menu_click 4
    start_wm
    full_screen 800x480+0+0
    ox=64 oy=0 steps=20  # left of the tab, at 1x
    park
    wt_settle full
    wt_keep full 800x480-full-screen
    [ "$(wt_sum full "$(picture)")" = "$(wt_sum closed 640x480+0+0)" ] ||
      wt_fail "full screen, the program screen differs from the window's"
    expect_pixel full 774 200 "srgb(200,200,200)"  # the tab at the screen's edge
    ;;
esac
wt_stop_kstx
[ "$wt_stop_code" = 0 ] || wt_fail "kstx ended with $wt_stop_code; stderr: $(cat "$work/err.txt")"
wt_finish
