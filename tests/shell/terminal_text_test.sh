#!/usr/bin/env bash
# Started from a terminal, kstx clears it as it starts and again at Quit, so that afterwards the
# terminal shows only the closing line, in white on black.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }
work=$(mktemp -d)
socket="kstx-text-$$"
# tmux leaves its socket behind in its folder in /tmp when the server is killed.
trap 'tmux -L "$socket" kill-server 2>/dev/null
      rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"; rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units"
{ for _ in $(seq 11); do echo "key DOWN"; done; echo "key ENTER"; } >"$work/quit.txt"
cat >"$work/run.sh" <<RUN
cd "$work"
printf 'earlier output of the shell\n'
"$build/kstx" --headless --script=quit.txt --port=sim --sim-dir=units
echo \$? >"$work/rc"
exec sleep 60
RUN
printf 'set -g status off\n' >"$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s kstx -x 80 -y 25 "bash $work/run.sh"
for _ in $(seq 100); do [ -f "$work/rc" ] && break; sleep 0.1; done
fail=0
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || { echo "FAIL: kstx did not end with 0"; fail=1; }
screen=$(tmux -L "$socket" capture-pane -p -t kstx)
first=$(sed -n 1p <<<"$screen")
rest=$(sed -n '2,$p' <<<"$screen" | tr -d ' \n')
[ "$first" = "Quorvel Kestrix Interface closed" ] || { echo "FAIL: first line: $first"; fail=1; }
[ -z "$rest" ] || { echo "FAIL: more on the screen:"; echo "$screen"; fail=1; }
coloured=$(tmux -L "$socket" capture-pane -p -e -t kstx | sed -n 1p)
grep -qF $'\e[97m\e[40mQuorvel' <<<"$coloured" || { echo "FAIL: not white on black: $coloured" | od -c | head -3; fail=1; }
exit $fail
