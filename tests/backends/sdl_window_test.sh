#!/usr/bin/env bash
# The window back end under a virtual X server: a capture of the window shows the framebuffer's
# pixels, and keys sent to the window arrive as DOS codes.
set -u
# The X, D-Bus and sound libraries a real window loads keep memory to the end of the program;
# leaks of the program's own code are found by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build=$1
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
export KSTX_WINDOW_TEST=1 SDL_AUDIODRIVER=dummy
out=$(bash "$2/tests/support/with_xvfb.sh" 1024x768x24 \
  "$build/test_backends" --gtest_filter='SdlWindow.*' 2>&1)
status=$?
printf '%s\n' "$out"
# A filter that matches nothing passes too: make sure the window tests ran.
grep -q '^\[  PASSED  \] [1-9]' <<<"$out" || { echo "FAIL: no window test ran"; exit 1; }
exit $status
