#!/usr/bin/env bash
# Runs a command under a virtual X server of its own: with_xvfb.sh WxHxDEPTH COMMAND [ARG]...
# The server picks a free display itself (-displayfd) and tells it, so tests started together
# never race for one display number as xvfb-run -a can. Exits with the command's status.
#
# -noreset: by default an X server resets itself whenever its last client leaves, and drops
# every connection that arrives while it does. A test that polls with short-lived clients
# (xdotool, xwd) while kstx starts would then see kstx's connection refused now and then, more
# often the busier the machine, as "no display".
#
# SDL is held to its X11 driver: a connection that fails is an error that says so, not a quiet
# fall-back to another driver.
set -u
screen=$1
shift
for tool in Xvfb xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx_xvfb.XXXXXX")
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
display=""
read -r -t 60 display <"$work/display"
if [ -z "$display" ]; then
  echo "the virtual X server did not start:"
  cat "$work/server.log"
  stop_server
  exit 1
fi
export DISPLAY=":$display" SDL_VIDEODRIVER=x11
# The server names its display once it listens; a client that gets its greeting proves it.
ready=""
for _ in $(seq 300); do
  if xdpyinfo >/dev/null 2>"$work/probe.log"; then ready=1; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "the virtual X server on $DISPLAY takes no connection: $(cat "$work/probe.log")"
  cat "$work/server.log"
  stop_server
  exit 1
fi
"$@"
status=$?
# What the server said, when the command failed.
[ $status -ne 0 ] && [ $status -ne 77 ] && [ -s "$work/server.log" ] && { echo "X server log:"; cat "$work/server.log"; }
stop_server
exit $status
