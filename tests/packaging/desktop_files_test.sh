#!/usr/bin/env bash
# The desktop's view of kstx: the launcher passes desktop-file-validate and the AppStream file
# appstreamcli validate, both installed where desktops look (share/applications, share/metainfo)
# with the icon in the hicolor theme at every size; they name each other and the icon. The
# launcher's command opens the contest folder the installer makes (~/KSTX), and a missing
# folder is said plainly. Arguments: build folder, source folder.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null && continue
  if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
  echo "skipped: $tool is not installed"
  exit 77
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kstx-desktop-files.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }

id=org.kstx.kstx
cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
share="$work/usr/share"
launcher="$share/applications/$id.desktop"
metainfo="$share/metainfo/$id.metainfo.xml"
[ -f "$launcher" ] || say_fail "no launcher in share/applications"
[ -f "$metainfo" ] || say_fail "no AppStream file in share/metainfo"
desktop-file-validate "$launcher" || say_fail "desktop-file-validate rejects the launcher"
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; say_fail "appstreamcli rejects the AppStream file"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  say_fail "the AppStream file does not name the launcher"
grep -qx "Icon=$id" "$launcher" || say_fail "the launcher does not name the icon $id"
for size in 16 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  file "$icon" 2>/dev/null | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    say_fail "no ${size}x${size} icon: $(file "$icon" 2>&1)"
done

# The launcher's command, run as the desktop runs it (the quotes are the launcher's own), in a
# home folder with a contest folder KSTX, from another folder: kstx works in ~/KSTX.
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/s/^Exec=//p' "$launcher")
[ "$exec_line" = 'kstx "--dir=~/KSTX"' ] || say_fail "the launcher runs '$exec_line'"
mkdir -p "$work/home/KSTX" "$work/elsewhere"
cp "$src"/data/* "$work/home/KSTX/"
{
  echo "shot menu.png"
  for _ in $(seq 11); do echo "key DOWN"; done
  echo "key ENTER"
} >"$work/quit.txt"
(cd "$work/elsewhere" && HOME="$work/home" "$build/kstx" "--dir=~/KSTX" --headless \
  --script="$work/quit.txt" --port=sim >"$work/out.txt" 2>&1) ||
  say_fail "kstx --dir=~/KSTX failed: $(cat "$work/out.txt")"
[ -f "$work/home/KSTX/menu.png" ] || say_fail "kstx --dir=~/KSTX did not work in ~/KSTX"

# Without the folder: a plain message, exit 1, and nothing made.
(cd "$work/elsewhere" && HOME="$work/nohome" "$build/kstx" "--dir=~/KSTX" --headless \
  --script="$work/quit.txt" --port=sim >"$work/out.txt" 2>"$work/err.txt")
code=$?
[ "$code" = 1 ] || say_fail "a missing --dir folder gave exit $code, not 1"
grep -qF "kstx: cannot work in the folder ~/KSTX: No such file or directory (kstx-installer sets up a contest folder)" \
  "$work/err.txt" || say_fail "a missing --dir folder said: $(cat "$work/err.txt")"
[ -e "$work/nohome" ] && say_fail "kstx made the missing folder"

# The action "Results sheet of the last contest", run as the desktop runs it: kstx-results
# makes the sheet of the latest results file in ~/KSTX and hands it to xdg-open (here one that
# notes what it was given).
action=$(sed -n '/^\[Desktop Action results-sheet\]/,/^\[/s/^Exec=//p' "$launcher")
[ "$action" = 'kstx-results "--dir=~/KSTX" --open sheet' ] ||
  say_fail "the results sheet action runs '$action'"
grep -qx 'Name=Results sheet of the last contest' "$launcher" || say_fail "the action's name"
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
# A report as a real collection writes it (the results fixture lists an omitted pilot's
# leftover figures, which kstx-results refuses).
cp "$src/docs/example_results.txt" "$work/home/KSTX/ZOL0007.txt"
printf 7 >"$work/home/KSTX/TFile.num"
(cd "$work/elsewhere" && HOME="$work/home" PATH="$work/bin:$PATH" \
  "$build/kstx-results" "--dir=~/KSTX" --open sheet >"$work/out.txt" 2>&1) ||
  say_fail "the results sheet action failed: $(cat "$work/out.txt")"
for _ in $(seq 50); do [ -s "$work/opened.txt" ] && break; sleep 0.1; done
[ -s "$work/home/KSTX/ZOL0007.pdf" ] || say_fail "the action made no ZOL0007.pdf in ~/KSTX"
[ "$(cat "$work/opened.txt" 2>/dev/null)" = ZOL0007.pdf ] ||
  say_fail "xdg-open was given '$(cat "$work/opened.txt" 2>/dev/null)', not ZOL0007.pdf"

# The board's systemd user unit: installed where systemd looks for packages' user units, running
# the installed kstx-results on ~/KSTX; systemd-analyze, where there is one, finds nothing wrong
# in it (but the manual page, which this install does not put where man looks).
unit="$work/usr/lib/systemd/user/kstx-board.service"
[ -f "$unit" ] || say_fail "no kstx-board.service in lib/systemd/user"
# (the prefix is the one the build was configured with: /usr in the package)
grep -qx "ExecStart=/.*/bin/kstx-results --dir=%h/KSTX serve" "$unit" ||
  say_fail "the unit runs $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
  sed "s#^ExecStart=[^ ]*#ExecStart=$build/kstx-results#" "$unit" >"$work/kstx-board.service"
  systemd-analyze verify "$work/kstx-board.service" 2>&1 | grep -v "Command 'man kstx-results(1)' failed" |
    grep . && say_fail "systemd-analyze verify finds fault with the unit"
fi

# The action "Results board": the board of ~/KSTX, opened in the desktop's browser. Run as the
# desktop runs it, on a free loopback port (the action's own is 8080, which this machine may be
# using), and stopped as a logout stops it.
action=$(sed -n '/^\[Desktop Action results-board\]/,/^\[/s/^Exec=//p' "$launcher")
[ "$action" = 'kstx-results "--dir=~/KSTX" --open serve' ] ||
  say_fail "the results board action runs '$action'"
grep -qx 'Name=Results board' "$launcher" || say_fail "the board action's name"
rm -f "$work/opened.txt"
(cd "$work/elsewhere" && HOME="$work/home" PATH="$work/bin:$PATH" \
  exec "$build/kstx-results" "--dir=~/KSTX" --open serve --listen=127.0.0.1:0 \
  >"$work/board.txt" 2>&1) &
board=$!
for _ in $(seq 100); do [ -s "$work/opened.txt" ] && break; sleep 0.1; done
opened=$(cat "$work/opened.txt" 2>/dev/null)
[[ "$opened" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || say_fail "the board action opened '$opened'"
command -v curl >/dev/null && { curl -s "$opened" | grep -q 'results of ZOL0007' ||
  say_fail "the board does not show ZOL0007: $(cat "$work/board.txt")"; }
kill -TERM "$board"
wait "$board" || say_fail "the board did not stop cleanly: $(cat "$work/board.txt")"
exit $fail
