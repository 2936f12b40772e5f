#!/usr/bin/env bash
# The Debian package: dpkg-buildpackage builds it from a scratch copy of the source tree,
# lintian finds no error and no warning in the .deb and the .changes, the package holds what it
# should and carries the one version number, and what it installs works: kstx-installer (drive
# C: a temporary folder) sets up a contest folder from share/kstx/dist, kstx started headless
# in that folder reaches the main menu and quits, and the autopkgtest's tests pass. The packaged
# kstx links nothing new and holds no kill points (KSTX_TEST_KILL_AFTER has no effect on it). The source
# package leaves the scratch folders out, and lintian --pedantic finds nothing in it.
# On CI (CI=true, as root) the package is installed for real with apt-get; elsewhere it is
# unpacked into a temporary root.
# Arguments: build folder, source folder.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if grep -q '^KSTX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skipped: sanitizer build"; exit 77
fi
for tool in dpkg-buildpackage dpkg-deb dh lintian tmux strings; do
  command -v "$tool" >/dev/null && continue
  # On CI every tool is installed by tools/setup_deps.sh --test: a missing one is a fault.
  [ "${CI:-}" = true ] && { echo "FAIL: $tool is not installed"; exit 1; }
  echo "skipped: $tool is not installed"; exit 77
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-package.XXXXXX")
socket="kstx-package-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"  # tmux leaves its socket behind
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }

# A scratch copy of the source tree.
. "$src/tests/packaging/source_copy.sh"
source_copy "$src" "$work/src"
# The tests are left out of the package build: this test runs among them. The build
# dependencies were installed and checked against debian/control by tools/setup_deps.sh --test
# before the tests started (-d): the test does not read the package database, which another
# program's apt may have left half way.
(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -us -uc -b -d) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; echo "FAIL: dpkg-buildpackage"; exit 1; }
# The build is built with the package's flags (hardening, fortify): the compiler has nothing to
# say about it either.
grep -E '^[^ ]+:[0-9]+:[0-9]+: warning:' "$work/build.log" &&
  say_fail "the compiler warns in the package build"
version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb="$work/kstx_${version}_${arch}.deb"
changes="$work/kstx_${version}_${arch}.changes"
for f in "$deb" "$changes" "$work/kstx-dbgsym_${version}_${arch}.deb"; do
  [ -f "$f" ] || { ls "$work"; echo "FAIL: the build made no $(basename "$f")"; exit 1; }
done

# lintian on the .changes checks every package it lists (the .deb and the -dbgsym package)
# and the .buildinfo. Informational tags are shown too: each is fixed or overridden.
lintian -I --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1
lintian_rc=$?
grep -v 'running with root privileges' "$work/lintian.log"
[ $lintian_rc -eq 0 ] || say_fail "lintian reports errors or warnings"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/kstx ./usr/bin/kstx-sim ./usr/bin/kstx-installer ./usr/bin/kstx-results \
         ./usr/share/kstx/dist/Rules.dat ./usr/share/kstx/dist/DefRules.dat \
         ./usr/share/kstx/dist/Port.num ./usr/share/kstx/dist/Active.zol \
         ./usr/share/kstx/dist/TFile.num ./usr/share/kstx/dist/FNTIMG.DAT \
         ./usr/share/man/man1/kstx.1.gz ./usr/share/man/man1/kstx-sim.1.gz \
         ./usr/share/man/man1/kstx-installer.1.gz ./usr/share/man/man1/kstx-results.1.gz \
         ./usr/share/doc/kstx/copyright ./usr/share/doc/kstx/changelog.gz \
         ./usr/share/doc/kstx/user-guide.md.gz \
         ./usr/share/applications/org.kstx.kstx.desktop \
         ./usr/share/metainfo/org.kstx.kstx.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/org.kstx.kstx.png \
         ./usr/share/icons/hicolor/256x256/apps/org.kstx.kstx.png; do
  grep -qx -- "$f" <<<"$contents" || say_fail "the package lacks $f"
done
grep -q '/installer$' <<<"$contents" && say_fail "a program named plain installer is packaged"
# The source tree's README is for building from source; the package has the user guide.
grep -q '/README' <<<"$contents" && say_fail "the package holds a README of the source tree"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libncursesw6 libpangocairo fonts-dejavu-core; do
  grep -q "$lib" <<<"$depends" || say_fail "Depends lacks $lib: $depends"
done

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  # --reinstall: the same version left installed by an earlier run is replaced, not kept. What
  # the package depends on is installed already (tools/setup_deps.sh): apt fetches nothing and
  # waits for another apt run to end rather than fail.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; say_fail "apt-get install of the package"; }
  root=""
else
  dpkg-deb -x "$deb" "$work/root"
  root="$work/root"
fi
bin="$root/usr/bin"
for prog in kstx kstx-sim kstx-installer kstx-results; do
  [ -x "$bin/$prog" ] || say_fail "$prog is not installed in $bin"
done
[ $fail -eq 0 ] || exit 1

# The packaged kstx links what the package depends on and nothing more: its own libraries are
# the window library, libpng and the C++ run-time, and everything else ldd lists comes in
# through those.
kstx_needed="libSDL2-2.0.so.0 libpng16.so.16 libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6"
kstx_ldd=$(ldd "$bin/kstx" | awk '{print $1}')
allowed=" $kstx_needed linux-vdso.so.1 "
for lib in $kstx_needed; do
  path=$(ldd "$bin/kstx" | awk -v l="$lib" '$1 == l {print $3}')
  [ -n "$path" ] || { say_fail "the packaged kstx does not link $lib"; continue; }
  allowed+="$(ldd "$path" | awk '{print $1}' | tr '\n' ' ') "
done
for lib in $kstx_ldd; do
  case "$allowed" in
    *" $lib "* | *" ${lib##*/} "*) ;;
    *) say_fail "the packaged kstx links $lib, which it did not before" ;;
  esac
done
# The crash tests' kill points are built only into test builds: the packaged kstx holds none and
# ignores KSTX_TEST_KILL_AFTER.
strings "$bin/kstx" | grep -E 'KSTX_TEST_KILL|kill point' &&
  say_fail "the packaged kstx holds the kill points"

# One version number: the package's is what the programs and their manual pages say.
for prog in kstx kstx-sim kstx-installer kstx-results; do
  out=$("$bin/$prog" --version 2>&1)
  [ "$out" = "$prog $version" ] || say_fail "$prog --version printed \"$out\", not $prog $version"
done
for page in kstx kstx-sim kstx-installer kstx-results; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"kstx $version\"" ||
    say_fail "the manual page $page.1 does not name version $version"
done

# kstx-installer from the packaged distribution files into drive C:.
mkdir -p "$work/c/WINDOWS/DESKTOP"
printf 'set -g status off\n' >"$work/tmux.conf"
cat >"$work/install.sh" <<SCRIPT
env HOME="$work/c" "$bin/kstx-installer" --no-wait "--drive=C:$work/c"
echo \$? >"$work/install.rc"
exec sleep 600
SCRIPT
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s inst -x 80 -y 25 "bash $work/install.sh"
screen_has() {
  for _ in $(seq 200); do
    tmux -L "$socket" capture-pane -p -t inst | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the installer never showed: $1"
  tmux -L "$socket" capture-pane -p -t inst
  exit 1
}
screen_has 'Install to which hard disk'
tmux -L "$socket" send-keys -t inst -l c
screen_has 'Install from which floppy drive'
tmux -L "$socket" send-keys -t inst -l a
screen_has 'Please confirm'
tmux -L "$socket" send-keys -t inst -l y
screen_has 'Press any key to continue'
tmux -L "$socket" send-keys -t inst -l x
for _ in $(seq 100); do [ -f "$work/install.rc" ] && break; sleep 0.1; done
[ "$(cat "$work/install.rc" 2>/dev/null)" = 0 ] || say_fail "kstx-installer did not end with 0"
for f in Rules.dat DefRules.dat Port.num Active.zol TFile.num FNTIMG.DAT; do
  [ -f "$work/c/KSTX/$f" ] || say_fail "the installer did not copy $f"
done
[ -f "$work/c/KSTX/KSTX.BAT" ] || say_fail "no KSTX.BAT in the contest folder"

# kstx in the new contest folder: the main menu, then Quit.
cd "$work/c/KSTX" && mkdir -p units
{ echo "text menu.txt"; for _ in $(seq 11); do echo "key DOWN"; done; echo "key ENTER"; } >script.txt
out=$("$bin/kstx" --headless --script=script.txt --port=sim --sim-dir=units 2>"$work/kstx.err")
rc=$?
[ $rc -eq 0 ] || { cat "$work/kstx.err"; say_fail "kstx ended with $rc"; }
[ "$out" = "Quorvel Kestrix Interface closed" ] || say_fail "kstx printed: $out"
grep -q '"KESTRIX MAIN MENU"' menu.txt || say_fail "kstx did not reach the main menu"
# With the crash tests' hook asked for, it would stop at its first port access: it runs the same.
out=$(env KSTX_TEST_KILL_AFTER=1 "$bin/kstx" --headless --script=script.txt --port=sim \
        --sim-dir=units 2>"$work/kstx-kill.err")
rc=$?
[ $rc -eq 0 ] || { cat "$work/kstx-kill.err"; say_fail "kstx with KSTX_TEST_KILL_AFTER=1 ended with $rc"; }
[ "$out" = "Quorvel Kestrix Interface closed" ] ||
  say_fail "kstx with KSTX_TEST_KILL_AFTER=1 printed: $out"
grep -q 'kill point' "$work/kstx-kill.err" && say_fail "the packaged kstx counts kill points"

# The autopkgtest's tests on the installed or unpacked package: autopkgtest itself needs a
# testbed of its own, so the scripts run here directly, as it would run them in the tree.
for t in contest desktop-files; do
  (cd "$work/src" && KSTX_ROOT="$root" AUTOPKGTEST_TMP="$work" "debian/tests/$t") \
    >"$work/$t.log" 2>&1 || { cat "$work/$t.log"; say_fail "the autopkgtest $t"; }
done

# The source package: the scratch folders of a working tree stay out of it, and lintian
# --pedantic has nothing to say about it.
mkdir -p "$work/src/build/CMakeFiles" "$work/src/build-sanitize" "$work/src/play/units"
touch "$work/src/build/CMakeFiles/scratch" "$work/src/play/Active.zol"
(cd "$work/src" && dpkg-buildpackage -us -uc -S -d) >"$work/source.log" 2>&1 ||
  { tail -20 "$work/source.log"; say_fail "dpkg-buildpackage -S"; }
tarball=$(ls "$work"/kstx_"$version".tar.* 2>/dev/null | head -1)
if [ -n "$tarball" ]; then
  tar -tf "$tarball" | grep -E '^[^/]+/(build[^/]*|play)(/|$)' &&
    say_fail "the source package holds a scratch folder"
  lintian -I --pedantic --fail-on error,warning,info,pedantic "$work/kstx_$version.dsc" \
    >"$work/lintian-source.log" 2>&1 ||
    { cat "$work/lintian-source.log"; say_fail "lintian --pedantic on the source package"; }
else
  say_fail "dpkg-buildpackage -S made no source tarball"
fi
exit $fail
