#!/usr/bin/env bash
# The Debian package: cpack builds it, its file list and dependencies are right, and what it
# installs works: kstx-installer (drive C: a temporary folder) sets up a contest folder from
# share/kstx/dist, and kstx started headless in that folder reaches the main menu and quits.
# On CI (CI=true, as root) the package is installed for real with apt-get; elsewhere it is
# unpacked into a temporary root.
set -uo pipefail
build=$(cd "$1" && pwd)
if grep -q '^KSTX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skipped: sanitizer build"; exit 77
fi
for tool in cpack dpkg-deb tmux; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/kstx-package.XXXXXX)
socket="kstx-package-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }

# cpack writes into the build folder; keep one package at a time.
(cd "$build" && rm -f kstx_*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$build"/kstx_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/kstx ./usr/bin/kstx-sim ./usr/bin/kstx-installer \
         ./usr/share/kstx/dist/Rules.dat ./usr/share/kstx/dist/DefRules.dat \
         ./usr/share/kstx/dist/Port.num ./usr/share/kstx/dist/Active.zol \
         ./usr/share/kstx/dist/TFile.num ./usr/share/kstx/dist/FNTIMG.DAT \
         ./usr/share/man/man1/kstx.1.gz ./usr/share/man/man1/kstx-sim.1.gz \
         ./usr/share/man/man1/kstx-installer.1.gz; do
  grep -qx -- "$f" <<<"$contents" || say_fail "the package lacks $f"
done
grep -q '/installer$' <<<"$contents" && say_fail "a program named plain installer is packaged"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libncursesw6; do
  grep -q "$lib" <<<"$depends" || say_fail "Depends lacks $lib: $depends"
done

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; say_fail "apt-get install of the package"; }
  bin=/usr/bin
else
  dpkg-deb -x "$deb" "$work/root"
  bin="$work/root/usr/bin"
fi
for prog in kstx kstx-sim kstx-installer; do
  [ -x "$bin/$prog" ] || say_fail "$prog is not installed in $bin"
done
[ $fail -eq 0 ] || exit 1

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
exit $fail
