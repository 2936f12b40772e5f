#!/usr/bin/env bash
# The whole program, headless: "View results of last contest" on a prepared contest file shows
# the ranked pilots in place order, names the latest report from the counter file (which need
# not exist), leaves out the omitted pilot, and changes no file.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
kstx="$build/kstx"
[ -x "$kstx" ] || { echo "skipped: $kstx is not built"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
cp "$src/tests/contest/data/results_ranked.zol" "$work/Active.zol"
printf '41\r\n' >"$work/TFile.num"
cd "$work"
cp Active.zol Active.before
cat >script.txt <<'SCRIPT'
# main menu: the fourth choice
key DOWN
key DOWN
key DOWN
key ENTER
text results.txt
shot results.png
key x
key ESC
# back in the menu on the same choice: down to Quit
key DOWN
key DOWN
key DOWN
key DOWN
key DOWN
key DOWN
key DOWN
key DOWN
key ENTER
SCRIPT
"$kstx" --headless --script=script.txt --shots="$work" >stdout.txt 2>stderr.txt
rc=$?
fail=0
check() { if ! eval "$1"; then echo "FAILED: $2"; fail=1; fi; }
check '[ $rc -eq 0 ]' "exit code 0 after Quit (got $rc: $(cat stderr.txt))"
check '[ -f results.txt ]' "the results screen was shown (the menu choice must reach ViewLastResults in kstx)"
[ -f results.txt ] || exit 1
check 'grep -qx "[0-9]* [0-9]* 0 \"Full details have been saved in file \\\\\"ZOL0041.txt\\\\\"\"" results.txt' \
  "the box names ZOL0041.txt in quotes"
check 'grep -q "\"(Press Esc. to return to main menu)\"" results.txt' "the Esc prompt"
# The names at x 164, top to bottom, are the ranking table of the report for this contest.
expected=$(sed -n '8,30p' "$src/tests/contest/data/results_fixture.txt" | tr -d '\r' | cut -c9-30 |
  sed 's/ *$//')
shown=$(grep '^164 ' results.txt | grep -v '"Name"' | sort -n -k2 | sed 's/^164 [0-9]* 0 "\(.*\)"$/\1/')
check '[ "$shown" = "$expected" ]' "rows in place order:
$shown
expected:
$expected"
check '! grep -q "\"Dave\"" results.txt' "the omitted pilot is not shown"
check '[ $(grep -c "^464 [0-9]* 0 \"CONTINUOUS\"$" results.txt) -eq 2 ]' "two pilots with continuous fire"
check '! grep -q "pilot list has changed" results.txt' "no notice straight after a collection"
check 'cmp -s Active.zol Active.before' "the contest file is unchanged"
check '[ "$(cat TFile.num)" = "$(printf "41\r\n")" ]' "the counter file is unchanged"
check '! ls ZOL* >/dev/null 2>&1' "no report is written"
check 'grep -q "Quorvel Kestrix Interface closed" stdout.txt' "the program closed normally"
if [ -n "${KSTX_KEEP_SHOTS:-}" ]; then cp results.png "$KSTX_KEEP_SHOTS/view_results.png"; fi
exit $fail
