#!/bin/sh
# The I2C link on the kernel's own i2c-dev, once for each way an adapter may carry the memory's
# transfers: the scripts of this folder run in turn on --port=i2c:, and after each the memory is
# dumped into /out/MODE as one hex byte a line. A memory has no firmware, so before the
# collection kstx-sim powers up a copy of the unit's memory (counting the powering and computing
# the response word, as a unit does) and the result is written back into it. Before that, four
# starts that must be refused: without the i2c-dev module, on an adapter that does not exist, by
# a user without permission, and on an adapter that offers too little.
#
# The runs, each on a memory of all zeros:
#   i2c-block  i2c-stub (a memory at 0x50 that behaves like the 24C family for byte-data and
#              I2C-block transfers) told by its functionality mask to offer I2C-block transfers
#              alone;
#   byte-data  i2c-stub offering byte-data transfers alone;
#   word-data  the PC's own SMBus (QEMU's PIIX4, driven by Debian's i2c-piix4), with QEMU's
#              256-byte EEPROM models at 0x50 to 0x57: it offers byte and word data (and SMBus
#              block data, which a memory has no use for). i2c-stub keeps a 16-bit register for
#              each command byte of a word-data transfer, which no 24C memory does, so word data
#              is tried here.
# On a kernel without i2c-stub the folder holds a file "adapter" that says kstx_24c02: the test
# module, an adapter for plain I2C messages with a 24C02 behind it, whose memory the case reads
# and writes as a file in debugfs (the part's own write cycle would refuse i2cset's quick
# writes). The one run is then "plain".
set -e
mkdir -p /tmp/contest /out/refused
cp /kstx/data/* /tmp/contest/
cd /tmp/contest
refused() {  # NAME DEVICE: a start that must be refused; its status and message go to /out
  status=0
  kstx --headless --script=/case/1_factory.txt --port="i2c:$2" >/dev/null \
    2>"/out/refused/$1.err" || status=$?
  echo "$status" >"/out/refused/$1.status"
}
find_bus() {  # NAME: the number of the adapter whose name begins with NAME
  bus=""
  for a in /sys/class/i2c-dev/i2c-*; do
    case "$(cat "$a/name")" in "$1"*) bus=${a##*-} ;; esac
  done
  [ -n "$bus" ] || { echo "no adapter \"$1\" in /sys/class/i2c-dev"; exit 1; }
}
# Byte-data reads and writes through i2c-dev, on the adapter found last.
smbus_dump() {  # FILE
  i2cdump -y "$bus" 0x50 b | awk '/^[0-9a-f]0:/ { for (i = 2; i <= 17; i++) print "0x" $i }' >"$1"
}
smbus_load() {  # IMAGE: a unit memory's 256 bytes
  a=0
  for v in $(od -An -v -tx1 "$1"); do
    i2cset -y "$bus" 0x50 "$(printf 0x%02x "$a")" "0x$v" b
    a=$((a + 1))
  done
}
stub_funcs=/sys/module/i2c_stub/parameters/functionality
# i2c-stub offers only what its mask lets through, to i2cdump and i2cset too: they work with
# the whole of it for a moment.
stub_dump() {
  mask=$(cat "$stub_funcs")
  echo 0xffffffff >"$stub_funcs"
  smbus_dump "$1"
  echo "$mask" >"$stub_funcs"
}
stub_load() {
  mask=$(cat "$stub_funcs")
  echo 0xffffffff >"$stub_funcs"
  smbus_load "$1"
  echo "$mask" >"$stub_funcs"
}
stub() {  # MASK: a fresh stub, its memory all zeros, offering MASK
  rmmod i2c_stub 2>/dev/null || true
  modprobe i2c-stub chip_addr=0x50 functionality="$1"
  find_bus "SMBus stub driver"
}

adapter=i2c_stub
[ -f /case/adapter ] && adapter=$(cat /case/adapter)
case "$adapter" in
  i2c_stub)
    runs="i2c-block byte-data word-data"
    modprobe i2c-stub chip_addr=0x50
    first="SMBus stub driver"
    ;;
  kstx_24c02)
    runs="plain"
    insmod /lib/modules/*/extra/kstx_24c02.ko
    first="kstx 24C02 test adapter"
    image=/sys/kernel/debug/kstx_24c02/image
    ;;
  *) echo "unknown adapter $adapter"; exit 1 ;;
esac
refused no_i2c_dev /dev/i2c-0
modprobe i2c-dev
find_bus "$first"
refused no_adapter /dev/i2c-9
# A user outside the group that may use the adapter (the device node is root's alone here).
mkdir -p /etc
echo "pilot:x:1000:1000::/tmp:/bin/sh" >>/etc/passwd
status=0
su pilot -c "kstx --headless --script=/case/1_factory.txt --port=i2c:/dev/i2c-$bus" \
  >/dev/null 2>/out/refused/permission.err || status=$?
echo "$status" >/out/refused/permission.status
# The adapter says what it offers as it is told: byte reads alone are no way to write the
# unit's memory.
funcs=/sys/module/$adapter/parameters/functionality
offered=$(cat "$funcs")
echo 0x00080000 >"$funcs"
refused neither "/dev/i2c-$bus"
echo "$offered" >"$funcs"

for mode in $runs; do
  out=/out/$mode
  mkdir -p "$out/shots"
  case "$mode" in
    i2c-block) stub 0x0c000000; dump=stub_dump; load=stub_load ;;
    byte-data) stub 0x00180000; dump=stub_dump; load=stub_load ;;
    word-data)
      modprobe i2c-piix4
      find_bus "SMBus PIIX4 adapter"
      cat "/sys/class/i2c-dev/i2c-$bus/name" >"$out/adapter"
      dump=smbus_dump
      load=smbus_load
      ;;
    plain)
      head -c 256 /dev/zero >"$image"
      dump() { od -An -v -tx1 "$image" | tr -s ' ' '\n' | sed '/^$/d; s/^/0x/' >"$1"; }
      load() { cat "$1" >"$image"; }
      dump=dump
      load=load
      ;;
  esac
  rm -f Active.zol ZOL0001.txt TFile.num
  cp /kstx/data/* .
  $dump "$out/start.hex"
  run() {  # SCRIPT [OPTION]...
    script=$1
    shift
    status=0
    kstx --headless --script="/case/$script.txt" --port="i2c:/dev/i2c-$bus" --shots="$out/shots" \
      --clock=2026-06-13T10:30 --seed=7 "$@" >"$out/$script.out" 2>"$out/$script.err" ||
      status=$?
    echo "$status" >"$out/$script.status"
    $dump "$out/$script.hex"
  }
  check_link() {  # NAME [OPTION]...: kstx --check-link on the adapter
    name=$1
    shift
    status=0
    kstx --check-link --port="i2c:/dev/i2c-$bus" "$@" >"$out/check_$name.out" \
      2>"$out/check_$name.err" || status=$?
    echo "$status" >"$out/check_$name.status"
  }
  # The memory is all zeros: it answers, but holds no unit's identity.
  check_link blank
  run 1_factory
  run 2_setup
  run 3_name
  run 4_register

  # The unit's power-up before the collection, made by kstx-sim on a copy of the memory.
  mkdir units
  kstx-sim --sim-dir=units new U >/dev/null
  kstx-sim --sim-dir=units set U 0 $(cat "$out/4_register.hex") >/dev/null
  kstx-sim --sim-dir=units plug U >/dev/null
  $load units/U.unit
  $dump "$out/powered.hex"
  # Registered and powered up, the memory is a unit's; the write test leaves it as it was.
  check_link restored --write-test
  $dump "$out/check_after.hex"
  rm -r units
  run 5_collect --trace="$out/collect.vcd"
  cp Active.zol ZOL0001.txt "$out/"
done
