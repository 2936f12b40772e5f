#!/bin/sh
# The I2C link on the kernel's own i2c-dev and i2c-stub (a memory at 0x50 that behaves like the
# 24C family for I2C-block writes and reads): the scripts of this folder run in turn on
# --port=i2c:, and after each the memory is dumped into /out as one hex byte a line. The stub
# has no firmware, so before the collection kstx-sim powers up a copy of the unit's memory
# (counting the powering and computing the response word, as a unit does) and the result is
# written back into the stub. Before that, four starts that must be refused: without the
# i2c-dev module, on an adapter that does not exist, by a user without permission, and on an
# adapter that offers too little.
#
# On a kernel without i2c-stub the folder holds a file "adapter" that says kstx_24c02: the test
# module, an adapter for plain I2C messages with a 24C02 behind it, whose memory the case reads
# and writes as a file in debugfs (the part's own write cycle would refuse i2cset's quick
# writes). Its memory starts all zeros, as the stub's does.
set -e
mkdir -p /tmp/contest/units /out/shots /out/refused
cp /kstx/data/* /tmp/contest/
cd /tmp/contest
refused() {  # NAME DEVICE: a start that must be refused; its status and message go to /out
  status=0
  kstx --headless --script=/case/1_factory.txt --port="i2c:$2" >/dev/null \
    2>"/out/refused/$1.err" || status=$?
  echo "$status" >"/out/refused/$1.status"
}
adapter=i2c_stub
[ -f /case/adapter ] && adapter=$(cat /case/adapter)
case "$adapter" in
  i2c_stub)
    modprobe i2c-stub chip_addr=0x50
    name="SMBus stub driver"
    dump() {  # FILE
      i2cdump -y "$bus" 0x50 b | awk '/^[0-9a-f]0:/ { for (i = 2; i <= 17; i++) print "0x" $i }' >"$1"
    }
    load() {  # IMAGE: a unit memory's 256 bytes
      a=0
      for v in $(od -An -v -tx1 "$1"); do
        i2cset -y "$bus" 0x50 "$(printf 0x%02x "$a")" "0x$v" b
        a=$((a + 1))
      done
    }
    ;;
  kstx_24c02)
    insmod /lib/modules/*/extra/kstx_24c02.ko
    name="kstx 24C02 test adapter"
    image=/sys/kernel/debug/kstx_24c02/image
    head -c 256 /dev/zero >"$image"
    dump() { od -An -v -tx1 "$image" | tr -s ' ' '\n' | sed '/^$/d; s/^/0x/' >"$1"; }
    load() { cat "$1" >"$image"; }
    ;;
  *) echo "unknown adapter $adapter"; exit 1 ;;
esac
refused no_i2c_dev /dev/i2c-0
modprobe i2c-dev
bus=""
for a in /sys/class/i2c-dev/i2c-*; do
  grep -qF "$name" "$a/name" && bus=${a##*-}
done
[ -n "$bus" ] || { echo "no $adapter adapter in /sys/class/i2c-dev"; exit 1; }
refused no_adapter /dev/i2c-9
# A user outside the group that may use the adapter (the device node is root's alone here).
mkdir -p /etc
echo "pilot:x:1000:1000::/tmp:/bin/sh" >>/etc/passwd
status=0
su pilot -c "kstx --headless --script=/case/1_factory.txt --port=i2c:/dev/i2c-$bus" \
  >/dev/null 2>/out/refused/permission.err || status=$?
echo "$status" >/out/refused/permission.status
# The stub says what it offers as it is told: byte reads alone are no way to the unit.
funcs=/sys/module/$adapter/parameters/functionality
offered=$(cat "$funcs")
echo 0x00080000 >"$funcs"
refused neither "/dev/i2c-$bus"
echo "$offered" >"$funcs"

run() {  # SCRIPT
  status=0
  kstx --headless --script="/case/$1.txt" --port="i2c:/dev/i2c-$bus" --shots=/out/shots \
    --clock=2026-06-13T10:30 --seed=7 >"/out/$1.out" 2>"/out/$1.err" || status=$?
  echo "$status" >"/out/$1.status"
  dump "/out/$1.hex"
}
check_link() {  # NAME [OPTION]...: kstx --check-link on the stub
  name=$1
  shift
  status=0
  kstx --check-link --port="i2c:/dev/i2c-$bus" "$@" >"/out/check_$name.out" \
    2>"/out/check_$name.err" || status=$?
  echo "$status" >"/out/check_$name.status"
}
# The stub's memory is all zeros: it answers, but holds no unit's identity.
check_link blank
run 1_factory
run 2_setup
run 3_name
run 4_register

# The unit's power-up before the collection, made by kstx-sim on a copy of the memory.
kstx-sim --sim-dir=units new U >/dev/null
kstx-sim --sim-dir=units set U 0 $(cat /out/4_register.hex) >/dev/null
kstx-sim --sim-dir=units plug U >/dev/null
load units/U.unit
dump /out/powered.hex
# Registered and powered up, the memory is a unit's; the write test leaves it as it was.
check_link restored --write-test
dump /out/check_after.hex
rm -r units
run 5_collect
cp Active.zol ZOL0001.txt /out/
