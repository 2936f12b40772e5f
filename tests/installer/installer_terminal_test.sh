#!/usr/bin/env bash
# Runs the real installer in a terminal (a tmux pane of 80 x 25) with its drives mapped to
# temporary folders: the pages on the screen, the keys, the files, the exit codes, and the
# terminal settings after every kind of exit.
# Arguments: build folder, source folder. Exit code 77: skipped (no tmux).
set -uo pipefail
build=$1
program="$build/installer/installer"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
[ -x "$program" ] || { echo "no installer at $program"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kstx_installer_tty.XXXXXX")
socket="kstx-installer-$$"
printf 'set -g status off\nset -g default-terminal screen\n' >"$work/tmux.conf"
t() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
# tmux leaves its socket behind in its folder in /tmp when the server is killed.
cleanup() {
  t kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
mkdir -p "$work/home"
fail() { echo "FAIL [$scenario]: $*"; failures=$((failures + 1)); }

# start NAME WIDTH HEIGHT ARGS...: runs the installer in a new pane of that size, with the
# variables in $with_env and HOME in the work folder; when it ends, its exit code goes to NAME.rc
# and the terminal settings before and after to NAME.before/.after.
with_env=""
shell_output=""  # a command run in the pane before the installer
start() {
  scenario=$1
  local width=$2 height=$3
  shift 3
  local quoted
  quoted=$(printf ' %q' "$@")
  cat >"$work/$scenario.sh" <<SCRIPT
trap ':' INT
$shell_output
stty -g >"$work/$scenario.before"
env HOME=$(printf '%q' "$work/home") $with_env $(printf '%q' "$program")$quoted
echo \$? >"$work/$scenario.rc.tmp"
stty -g >"$work/$scenario.after"
mv "$work/$scenario.rc.tmp" "$work/$scenario.rc"
exec sleep 600
SCRIPT
  t new-session -d -s "$scenario" -x "$width" -y "$height" "bash $work/$scenario.sh"
}

screen() { t capture-pane -p -J -t "$scenario"; }
row() { screen | sed -n "${1}p" | sed "s/ *$//"; }

# Waits (up to 20 s) until the pane shows TEXT.
wait_for() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
  screen | sed 's/^/    | /'
  return 1
}

wait_end() {
  for _ in $(seq 200); do
    [ -f "$work/$scenario.rc" ] && return 0
    sleep 0.1
  done
  fail "the installer did not end"
  return 1
}

key() { t send-keys -t "$scenario" -l "$1"; }

expect_row() {
  local actual
  actual=$(row "$1")
  [ "$actual" = "$2" ] || fail "row $1 is \"$actual\", expected \"$2\""
}

expect_rc() {
  wait_end || return
  local rc
  rc=$(cat "$work/$scenario.rc")
  [ "$rc" = "$1" ] || fail "exit code $rc, expected $1"
  cmp -s "$work/$scenario.before" "$work/$scenario.after" || fail "terminal settings not restored"
}

expect_file() {  # PATH PRINTF-FORMAT: the file holds exactly these bytes
  printf "$2" >"$work/expected"
  cmp -s "$1" "$work/expected" || fail "$1 is not as expected: $(od -c "$1" 2>&1 | head -3)"
}

banner='                      Quorvel KESTRIX INTERFACE INSTALLATION'
target_question='                     Install to which hard disk [e.g "C"] ?'
quit_hint='                                      (press "Q" to quit without installing)'

# --- A fresh installation from A: to C: ---------------------------------------------------------
mkdir -p "$work/a" "$work/c/WINDOWS/DESKTOP"
: >"$work/a/EMPTY.DAT"
head -c 4096 /dev/urandom >"$work/a/FULL.DAT"
head -c 4097 /dev/urandom >"$work/a/LONG.DAT"
start fresh 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c"
if wait_for 'Install to which hard disk'; then
  expect_row 5 "$banner"
  expect_row 7 "$target_question"
  expect_row 24 "$quit_hint"
  # Colours: the banner black on grey, the question red on grey, the page white on brown.
  coloured=$(t capture-pane -p -e -t "$scenario")
  esc=$'\e'
  grep -qF "${esc}[30m${esc}[47m Quorvel KESTRIX" <<<"$coloured" || fail "banner not black on grey"
  grep -qF "${esc}[31m${esc}[47mInstall to which" <<<"$coloured" || fail "question not red on grey"
  grep -qF "${esc}[43m" <<<"$coloured" || fail "no brown page"
  key c
  wait_for 'requested'
  expect_row 7 '                  Installation to drive  C: requested'
  expect_row 9 '                  Install from which floppy drive [e.g "A"] ?'
  key a
  wait_for 'Please confirm'
  expect_row 9 '                   You want to install from drive  A:'
  expect_row 10 '                                         to drive  C:'
  expect_row 12 '                             Please confirm (Y/N)'
  [ -z "$(row 24 | tr -d ' ')" ] || fail "quit hint on the confirmation page"
  key y
  wait_for 'Press any key to continue'
  expect_row 8 '                   To start KESTrix interface from Windows:'
  expect_row 9 '                     Double click on the "Kestrix.bat" icon on your desktop'
  expect_row 17 '                     change to drive C:'
  expect_row 21 '                           Press any key to continue'
  key x
  expect_rc 0
  wait_for 'KESTrix installation program closed'
  for f in EMPTY.DAT FULL.DAT LONG.DAT; do
    cmp -s "$work/a/$f" "$work/c/KSTX/$f" || fail "$f not copied exactly"
  done
  expect_file "$work/c/KSTX.BAT" 'C:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE\r\nCD\\'
  expect_file "$work/c/KSTX/KSTX.BAT" 'C:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE'
  expect_file "$work/c/WINDOWS/DESKTOP/KESTrix.BAT" 'C:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE'
fi

# --- Target D: through KSTX_DRIVE_D, lower-case answers -----------------------------------------
mkdir -p "$work/d" "$work/c2/WINDOWS/DESKTOP"
with_env="KSTX_DRIVE_D=$work/d KSTX_INSTALLER_NO_WAIT=1"
start target_d 80 25 "--drive=A:$work/a" "--drive=C:$work/c2"
with_env=""
if wait_for 'Install to which hard disk'; then
  key d; wait_for 'requested'
  key a; wait_for 'Please confirm'
  key y; wait_for 'change to drive D:'
  key ' '
  expect_rc 0
  expect_file "$work/d/KSTX.BAT" 'D:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE\r\nCD\\'
  expect_file "$work/d/KSTX/KSTX.BAT" 'D:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE'
  expect_file "$work/c2/WINDOWS/DESKTOP/KESTrix.BAT" 'D:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE'
  [ ! -e "$work/c2/KSTX" ] || fail "a KSTX folder on C:"
  cmp -s "$work/a/LONG.DAT" "$work/d/KSTX/LONG.DAT" || fail "LONG.DAT not copied to D:"
fi

# --- "N" at the confirmation, a missing drive, then "Q" -----------------------------------------
mkdir -p "$work/c3"
start quit 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c3"
if wait_for 'Install to which hard disk'; then
  key C; wait_for 'requested'
  key B; wait_for 'Please confirm'
  key n; wait_for 'Install to which hard disk'
  key e; wait_for 'requested'
  key a; wait_for 'Please confirm'
  key Y; wait_for 'not found'
  expect_row 7 '                   Drive E: not found'
  expect_row 9 '                   Press any key to continue'
  key z; wait_for 'Install to which hard disk'
  key c; wait_for 'requested'
  key q
  expect_rc 0
  wait_for 'Goodbye from the KesTRIX install program'
  [ -z "$(ls -A "$work/c3")" ] || fail "files written after quitting"
fi
shell_output="printf 'earlier\\nshell\\noutput\\n'"
start quit_first 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c3"
shell_output=""
if wait_for 'Install to which hard disk'; then
  key q
  expect_rc 0
  wait_for 'Goodbye from the Kestrix install program'
  # The terminal is left as the goodbye leaves the screen: cleared, the text on row 1, white
  # on black (bright white 97 on black 40).
  expect_row 1 'Goodbye from the Kestrix install program'
  [ -z "$(screen | sed -n '2,$p' | tr -d ' \n')" ] || fail "more than the goodbye on the screen"
  first=$(t capture-pane -p -e -t "$scenario" | sed -n 1p)
  grep -qE $'\e\\[(97;40|40;97|97m\e\\[40)m?Goodbye' <<<"$first" ||
    fail "the goodbye is not white on black: $(printf '%q' "$first")"
fi

# --- Messages begin with the name the program is installed as -----------------------------------
scenario=messages
ln -s "$program" "$work/kstx-installer"
message=$("$work/kstx-installer" --bogus 2>&1 >/dev/null | head -1)
[ "$message" = "kstx-installer: unknown option '--bogus'" ] || fail "unknown option: $message"
message=$("$work/kstx-installer" </dev/null 2>&1 >/dev/null | head -1)
case "$message" in
  "kstx-installer: needs a terminal"*) ;;
  *) fail "without a terminal: $message" ;;
esac

# --- A folder that cannot be created: the abort page stays ---------------------------------------
start aborted 80 25 --no-wait "--drive=A:$work/a" "--drive=C:/proc"
if wait_for 'Install to which hard disk'; then
  key c; wait_for 'requested'
  key a; wait_for 'Please confirm'
  key y
  expect_rc 0
  wait_for 'Install aborted'
  wait_for 'Cannot create Directory C:\KSTX'
fi

# --- kstx's folder lock: the installer stops while it is taken, and holds it while it runs --------
# flock(1) takes the lock as kstx does (flock on the folder itself); then the real kstx, started
# while the installer waits at its last page, finds the folder in use.
mkdir -p "$work/c5/KSTX/units"
cp "$work/a/EMPTY.DAT" "$work/c5/KSTX/OLD.DAT"
(exec 9<"$work/c5/KSTX" && flock -n 9 && exec sleep 60) &
holder=$!
sleep 0.2
start locked 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c5"
if wait_for 'Install to which hard disk'; then
  key c; wait_for 'requested'
  key a; wait_for 'Please confirm'
  key y
  wait_for 'kstx is running in C:\KSTX'
  expect_rc 75
  [ "$(ls -A "$work/c5/KSTX")" = "$(printf 'OLD.DAT\nunits')" ] || fail "files changed: $(ls -A "$work/c5/KSTX")"
fi
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
kstx="$build/kstx"
if [ -x "$kstx" ]; then
  start holding 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c5"
  if wait_for 'Install to which hard disk'; then
    key c; wait_for 'requested'
    key a; wait_for 'Please confirm'
    key y; wait_for 'Do you want to overwrite'
    key y; wait_for 'Press any key to continue'
    echo 'key ESC' >"$work/quit.txt"
    (cd "$work/c5/KSTX" && "$kstx" --headless --script="$work/quit.txt" --port=sim \
      --sim-dir=units >/dev/null 2>"$work/kstx.err")
    rc=$?
    [ $rc -eq 75 ] || fail "kstx beside the installer ended with $rc: $(cat "$work/kstx.err")"
    key x
    expect_rc 0
  fi
fi

# --- Ctrl+C at a question restores the terminal ---------------------------------------------------
mkdir -p "$work/c4"
start interrupted 80 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c4"
if wait_for 'Install to which hard disk'; then
  key c; wait_for 'requested'
  t send-keys -t "$scenario" C-c
  expect_rc 130
  screen | grep -q 'Goodbye' && fail "a goodbye after Ctrl+C"
  [ -z "$(ls -A "$work/c4")" ] || fail "files written after Ctrl+C"
fi

# --- A terminal smaller than 80 x 25 -------------------------------------------------------------
start small 79 25 --no-wait "--drive=A:$work/a" "--drive=C:$work/c4"
expect_rc 1
wait_for 'needs at least 80 columns and 25 rows'
screen | grep -q 'Quorvel' && fail "a page drawn on a small terminal"
start short 80 24 --no-wait "--drive=A:$work/a" "--drive=C:$work/c4"
expect_rc 1
wait_for 'the terminal is 80 x 24'

# --- The default drives: A: the distribution folder, C: the home folder ---------------------------
dist="$build/share/kstx/dist"
if [ -d "$dist" ]; then
  start defaults 80 25 --no-wait
  if wait_for 'Install to which hard disk'; then
    key c; wait_for 'requested'
    key a; wait_for 'Please confirm'
    key y; wait_for 'Press any key to continue'
    key x
    expect_rc 0
    for f in "$dist"/*; do
      cmp -s "$f" "$work/home/KSTX/$(basename "$f")" || fail "$(basename "$f") not installed"
    done
  fi
else
  echo "no distribution folder at $dist: default drives not tried"
fi

[ "$failures" -eq 0 ] && echo "all terminal checks passed"
[ "$failures" -eq 0 ]
