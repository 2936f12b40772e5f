#!/usr/bin/env bash
# The build keeps the layers apart: every probe that reaches upward fails to build, the probe
# that reaches downward builds, kstx-sim carries neither the window library nor libpng, and
# kstx-results not the window library.
set -u
build=$1
source=$2
failures=0
for probe in "$source"/tests/layers/probes/*.cpp; do
  name=$(basename "$probe" .cpp)
  expect=$(sed -n 's|^// expect: ||p' "$probe")
  if cmake --build "$build" --target "layer_probe_$name" >"$build/layer_probe_$name.log" 2>&1; then
    got=build
  else
    got=fail
  fi
  # A probe must fail for the layering, not for some other fault in it.
  if [ "$got" = fail ] &&
    ! grep -q -E 'No such file or directory|undefined reference' "$build/layer_probe_$name.log"; then
    got="fail for another reason"
  fi
  if [ "$got" != "$expect" ]; then
    echo "probe $name: expected it to $expect, but it did $got; see $build/layer_probe_$name.log"
    failures=$((failures + 1))
  fi
done
if ldd "$build/kstx-sim" | grep -E -i 'libSDL2|libpng'; then
  echo "kstx-sim links the window library or libpng"
  failures=$((failures + 1))
fi
# kstx-results' cairo brings libpng with it; the window library must not come.
if ldd "$build/kstx-results" | grep -i 'libSDL2'; then
  echo "kstx-results links the window library"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
