#!/usr/bin/env bash
# The units folder's lock between whole programs: a kstx-sim stopped (as Ctrl+Z stops it) in
# the middle of a combat round holds the lock. kstx then says that the units folder is busy,
# naming it, and a SIGTERM still ends it; once the stopped kstx-sim goes on, everything works
# again. And what killed saves left in the units folder goes with the next program that holds
# the lock there.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
kstx="$build/kstx"
sim="$build/kstx-sim"
work=$(mktemp -d /tmp/kstx-units-lock-XXXXXX)
stopped=""
cleanup() {
  if [ -n "$stopped" ]; then
    kill -CONT "$stopped" 2>/dev/null
    wait "$stopped" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
ok() { echo "ok: $1"; }
bad() {
  echo "FAIL: $1"
  fail=1
}

dir="$work/contest"
mkdir -p "$dir/units"
cp "$src"/data/* "$dir"
cd "$dir" || exit 1
"$sim" --sim-dir=units new A >/dev/null || exit 1
"$sim" --sim-dir=units plug A >/dev/null || exit 1
# Enough units that a round takes a while: every image is saved and flushed under the lock.
for i in $(seq 300); do cp units/A.unit "units/U$i.unit"; done
for _ in $(seq 11); do echo "key DOWN"; done >quit.txt
echo "key ENTER" >>quit.txt

lock_free() { flock -n units/.lock true; }

# A kstx-sim round, stopped while it holds the lock (tried again if it was stopped too early
# or too late).
for attempt in $(seq 20); do
  "$sim" --sim-dir=units fly --seed=5 >"$work/fly.out" 2>&1 &
  pid=$!
  for _ in $(seq 2000); do
    lock_free || break
    sleep 0.001
  done
  kill -STOP "$pid" 2>/dev/null
  if ! lock_free; then
    stopped=$pid
    break
  fi
  kill -CONT "$pid" 2>/dev/null
  wait "$pid"
done
if [ -z "$stopped" ]; then
  bad "no kstx-sim could be stopped holding the lock in 20 tries"
  exit 1
fi
ok "kstx-sim $stopped stopped holding the units lock (try $attempt)"

# kstx waits with a message, and ends on SIGTERM instead of hanging in the lock.
timeout -k 5 --preserve-status -s TERM 2 "$kstx" --headless --script=quit.txt --port=sim \
  --sim-dir=units >"$work/kstx.out" 2>&1 </dev/null
status=$?
if [ "$status" -eq 137 ]; then
  bad "kstx ignored SIGTERM while the units folder was busy (killed after 5 s)"
elif ! grep -q "^kstx: units folder busy: units " "$work/kstx.out"; then
  bad "kstx did not say that the units folder is busy:"
  sed 's/^/    /' "$work/kstx.out"
elif ! grep -q "^Quorvel Kestrix Interface closed" "$work/kstx.out"; then
  bad "kstx did not close down after SIGTERM (status $status):"
  sed 's/^/    /' "$work/kstx.out"
else
  ok "kstx says the units folder is busy and quits on SIGTERM (status $status)"
fi

# A unit is pulled out at once, lock or no lock.
if timeout -k 2 5 "$sim" --sim-dir=units unplug >"$work/unplug.out" 2>&1 &&
  [ ! -s units/plugged ]; then
  ok "an unplug does not wait for the lock"
else
  bad "an unplug waited for the lock or failed: $(cat "$work/unplug.out")"
fi
"$sim" --sim-dir=units plug A >/dev/null 2>&1 &
plug=$!

# With kstx-sim running again kstx waits for the round and goes on.
timeout -k 5 30 "$kstx" --headless --script=quit.txt --port=sim --sim-dir=units \
  >"$work/kstx2.out" 2>&1 </dev/null &
kstx_pid=$!
sleep 0.5
kill -CONT "$stopped"
wait "$stopped"
fly_status=$?
stopped=""
wait "$plug"
wait "$kstx_pid"
status=$?
if [ "$fly_status" -ne 0 ] || ! grep -q "combat round, seed 5" "$work/fly.out"; then
  bad "the stopped round did not finish once continued (status $fly_status)"
elif [ "$status" -ne 0 ] || ! grep -q "units folder busy" "$work/kstx2.out" ||
  ! grep -q "^Quorvel Kestrix Interface closed" "$work/kstx2.out"; then
  bad "kstx did not go on once the lock was free (status $status):"
  sed 's/^/    /' "$work/kstx2.out"
else
  ok "kstx waits for the round and goes on"
fi

# Leftovers of killed saves go with the next program that holds the units lock: kstx-sim
# (a command that saves), and kstx through its port.
for who in kstx-sim kstx; do
  for n in 1 2 3; do head -c 100 /dev/zero >"units/.kstx-save-old00$n"; done
  mkdir units/.kstx-save-fold00  # only files are removed
  if [ "$who" = kstx-sim ]; then
    "$sim" --sim-dir=units set A 40 0 >/dev/null
  else
    "$kstx" --headless --script=quit.txt --port=sim --sim-dir=units >/dev/null 2>&1 </dev/null
  fi
  left=$(cd units && ls -A | grep -c '^\.kstx-save-old')
  if [ "$left" -ne 0 ] || [ ! -d units/.kstx-save-fold00 ]; then
    bad "$who left $left leftovers of killed saves in the units folder"
  else
    ok "$who clears the leftovers of killed saves in the units folder"
  fi
  rmdir units/.kstx-save-fold00
done

# Many kstx-sim saves killed at random moments pile up nothing: each kill may leave one, which
# the next command clears.
seen=0
most=0
for i in $(seq 40); do
  "$sim" --sim-dir=units fly --seed="$i" >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  n=$(cd units && ls -A | grep -c '^\.kstx-save-')
  seen=$((seen + n))
  [ "$n" -gt "$most" ] && most=$n
done
"$sim" --sim-dir=units plug A >/dev/null
left=$(cd units && ls -A | grep -c '^\.kstx-save-')
if [ "$left" -ne 0 ] || [ "$most" -gt 1 ]; then
  bad "$left leftovers after 40 killed rounds and a plug ($most at most between kills)"
else
  ok "40 killed rounds left $seen leftovers, never more than one at a time, none after a plug"
fi
exit $fail
