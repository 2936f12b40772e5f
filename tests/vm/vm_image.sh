#!/usr/bin/env bash
# Builds what the test VM boots: BUILD_DIR/vm/base.cpio, an initramfs with busybox, the kernel
# modules the tests load (parallel port, printer, I2C and the disk that carries results back),
# the test module built against the kernel's headers, the kstx programs with their shared
# libraries, the delivered data files and the init script; and BUILD_DIR/vm/kernel, the kernel
# it belongs to. Prints the kernel release. Nothing is rebuilt when nothing changed.
#   tests/vm/vm_image.sh [--arch amd64|arm64] BUILD_DIR
#
# amd64 (the default): the installed Debian kernel, its modules and headers, busybox-static,
# and kstx_unit, the test port with a unit behind it.
# arm64: BUILD_DIR is an arm64 build. Debian's arm64 kernel and headers and the arm64 busybox
# are unpacked from their packages (tests/vm/arm64_debs.sh says which) into BUILD_DIR/vm/system,
# the headers beside the installed common headers and kbuild tools, and the test module,
# kstx_24c02 (an I2C adapter with a 24C02 behind it: that kernel has no i2c-stub), is built with
# the cross compiler. The programs' libraries are the multiarch arm64 ones.
set -euo pipefail
arch=amd64
if [ "${1:-}" = --arch ]; then
  arch=$2
  shift 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
vm="$build/vm"
mkdir -p "$vm"

fail() {
  echo "vm_image: $*" >&2
  exit 1
}

command -v cpio >/dev/null || fail "cpio is missing"
command -v depmod >/dev/null || fail "depmod is missing (kmod)"
case "$arch" in
  amd64)
    # The newest Debian kernel whose headers are installed too (linux-image-amd64 and
    # linux-headers-amd64, installed together by tools/setup_deps.sh, always match).
    release=""
    for k in $(ls /boot/vmlinuz-*-amd64 2>/dev/null | sort -V); do
      r=${k#/boot/vmlinuz-}
      if [ -d "/lib/modules/$r/kernel" ] && [ -e "/lib/modules/$r/build/Makefile" ]; then release=$r; fi
    done
    [ -n "$release" ] ||
      fail "no Debian kernel with matching headers (/boot/vmlinuz-*-amd64 and /lib/modules/*/build); run tools/setup_deps.sh --test"
    system=""
    headers="/lib/modules/$release/build"
    busybox=$(command -v busybox) || fail "busybox is missing (busybox-static)"
    cc=cc
    make_args=()
    test_module=kstx_unit
    modules=(parport parport_pc ppdev lp i2c-dev i2c-stub i2c-piix4 virtio_pci virtio_blk)
    ;;
  arm64)
    command -v aarch64-linux-gnu-gcc >/dev/null ||
      fail "aarch64-linux-gnu-gcc is missing (crossbuild-essential-arm64)"
    command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"
    system="$vm/system"
    debs=$("$here/arm64_debs.sh") || fail "the arm64 kernel packages cannot be named"
    while read -r _ _ file; do
      [ -f "$file" ] || fail "$file is missing; run tools/setup_deps.sh --test"
    done <<<"$debs"
    release=$(awk 'NR == 1 { sub(/^linux-image-/, "", $1); print $1 }' <<<"$debs")
    # Unpacked once for each set of packages.
    if [ "$(cat "$system/.debs" 2>/dev/null)" != "$debs" ]; then
      rm -rf "$system"
      mkdir -p "$system/usr/lib"
      while read -r _ _ file; do
        dpkg-deb -x "$file" "$system" || fail "$file cannot be unpacked"
      done <<<"$debs"
      # The headers' scripts and tools are the installed kbuild tools (a relative link).
      kbuild=$(readlink "$system/usr/src/linux-headers-$release/scripts")
      kbuild=${kbuild#../../lib/}
      kbuild=${kbuild%/scripts}
      [ -d "/usr/lib/$kbuild" ] || fail "/usr/lib/$kbuild is missing (linux-kbuild, with linux-headers-amd64)"
      ln -s "/usr/lib/$kbuild" "$system/usr/lib/$kbuild"
      depmod -b "$system" "$release"
      echo "$debs" >"$system/.debs"
    fi
    headers="$system/usr/src/linux-headers-$release"
    busybox="$system/bin/busybox"
    cc=aarch64-linux-gnu-gcc
    make_args=(ARCH=arm64 CROSS_COMPILE=aarch64-linux-gnu-)
    test_module=kstx_24c02
    modules=(i2c-dev virtio_pci virtio_blk)
    ;;
  *) fail "unknown architecture $arch (amd64 or arm64)" ;;
esac
kernel="$system/boot/vmlinuz-$release"
[ -r "$kernel" ] || fail "$kernel is not readable (run as root)"

programs=("$build/kstx" "$build/kstx-sim")
for p in "${programs[@]}"; do [ -x "$p" ] || fail "$p is not built"; done
[ -x "$build/bench_vm_port_speed" ] && programs+=("$build/bench_vm_port_speed")

exec 9>"$vm/.lock"
flock 9

# Up to date when nothing it is made from is newer.
stamp="$vm/base.cpio"
inputs=("${programs[@]}" "$here/init" "$here/hold_port.c" "$here/$test_module" "$0" "$src/data"
  "$busybox")
[ -n "$system" ] && inputs+=("$system/.debs")
if [ -f "$stamp" ] && [ "$(cat "$vm/release" 2>/dev/null)" = "$release" ] &&
  [ -z "$(find "${inputs[@]}" -newer "$stamp" -print -quit)" ]; then
  echo "$release"
  exit 0
fi

# The test module, built out of tree against the kernel's own headers.
mod="$vm/$test_module"
rm -rf "$mod"
mkdir -p "$mod"
cp "$here/$test_module/$test_module.c" "$here/$test_module/Kbuild" "$mod/"
make -s -C "$headers" "${make_args[@]}" M="$mod" modules >"$vm/module_build.log" 2>&1 ||
  fail "the test module did not build against linux-headers-$release: $(tail -20 "$vm/module_build.log")"

# The helper that holds a port as another program would.
"$cc" -O2 -Wall -Wextra -Werror -o "$vm/hold_port" "$here/hold_port.c" ||
  fail "hold_port did not build"

root="$vm/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,out,kstx/bin,kstx/data,"lib/modules/$release/extra"}
cp "$busybox" "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
cp "$src"/data/* "$root/kstx/data/"
cp "$mod/$test_module.ko" "$root/lib/modules/$release/extra/"

# Kernel modules with everything they need, then their dependency list.
declare -A done_modules=()
add_module() {
  local name=$1 file dep
  [ -n "${done_modules[$name]:-}" ] && return
  done_modules[$name]=1
  file=$(modinfo -b "${system:-/}" -k "$release" -F filename "$name") ||
    fail "kernel module $name not found"
  [ "$file" = "(builtin)" ] && return
  file=${file#"$system"}
  mkdir -p "$root/$(dirname "$file")"
  cp "$system$file" "$root/$file"
  for dep in $(modinfo -b "${system:-/}" -k "$release" -F depends "$name" | tr ',' ' '); do add_module "$dep"; done
}
for m in "${modules[@]}"; do add_module "$m"; done
cp "$system/lib/modules/$release/modules.order" "$system/lib/modules/$release/modules.builtin" \
  "$system/lib/modules/$release/modules.builtin.modinfo" "$root/lib/modules/$release/" 2>/dev/null || true
depmod -b "$root" "$release"

# The programs and their shared libraries (the whole closure, at the same paths): ldd's for the
# machine's own programs; for arm64 ones, the loader they name and their needed libraries, found
# where the multiarch arm64 packages put them (and in the folders their RUNPATH names).
arm64_libraries() {  # FILE: the paths of what it needs, recursively
  local todo=("$1") seen=" " f name dir found runpath
  readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p'
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}
    todo=("${todo[@]:1}")
    runpath=$(readelf -d "$f" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p' | tr ':' ' ')
    runpath=${runpath//\$ORIGIN/$(dirname "$f")}
    for name in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      [[ $seen == *" $name "* ]] && continue
      seen+="$name "
      found=""
      for dir in $runpath /lib/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu; do
        [ -e "$dir/$name" ] && { found=$dir/$name; break; }
      done
      [ -n "$found" ] || fail "$name, which $f needs, is not installed for arm64"
      echo "$found"
      todo+=("$found")
    done
  done
}
libraries() {  # FILE
  if [ "$arch" = arm64 ]; then
    arm64_libraries "$1"
  else
    ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
  fi
}
copy_with_libraries() {
  local file=$1 dest=$2 lib list
  cp "$file" "$root/$dest"
  list=$(libraries "$file") || exit 1
  for lib in $list; do
    if [ ! -e "$root/$lib" ]; then
      mkdir -p "$root/$(dirname "$lib")"
      cp -L "$lib" "$root/$lib"
    fi
  done
}
for p in "${programs[@]}"; do copy_with_libraries "$p" "kstx/bin/$(basename "$p")"; done
copy_with_libraries "$vm/hold_port" "kstx/bin/hold_port"

(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$vm/base.cpio.new"
mv "$vm/base.cpio.new" "$vm/base.cpio"
cp "$kernel" "$vm/kernel"
echo "$release" >"$vm/release"
echo "$release"
