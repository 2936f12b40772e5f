#!/usr/bin/env bash
# The command-line conventions of kstx, kstx-sim and kstx-installer, one table for the three:
# -h and --help print the usage on stdout and exit 0; --version prints "PROGRAM VERSION" and
# exits 0; an option's value may follow after '=' or as the next argument; a usage error is the
# line "PROGRAM: what is wrong", the line "Try 'PROGRAM --help' for more information." on stderr,
# nothing on stdout, and exit status 64.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-cli-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

# The installer is built as "installer" and installed as kstx-installer; its messages use the
# installed name.
declare -A binary=([kstx]="$build/kstx" [kstx-sim]="$build/kstx-sim"
                   [kstx-installer]="$build/installer/installer")
version=$(sed -n '1s/^kstx (\([^)]*\)).*/\1/p' "$src/debian/changelog")

# A contest folder with a unit, and a script that quits from the main menu.
cp "$src"/data/* "$work"
mkdir "$work/units"
"$build/kstx-sim" --sim-dir="$work/units" new ALPHA >/dev/null
{
  for _ in $(seq 11); do echo "key DOWN"; done
  echo "key ENTER"
} >"$work/quit.txt"

# run PROGRAM ARGUMENTS...: sets status, out and err.
run() {
  local program=$1
  shift
  (cd "$work" && timeout -k 2 20 "${binary[$program]}" "$@") >"$work/out" 2>"$work/err" </dev/null
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

report() {  # PROGRAM ARGUMENTS WHAT
  echo "FAIL: $1 $2: $3"
  echo "    status $status; stdout: $(head -c 300 <<<"$out" | head -3)"
  echo "    stderr: $(head -3 <<<"$err")"
  fail=1
}

# Rows: PROGRAM | ARGUMENTS | EXPECTED (help, version, ok STATUS, or usage MESSAGE)
while IFS='|' read -r program args expected; do
  program=$(sed 's/^ *//; s/ *$//' <<<"$program")
  args=$(sed 's/^ *//; s/ *$//' <<<"$args")
  [ -z "$program" ] && continue
  expected=$(sed 's/^ *//; s/ *$//' <<<"$expected")
  # shellcheck disable=SC2086 # the arguments split at blanks on purpose
  run "$program" $args
  kind=${expected%% *}
  case "$kind" in
    help)
      [ "$status" -eq 0 ] && [ -z "$err" ] && [[ $out == "Usage: $program "* ]] &&
        grep -q '^Exit status:' <<<"$out" || report "$program" "$args" "not the usage and exit 0"
      ;;
    version)
      [ "$status" -eq 0 ] && [ -z "$err" ] && [ "$out" = "$program $version" ] ||
        report "$program" "$args" "not '$program $version' and exit 0"
      ;;
    ok)
      [ "$status" -eq "${expected#ok }" ] || report "$program" "$args" "status is not ${expected#ok }"
      ;;
    usage)
      want="$program: ${expected#usage }"$'\n'"Try '$program --help' for more information."
      [ "$status" -eq 64 ] && [ -z "$out" ] && [ "$err" = "$want" ] ||
        report "$program" "$args" "not the usage error: $want"
      ;;
    *) echo "FAIL: bad row: $program | $args | $expected"; fail=1 ;;
  esac
done <<'ROWS'
kstx           | --help                        | help
kstx           | -h                            | help
kstx           | --version                     | version
kstx           | --bogus                       | usage unknown option '--bogus'
kstx           | --bogus=1                     | usage unknown option '--bogus=1'
kstx           | -x                            | usage unknown option '-x'
kstx           | --help=yes                    | usage option '--help' takes no value
kstx           | --script                      | usage option '--script' needs a value
kstx           | --shots=                      | usage option '--shots' needs a value
kstx           | menu                          | usage unexpected argument 'menu'
kstx           | --port serial                 | usage --port takes auto, sim, ppdev or i2c:DEVICE
kstx           | --scale 0                     | usage --scale takes 1 to 16
kstx           | --fullscreen --window         | usage --fullscreen and --window exclude each other
kstx           | --seed -1                     | usage --seed takes a whole number
kstx           | --headless                    | usage --headless needs --script=FILE
kstx           | --port sim --version          | version
kstx           | -V                            | version
kstx           | --headless --script=missing   | usage --script: cannot read missing: No such file or directory
kstx           | --headless --script=.         | usage --script: . is not a regular file
kstx           | --headless --script quit.txt --port sim --sim-dir units --clock 2026-06-13T10:30 --seed 7 | ok 0
kstx           | --headless --script=quit.txt --port=sim --sim-dir=units --clock=2026-06-13T10:30 --seed=7 | ok 0
kstx-sim       | --help                        | help
kstx-sim       | -h                            | help
kstx-sim       | list --help                   | help
kstx-sim       | --version                     | version
kstx-sim       | -V                            | version
kstx-sim       | list -V                       | version
kstx-sim       | --bogus                       | usage unknown option '--bogus'
kstx-sim       | list -x                       | usage unknown option '-x'
kstx-sim       | --sim-dir                     | usage option '--sim-dir' needs a value
kstx-sim       |                               | usage no command given
kstx-sim       | explode                       | usage unknown command "explode"
kstx-sim       | list --number 3               | usage --number goes with new only
kstx-sim       | --sim-dir units fly --seed    | usage option '--seed' needs a value
kstx-sim       | --sim-dir units list          | ok 0
kstx-sim       | --sim-dir units new BRAVO --number 7 | ok 0
kstx-sim       | --sim-dir=units fly --seed 3  | ok 0
kstx-sim       | --sim-dir=units set ALPHA 40 -100 0xFF | ok 0
kstx-sim       | --sim-dir=units set ALPHA 300 1 | usage bad address 300: a unit memory address is 0 to 255
kstx-installer | --help                        | help
kstx-installer | -h                            | help
kstx-installer | --version                     | version
kstx-installer | -V                            | version
kstx-installer | --version=1                   | usage option '--version' takes no value
kstx-installer | --bogus                       | usage unknown option '--bogus'
kstx-installer | -x                            | usage unknown option '-x'
kstx-installer | --no-wait=1                   | usage option '--no-wait' takes no value
kstx-installer | --drive                       | usage option '--drive' needs a value
kstx-installer | --drive Q                     | usage --drive needs a drive letter, a colon and a folder: Q
kstx-installer | C:                            | usage unexpected argument 'C:'
kstx-installer | --drive C:/tmp --version      | version
ROWS

# The value after a blank is the same value as after '=': the unit made with --number 7 has it.
grep -q 'unit number  *122-123 7$' <("$build/kstx-sim" --sim-dir="$work/units" show BRAVO) ||
  { echo "FAIL: kstx-sim new BRAVO --number 7 did not give unit number 7"; fail=1; }
exit $fail
