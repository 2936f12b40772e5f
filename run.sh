#!/usr/bin/env bash
# Builds KSTX and starts it in ./play on simulated units (the folder is made from data/ once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup_deps.sh"
build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target kstx kstx-sim
play="$here/play"
if [ ! -d "$play" ]; then
  mkdir -p "$play/units"
  cp "$here"/data/* "$play/"
  for u in ALPHA BRAVO CHARLIE DELTA; do
    "$build/kstx-sim" --sim-dir="$play/units" new "$u" >/dev/null
  done
fi
cd "$play"
exec "$build/kstx" --port=sim --sim-dir="$play/units" "$@"
