#!/usr/bin/env bash
# Builds what the test VM boots: BUILD_DIR/vm/base.cpio, an initramfs with busybox, the kernel
# modules the tests load (parallel port, printer, I2C and the disk that carries results back),
# the test module kstx_unit built against the kernel's headers, the kstx programs with their
# shared libraries, the delivered data files and the init script; and BUILD_DIR/vm/kernel, the
# kernel it belongs to. Prints the kernel release. Nothing is rebuilt when nothing changed.
#   tests/vm/vm_image.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
vm="$build/vm"
mkdir -p "$vm"

fail() {
  echo "vm_image: $*" >&2
  exit 1
}

# The newest Debian kernel whose headers are installed too (linux-image-amd64 and
# linux-headers-amd64, installed together by tools/setup_deps.sh, always match).
release=""
for k in $(ls /boot/vmlinuz-*-amd64 2>/dev/null | sort -V); do
  r=${k#/boot/vmlinuz-}
  if [ -d "/lib/modules/$r/kernel" ] && [ -e "/lib/modules/$r/build/Makefile" ]; then release=$r; fi
done
[ -n "$release" ] ||
  fail "no Debian kernel with matching headers (/boot/vmlinuz-*-amd64 and /lib/modules/*/build); run tools/setup_deps.sh --test"
[ -r "/boot/vmlinuz-$release" ] || fail "/boot/vmlinuz-$release is not readable (run as root)"
command -v busybox >/dev/null || fail "busybox is missing (busybox-static)"
command -v cpio >/dev/null || fail "cpio is missing"
command -v depmod >/dev/null || fail "depmod is missing (kmod)"

programs=("$build/kstx" "$build/kstx-sim")
for p in "${programs[@]}"; do [ -x "$p" ] || fail "$p is not built"; done
[ -x "$build/bench_vm_port_speed" ] && programs+=("$build/bench_vm_port_speed")

exec 9>"$vm/.lock"
flock 9

# Up to date when nothing it is made from is newer.
stamp="$vm/base.cpio"
if [ -f "$stamp" ] && [ "$(cat "$vm/release" 2>/dev/null)" = "$release" ] &&
  [ -z "$(find "${programs[@]}" "$here/init" "$here/hold_port.c" "$here/kstx_unit" "$0" \
    "$src/data" "$(command -v busybox)" -newer "$stamp" -print -quit)" ]; then
  echo "$release"
  exit 0
fi

# The test module, built out of tree against the kernel's own headers.
mod="$vm/kstx_unit"
rm -rf "$mod"
mkdir -p "$mod"
cp "$here/kstx_unit/kstx_unit.c" "$here/kstx_unit/Kbuild" "$mod/"
make -s -C "/lib/modules/$release/build" M="$mod" modules >"$vm/module_build.log" 2>&1 ||
  fail "the test module did not build against linux-headers-$release: $(tail -20 "$vm/module_build.log")"

# The helper that holds a port as another program would.
cc -O2 -Wall -Wextra -Werror -o "$vm/hold_port" "$here/hold_port.c" ||
  fail "hold_port did not build"

root="$vm/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,out,kstx/bin,kstx/data,"lib/modules/$release/extra"}
cp "$(command -v busybox)" "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
cp "$src"/data/* "$root/kstx/data/"
cp "$mod/kstx_unit.ko" "$root/lib/modules/$release/extra/"

# Kernel modules with everything they need, then their dependency list.
modules=(parport parport_pc ppdev lp i2c-dev i2c-stub virtio_pci virtio_blk)
declare -A done_modules=()
add_module() {
  local name=$1 file dep
  [ -n "${done_modules[$name]:-}" ] && return
  done_modules[$name]=1
  file=$(modinfo -k "$release" -F filename "$name") || fail "kernel module $name not found"
  [ "$file" = "(builtin)" ] && return
  mkdir -p "$root/$(dirname "$file")"
  cp "$file" "$root/$file"
  for dep in $(modinfo -k "$release" -F depends "$name" | tr ',' ' '); do add_module "$dep"; done
}
for m in "${modules[@]}"; do add_module "$m"; done
cp "/lib/modules/$release/modules.order" "/lib/modules/$release/modules.builtin" \
  "/lib/modules/$release/modules.builtin.modinfo" "$root/lib/modules/$release/" 2>/dev/null || true
depmod -b "$root" "$release"

# The programs and their shared libraries (the whole ldd closure, at the same paths).
copy_with_libraries() {
  local file=$1 dest=$2 lib
  cp "$file" "$root/$dest"
  for lib in $(ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'); do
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
cp "/boot/vmlinuz-$release" "$vm/kernel"
echo "$release" >"$vm/release"
echo "$release"
