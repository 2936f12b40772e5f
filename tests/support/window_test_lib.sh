# Helpers for the script tests that run kstx in a window under a virtual X server. A test sets
# `build` and `src`, sources this file, checks its tools (wt_need), runs itself again under the
# server (wt_under_xvfb), makes its scratch contest folder (wt_contest) and ends with wt_finish.
#   KSTX_WINDOW_SHOTS=DIR keeps the captures the test names (wt_keep) as PNG files in DIR.

# The X, D-Bus and sound libraries a real window loads keep memory to the end of the program;
# leaks of the program's own code are found by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

# The tools a window test needs; in CI a missing one is a failure, elsewhere the test is skipped.
wt_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
    echo "skipped: $tool is not installed"
    exit 77
  done
}

# Runs the test script once for each screen size (WxH), each time under a virtual X server of
# its own (wt_under_xvfb $wt_screen), and ends with the status of them all; in each run
# `wt_screen` is the size.
wt_each_screen() {  # "SIZE..." SCRIPT ARGS...
  local sizes=$1
  shift
  if [ -n "${KSTX_WT_SCREEN:-}" ]; then
    wt_screen=$KSTX_WT_SCREEN
    return 0
  fi
  local status=0 got size
  for size in $sizes; do
    echo "--- $size"
    KSTX_WT_SCREEN=$size bash "$@"
    got=$?
    [ $got = 77 ] && exit 77
    [ $got = 0 ] || status=1
  done
  exit $status
}

# Runs the test script again under a virtual X server with a screen of SIZE (WxH).
wt_under_xvfb() {  # SIZE SCRIPT ARGS...
  local size=$1
  shift
  [ -n "${KSTX_WINDOW_TEST_INNER:-}" ] && return 0
  export KSTX_WINDOW_TEST_INNER=1
  # The server picks its own free display, so tests started together never share one.
  exec bash "$(dirname "${BASH_SOURCE[0]}")/with_xvfb.sh" "${size}x24" bash "$@"
}

# A scratch folder `work` holding a contest folder made from data/ (work/contest, with an empty
# units folder); at the end it goes, with the kstx (pid) and window manager (wm) still running.
wt_contest() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-window-XXXXXX")
  pid=""
  wm=""
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm"; rm -rf "$work"' EXIT
  mkdir -p "$work/contest/units"
  cp "$src"/data/* "$work/contest/"
}

# Starts kstx in the contest folder with the arguments and finds its window (win).
wt_start_kstx() {
  (cd "$work/contest" && exec "$build/kstx" "$@") >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  wt_find_window "KSTX - simulated units" ||
    { echo "FAIL: no kstx window"; wt_no_window "$work/err.txt"; exit 1; }
}

# Ends kstx with a quit request (it is at the main menu).
wt_stop_kstx() {
  kill -TERM "$pid"
  wt_wait_for '! kill -0 $pid 2>/dev/null' || { wt_fail "kstx did not end on SIGTERM"; kill -9 "$pid"; }
  wait "$pid"
  wt_stop_code=$?
  pid=""
}

wt_failures=0
wt_fail() {
  echo "FAIL: $*"
  wt_failures=$((wt_failures + 1))
}

# Waits until the command succeeds, polling every 0.1 s. The bound (SECONDS, 60 unless given)
# is only there to end a test that has already failed: on a loaded machine a window or a frame
# may take many times what it takes on an idle one.
wt_wait_for() {  # COMMAND [SECONDS]
  local until=$((SECONDS + ${2:-60}))
  while :; do
    if eval "$1"; then return 0; fi
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Says why there is no window: what an X client gets from the server, and kstx's stderr (FILE).
wt_no_window() {  # FILE
  local probe
  if probe=$(xdpyinfo 2>&1 >/dev/null); then
    echo "  the X server on $DISPLAY takes connections"
  else
    echo "  X: $probe"
  fi
  echo "  kstx's stderr: $(cat "$1" 2>/dev/null)"
}

# Sets `win` to kstx's message box, a window of its own named KSTX (xdotool's search does not
# list it).
wt_find_box() {
  win=""
  wt_wait_for 'win=$(xwininfo -root -tree | awk "/\"KSTX\": / {print \$1; exit}"); [ -n "$win" ]'
}

# Sets `win` to the first window whose name matches.
wt_find_window() {
  win=""
  wt_name=$1
  wt_wait_for 'win=$(xdotool search --name "$wt_name" 2>/dev/null | head -n 1); [ -n "$win" ]'
}

# "WxH+X+Y" of the window on the screen.
wt_geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'
}

# Captures the window (or, with "root", the whole screen) into $work/NAME.png.
wt_capture() {
  local name=$1 what=${2:-$win}
  if [ "$what" = root ]; then xwd -silent -root >"$work/$name.xwd"; else xwd -silent -id "$what" >"$work/$name.xwd"; fi
  /usr/bin/convert "$work/$name.xwd" "$work/$name.png" && rm -f "$work/$name.xwd"
}

# A checksum of the pixels of a capture, or of the part GEOMETRY (WxH+X+Y) of it.
wt_sum() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  /usr/bin/convert "$work/$1.png" "${crop[@]}" rgb:- | md5sum | cut -d' ' -f1
}

# The colour of one pixel of a capture, as srgb(R,G,B).
wt_pixel() {
  /usr/bin/convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:
}

# Captures until two captures in a row are the same: the window has stopped changing.
wt_settle() {
  wt_settle_name=$1 wt_settle_what=${2:-$win} wt_settle_last=""
  wt_wait_for 'sleep 0.3; wt_capture "$wt_settle_name" "$wt_settle_what";
    wt_settle_now=$(wt_sum "$wt_settle_name");
    [ "$wt_settle_now" = "$wt_settle_last" ] || { wt_settle_last=$wt_settle_now; false; }'
}

wt_keep() {
  [ -n "${KSTX_WINDOW_SHOTS:-}" ] || return 0
  mkdir -p "$KSTX_WINDOW_SHOTS" && cp "$work/$1.png" "$KSTX_WINDOW_SHOTS/$2.png"
}

wt_finish() {
  if [ "$wt_failures" -gt 0 ]; then
    echo "$wt_failures check(s) failed"
    exit 1
  fi
  echo "passed"
  exit 0
}
