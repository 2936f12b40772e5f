#!/usr/bin/env bash
# Runs a small contest headless on simulated units and keeps screenshots of it in docs/ for the
# README and the user guide: the main menu, registration, collection and the results; then the
# results sheet (through pdftoppm) and the results page (headless Chromium, as a phone shows it).
#   tools/make_screenshots.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cp "$src"/data/* "$work"/
mkdir -p "$work/units" "$work/shots"
sim() { "$build/kstx-sim" --sim-dir="$work/units" "$@" >/dev/null; }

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
(cd "$work" && "$build/kstx" --headless --script=contest.txt --port=sim --sim-dir=units \
   --shots=shots --clock=2026-06-13T10:30 --seed=2026 >/dev/null)
for shot in main_menu rules registration collection results; do
  cp "$work/shots/$shot.png" "$src/docs/$shot.png"
done
cp "$work"/ZOL0001.txt "$src/docs/example_results.txt"

"$build/kstx-results" --dir="$work" sheet >/dev/null
"$build/kstx-results" --dir="$work" html >/dev/null
pdftoppm -r 60 -png -singlefile "$work/ZOL0001.pdf" "$src/docs/results_sheet"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
  --user-data-dir="$work/chromium" --window-size=390,1000 \
  --screenshot="$src/docs/results_page.png" "file://$work/ZOL0001.html" 2>/dev/null
echo "screenshots written to $src/docs"
