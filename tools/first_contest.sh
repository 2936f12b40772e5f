#!/usr/bin/env bash
# Runs the README's first contest headless on four simulated units: a new pilot list, three
# combat rounds, the collection and the results, with screenshots of each step in WORK/shots.
# tools/make_screenshots.sh keeps those for the README, and the package's autopkgtest runs the
# installed programs through it.
#   tools/first_contest.sh PROGRAMS DIST WORK
# PROGRAMS is the folder of kstx and kstx-sim (a build folder, /usr/bin), DIST the files a new
# contest folder starts with (data/, /usr/share/kstx/dist), WORK an empty folder, which becomes
# the contest folder.
set -euo pipefail
programs=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
work=$(cd "$3" && pwd)
cp "$dist"/* "$work"/
mkdir -p "$work/units" "$work/shots"
sim() { "$programs/kstx-sim" --sim-dir="$work/units" "$@" >/dev/null; }

# Four units with their pilots' names already stored (marker 170, length, characters).
name_unit() {
  local unit=$1 name=$2 bytes=() i
  for ((i = 0; i < ${#name}; i++)); do bytes+=("$(printf '%d' "'${name:i:1}")"); done
  sim set "$unit" 55 170 "${#name}" "${bytes[@]}"
}
n=1001
for pair in ALPHA:Alice BRAVO:Bruno CHARLIE:Carmen DELTA:Dmitri; do
  sim new "${pair%%:*}" --number=$n
  name_unit "${pair%%:*}" "${pair#*:}"
  n=$((n + 1))
done

cat >"$work/contest.txt" <<'SCRIPT'
shot main_menu.png
# New pilot list: the rules first (accepted as they are), the warning, then each unit
key ENTER
shot rules.png
key ENTER
key ENTER
plug ALPHA
key ENTER
plug BRAVO
key ENTER
plug CHARLIE
key ENTER
plug DELTA
key ENTER
shot registration.png
key ESC
key ESC
# the flights
unplug
fly 11
fly 12
fly 13
# Collect results
key DOWN
key DOWN
key ENTER
plug ALPHA
key ENTER
plug BRAVO
key ENTER
plug CHARLIE
key ENTER
shot collection.png
plug DELTA
key ENTER
key ESC
shot results.png
key ESC
# Quit: from "Collect results" down to the last item
key DOWN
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
(cd "$work" && "$programs/kstx" --headless --script=contest.txt --port=sim --sim-dir=units \
   --shots=shots --clock=2026-06-13T10:30 --seed=2026 >/dev/null)
