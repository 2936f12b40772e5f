#!/usr/bin/env python3
"""Drives headless Chromium on the results board through the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by NUL bytes, no socket).

  board_browser.py URL FOLDER RESULTS_FILE EXPECTED_TEXT SHOTS_DIR

Opens URL, marks the page, and waits for RESULTS_FILE to appear in FOLDER; then polls the page
until its ranking shows EXPECTED_TEXT. Prints one JSON line: the seconds from the file's
appearance to the page showing it, whether the page is still the one first loaded (no reload),
the states the page showed meanwhile, and the screenshots taken of the board at 390 and 1280
pixels wide (and of its other pages at 390)."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, profile, socket_dir):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
                "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        command = " ".join("'" + a + "'" for a in args)
        env = dict(os.environ, TMPDIR=socket_dir)
        self.proc = subprocess.Popen(
            ["bash", "-c", "exec %s about:blank 3<&%d 4>&%d" % (command, to_browser_r, from_browser_w)],
            pass_fds=(to_browser_r, from_browser_w), env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        self.session = self.send("Target.attachToTarget",
                                 {"targetId": target["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.navigate(url)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})
        deadline = time.monotonic() + 20
        while self.evaluate("document.readyState") != "complete":
            if time.monotonic() > deadline:
                raise RuntimeError("the page did not load: " + url)
            time.sleep(0.05)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def screenshot(self, width, path):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": width < 600})
        height = self.evaluate("Math.ceil(document.documentElement.scrollHeight)") or 800
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": min(int(height), 4000), "deviceScaleFactor": 1,
                   "mobile": width < 600})
        shot = self.send("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
        return {"path": path, "scroll_width": self.evaluate("document.documentElement.scrollWidth"),
                "width": width}

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    url, folder, results_file, expected, shots = sys.argv[1:6]
    # Chromium makes sockets in TMPDIR, whose path may have at most 107 bytes: a short folder of
    # its own in /tmp, removed at the end.
    socket_dir = tempfile.mkdtemp(prefix="kstx-chromium-", dir="/tmp")
    profile = tempfile.mkdtemp(prefix="profile-", dir=os.environ.get("TMPDIR"))
    browser = Browser(profile, socket_dir)
    out = {"states": []}
    try:
        browser.open(url)
        browser.evaluate("window.boardMark = 'first load'")
        print("ready", file=sys.stderr, flush=True)
        with open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "browser-ready"), "w"):
            pass
        path = os.path.join(folder, results_file)
        deadline = time.monotonic() + 60
        while not os.path.exists(path):
            state = browser.evaluate("(document.querySelector('p.state')||{}).textContent")
            if state and state not in out["states"]:
                out["states"].append(state)
            if time.monotonic() > deadline:
                raise RuntimeError("no results file came")
            time.sleep(0.02)
        appeared = time.monotonic()
        while True:
            text = browser.evaluate("(document.querySelector('table.ranking')||{}).textContent")
            if text and expected in text:
                break
            if time.monotonic() - appeared > 10:
                raise RuntimeError("the page never showed the new ranking")
            time.sleep(0.02)
        out["seconds"] = round(time.monotonic() - appeared, 3)
        out["kept"] = browser.evaluate("window.boardMark") == "first load"
        out["states"].append(browser.evaluate("document.querySelector('p.state').textContent"))
        out["shots"] = [browser.screenshot(w, os.path.join(shots, "board_%d.png" % w))
                        for w in (390, 1280)]
        for page in ("season", "contest/1", browser.evaluate(
                "document.querySelector('table.ranking a').getAttribute('href').slice(1)")):
            browser.navigate(url + page)
            name = page.replace("/", "_").replace("%", "")[:40]
            out["shots"].append(browser.screenshot(390, os.path.join(shots, "board_%s_390.png" % name)))
    except Exception as e:
        out["error"] = str(e)
    finally:
        browser.close()
        shutil.rmtree(socket_dir, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
