#!/usr/bin/env bash
# The Debian packages the arm64 test VM is made from, one "PACKAGE VERSION FILE" a line: Debian's
# arm64 kernel and its headers (of the release whose common headers and kbuild tools are
# installed here, so that the arm64 headers work beside them) and the arm64 busybox-static. They
# are not installed but unpacked (tests/vm/vm_image.sh --arch arm64), from FILE, in the folder
# of downloaded packages (KSTX_ARM64_DEBS, by default apt's own /var/cache/apt/archives), where
# tools/setup_deps.sh --test puts them with apt-get download. Fails when no common headers are
# installed (linux-headers-amd64 brings them).
set -euo pipefail
debs=${KSTX_ARM64_DEBS:-/var/cache/apt/archives}
abi=""
for dir in $(ls -d /usr/src/linux-headers-*-common 2>/dev/null | sort -V); do
  a=${dir#/usr/src/linux-headers-}
  a=${a%-common}
  dpkg-query -W -f='${Status}' "linux-headers-$a-common" 2>/dev/null | grep -q "install ok installed" &&
    abi=$a
done
[ -n "$abi" ] || { echo "arm64_debs: no linux-headers-*-common installed" >&2; exit 1; }
version=$(dpkg-query -W -f='${Version}' "linux-headers-$abi-common")
busybox=$(apt-cache policy busybox-static:arm64 2>/dev/null | awk '/Candidate:/ { print $2 }')
[ -n "$busybox" ] && [ "$busybox" != "(none)" ] ||
  { echo "arm64_debs: apt knows no busybox-static:arm64 (dpkg --add-architecture arm64)" >&2; exit 1; }
line() {  # PACKAGE VERSION: with the file name apt gives it (an epoch's colon as %3a)
  echo "$1 $2 $debs/$1_${2/:/%3a}_arm64.deb"
}
line "linux-image-$abi-arm64" "$version"
line "linux-headers-$abi-arm64" "$version"
line busybox-static "$busybox"
