#!/usr/bin/env bash
# Runs a small contest headless on simulated units (tools/first_contest.sh) and keeps
# screenshots of it in docs/ for the README and the user guide: the main menu, registration,
# collection and the results, and the results file it writes; then the results sheet (through
# pdftoppm) and the results page (headless Chromium, as a phone shows it).
#   tools/make_screenshots.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$src/tools/first_contest.sh" "$build" "$src/data" "$work"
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
