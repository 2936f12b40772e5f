#!/usr/bin/env bash
# The package's tests run by two users of one machine, one after the other. A temporary
# unprivileged user builds the package with its tests (dpkg-buildpackage -b) from a scratch copy
# of the source tree; then a second one, given that build, runs the package build's test step
# (debian/rules override_dh_auto_test) in it: a second compile would only make the test slower.
# Both pass, and neither leaves anything of its own in /tmp, where the other would trip over it:
# every test keeps its temporary files in a folder of its own in the build folder.
# Needs root (to make the users); elsewhere it exits 77.
# Arguments: build folder, source folder.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if grep -q '^KSTX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skipped: sanitizer build"; exit 77
fi
[ "$(id -u)" -eq 0 ] || { echo "skipped: making the two users needs root"; exit 77; }
for tool in dpkg-buildpackage dh fakeroot useradd userdel setpriv; do
  command -v "$tool" >/dev/null && continue
  [ "${CI:-}" = true ] && { echo "FAIL: $tool is not installed"; exit 1; }
  echo "skipped: $tool is not installed"; exit 77
done

users=()
work=""
cleanup() {
  for u in "${users[@]}"; do userdel "$u" 2>/dev/null; done
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT
# The users' folders: in this test's temporary folder, or in /tmp when a folder above that one is
# closed to other users (a build folder in root's home).
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-two-users.XXXXXX")
chmod 755 "$work"
if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$work"; then
  rm -rf "$work"
  work=$(mktemp -d /tmp/kstx-two-users.XXXXXX)
  chmod 755 "$work"
fi
. "$src/tests/packaging/source_copy.sh"
# The package's tree, with the packages dpkg-buildpackage writes beside the source.
source_copy "$src" "$work/package/src"
fail=0

# as_user N COMMAND...: runs COMMAND in the tree as user N, with a home of its own and only its
# own environment (no TMPDIR: the build and its tests see the shared /tmp); output in userN.log.
as_user() {
  local n=$1 user="kstx-build$1-$$"
  shift
  useradd --system --no-create-home --home-dir "$work/home$n" --user-group \
    --shell /usr/sbin/nologin "$user" || { echo "FAIL: useradd $user"; exit 1; }
  users+=("$user")
  local uid
  uid=$(id -u "$user")
  mkdir -m 700 "$work/home$n"
  chown -R "$user:" "$work/home$n" "$work/package"
  local start=$SECONDS
  touch "$work/start$n"
  (cd "$work/package/src" &&
     setpriv --reuid="$user" --regid="$user" --init-groups \
       env -i HOME="$work/home$n" USER="$user" LOGNAME="$user" \
       PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$(nproc)" "$@") \
    >"$work/user$n.log" 2>&1
  local rc=$?
  echo "user $n ($user, uid $uid): $* ended with $rc after $((SECONDS - start)) s"
  if [ $rc -ne 0 ]; then
    grep -E 'Permission denied|\*\*\*Failed|\*\*\*Timeout|The following tests FAILED' -A20 \
      "$work/user$n.log" | head -60
    tail -20 "$work/user$n.log"
    echo "FAIL: $* as user $n"
    fail=1
  fi
  grep -E '^[0-9]+% tests passed' "$work/user$n.log" || { echo "FAIL: user $n ran no tests"; fail=1; }
  # Whatever the user left in /tmp (the folder of this test aside) is in the next user's way.
  # (-newer: files of an earlier user who had the same uid are not this one's.)
  local left
  left=$(find /tmp -xdev -user "$uid" -newer "$work/start$n" -not -path "$work" \
    -not -path "$work/*" 2>/dev/null)
  [ -z "$left" ] || { echo "$left"; echo "FAIL: user $n left files in /tmp"; fail=1; }
}

# -d: tools/setup_deps.sh --test has installed the build dependencies and checked them against
# debian/control, and the package database may be half way through another program's apt.
as_user 1 dpkg-buildpackage -us -uc -b -d
ls "$work/package"/kstx_*.deb >/dev/null 2>&1 || { echo "FAIL: user 1's build made no package"; fail=1; }
as_user 2 make -f debian/rules override_dh_auto_test
exit $fail
