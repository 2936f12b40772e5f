#!/usr/bin/env python3
"""Builds the results-file fixture: a contest record as collection leaves it (before the order
of merit) and the report expected for it, written out by hand-coded rules independent of the
program's own code.

    python3 make_results_fixture.py
        # writes results_fixture.zol (before the order of merit), results_fixture.txt (the
        # report) and results_ranked.zol (the contest file as the collection saves it)

The contest: 24 pilots, pilot 5 omitted (so places 1 to 23 exist), a 20-character name, a
5-character name, hits from ident 0 and from an ident above the list, continuous fire (32767
and 32001) next to exactly 32000, full ties, and junk in every insignificant byte.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
N = 24
OMITTED = {5}

names = {1: "Maximilian Fairbanks", 2: "Alice", 3: "Bob", 4: "Carol", 5: "Dave"}
for p in range(6, N + 1):
    names[p] = "Pilot %02d" % p
assert len(names[1]) == 20

# D[t][s]: hits t suffered from ident s, as downloaded (own entry zeroed, except where noted).
D = [[0] * 32 for _ in range(32)]
D[2][1] = 2
D[3][1] = 1
D[2][0] = 3      # from ident 0: counts against pilot 2, listed nowhere
D[4][2] = 1
D[1][4] = 1
D[4][27] = 2     # from an ident above the list: counts nowhere
D[12][11] = 2
D[11][12] = 2
D[13][12] = 1
D[5][1] = 4      # omitted pilot's row from an earlier collection
D[20][21] = 1

ammo = {p: 40 + 3 * p for p in range(1, N + 1)}
ammo[3] = 32767  # negative shot count
ammo[7] = 32001
ammo[8] = 32000
ammo[9] = 100
ammo[10] = 100   # full tie with pilot 9
ammo[5] = 55     # omitted: old value
ammo[22] = 61    # ties with 23 (61) on everything
ammo[23] = 61

hits_made = [0] * 32
hits_against = [0] * 32
for t in range(1, N + 1):
    if t in OMITTED:
        continue
    for s in range(0, N + 1):
        hits_made[s] += D[t][s]
    hits_against[t] = sum(D[t][s] for s in range(0, N + 1))
hits_against[5] = 4  # old value of the omitted pilot

D[6][6] = 9      # an own entry that was never cleared: must be listed nowhere

hit_matrix = [[0] * 32 for _ in range(32)]
for s in range(1, N + 1):
    for t in range(1, N + 1):
        hit_matrix[s][t] = D[t][s]

# --- the record ------------------------------------------------------------------------------
rec = bytearray()
rec += struct.pack("<h", -1234)
for p in range(32):
    nm = names.get(p, "")
    entry = bytes([len(nm)]) + nm.encode("ascii")
    entry += bytes((0xA0 + p + i) & 0xFF for i in range(21 - len(entry)))  # junk after the name
    rec += entry
rec += b"".join(struct.pack("<h", 1000 + p) for p in range(32))
rec += bytes([0] * 32)                                      # PlacedFlags as registration left them
rec += bytes([1 if p in OMITTED else 0 for p in range(32)])  # OmittedFlags
rec += b"".join(struct.pack("<h", hits_made[p]) for p in range(32))
rec += bytes(hit_matrix[s][t] for s in range(32) for t in range(32))
rec += b"".join(struct.pack("<h", hits_against[p]) for p in range(32))
rec += bytes(D[t][s] for t in range(32) for s in range(32))
rec += b"".join(struct.pack("<h", ammo.get(p, 7)) for p in range(32))
rec += bytes([99] * 32)                                     # Places: stale
rec += struct.pack("<hh", N, 9)                             # OmittedCount: stale
assert len(rec) == 3078

# --- the order of merit ----------------------------------------------------------------------
def key(p):
    return (-hits_made[p], hits_against[p], ammo[p], p)

ranked = sorted((p for p in range(1, N + 1) if p not in OMITTED), key=key)

# --- the report ------------------------------------------------------------------------------
lines = []
name = "ZOL0007.txt"
lines.append("Combat Session file " + name)
lines.append("Session marked on 9 March 2024 at 9:05")
lines.append("")
lines.append("RESULTS IN ORDER OF MERIT")
lines.append("")
lines.append("RANKING  NAME                  HITS    HITS      AMMO")
lines.append("                               MADE   AGAINST    USED")
for k, p in enumerate(ranked, 1):
    a = "    CONTINUOUS" if ammo[p] > 32000 else "%10d" % ammo[p]
    lines.append("%5d   %-22s%4d%8d%s" % (k, names[p], hits_made[p], hits_against[p], a))

def suffix(k):
    return {1: "st", 21: "st", 31: "st", 2: "nd", 22: "nd", 3: "rd", 23: "rd"}.get(k, "th")

for k, p in enumerate(ranked, 1):
    lines.append("*" * 43)
    lines.append("DETAILS FOR: " + names[p])
    lines.append("RANKED:      %2d%s" % (k, suffix(k)))
    lines.append("HITS MADE: %d" % hits_made[p])
    for l in range(1, N + 1):
        h = hit_matrix[p][l]
        if l != p and h:
            lines.append("           %d%s%s" % (h, " hit on " if h == 1 else " hits on ", names[l]))
    lines.append("")
    lines.append("HITS SUFFERED: %d" % hits_against[p])
    for l in range(1, N + 1):
        h = D[p][l]
        if l != p and h:
            lines.append("           Hit by %s %d time%s" % (names[l], h, "" if h == 1 else "s"))
    lines.append("AMMO USED: %d" % ammo[p] if ammo[p] <= 32000 else "CONTINUOUS FIRE USED")
    lines.append("")

with open(os.path.join(HERE, "results_fixture.zol"), "wb") as f:
    f.write(rec)
ranked_rec = bytearray(rec)
for p in range(1, N + 1):
    ranked_rec[738 + p] = 1
    ranked_rec[3042 + p] = 32 if p in OMITTED else ranked.index(p) + 1
ranked_rec[3076:3078] = struct.pack("<h", len(OMITTED))
with open(os.path.join(HERE, "results_ranked.zol"), "wb") as f:
    f.write(ranked_rec)
with open(os.path.join(HERE, "results_fixture.txt"), "wb") as f:
    f.write("".join(l + "\r\n" for l in lines).encode("ascii"))
