#!/bin/sh
# Runs in the test VM (tests/vm/vm_run.sh), as root, with this folder as /case and the starting
# contest folder of prepare.sh in /case/contest. Everything goes through the kernel's own
# parport and ppdev: the test module kstx_unit is the port, with a unit's memory behind it that
# needs 10 ms for each write. Results go to /out:
#   noppdev.*     kstx --port=ppdev before the ppdev module is loaded
#   flow/         the runs of runs/ with --port=ppdev next to the printer driver lp
#   exclusive.*   kstx while another program holds the port for its exclusive use
#   exclusive_idle.*   the same while that program has let go of it but keeps exclusive use
#   first/, first.*, second.*   a second kstx started while a first one restores a unit
#   check_*       kstx --check-link: a working unit (with --write-test), no unit on the
#                 connector, and the port held by another program; check.before and
#                 check.after the memory round the write test
set -u
rig=/sys/kernel/debug/kstx_unit
active=/proc/sys/dev/parport/parport0/devices/active
kstx_quit() { # OUT_NAME: kstx on a copy of the starting folder, choosing Quit at once
  rm -rf "/tmp/$1"
  cp -a /case/contest "/tmp/$1"
  (cd "/tmp/$1" && timeout 60 kstx --headless --script=/case/quit.txt --port=ppdev \
    >"/out/$1.out" 2>"/out/$1.err"; echo $? >"/out/$1.rc")
}
wait_for() { # CONDITION: up to 20 s
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

modprobe parport
insmod /lib/modules/*/extra/kstx_unit.ko write_cycle_ms=10
kstx_quit noppdev

modprobe ppdev
modprobe lp
ls /proc/sys/dev/parport/parport0/devices >/out/devices.txt
mkdir -p /out/flow
cp -a /case/contest /tmp/contest
/case/flows.sh /tmp/contest /case/runs /out/flow kstx --port=ppdev --unit-dock=$rig
cat $rig/refused >/out/refused

check_link() { # OUT_NAME [OPTION]...: kstx --check-link in a copy of the starting folder
  name=$1
  shift
  rm -rf /tmp/check
  cp -a /case/contest /tmp/check
  (cd /tmp/check && timeout 60 kstx --check-link --port=ppdev "$@" \
    >"/out/check_$name.out" 2>"/out/check_$name.err"; echo $? >"/out/check_$name.rc")
}
# A unit in factory state on the connector, powered up.
mkdir -p /tmp/factory
kstx-sim --sim-dir=/tmp/factory new f --number=1234 >/dev/null
cat /tmp/factory/f.unit >$rig/image
echo 1 >$rig/plugged
echo 1 >$rig/power
cat $rig/image >/out/check.before
check_link working --write-test
cat $rig/image >/out/check.after
echo 0 >$rig/plugged
check_link unplugged
echo 1 >$rig/plugged

# Exclusive use (PPEXCL) is granted only on a port no other device is registered on.
rmmod lp
hold_port --exclusive /dev/parport0 60 /tmp/held 2>/out/holder.err &
holder=$!
wait_for '[ -e /tmp/held ]' || echo "hold_port never held the port" >>/out/holder.err
kstx_quit exclusive
check_link busy
kill $holder
wait $holder
rm -f /tmp/held
hold_port --exclusive --idle /dev/parport0 60 /tmp/held 2>>/out/holder.err &
holder=$!
wait_for '[ -e /tmp/held ]' || echo "hold_port never registered on the port" >>/out/holder.err
kstx_quit exclusive_idle
kill $holder
wait $holder

rm -rf /tmp/first
cp -a /case/contest /tmp/first
(cd /tmp/first && timeout 120 kstx --headless --script=/case/runs/1_factory.txt --port=ppdev \
  --sim-dir=units --unit-dock=$rig --shots=. --clock=2026-06-13T10:30 --seed=7 \
  >/out/first.out 2>/out/first.err; echo $? >/out/first.rc) &
first=$!
wait_for '[ "$(cat $active)" != none ]'
sleep 0.5
kstx_quit second
cat $active >/out/active_during_second
wait $first
cp -a /tmp/first /out/first
