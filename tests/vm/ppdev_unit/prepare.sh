#!/bin/sh
# Makes the starting contest folder in DIR (the delivered data files and three units) with
# kstx-sim, the same bytes for the run on simulated units and the run in the VM.
#   prepare.sh KSTX_SIM DATA_DIR DIR
set -eu
sim=$1
mkdir -p "$3/units"
cp "$2"/* "$3"/
cd "$3"
s() { "$sim" --sim-dir=units "$@" >/dev/null; }
s new u1 --number=1001
s new u2 --number=1002
s new u3 --number=1003
# u1 comes from an old contest, with hits, counters, a name and a damaged check word.
s set u1 0 1 2 3 4 5 6 7 8 9 10 11 12
s set u1 32 0x41 1 9 0 0x57 0x13 17
s set u1 55 170 5 65 76 73 67 69
s set u1 126 0x34 0x12
# u2: 2 hits from ident 3, 5 from ident 9, 140 shots, session code 0x1111, ident 4, "Bob".
s set u2 3 2
s set u2 9 5
s set u2 32 0x8C 0 9 0 0x11 0x11 4
s set u2 55 170 3 66 111 98
s set u3 55 170 5 67 97 114 111 108
