#!/usr/bin/env python3
"""Holds N event streams of the results board open at once and waits for a change.

  board_stream_clients.py PORT N READY_FILE CHANGED_FILE SECONDS

Opens N connections to /events on 127.0.0.1:PORT, reads each stream's first event (the site's
version), writes READY_FILE, and then waits up to SECONDS for every stream to get another
version. CHANGED_FILE, when the driver writes it, holds the time (time.time()) of the change.
Prints one JSON line: streams opened, those that got the first event, those that got the change,
and the slowest arrival after the change in seconds."""

import json
import os
import selectors
import socket
import sys
import time


def main():
    port, n, ready, changed, seconds = (int(sys.argv[1]), int(sys.argv[2]), sys.argv[3],
                                        sys.argv[4], float(sys.argv[5]))
    sel = selectors.DefaultSelector()
    streams = {}
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")
        s.setblocking(False)
        streams[s] = {"buffer": b"", "versions": [], "at": None}
        sel.register(s, selectors.EVENT_READ)
    deadline = time.time() + seconds
    marked_ready = False
    while time.time() < deadline:
        for key, _ in sel.select(timeout=0.2):
            st = streams[key.fileobj]
            try:
                data = key.fileobj.recv(65536)
            except OSError:
                data = b""
            if not data:
                sel.unregister(key.fileobj)
                continue
            st["buffer"] += data
            for line in st["buffer"].split(b"\n"):
                if line.startswith(b"data: ") and line[6:22] not in st["versions"] and len(line) >= 22:
                    st["versions"].append(line[6:22])
                    if len(st["versions"]) == 2:
                        st["at"] = time.time()
            st["buffer"] = st["buffer"][st["buffer"].rfind(b"\n") + 1:]
        first = sum(1 for st in streams.values() if st["versions"])
        if not marked_ready and first == n:
            open(ready, "w").close()
            marked_ready = True
        if all(len(st["versions"]) >= 2 for st in streams.values()):
            break
    change = None
    if os.path.exists(changed):
        with open(changed) as f:
            change = float(f.read().strip() or 0)
    arrivals = [st["at"] for st in streams.values() if st["at"]]
    print(json.dumps({
        "streams": n,
        "first_event": sum(1 for st in streams.values() if st["versions"]),
        "got_change": len(arrivals),
        "slowest_s": round(max(arrivals) - change, 3) if arrivals and change else None,
    }))


if __name__ == "__main__":
    main()
