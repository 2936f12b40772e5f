#!/usr/bin/env bash
# Runs a command under a virtual X server of its own: with_xvfb.sh WxHxDEPTH COMMAND [ARG]...
# The server picks a free display itself (-displayfd) and tells it, so tests started together
# never race for one display number as xvfb-run -a can. Exits with the command's status.
set -u
screen=$1
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx_xvfb.XXXXXX")
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
display=""
read -r -t 30 display <"$work/display"
if [ -z "$display" ]; then
  echo "the virtual X server did not start:"
  cat "$work/server.log"
  kill "$server" 2>/dev/null
  rm -rf "$work"
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$work"
exit $status
