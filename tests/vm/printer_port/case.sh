#!/bin/sh
# Runs in the test VM (tests/vm/vm_run.sh) with QEMU's own printer port at 0x378 and nothing
# on it but a file: the stock parport_pc driver finds it, ppdev gives /dev/parport0. kstx
# --port=ppdev runs no_unit.txt in a copy of the delivered data files, with a trace of the
# lines. Results in /out: kstx.rc, kstx.out, kstx.err, trace.vcd, the text inventories, the
# data register after kstx ended (lines_after) and the port's holder then (active_after).
set -u
modprobe parport_pc
modprobe ppdev
cat /proc/sys/dev/parport/parport0/base-addr >/out/base-addr
mkdir /tmp/contest
cp /kstx/data/* /tmp/contest/
cd /tmp/contest
timeout 60 kstx --headless --script=/case/no_unit.txt --port=ppdev --shots=/out \
  --trace=/out/trace.vcd --clock=2026-06-13T10:30 --seed=7 >/out/kstx.out 2>/out/kstx.err
echo $? >/out/kstx.rc
cat /proc/sys/dev/parport/parport0/devices/active >/out/active_after
hold_port --read-data /dev/parport0 >/out/lines_after 2>&1
