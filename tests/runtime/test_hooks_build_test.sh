#!/usr/bin/env bash
# The crash-test hooks are in test builds only: a build configured with the defaults and without
# its tests leaves the kill points' source out of the runtime library and compiles nothing with
# KSTX_TEST_HOOKS, so its kstx holds no kill point and ignores KSTX_TEST_KILL_AFTER. (The package
# is such a build; tests/packaging/package_test.sh checks its kstx itself.) Only configured, not
# built: the build files say what would be compiled, and how.
set -euo pipefail
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-plain-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
plain="$work/plain"
cmake -S "$source" -B "$plain" -DKSTX_TESTS=OFF >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "a plain build does not configure"; }
grep -qx 'KSTX_TEST_HOOKS:BOOL=OFF' "$plain/CMakeCache.txt" ||
  fail "a plain build has the test hooks: $(grep KSTX_TEST_HOOKS "$plain/CMakeCache.txt")"
# The runtime library's sources are where the kill points would be compiled.
sources=$(find "$plain" -path '*kstx_runtime.dir*' -name build.make)
[ -n "$sources" ] || fail "no build rules for the runtime library in $plain"
grep -q 'system\.cpp' $sources || fail "the runtime library's build rules name none of its sources"
if grep -l 'kill_point\.cpp' $sources; then fail "a plain build compiles the kill points"; fi
if grep -rl --include=flags.make 'KSTX_TEST_HOOKS' "$plain"; then
  fail "a plain build compiles code with KSTX_TEST_HOOKS"
fi
echo "ok: a plain build has no test hooks"
