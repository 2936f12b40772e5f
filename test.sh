#!/usr/bin/env bash
# Builds KSTX and runs every test. Extra arguments go to cmake (for example -DKSTX_SANITIZE=ON);
# KSTX_BUILD_DIR chooses the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup_deps.sh" --test
build="${KSTX_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKSTX_WERROR=ON \
  -DKSTX_TEST_HOOKS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
