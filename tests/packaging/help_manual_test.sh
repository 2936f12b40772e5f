#!/usr/bin/env bash
# Every option and command that kstx --help, kstx-sim --help, kstx-results --help and the
# installer's --help name is in the manual page, and the other way round for the options and
# their short forms; --help and the manual page list the same exit statuses.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fail=0
check() {  # PROGRAM MANUAL
  local help manual
  help=$("$1" --help)
  manual=$(sed 's/\\-/-/g; s/\\f[BIR]//g' "$2")
  for opt in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$opt" <<<"$manual" || { echo "FAIL: $opt of $1 is not in $2"; fail=1; }
  done
  for opt in $(sed 's/\\-/-/g' "$2" | grep -oE -- '^\.(B|BI|BR) +--[a-z][a-z-]*' |
               grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$opt" <<<"$help" || { echo "FAIL: $opt of $2 is not in $1 --help"; fail=1; }
  done
  # The short forms: "  -V, --version" in --help, ".BR \-V ", " \-\-version" in the page.
  local help_short manual_short
  help_short=$(grep -oE -- '^  -[A-Za-z],' <<<"$help" | grep -oE -- '-[A-Za-z]' | sort -u | tr '\n' ' ')
  manual_short=$(sed 's/\\-/-/g' "$2" | grep -oE -- '^\.(B|BR) +-[A-Za-z]\b' |
                 grep -oE -- '-[A-Za-z]' | sort -u | tr '\n' ' ')
  [ "$help_short" = "$manual_short" ] ||
    { echo "FAIL: short options: $1 --help has $help_short, $2 has $manual_short"; fail=1; }
  # --help: the numbers that begin the lines under "Exit status:". The manual page: the
  # numbers of the tags (.TP, then .B or .BR) under EXIT STATUS.
  local help_codes manual_codes
  help_codes=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | grep -oE '^  [0-9][0-9, ]*' |
               grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
  manual_codes=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$2" | grep -A1 '^\.TP' |
                 grep -E '^\.BR? ' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
  [ -n "$help_codes" ] || { echo "FAIL: $1 --help lists no exit status"; fail=1; }
  [ "$help_codes" = "$manual_codes" ] ||
    { echo "FAIL: exit statuses: $1 --help lists $help_codes, $2 lists $manual_codes"; fail=1; }
}
check "$build/kstx" "$src/docs/man/kstx.1"
check "$build/kstx-sim" "$src/docs/man/kstx-sim.1"
check "$build/installer/installer" "$src/docs/man/kstx-installer.1"
check "$build/kstx-results" "$src/docs/man/kstx-results.1"
for cmd in sheet html csv season; do
  "$build/kstx-results" --help | grep -qE "^  $cmd\b" || { echo "FAIL: kstx-results --help lacks $cmd"; fail=1; }
  grep -qE "^\.B $cmd$" "$src/docs/man/kstx-results.1" ||
    { echo "FAIL: kstx-results.1 lacks the command $cmd"; fail=1; }
done
for cmd in new list show plug unplug fly set fault; do
  "$build/kstx-sim" --help | grep -qE "^  $cmd\b" || { echo "FAIL: kstx-sim --help lacks $cmd"; fail=1; }
  grep -qE "^\\\\fB$cmd\\\\fR|^\.B $cmd$|^\.BI $cmd " "$src/docs/man/kstx-sim.1" ||
    { echo "FAIL: kstx-sim.1 lacks the command $cmd"; fail=1; }
done
exit $fail
