#!/usr/bin/env bash
# Runs a small contest headless on simulated units (tools/first_contest.sh) and keeps
# screenshots of it in docs/ for the README: the main menu, registration, collection and the
# results, and the results file it writes.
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
echo "screenshots written to $src/docs"
